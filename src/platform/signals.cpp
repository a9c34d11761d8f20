// Handlers that only set flags, the self-pipe that wakes the wait point, and the last
// words of a faulting process.
#include "platform/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace plat {
namespace {

// The position here is the index into SignalState::pending and also the order in which signals are
// taken, so the array, pending and the loops to 3 change together.
constexpr int kDelivered[] = {SIGQUIT, SIGTERM, SIGHUP};
constexpr int kFaults[] = {SIGILL, SIGBUS, SIGFPE, SIGSEGV, SIGABRT};
constexpr char kReset[] = "\033[?1049l\033[0m\033[?25h\r\n";

struct SignalState {
  int pipe_r = -1;
  int pipe_w = -1;
  volatile sig_atomic_t pending[3] = {0, 0, 0};
  volatile sig_atomic_t have_modes = 0;
  int tty_fd = -1;
  termios modes{};
};

SignalState& state() {
  static SignalState s;
  return s;
}

void on_delivered(int sig) {
  const int saved = errno;
  SignalState& s = state();
  // The flag is set before the byte is written, so a reader woken by the pipe finds it.
  for (int i = 0; i < 3; ++i)
    if (kDelivered[i] == sig) s.pending[i] = 1;
  if (s.pipe_w >= 0) {
    const char b = static_cast<char>(sig);
    ssize_t r = write(s.pipe_w, &b, 1);  // a full pipe already wakes the reader
    (void)r;
  }
  errno = saved;
}

void on_fault(int sig) {
  SignalState& s = state();
  // Without saved modes there is nothing to restore, and the terminal is left untouched.
  if (s.have_modes) {
    tcsetattr(s.tty_fd, TCSANOW, &s.modes);
    ssize_t r = write(s.tty_fd, kReset, sizeof kReset - 1);
    (void)r;
  }
  // SA_RESETHAND put the default action back and SA_NODEFER lets it act at once.
  raise(sig);
}

// Non-blocking keeps a handler from hanging on a full pipe and lets the draining loop end;
// close-on-exec keeps the pipe out of programs the station starts.
int set_flags(int fd) {
  const int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) return -1;
  return fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

int install_signal_handlers() {
  SignalState& s = state();
  // A repeated call keeps the existing pipe, so a descriptor got from signal_fd() stays valid.
  if (s.pipe_r < 0) {
    int p[2];
    if (pipe(p) < 0) return -1;
    if (set_flags(p[0]) < 0 || set_flags(p[1]) < 0) {
      // The closes may change errno, which the caller reads for the reason.
      const int e = errno;
      close(p[0]);
      close(p[1]);
      errno = e;
      return -1;
    }
    s.pipe_r = p[0];
    s.pipe_w = p[1];
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_delivered;
  sa.sa_flags = SA_RESTART;
  for (int sig : kDelivered) sigaction(sig, &sa, nullptr);

  sa.sa_handler = SIG_IGN;
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGPIPE, &sa, nullptr);

  sa.sa_handler = on_fault;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kFaults) sigaction(sig, &sa, nullptr);
  return 0;
}

void save_terminal_modes(int fd) {
  SignalState& s = state();
  // Cleared while the modes are replaced, so a fault in between does not restore a half-copied
  // set; it stays cleared if fd is no terminal.
  s.have_modes = 0;
  termios t{};
  if (tcgetattr(fd, &t) < 0) return;
  s.tty_fd = fd;
  s.modes = t;
  s.have_modes = 1;
}

void forget_terminal_modes() { state().have_modes = 0; }

int signal_fd() { return state().pipe_r; }

void wake_wait_point() {
  const int saved = errno;
  if (state().pipe_w >= 0) {
    // No flag goes with this byte, so take_pending_signal() drains it and returns 0 unless a
    // signal is pending too.
    const char b = 0;
    ssize_t r = write(state().pipe_w, &b, 1);
    (void)r;
  }
  errno = saved;
}

int take_pending_signal() {
  SignalState& s = state();
  if (s.pipe_r >= 0) {
    char buf[64];
    // Drained before the flags are read: a signal arriving later leaves a new byte and wakes the
    // next wait. If SIGTERM and SIGHUP are both pending, the second is found by calling again, not
    // through the pipe.
    while (read(s.pipe_r, buf, sizeof buf) > 0) {
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (s.pending[i]) {
      s.pending[i] = 0;
      return kDelivered[i];
    }
  }
  return 0;
}

bool signal_pending() {
  const SignalState& s = state();
  return s.pending[0] || s.pending[1] || s.pending[2];
}

}  // namespace plat
