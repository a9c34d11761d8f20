// The test library's tables, in the executive's records (exec/application.h): the DUT
// model table, one sequence descriptor per model family, and each sequence's test table
// sorted by name.
#pragma once

#include <cstdint>

#include "exec/application.h"

// The constant description of a test as a table file lists it.
struct TestInfo {
  const char* name;
  const char* revision;
  TestEntry entry;
};

// The two tables as constant data, sorted by name, each followed by a null record.
extern const TestInfo kTests58604[];
extern const TestInfo kTests58605[];

// The live tables: the model table and the descriptors and test records it points to.
// Names and counts change at run time only as the executive upper-cases and counts them.
DutModel* dut_model_table();
// Number of models before the null record.
int dut_model_count();
// Puts the live tables back as built: lower-case names, counts 0 (for tests).
void testlib_tables_reset();
