// Drives a real program on a pseudo-terminal and reads its screen through a terminal
// emulator, so screen tests compare text and attributes the way an operator sees them.
// All waits are bounded by a time-out; nothing here sleeps for a fixed time.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/harness/rep_filter.h"

struct VTerm;
struct VTermScreen;

namespace harness {

struct ScreenCell {
  char ch = ' ';  // the cell's character ('?' for anything outside ASCII)
  bool reverse = false;
};

struct PtyOptions {
  std::vector<std::string> argv;  // argv[0] is the program (searched on PATH)
  // Added to (value) or removed from (nullopt) the inherited environment.
  std::map<std::string, std::optional<std::string>> env;
  // TERM, unless env names it. xterm's terminfo is what the operators' terminals use;
  // its repeat-character sequence is expanded for the emulator (rep_filter.h).
  std::string term = "xterm";
  std::string cwd;             // empty: the current directory
  int rows = 25;
  int cols = 80;
  bool stdin_from_null = false;  // stdin is /dev/null instead of the pty
  bool stdout_to_null = false;   // stdout is /dev/null (stderr stays on the pty)
};

class PtyScreen {
 public:
  // Spawns the program. Throws std::runtime_error when the pty cannot be made.
  explicit PtyScreen(const PtyOptions& options);
  // Kills the program (SIGKILL) if it still runs and reaps it.
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Row r as text, cols characters, trailing blanks kept.
  std::string text_at(int row);
  ScreenCell cell(int row, int col);
  // All rows joined with '\n'.
  std::string screen_text();
  int cursor_row();
  int cursor_col();
  // Reads output until the screen shows text or timeout_ms passes; false on time-out
  // (print screen_text() then).
  bool wait_for(const std::string& text, int timeout_ms);
  // Reads output until done() answers true or timeout_ms passes; false on time-out.
  // While done() runs, the accessors show the screen as read so far.
  bool wait_until(const std::function<bool()>& done, int timeout_ms);
  // Reads output until raw_output() contains bytes or timeout_ms passes.
  bool wait_for_output(const std::string& bytes, int timeout_ms);

  void send(const std::string& bytes);
  // "F1".."F12" (terminfo kf1.. of the TERM used), "Up", "Down", "Left", "Right" (kcuu1 ..
  // kcuf1), "Enter", "Backspace", "Esc", "Ctrl-C".
  void send_key(const std::string& name);
  void kill(int sig);
  // Exit status when it exits, 128 + signal when a signal ends it, -1 on time-out.
  int wait_exit(int timeout_ms);
  // Closes our side of the pty, as when the operator's line drops; the program's
  // terminal hangs up. The screen keeps what was read.
  void hang_up();
  // Changes the pty and emulator size; the program gets SIGWINCH.
  void resize(int rows, int cols);

  // Every byte the program wrote so far.
  const std::string& raw_output() const { return raw_; }
  // The pty's line discipline modes as the program left them.
  termios modes() const;
  pid_t pid() const { return pid_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  // Reads what is waiting, waiting at most timeout_ms for the first byte. False once
  // the program's side of the pty is closed and nothing more can come.
  bool pump(int timeout_ms);
  void feed(const char* data, size_t n);
  // The emulator's state as it is, without reading more output.
  ScreenCell cell_now(int row, int col) const;
  std::string row_now(int row) const;
  std::string screen_now() const;

  pid_t pid_ = -1;
  int master_ = -1;
  int rows_, cols_;
  std::string term_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  RepFilter rep_;
  std::string raw_;
  bool closed_ = false;
  bool frozen_ = false;  // inside wait_until: accessors do not read
  int status_ = -1;
};

// The byte string a terminal of type term sends for the terminfo capability (such as
// "kf1"); empty when the type or the capability is unknown.
std::string terminfo_string(const std::string& term, const char* capname);

}  // namespace harness
