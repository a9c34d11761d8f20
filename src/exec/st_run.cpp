// State work: the sequence runner. Each test of the list runs after a reset, between
// the data log's test header and footer; its result is kept and the looping
// specification decides whether it runs again, the list goes on, or the run ends.
#include "config/config.h"
#include "dutlink/dut.h"
#include "exec/application.h"
#include "exec/exec.h"
#include "exec/exec_state.h"
#include "exec/run_progress.h"
#include "exec/runner_rules.h"
#include "exec/states.h"
#include "logging/datalog.h"
#include "logging/files.h"
#include "platform/serial_trace.h"
#include "ui/errors.h"
#include "ui/menu.h"
#include "ui/prompts.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

enum StatusField : int { kTestName = 7 };
enum RunnerChoice : int16_t { kReRun = 0, kNext = 1, kAbort = 2 };

// The operator's choice after a result that triggers the ASK action.
int16_t ask_operator(int16_t r) {
  static const char* const kItems[] = {" RE-RUN TEST", " RUN NEXT TEST", " ABORT SEQUENCE",
                                       nullptr};
  if (r == -1) show_test_error("APPLICATION TEST RETURNED ERROR");
  title_set("WHAT DO YOU WANT TO DO NEXT?", nullptr);
  int16_t choice = menu_select(kItems, kNext);
  title_clear();
  return choice;
}

// Runs test i once: reset, header, the entry, clean-up and footer. -1 when the
// executive's part failed; *r is the test's own result.
int16_t run_one(int i, int16_t* r) {
  ExecState& e = exec_state();
  TestRecord& test = e.cur_seq->tests[i];
  if (reset_all() == -1) return -1;
  status_set(kTestName, test.name);
  if (Logth(test.name) == -1) return -1;
  log_ident().test_rev.reset();
  plat::serial_trace_marker(std::string("test started ") + test.name);
  run_test_begin(i + 1, test.name);
  *r = test.entry();
  run_test_end(*r);
  plat::serial_trace_marker(std::string("test ended ") + test.name + " result " +
                            std::to_string(*r));
  if (e.results && i < e.results_count) result_record(e.results, i, *r);
  break_protect_reset();
  DutSrqRST();
  if (velkcloseall() == -1) return -1;
  if (Logtf(*r == -1 ? 0 : 1) == -1) return -1;
  return 0;
}

}  // namespace

int16_t reset_all() {
  trace_monitor_fn("reset_all()");
  if (init_instr() == -1) return -1;
  return DutInit();
}

int16_t st_run(int16_t* aborted) {
  *aborted = 0;
  ExecState& e = exec_state();
  while (e.loops_left != 0 && e.test_list) {
    while (e.cur_test) {
      title_body_clear();
      const int i = e.cur_test->number - 1;
      int16_t r = 0;
      if (run_one(i, &r) == -1) return -1;
      int16_t choice = kNext;
      switch (loop_action_for(e.loop_spec, r)) {
        case LoopAction::kAbort: choice = kAbort; break;
        case LoopAction::kContinue: choice = kNext; break;
        case LoopAction::kAsk: choice = ask_operator(r); break;
        case LoopAction::kNone:
          if (r == -1) show_test_error("APPLICATION TEST RETURNED ERROR");
          break;
      }
      if (choice == kAbort) {
        if (r == -1) {
          show_test_error("ABORTING SEQUENCE");
        } else {
          title_set("ABORTING SEQUENCE", nullptr);
          wait_return_line("TEST PASSED");
        }
        (void)reset_all();
        e.cur_test = nullptr;
        e.loops_left = 0;
        title_body_clear();
        *aborted = 1;
        run_list_end(true);
        return 0;
      }
      if (choice != kReRun) e.cur_test = e.cur_test->next;
    }
    if (list_pass_done(&e.loops_left)) {
      e.cur_test = e.test_list;
      run_pass_begin();
    }
  }
  (void)reset_all();
  run_list_end(false);
  return 0;
}
