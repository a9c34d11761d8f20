// The test library's tables as the executive reads them: the DUT model table, one
// sequence descriptor per model family, and each sequence's test table sorted by name.
#pragma once

#include <cstdint>

// A test entry: no arguments; 0 when the test ran to its end and passed, -1 when it
// failed or stopped on an error (the current error then says why).
using TestEntry = int16_t (*)();

// One test of a table. name is stored in lower case and upper-cased in place by the
// executive when the sequence is chosen; revision is the text the test passes to
// data_header. A table ends with a record whose name and entry are null.
struct TestRecord {
  char* name;
  TestEntry entry;
  const char* revision;
};

struct SequenceDescriptor {
  int16_t test_count;  // 0 in the table; set by the executive when the sequence is chosen
  const char* name;
  const char* file;
  const char* revision;
  TestRecord* tests;
};

inline constexpr int kMaxSequences = 5;

// The DUT model table ends with a record whose name is null.
struct DutModel {
  const char* name;
  int16_t sequence_count;
  SequenceDescriptor* sequences[kMaxSequences];
};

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
