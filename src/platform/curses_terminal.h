// The operator's terminal on the real screen, through curses: raw keys in, the 80 x 25
// image out. The only part of the station that talks to curses.
#pragma once

#include <memory>

#include "platform/screen_image.h"
#include "platform/terminal.h"

namespace plat {

class CursesTerminal : public Terminal {
 public:
  // Takes over the controlling terminal (standard input and output). Refuses, with a
  // message on stderr that begins with program and nullptr as the result, when stdin
  // or stdout is not a terminal, TERM is unset or unknown, or the terminal is smaller
  // than 80 x 25; the caller then exits with status 1. The terminal is restored by
  // end(), by the destructor, at exit() and (see signals.h) after a fatal fault.
  // Install the signal handlers first, so that curses keeps its hands off them.
  // With arrows, the arrow keys come as RawKey::arrow instead of being dropped.
  static std::unique_ptr<CursesTerminal> start(const char* program, bool arrows = false);
  ~CursesTerminal() override;

  int input_fd() const override { return 0; }
  // F1..F12 give fkey 1..12; Enter, CR and LF give 10; Backspace and DEL give 8;
  // other characters come as they are. Other special keys are dropped, and so is an
  // escape sequence terminfo does not know; a resize is taken here and repaints the
  // last image, clipped when the screen is now smaller.
  bool read_key(RawKey& key) override;
  void show(const ScreenImage& image) override;
  void repaint(const ScreenImage& image) override;
  void bell() override;
  void end() override;

 private:
  CursesTerminal() = default;
  void copy(const ScreenImage& image, bool all);
  // After an ESC: drops the rest of an unknown CSI or SS3 sequence (true), or leaves
  // what follows to be read (false).
  bool skip_unknown_sequence();

  ScreenImage shown_{};
  bool have_image_ = false;
  bool resized_ = false;
  bool ended_ = false;
  bool arrows_ = false;
};

}  // namespace plat
