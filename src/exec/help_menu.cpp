// The help menu: where a break or a failure lands. It closes the log records the
// interruption left open and lets the operator resume, back up, skip, redraw, look at
// the control variables or leave.
#include "config/config.h"
#include "exec/application.h"
#include "exec/exec.h"
#include "exec/exec_state.h"
#include "exec/help_control.h"
#include "exec/help_menu_rules.h"
#include "logging/datalog.h"
#include "ui/errors.h"
#include "ui/menu.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

const char* ident_text(const LogText& t) { return t && !t->empty() ? t->c_str() : nullptr; }

void show_control_screen() {
  const LogIdent& id = log_ident();
  ControlIdent c;
  c.test_rev = ident_text(id.test_rev);
  c.eis_rev = ident_text(id.eis_rev);
  c.seq_file = ident_text(id.seq_file);
  c.seq_rev = ident_text(id.seq_rev);
  c.log_path = ident_text(id.log_path);
  help_control_show(c);
}

}  // namespace

int16_t help_menu(int16_t code) {
  static const char* const kItems[] = {" RETURN <RE-RUN>",
                                       " BACK UP <ONE MENU>",
                                       " BACK UP <TOP MENU>",
                                       " LEAVE <GOOD BYE>",
                                       " RE-DRAW SCREEN",
                                       help_control_item(),
                                       " FORWARD <NEXT TEST>",
                                       nullptr};
  static const char* const kItemsNoForward[] = {
      kItems[0], kItems[1], kItems[2], kItems[3], kItems[4], kItems[5], nullptr};
  ExecState& e = exec_state();
  const int16_t s = e.state;
  meter_off();
  if (s == ST_RUN && Logtf(code) == -1) system_error();
  int16_t next = -1;
  while (next < 0) {
    title_set("THESE ARE THE HELP SELECTIONS:", nullptr);
    int16_t a = menu_select(s == ST_RUN ? kItems : kItemsNoForward, 0);
    title_clear();
    switch (a) {
      case 0:
        next = s;
        break;
      case 1:
        next = help_back_up_one(s, e.run_mode);
        if (next < 0) wait_return_line("NO PLACE TO BACK UP TO");
        break;
      case 2:
        next = ST_DUT;
        break;
      case 3:
        terminate(code);
      case 4:
        screen_redraw();
        break;
      case 5:
        show_control_screen();
        break;
      case 6:
        if (e.cur_test) e.cur_test = e.cur_test->next;
        next = ST_RUN;
        break;
      default:
        break;
    }
  }
  // State 1 offers nothing to choose with a single sequence (or before any DUT is chosen).
  if (next == ST_SEQUENCE && (!e.cur_dut || e.cur_dut->sequence_count <= 1)) next = ST_DUT;
  if (help_closes_sequence(s, next, e.run_mode) && Logsf(code) == -1) system_error();
  // A system interrupt closed the data log with its footers: going on with the run
  // (re-run, next test, back to the list) starts a new run in the log, as ST_MODE would,
  // instead of writing into the closed file.
  if (e.run_closed_by_signal && next > ST_MODE && next < ST_EXIT) {
    if (Logsh() == -1) system_error();
  }
  e.run_closed_by_signal = false;
  return next;
}
