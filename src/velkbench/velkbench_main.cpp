// velkbench: a live bench beside a running station with the simulated unit. It shows what
// the unit's bench file shows (the DMM, the trimmers, the families' instruments), updated
// as it changes, and turns or sets a value with a few keys, writing the action to the
// bench file's ".turn" file as the scripted operator of the tests does.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/curses_terminal.h"
#include "platform/program_info.h"
#include "platform/signals.h"
#include "velkbench/bench_source.h"
#include "velkbench/bench_view.h"

namespace {

const char kUsage[] =
    "usage: velkbench BENCH_FILE\n"
    "A live bench for the simulated DUT: shows what the unit's bench file shows and turns\n"
    "trimmers and sets instruments with the keys. BENCH_FILE is the path the unit's\n"
    "profile names with \"bench_file = PATH\" (velktest with VELKPORT=sim, or velkdut).\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

// The actions go out together, and only when the unit has taken the ones before: a
// waiting ".turn" file would be replaced, and its actions lost. The unit takes them at its
// next exchange with the station (velkdut: within a second).
bool send(const std::string& turn_file, const std::deque<std::string>& actions) {
  std::error_code ec;
  if (std::filesystem::exists(turn_file, ec)) return false;
  const std::string tmp = turn_file + ".velkbench";
  {
    std::ofstream out(tmp);
    for (const std::string& a : actions) out << a << "\n";
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), turn_file.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = plat::standard_options("velkbench", argc, argv, kUsage)) return *status;
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string file = argv[1];
  const std::string turn_file = file + ".turn";
  // A path that is no bench file at all is refused before the screen is taken; one that
  // turns bad later is said so on the screen.
  if (const velkbench::BenchRead first = velkbench::read_bench_file(file);
      first.state == velkbench::BenchRead::kRefused) {
    std::fprintf(stderr, "velkbench: %s: %s\n", file.c_str(), first.why.c_str());
    return 1;
  }
  if (plat::install_signal_handlers() == -1) return 1;
  std::unique_ptr<plat::CursesTerminal> term = plat::CursesTerminal::start("velkbench", true);
  if (!term) return 1;
  velkbench::BenchView view;
  std::deque<std::string> pending;
  std::string shown_text;
  std::string shown_problem;
  plat::ScreenImage image;
  bool changed = true;
  while (!view.quit()) {
    const int sig = plat::take_pending_signal();
    if (sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT) break;
    const velkbench::BenchRead read = velkbench::read_bench_file(file);
    const std::string problem =
        read.state == velkbench::BenchRead::kRefused ? file + ": " + read.why : "";
    if (read.text != shown_text || problem != shown_problem) {
      shown_text = read.text;
      shown_problem = problem;
      view.load(read.text);
      view.problem(problem);
      changed = true;
    }
    if (!pending.empty()) {
      if (send(turn_file, pending)) {
        view.note("sent: " + pending.back() +
                  (pending.size() > 1 ? " and " + std::to_string(pending.size() - 1) + " more" : ""));
        pending.clear();
      } else {
        view.note("waiting for the unit to take the last actions; " +
                  std::to_string(pending.size()) + " more queued");
      }
      changed = true;
    }
    if (changed) {
      view.render(image, file);
      term->show(image);
      changed = false;
    }
    // The file is looked at ten times a second; keys and signals wake the loop at once.
    pollfd p[2] = {{term->input_fd(), POLLIN, 0}, {plat::signal_fd(), POLLIN, 0}};
    const int ready = poll(p, 2, 100);
    if (ready > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
      break;  // the terminal is gone
    if (ready > 0 && (p[0].revents & POLLIN)) {
      for (plat::RawKey k; term->read_key(k);) {
        if (auto action = view.key(k)) pending.push_back(*action);
        changed = true;
      }
    }
  }
  term->end();
  return 0;
}
