// Start-up of velktest and the main loop's recovery point: the break path lands here,
// re-arms the break key and opens the help menu.
#include <cctype>

#include "config/config.h"
#include "dutlink/dut.h"
#include "exec/application.h"
#include "exec/exec.h"
#include "exec/exec_state.h"
#include "exec/run_progress.h"
#include "exec/standards_check.h"
#include "exec/states.h"
#include "logging/datalog.h"
#include "logging/files.h"
#include "platform/host.h"
#include "ui/errors.h"
#include "ui/keyboard.h"
#include "ui/prompts.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

void startup(int argc, char** argv) {
  ExecState& e = exec_state();
  // Nothing before the recovery point may be broken into: F1 is discarded until then.
  break_protect_on();
  // Installed before anything waits, so SIGTERM or SIGHUP at the user-name prompt
  // still ends the program cleanly.
  plat::host().set_signal_sink(on_system_signal);
  screen_setup();
  read_environment();
  const StationConfig& c = station_config();
  e.fail_policy = c.fail_policy;
  log_ident().user = c.user;
  log_ident().station = c.station;
  // The lab's reference standards by their dates: one past due (or a settings line that
  // does not parse) ends the start here.
  standards_check_dates();
  // Without an application the table is empty: the DUT state then fails.
  static DutModel no_models[] = {{nullptr, 0, {}}};
  if (!e.model_table) e.model_table = no_models;
  e.dut_count = 0;
  for (const DutModel* m = e.model_table; m->name; ++m) ++e.dut_count;
  // The sequence footer ends the run: the results bytes start again from 0.
  log_set_run_end_hook(&results_clear);
  // The run line under the status area and the failed steps the runner shows.
  run_progress_install();
  if (char drive = exec_drive_argument(argc, argv)) log_set_drive(drive);
  // The host has no DOS break-checking flag: a break reaches every wait anyway.
  e.break_was_on = 1;
  key_hook(kHookInstallBreak);
  dut_set_init_dut(e.init_dut);
  if (DutOpen() == -1) {
    system_error();
    terminate(3);
  }
  identify_instruments();
  // The standards' identities, read just now (the in-process unit may be the one serving
  // the instruments, so after the DUT line is open).
  standards_check_identities();
}

// What the break handler does before control is back at the recovery point. Keys typed
// while the break key is disarmed are dropped here, so a second F1 pressed with the
// first is swallowed.
void break_path() {
  key_hook(kHookDisarm);
  run_test_interrupted();
  screen_attr_normal();
  // The abandoned prompt goes too: the help menu's own prompt is the one to answer.
  prompt_clear();
  fkeys_init();
  (void)velkcloseall();
  key_flush();
}

}  // namespace

void exec_run(int argc, char** argv) {
  startup(argc, argv);
  ExecState& e = exec_state();
  e.state = ST_DUT;
  bool first = true;
  bool unwound = false;
  for (;;) {
    try {
      // The break path runs inside the try: a system signal seen while it flushes the
      // keyboard unwinds again instead of escaping.
      if (unwound) {
        unwound = false;
        break_path();
      }
      // The recovery point. An unwind may have left break protection nested (a system
      // signal does not respect it): it ends here, as the break handler is put back.
      break_protect_reset();
      e.main_jump_set = true;
      if (first) {
        first = false;
        verify_date_time();
      } else {
        key_hook(kHookArm);
        e.state = help_menu(2);
      }
      while (init_instr() == -1) system_error();
      e.skip_dut_select = 0;
      e.skip_seq_select = 0;
      main_loop();
    } catch (const BreakUnwind&) {
      unwound = true;
    }
  }
}

void verify_date_time() {
  plat::Calendar now = plat::host().clock().calendar();
  char date[32];
  char time[32];
  // The year is shown with two digits, as in the data log's date stamps.
  std::snprintf(date, sizeof date, "PC date:  %02d/%02d/%02d", now.month, now.day,
                now.year % 100);
  std::snprintf(time, sizeof time, "PC time:  %02d:%02d:%02d", now.hour, now.minute,
                now.second);
  const char* const lines[] = {date, time, nullptr};
  title_set("Verify date/time; Exit (using F1) to reset the values", nullptr);
  wait_return(lines);
  title_body_clear();
}

char exec_drive_argument(int argc, char** argv) {
  if (argc < 2 || !argv[1]) return 0;
  char c = argv[1][0];
  return std::isalpha(static_cast<unsigned char>(c)) ? c : 0;
}

int16_t init_instr() {
  ApplicationHook hook = exec_state().init_instr;
  return hook ? hook() : 0;
}

void exec_set_application(const Application& app) {
  ExecState& e = exec_state();
  e.model_table = app.models;
  e.setup_dut = app.setup_dut;
  e.get_sn = app.get_sn;
  e.init_dut = app.init_dut;
  e.init_instr = app.init_instr;
}
