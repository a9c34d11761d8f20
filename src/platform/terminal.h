// The operator's terminal: keys in, the screen image out. The real one is curses on
// the controlling terminal; tests drive the real program on a pty instead of faking it.
#pragma once

#include "platform/screen_image.h"

namespace plat {

// A key as the keyboard gives it, before the function-key table translates it.
struct RawKey {
  int fkey = 0;  // 1..12 for F1..F12, 0 for an ordinary character
  int ch = 0;    // the character (0..255) when fkey is 0; CR and Enter arrive as 10
  // 'U', 'D', 'L', 'R' for the arrow keys (fkey and ch 0), from a terminal started to
  // deliver them; the station's own terminal drops them with the other special keys.
  char arrow = 0;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // File descriptor that becomes readable when a key may be waiting; -1 if none.
  virtual int input_fd() const = 0;
  // Takes one waiting key without blocking; false when none waits.
  virtual bool read_key(RawKey& key) = 0;
  // Copies the image to the screen (only what changed) and places the cursor.
  virtual void show(const ScreenImage& image) = 0;
  // Repaints everything, e.g. after a resize or a redraw request.
  virtual void repaint(const ScreenImage& image) = 0;
  virtual void bell() = 0;
  // Restores the terminal for the shell; safe to call twice.
  virtual void end() = 0;
  // Called by the wait point when it has nothing to wait for but the operator and
  // input_fd() is -1. A test terminal may queue the operator's answer here and return
  // true; false means no key can ever come, and the wait fails instead of blocking.
  virtual bool idle() { return false; }
};

}  // namespace plat
