// The pty side (forkpty, non-blocking reads, pidfd for the exit) and the emulator side
// (libvterm with the alternate screen) of the screen-test harness.
#include "tests/harness/pty_screen.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

// Runs a program on a pty and mirrors its output in a libvterm screen that can be read as text.
// pump() drains the master into feed(), which keeps a raw copy, expands repeats and writes to the
// emulator, whose answers go back to the program. The screen accessors pump first and then use the
// *_now readers, which look only at emulator state. No thread reads in the background, so output
// stays in the pty until some call pumps.
extern char** environ;

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as no limit. Less than 1 ms left truncates
// to 0, which the wait loops take as time up.
int ms_left(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Later assignments win: inherited environment, then o.term, then o.env. A nullopt stays in the
// map until the last loop skips it, so TERM=nullopt in o.env removes TERM even when o.term is
// "xterm".
std::vector<std::string> build_env(const PtyOptions& o) {
  std::map<std::string, std::optional<std::string>> vars;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const size_t eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  vars["TERM"] = o.term;
  for (const auto& [k, v] : o.env) vars[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : vars)
    if (v) out.push_back(k + "=" + *v);
  return out;
}

}  // namespace

PtyScreen::PtyScreen(const PtyOptions& o) : rows_(o.rows), cols_(o.cols) {
  if (o.argv.empty()) throw std::runtime_error("PtyScreen: no program given");
  term_ = o.term;
  if (auto it = o.env.find("TERM"); it != o.env.end() && it->second) term_ = *it->second;

  const std::vector<std::string> env = build_env(o);
  std::vector<char*> envp, argv;
  for (const std::string& s : env) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);
  for (const std::string& s : o.argv) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("PtyScreen: forkpty failed");
  if (pid_ == 0) {
    // The child must leave through exec or _exit; returning or throwing would run a second copy of
    // the caller. wait_exit() reports 126 for a failed set-up step and 127 for a failed exec.
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    if (o.stdin_from_null) {
      const int fd = open("/dev/null", O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
      close(fd);
    }
    if (o.stdout_to_null) {
      const int fd = open("/dev/null", O_WRONLY);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
      close(fd);
    }
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Programs started later must not inherit this master; a copy held there would keep hang_up()
  // from hanging up the line.
  fcntl(master_, F_SETFD, FD_CLOEXEC);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyScreen::~PtyScreen() {
  // A negative status_ means the child is not reaped yet. After wait_exit() has reaped it, the pid
  // may belong to another process.
  if (status_ < 0 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_) vterm_free(vt_);
}

void PtyScreen::feed(const char* data, size_t n) {
  raw_.append(data, n);
  const std::string decoded = rep_.feed(std::string_view(data, n));
  vterm_input_write(vt_, decoded.data(), decoded.size());
  // Answers to the program's queries (cursor position, device attributes) go back.
  char reply[256];
  size_t len;
  while ((len = vterm_output_read(vt_, reply, sizeof reply)) > 0) {
    ssize_t w = write(master_, reply, len);
    (void)w;
  }
  vterm_screen_flush_damage(screen_);
}

// True means more may come, so a time-out and a frozen screen answer true as well. The read loop
// ends on EAGAIN, which is why the master must be non-blocking.
bool PtyScreen::pump(int timeout_ms) {
  if (closed_) return false;
  if (frozen_) return true;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return true;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      feed(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    closed_ = true;  // EIO: the program's side is closed
    return false;
  }
}

ScreenCell PtyScreen::cell(int row, int col) {
  pump(0);
  return cell_now(row, col);
}

// One char per cell keeps string index equal to column: an empty cell gives ' ', U+00E9 gives '?'.
// A position off the screen gives a default blank cell.
ScreenCell PtyScreen::cell_now(int row, int col) const {
  VTermScreenCell c{};
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_ ||
      !vterm_screen_get_cell(screen_, VTermPos{row, col}, &c))
    return ScreenCell{};
  const uint32_t ch = c.chars[0];
  ScreenCell out;
  out.ch = ch == 0 ? ' ' : (ch < 128 ? static_cast<char>(ch) : '?');
  out.reverse = c.attrs.reverse != 0;
  return out;
}

std::string PtyScreen::row_now(int row) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) s += cell_now(row, c).ch;
  return s;
}

std::string PtyScreen::screen_now() const {
  std::string s;
  for (int r = 0; r < rows_; ++r) {
    if (r) s += '\n';
    s += row_now(r);
  }
  return s;
}

std::string PtyScreen::text_at(int row) {
  pump(0);
  return row_now(row);
}

std::string PtyScreen::screen_text() {
  pump(0);
  return screen_now();
}

