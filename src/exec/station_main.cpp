// The program entry's work: signal handlers, the station's clock and terminal, the host,
// then the executive with the application handed in. Shared by velktest and the
// test-only driver programs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/standards.h"
#include "exec/exec.h"
#include "platform/curses_terminal.h"
#include "platform/host.h"
#include "platform/signals.h"

namespace {

void load_settings(const char* program) {
  for (const std::string& p : load_station_settings()) {
    std::fprintf(stderr, "%s: %s\n", program, p.c_str());
  }
}

}  // namespace

int station_settings_option(const char* program, int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "--settings") return -1;
  load_settings(program);
  for (const std::string& line : settings_report()) std::printf("%s\n", line.c_str());
  standards_read();
  const plat::Calendar today = make_station_clock()->calendar();
  const std::vector<std::string> standards = standards_report(today.year, today.month, today.day);
  std::printf("reference standards:%s\n", standards.empty() ? " none" : "");
  for (const std::string& line : standards) std::printf("  %s\n", line.c_str());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

int station_main(const char* program, int argc, char** argv, const Application& app) {
  if (plat::install_signal_handlers() == -1) {
    std::fprintf(stderr, "%s: signal set-up: ", program);
    std::perror(nullptr);
    return 1;
  }
  // The settings stand under the environment before anything reads a variable.
  load_settings(program);
  std::unique_ptr<plat::Clock> clock = make_station_clock();
  std::unique_ptr<plat::CursesTerminal> terminal = plat::CursesTerminal::start(program);
  if (!terminal) return 1;
  static plat::Host host(std::move(clock), std::move(terminal));
  plat::set_host(&host);
  exec_set_application(app);
  exec_run(argc, argv);
}
