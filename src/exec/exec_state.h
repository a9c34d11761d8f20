// The executive's state: the main state machine, the chosen DUT and sequence, the run
// mode, the loop, the test list and the results.
#pragma once

#include <cstdint>

#include "exec/application.h"
#include "exec/list_syntax.h"
#include "exec/run_report.h"

enum ExecStateNumber : int16_t {
  ST_DUT = 0,
  ST_SEQUENCE = 1,
  ST_MODE = 2,
  ST_TESTS = 3,
  ST_RUN = 4,
  ST_DONE = 5,
  ST_EXIT = 6,
};

struct ExecState {
  int16_t state = ST_DUT;
  int16_t dut_count = 0;
  // The chosen DUT model and sequence (the application's tables); none at first.
  const DutModel* cur_dut = nullptr;
  SequenceDescriptor* cur_seq = nullptr;
  int16_t run_mode = 0;
  int16_t fail_policy = 0;
  LoopSpec loop_spec;
  int16_t loops_left = 0;
  int16_t skip_dut_select = 0;
  int16_t skip_seq_select = 0;
  TestNode* test_list = nullptr;
  TestNode* cur_test = nullptr;
  uint8_t* results = nullptr;
  int16_t results_count = 0;  // bytes in results (the test count when it was made)
  int16_t break_was_on = 0;
  // Set once the main loop's recovery point exists: a break can then unwind to it.
  bool main_jump_set = false;
  // Set once termination has begun: nothing may unwind out of it any more.
  bool terminating = false;
  // Set when a system interrupt wrote the footers and closed the data log: a run the
  // operator resumes from the help menu is a new run with a header of its own.
  bool run_closed_by_signal = false;
  int16_t done_choice = 1;
  // The application's DUT model table the states read, and its hooks (a null setup_dut
  // or get_sn does nothing; without init_dut, DutInit fails).
  DutModel* model_table = nullptr;
  ApplicationHook setup_dut = nullptr;
  ApplicationHook get_sn = nullptr;
  ApplicationHook init_dut = nullptr;
  ApplicationHook init_instr = nullptr;
  // Remembered between visits of the test-list state: the last first test of a partial
  // run (1-based) and an owned copy of the last list text (xmalloc).
  int16_t first_test = 1;
  char* list_text_saved = nullptr;
  // The menus of names, from xmalloc: the DUT names (kept for the program's life), the
  // sequence names and the test names (rebuilt at each use).
  const char** dut_menu = nullptr;
  const char** seq_menu = nullptr;
  const char** test_menu = nullptr;
  // What the operator is shown of the sequence's runs (exec/run_progress.h).
  RunReport report;
};

ExecState& exec_state();
// Back to the initial state (tests). Releases nothing.
void exec_state_reset();