int PtyScreen::cursor_row() {
  pump(0);
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int PtyScreen::cursor_col() {
  pump(0);
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

bool PtyScreen::wait_for(const std::string& text, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Everything waiting is read before the check, so output that comes after it
  // wakes the poll in the next pump.
  for (;;) {
    // open is taken before the search but tested after it, so a closed pty's last output is still
    // searched and a time-out of 0 still gets one look.
    const bool open = pump(0);
    if (screen_now().find(text) != std::string::npos) return true;
    const int left = ms_left(end);
    if (left == 0 || !open) return false;
    pump(left);
  }
}

bool PtyScreen::wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const bool open = pump(0);
    // done() may call several accessors; with pump frozen they all see one state. The catch must
    // unfreeze too, or later pumps would read nothing.
    frozen_ = true;
    bool ok = false;
    try {
      ok = done();
    } catch (...) {
      frozen_ = false;
      throw;
    }
    frozen_ = false;
    if (ok) return true;
    const int left = ms_left(end);
    if (left == 0 || !open) return false;
    pump(left);
  }
}

bool PtyScreen::wait_for_output(const std::string& bytes, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const bool open = pump(0);
    // The search starts at the first byte, so output from before the call matches too, and repeat
    // sequences appear unexpanded.
    if (raw_.find(bytes) != std::string::npos) return true;
    const int left = ms_left(end);
    if (left == 0 || !open) return false;
    pump(left);
  }
}

void PtyScreen::send(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + off, bytes.size() - off);
    if (n > 0) {
      off += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // The program may be blocked on its own unread output and so not reading input; pumping lets
      // it go on.
      pump(10);
    } else if (!(n < 0 && errno == EINTR)) {
      throw std::runtime_error("PtyScreen: write to the pty failed");
    }
  }
}

// Cursor and function keys are looked up in terminfo for term_: "F5" becomes kf5. Backspace falls
// back to DEL when kbs is empty, while the other lookups throw.
void PtyScreen::send_key(const std::string& name) {
  if (name == "Enter") return send("\r");
  if (name == "Esc") return send("\033");
  if (name == "Ctrl-C") return send("\003");
  if (name == "Backspace") {
    const std::string kbs = terminfo_string(term_, "kbs");
    return send(kbs.empty() ? "\177" : kbs);
  }
  for (const auto& [key, cap] : {std::pair<const char*, const char*>{"Up", "kcuu1"},
                                 {"Down", "kcud1"}, {"Left", "kcub1"}, {"Right", "kcuf1"}}) {
    if (name != key) continue;
    const std::string seq = terminfo_string(term_, cap);
    if (seq.empty()) throw std::runtime_error(std::string("PtyScreen: no ") + cap);
    return send(seq);
  }
  if (name.size() >= 2 && name[0] == 'F') {
    const std::string cap = "kf" + name.substr(1);
    const std::string seq = terminfo_string(term_, cap.c_str());
    if (seq.empty()) throw std::runtime_error("PtyScreen: no " + cap + " for TERM=" + term_);
    return send(seq);
  }
  throw std::runtime_error("PtyScreen: unknown key " + name);
}

void PtyScreen::kill(int sig) {
  if (status_ < 0) ::kill(pid_, sig);
}

int PtyScreen::wait_exit(int timeout_ms) {
  if (status_ >= 0) return status_;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  for (;;) {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      // The program's last output can still be in the pty after its exit, so it is read before the
      // status is returned.
      pump(0);
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    const int left = ms_left(end);
    if (left == 0) break;
    // Output is read while waiting so that a program blocked on a full pty can finish.
    pollfd p[2] = {{closed_ ? -1 : master_, POLLIN, 0}, {pidfd, POLLIN, 0}};
    // Without a pidfd the exit cannot wake poll, so waitpid is retried every 10 ms. Once closed_
    // is set, the -1 entry makes poll skip the master, whose lasting POLLHUP would make this loop
    // spin.
    const int t = pidfd >= 0 ? left : std::min(left, 10);
    if (poll(p, 2, t) > 0 && (p[0].revents & (POLLIN | POLLHUP))) pump(0);
  }
  if (pidfd >= 0) close(pidfd);
  return status_;
}

void PtyScreen::hang_up() {
  pump(0);
  if (master_ >= 0) close(master_);
  master_ = -1;
  closed_ = true;
}

void PtyScreen::resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // Waiting output was laid out for the old size, so the emulator takes it in first. The ioctl
  // comes last because its SIGWINCH can start a repaint for the new size.
  pump(0);
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

termios PtyScreen::modes() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

}  // namespace harness
