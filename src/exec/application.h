// What the executive knows of the application it runs: the DUT model table with its
// sequence descriptors and test records, and the hooks the states call. The program
// entry hands one Application to station_main; a second application (or a test driver)
// is another set handed in. Header only: the application includes it without linking
// the executive.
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

// A hook of the application: 0 for success, -1 with the current error set.
using ApplicationHook = int16_t (*)();

struct Application {
  // The DUT model table the states read; null runs with an empty table (the DUT state
  // then fails).
  DutModel* models = nullptr;
  // Called once a sequence has been chosen, before DutInit.
  ApplicationHook setup_dut = nullptr;
  // Called after DutInit: leaves the unit's serial number in the data log's run identity.
  ApplicationHook get_sn = nullptr;
  // Handed to the DUT link as DutInit's last step (dut_set_init_dut).
  ApplicationHook init_dut = nullptr;
  // Resets the application's external instruments: before every test (a failure fails
  // the reset) and at start-up. Null: there are none to reset.
  ApplicationHook init_instr = nullptr;
};
