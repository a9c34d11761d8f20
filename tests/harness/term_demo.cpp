// A small program on the real terminal layer for the harness tests and the wait-CPU
// benchmark: paints a fixed image, shows the last raw key and the signals it got.
//   term_demo [--wait-ms N]   with --wait-ms it ends (status 0) after N ms without keys.
// Keys: q ends (status 0), S raises SIGSEGV, A aborts, B rings the bell.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "platform/clocks.h"
#include "platform/curses_terminal.h"
#include "platform/host.h"
#include "platform/signals.h"

namespace {

void put(plat::ScreenImage& img, int row, int col, const std::string& text, bool reverse = false) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < plat::kScreenCols; ++i)
    img.cells[row][col + i] = plat::Cell{text[i], reverse};
}

void paint(plat::ScreenImage& img, const plat::RawKey& last, int keys, int last_signal) {
  img = plat::ScreenImage{};
  for (int r = 0; r < plat::kScreenRows; ++r) {
    put(img, r, 0, "|");
    put(img, r, plat::kScreenCols - 1, "|");
  }
  put(img, 0, 2, "VELK TERMINAL DEMO");
  put(img, 1, 10, "REVERSE", true);
  char line[80];
  std::snprintf(line, sizeof line, "LAST KEY: fkey=%d ch=%d", last.fkey, last.ch);
  put(img, 2, 2, line);
  std::snprintf(line, sizeof line, "KEYS: %d", keys);
  put(img, 3, 2, line);
  if (last_signal) {
    std::snprintf(line, sizeof line, "SIGNAL %d", last_signal);
    put(img, 6, 2, line);
  }
  // A run of one character up to the last column, as the station's frame has: curses
  // sends it as a repeat where the terminal has one.
  put(img, 8, 1, std::string(78, '='));
  put(img, 24, 60, "RIGHT EDGE");
  put(img, 24, 77, "END");
  img.cursor_row = 5;
  img.cursor_col = 10;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t wait_ms = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wait-ms") == 0 && i + 1 < argc) wait_ms = std::atoll(argv[++i]);
  }
  if (plat::install_signal_handlers() != 0) {
    std::perror("term_demo: signals");
    return 1;
  }
  auto term = plat::CursesTerminal::start("term_demo");
  if (!term) return 1;
  plat::Host host(std::make_unique<plat::RealClock>(), std::move(term));
  plat::set_host(&host);

  std::deque<plat::RawKey> keys;
  host.set_key_sink([&](const plat::RawKey& k) { keys.push_back(k); },
                    [&] { return !keys.empty(); });
  // The sink throws, as the station's does, so the signal ends the wait at once.
  struct Signalled {
    int sig;
  };
  int last_signal = 0;
  host.set_signal_sink([](int sig) { throw Signalled{sig}; });

  plat::ScreenImage img;
  plat::RawKey last;
  int count = 0;
  paint(img, last, count, last_signal);
  host.terminal().show(img);
  const int64_t deadline = wait_ms < 0 ? plat::kNever : host.clock().now_ms() + wait_ms;
  for (;;) {
    try {
      if (host.wait(plat::kWaitKey, deadline) == plat::Woke::kTimeout) break;
    } catch (const Signalled& s) {
      last_signal = s.sig;
    }
    while (!keys.empty()) {
      last = keys.front();
      keys.pop_front();
      ++count;
      if (last.fkey == 0 && last.ch == 'q') {
        host.terminal().end();
        return 0;
      }
      if (last.fkey == 0 && last.ch == 'S') raise(SIGSEGV);
      if (last.fkey == 0 && last.ch == 'A') std::abort();
      if (last.fkey == 0 && last.ch == 'B') host.terminal().bell();
    }
    paint(img, last, count, last_signal);
    host.terminal().show(img);
  }
  host.terminal().end();
  return 0;
}
