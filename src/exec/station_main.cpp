// The program entry's work: signal handlers, the station's clock and terminal, the host,
// then the executive with the application handed in. Shared by velktest and the
// test-only driver programs.
#include <cstdio>
#include <memory>

#include "exec/exec.h"
#include "platform/curses_terminal.h"
#include "platform/host.h"
#include "platform/signals.h"

int station_main(const char* program, int argc, char** argv, const Application& app) {
  if (plat::install_signal_handlers() == -1) {
    std::fprintf(stderr, "%s: signal set-up: ", program);
    std::perror(nullptr);
    return 1;
  }
  std::unique_ptr<plat::Clock> clock = make_station_clock();
  std::unique_ptr<plat::CursesTerminal> terminal = plat::CursesTerminal::start(program);
  if (!terminal) return 1;
  static plat::Host host(std::move(clock), std::move(terminal));
  plat::set_host(&host);
  exec_set_application(app);
  exec_run(argc, argv);
}
