// The wait point: keys, signals, the serial link and the clock, watched together.
#include "platform/host.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/signals.h"

namespace plat {
namespace {

Host*& current() {
  static Host* h = nullptr;
  return h;
}

bool fd_readable(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

Host::Host(std::unique_ptr<Clock> clock, std::unique_ptr<Terminal> terminal)
    : clock_(std::move(clock)), terminal_(std::move(terminal)) {}

Host::~Host() {
  if (current() == this) current() = nullptr;
}

void Host::set_key_sink(KeySink sink, KeysWaiting waiting) {
  key_sink_ = std::move(sink);
  keys_waiting_ = std::move(waiting);
}

void Host::drain_keys() {
  RawKey k;
  while (terminal_->read_key(k)) {
    if (key_sink_) key_sink_(k);
  }
}

void Host::deliver(int sig) {
  if (sig == SIGHUP) hangup_seen_ = true;
  if (signal_sink_) {
    signal_sink_(sig);
  } else {
    // Nobody has taken charge of termination signals yet: end as the default action
    // would, but through exit() so that the terminal is restored.
    std::exit(128 + sig);
  }
}

void Host::drain_signals() {
  while (const int sig = take_pending_signal()) deliver(sig);
  if (terminal_lost_ && !hangup_seen_) deliver(SIGHUP);
}

bool Host::serial_ready() {
  if (!serial_) return false;
  if (serial_->input_ready_at_ms() <= clock_->now_ms()) return true;
  return fd_readable(serial_->fd());
}

void Host::block(bool want_serial, int64_t timeout_ms) {
  pollfd fds[3];
  int n = 0;
  const bool watch_terminal = !terminal_lost_ && terminal_->input_fd() >= 0;
  if (watch_terminal) fds[n++] = pollfd{terminal_->input_fd(), POLLIN, 0};
  if (signal_fd() >= 0) fds[n++] = pollfd{signal_fd(), POLLIN, 0};
  if (want_serial && serial_ && serial_->fd() >= 0) fds[n++] = pollfd{serial_->fd(), POLLIN, 0};
  const int t = timeout_ms < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout_ms, 1000000));
  if (poll(fds, n, t) < 0) {
    if (errno == EINTR) return;
    throw std::runtime_error("wait: poll failed");
  }
  // A hung-up terminal stays readable for ever with nothing to read.
  if (watch_terminal && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) terminal_lost_ = true;
}

Woke Host::wait(unsigned mask, int64_t deadline_ms) {
  const bool want_serial = (mask & kWaitSerial) != 0;
  for (;;) {
    drain_keys();
    drain_signals();
    if ((mask & kWaitKey) && keys_waiting_ && keys_waiting_()) return Woke::kKey;
    if (want_serial && serial_ready()) return Woke::kSerial;
    const int64_t now = clock_->now_ms();
    if (now >= deadline_ms) return Woke::kTimeout;

    int64_t next = deadline_ms;
    if (want_serial && serial_) next = std::min(next, serial_->input_ready_at_ms());
    const bool serial_fd_watched = want_serial && serial_ && serial_->fd() >= 0;
    // The operator's line is gone and nothing else can end this wait.
    if (next == kNever && terminal_lost_ && !serial_fd_watched) std::exit(128 + SIGHUP);

    if (clock_->is_virtual()) {
      if (next != kNever) {
        clock_->advance_to(std::max(next, now));
        continue;
      }
      if (terminal_->input_fd() < 0) {
        if (terminal_->idle()) continue;
        throw std::logic_error("wait would block forever");
      }
      block(want_serial, -1);
    } else {
      block(want_serial, next == kNever ? -1 : next - now);
    }
  }
}

void Host::poll_now() {
  drain_keys();
  drain_signals();
}

Host& host() {
  Host* h = current();
  if (!h) throw std::logic_error("plat::host() used before set_host()");
  return *h;
}

void set_host(Host* h) { current() = h; }

}  // namespace plat
