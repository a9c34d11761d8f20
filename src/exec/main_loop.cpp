// The main state machine: each state's work, then the next state; a failure shows the
// recorded error and opens the help menu.
#include "exec/exec.h"
#include "exec/exec_state.h"
#include "exec/states.h"
#include "ui/errors.h"

namespace {

// The next state after the work of state, or -1 when the work failed.
int16_t run_state(int16_t state) {
  ExecState& e = exec_state();
  switch (state) {
    case ST_DUT:
      return st_dut() == -1 ? -1 : ST_SEQUENCE;
    case ST_SEQUENCE:
      return st_sequence() == -1 ? -1 : ST_MODE;
    case ST_MODE:
      return st_mode() == -1 ? -1 : ST_TESTS;
    case ST_TESTS: {
      int16_t cancelled = 0;
      if (st_tests(&cancelled) == -1) return -1;
      return cancelled ? ST_DONE : ST_RUN;
    }
    case ST_RUN: {
      int16_t aborted = 0;
      if (st_run(&aborted) == -1) return -1;
      return e.run_mode == 2 && !aborted ? ST_TESTS : ST_DONE;
    }
    case ST_DONE:
      return st_done();
    default:
      set_error_text("VELK ERROR-> INVALID STATE");
      return -1;
  }
}

}  // namespace

void main_loop() {
  ExecState& e = exec_state();
  for (;;) {
    if (e.state == ST_EXIT) terminate(2);
    int16_t next = run_state(e.state);
    if (next == -1) {
      system_error();
      e.state = help_menu(3);
    } else {
      e.state = next;
    }
  }
}
