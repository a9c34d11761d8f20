// Expands the terminal's repeat-character sequence (CSI n b: the preceding graphic
// character n more times) before the output reaches the emulator. curses uses it for
// runs of one character when the terminfo entry has "rep" (xterm's has). libvterm 0.1.4
// leaves the cursor one column too far after a repeat that ends in the last column, so
// the next character wraps and a full screen scrolls by a row. Written out as plain
// characters the run is drawn right. Everything else passes through unchanged; a
// sequence split across reads is held until it is complete.
#pragma once

#include <string>
#include <string_view>

namespace harness {

class RepFilter {
 public:
  // The bytes to hand to the emulator for the next piece of program output.
  std::string feed(std::string_view bytes);

 private:
  enum class State { kGround, kEscape, kCsi, kString, kStringEscape };
  void csi_done(char final_byte, std::string& out);

  State state_ = State::kGround;
  std::string held_;  // an escape sequence still coming
  std::string last_;  // the last graphic character written, whole (UTF-8)
  int utf8_left_ = 0;
};

}  // namespace harness
