// State work: the sequence footer with the overall verdict, then the completion menu:
// leave, run the sequence again, test another unit of the model, or choose anew.
#include "exec/application.h"
#include "exec/exec_state.h"
#include "exec/run_progress.h"
#include "exec/runner_rules.h"
#include "exec/states.h"
#include "logging/datalog.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace {

enum StatusField : int { kLooping = 3, kList = 6, kTestName = 7 };

}  // namespace

int16_t st_done() {
  ExecState& e = exec_state();
  if (Logsf(sequence_status(e.results, e.results_count)) == -1) return -1;
  status_set(kTestName, "");
  status_set(kList, "");
  status_clear(kLooping);
  run_summary_show();
  // A sequence the runner aborted did not complete.
  title_set(e.report.aborted ? "SEQUENCE ABORTED" : "SEQUENCE COMPLETED", nullptr);
  const char* items[6];
  char another[40];
  done_menu_build(e.cur_dut->name, e.dut_count, e.cur_dut->sequence_count, items, another,
                  sizeof another);
  int16_t answer = menu_select(items, e.done_choice);
  title_clear();
  e.done_choice = answer;
  int16_t skip = 0;
  int16_t next = done_next_state(answer, e.dut_count, &skip);
  e.skip_dut_select = e.skip_seq_select = skip;
  return next;
}
