// The runner's and the completion menu's rules.
#include "exec/runner_rules.h"

#include <cstdio>

#include "exec/exec_state.h"

// Decides what follows a test, a pass through the list and a finished sequence, from plain
// arguments and with no shared state. Bytes written by result_record are read back by
// sequence_status, and the answers done_next_state takes are positions in the menu done_menu_build
// fills.
LoopAction loop_action_for(const LoopSpec& spec, int16_t r) {
  if (r != spec.result) return LoopAction::kNone;
  switch (spec.action) {
    case 1: return LoopAction::kContinue;
    case 2: return LoopAction::kAbort;
    default: return LoopAction::kAsk;
  }
}

void result_record(uint8_t* results, int i, int16_t r) {
  if (results[i] == 0) results[i] = static_cast<uint8_t>(r & 0xFF);
}

int16_t sequence_status(const uint8_t* results, int count) {
  for (int i = 0; results && i < count; ++i) {
    // 0xFF is the low byte of -1 as result_record stores it; a null record counts as no failure.
    if (results[i] == 0xFF) return 5;
  }
  return 1;
}

bool list_pass_done(int16_t* loops_left) {
  if (*loops_left > 0) --*loops_left;
  // A count of 3 goes to 2, 1, then 0 and stops; a negative one stays as it is and repeats
  // forever.
  return *loops_left != 0;
}

void mode_list_text(int16_t run_mode, int first_test, int test_count, char* buf, size_t size) {
  if (run_mode == 0 || first_test < test_count) {
    std::snprintf(buf, size, "%d-%d", run_mode == 0 ? 1 : first_test, test_count);
  } else {
    std::snprintf(buf, size, "%d", first_test);
  }
}

int done_menu_build(const char* model, int dut_count, int seq_count, const char** items,
                    char* another, size_t another_size) {
  int n = 0;
  std::snprintf(another, another_size, " TEST ANOTHER %s", model);
  items[n++] = " LEAVE <GOOD BYE>";
  items[n++] = " RE-RUN SEQUENCE";
  items[n++] = another;
  if (dut_count > 1) items[n++] = " SELECT NEW DEVICE";
  if (seq_count > 1) items[n++] = " SELECT NEW SEQUENCE";
  items[n] = nullptr;
  return n;
}

int16_t done_next_state(int16_t answer, int dut_count, int16_t* skip) {
  *skip = 0;
  switch (answer) {
    case 0: return ST_EXIT;
    case 1: return ST_MODE;
    case 2:
      *skip = 1;
      return ST_DUT;
    // Item 3 is the device entry only with several devices; otherwise the sequence entry moves up
    // to it.
    case 3: return dut_count > 1 ? ST_DUT : ST_SEQUENCE;
    default: return ST_SEQUENCE;
  }
}
