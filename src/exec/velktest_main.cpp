// velktest: the operator program of the test station.
#include <cstdio>
#include <memory>

#include "exec/exec.h"
#include "platform/curses_terminal.h"
#include "platform/host.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  if (plat::install_signal_handlers() == -1) {
    std::perror("velktest: signal set-up");
    return 1;
  }
  std::unique_ptr<plat::Clock> clock = make_station_clock();
  std::unique_ptr<plat::CursesTerminal> terminal = plat::CursesTerminal::start("velktest");
  if (!terminal) return 1;
  static plat::Host host(std::move(clock), std::move(terminal));
  plat::set_host(&host);
  exec_run(argc, argv);
}
