// Termination and the system signals.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "dutlink/dut.h"
#include "exec/exec.h"
#include "exec/exec_state.h"
#include "logging/datalog.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

// The clean-up after the footers: nothing here waits for the operator.
[[noreturn]] void finish() {
  DutClose();
  init_instr();
  screen_end();
  std::fflush(nullptr);
  std::exit(0);
}

}  // namespace

void terminate(int16_t code) {
  exec_state().terminating = true;
  break_protect_on();
  title_set("VELK WILL NOW TERMINATE", "PLEASE WAIT FOR CLEAN UP");
  // The sequence footer is written even when the test footer failed, so the data log
  // is not left without its SF record.
  if (Logtf(code) == -1) system_error();
  if (Logsf(code) == -1) system_error();
  finish();
}

void on_system_signal(int sig) {
  ExecState& e = exec_state();
  if (sig == SIGQUIT && e.main_jump_set && !e.terminating) {
    (void)Logtf(4);
    (void)Logsf(4);
    e.run_closed_by_signal = true;
    title_set("SYSTEM INTERRUPT", nullptr);
    char line[40];
    std::snprintf(line, sizeof line, "SIGNAL NUMBER-> %d", sig);
    wait_return_line(line);
    throw BreakUnwind{sig};
  }
  // SIGTERM and SIGHUP (and SIGQUIT before the main loop exists or during termination):
  // nobody may be there to answer, so the footers are written and the program ends at
  // once.
  e.terminating = true;
  break_protect_on();
  title_set("VELK WILL NOW TERMINATE", "PLEASE WAIT FOR CLEAN UP");
  (void)Logtf(4);
  (void)Logsf(4);
  finish();
}
