// State work: the run mode and the looping specification, a fresh results record, and
// the data log's sequence header prepared.
#include <cstring>

#include "config/config.h"
#include "exec/application.h"
#include "exec/exec_state.h"
#include "exec/loop_spec_entry.h"
#include "exec/run_progress.h"
#include "exec/states.h"
#include "logging/datalog.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

enum StatusField : int { kList = 6 };

}  // namespace

int16_t st_mode() {
  static const char* const kModes[] = {" RUN FULL SEQUENCE", " RUN PARTIAL SEQUENCE",
                                       " SELECT TEST(S)", nullptr};
  ExecState& e = exec_state();
  title_clear();
  status_set(kList, "");
  e.loop_spec = LoopSpec{1, -1, e.fail_policy};
  if (station_config().run_menu_off) {
    e.run_mode = 2;
  } else {
    LoopSpec spec = e.loop_spec;
    e.run_mode = menu_select_spec(kModes, e.run_mode, &spec);
    e.loop_spec = spec;
  }
  looping_status_show();
  const int count = e.cur_seq->test_count;
  {
    BreakProtect section;
    xfree(e.results);
    e.results = static_cast<uint8_t*>(xmalloc(static_cast<uint16_t>(count)));
    e.results_count = e.results ? static_cast<int16_t>(count) : 0;
  }
  if (!e.results) return -1;
  std::memset(e.results, 0, static_cast<size_t>(count));
  if (Logsh() == -1) return -1;
  run_sequence_begin();
  return 0;
}

void results_clear() {
  ExecState& e = exec_state();
  // The count the record was made with: the chosen sequence may have changed since.
  if (e.results) std::memset(e.results, 0, static_cast<size_t>(e.results_count));
}
