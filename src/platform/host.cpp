// The wait point: keys, signals, the serial link and the clock, watched together.
#include "platform/host.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/clocks.h"
#include "platform/signals.h"

namespace plat {
namespace {

Host*& current() {
  static Host* h = nullptr;
  return h;
}

constexpr short kReadable = POLLIN | POLLHUP | POLLERR;

// While the station does not block (input keeps coming from an in-process link, or the
// virtual clock jumps from event to event), the terminal and the signal pipe are looked
// at once in this much station time: the break key is still seen at once for a person,
// and a byte on the line costs no kernel call.
constexpr int64_t kLookEveryMs = 10;

// The machine's own monotonic milliseconds, for what a person waits through whatever
// clock the station runs on.
int64_t real_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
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
  // A terminal without a descriptor (a test's) is asked every time; it costs nothing.
  // A window resize wakes the signal pipe and is read as a key.
  if (terminal_->input_fd() >= 0 && !terminal_ready_ && !signals_ready_) return;
  terminal_ready_ = false;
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
  if (signals_ready_ || signal_pending()) {
    signals_ready_ = false;
    while (const int sig = take_pending_signal()) deliver(sig);
  }
  if (terminal_lost_ && !hangup_seen_) deliver(SIGHUP);
}

bool Host::serial_ready() {
  if (!serial_) return false;
  return serial_fd_ready_ || serial_->input_ready_at_ms() <= clock_->now_ms();
}

bool Host::looked_recently() const { return clock_->now_ms() - looked_at_ms_ < kLookEveryMs; }

bool Host::block(bool want_serial, int64_t timeout_ms) {
  return look(want_serial, timeout_ms, -1, 0, nullptr) != 0;
}

int Host::look(bool want_serial, int64_t timeout_ms, int extra_fd, short extra_events,
               short* extra_revents) {
  pollfd fds[4];
  int n = 0;
  int terminal_at = -1, signals_at = -1, serial_at = -1, extra_at = -1;
  if (extra_revents) *extra_revents = 0;
  if (extra_fd >= 0) {
    extra_at = n;
    fds[n++] = pollfd{extra_fd, extra_events, 0};
  }
  if (!terminal_lost_ && terminal_->input_fd() >= 0) {
    terminal_at = n;
    fds[n++] = pollfd{terminal_->input_fd(), POLLIN, 0};
  }
  if (signal_fd() >= 0) {
    signals_at = n;
    fds[n++] = pollfd{signal_fd(), POLLIN, 0};
  }
  if (want_serial && serial_ && serial_->fd() >= 0) {
    serial_at = n;
    fds[n++] = pollfd{serial_->fd(), POLLIN, 0};
  }
  looked_at_ms_ = clock_->now_ms();
  ++wakes_;
  // Nothing to look at and no time to pass: no call at all.
  if (n == 0 && timeout_ms == 0) return 0;
  const int t = timeout_ms < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout_ms, 1000000));
  ++polls_;
  const int r = poll(fds, static_cast<nfds_t>(n), t);
  looked_at_ms_ = clock_->now_ms();
  if (r < 0) {
    if (errno == EINTR) {
      signals_ready_ = true;
      return -1;
    }
    throw std::runtime_error("wait: poll failed");
  }
  if (r == 0) return 0;
  if (terminal_at >= 0) {
    const short ev = fds[terminal_at].revents;
    if (ev & kReadable) terminal_ready_ = true;
    // A hung-up terminal stays readable for ever with nothing to read.
    if (ev & (POLLHUP | POLLERR | POLLNVAL)) terminal_lost_ = true;
  }
  if (signals_at >= 0 && (fds[signals_at].revents & kReadable)) signals_ready_ = true;
  if (serial_at >= 0 && (fds[serial_at].revents & (kReadable | POLLNVAL))) serial_fd_ready_ = true;
  if (extra_at >= 0 && extra_revents) *extra_revents = fds[extra_at].revents;
  return r;
}

void Host::show(const ScreenImage& image) {
  if (serial_) serial_->attend(&image, false);
  terminal_->show(image);
}

Woke Host::wait(unsigned mask, int64_t deadline_ms) {
  const bool want_serial = (mask & kWaitSerial) != 0;
  const bool want_key = (mask & kWaitKey) != 0;
  if (want_key) ++key_waits_;
  // Real time, for what a person waits through: the link's next attendance, and on a
  // virtual clock the real moment at which the deadline has passed for the person.
  int64_t attend_due = want_key && serial_ ? real_ms() : kNever;
  int64_t person_deadline = kNever;
  for (;;) {
    drain_keys();
    drain_signals();
    if (want_key && keys_waiting_ && keys_waiting_()) return Woke::kKey;
    if (attend_due != kNever && serial_ && real_ms() >= attend_due) {
      const int again = serial_->attend(nullptr, true);
      attend_due = again < 0 ? kNever : real_ms() + again;
      continue;
    }
    if (want_serial && serial_ready()) {
      // Input that came without a look at the descriptors: look now and then.
      if (!serial_fd_ready_ && !looked_recently() && block(want_serial, 0)) continue;
      serial_fd_ready_ = false;
      return Woke::kSerial;
    }
    const int64_t now = clock_->now_ms();
    if (now >= deadline_ms) return Woke::kTimeout;

    const int64_t machine_next = want_serial && serial_ ? serial_->input_ready_at_ms() : kNever;
    const int64_t next = std::min(deadline_ms, machine_next);
    const bool serial_fd_watched = want_serial && serial_ && serial_->fd() >= 0;
    // The operator's line is gone and nothing else can end this wait.
    if (next == kNever && terminal_lost_ && !serial_fd_watched) std::exit(128 + SIGHUP);
    // Until the link's next attendance, in real milliseconds (-1: none).
    const int64_t attend_in =
        attend_due == kNever ? -1 : std::max<int64_t>(attend_due - real_ms(), 0);
    const auto sooner = [](int64_t a, int64_t b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); };

    if (clock_->is_virtual()) {
      const bool person = want_key && !terminal_lost_ && terminal_->input_fd() >= 0;
      if (person && machine_next >= deadline_ms) {
        // Waiting for a person: time passes as it does for them.
        if (deadline_ms != kNever && person_deadline == kNever)
          person_deadline = real_ms() + (deadline_ms - now);
        const int64_t left =
            deadline_ms == kNever ? -1 : std::max<int64_t>(person_deadline - real_ms(), 0);
        if (left == 0) {
          clock_->advance_to(deadline_ms);
          ++wakes_;
          continue;
        }
        block(want_serial, sooner(left, attend_in));
        continue;
      }
      if (next != kNever) {
        // A descriptor link is looked at before time jumps past what it may hold.
        if ((!looked_recently() || serial_fd_watched) && block(want_serial, 0)) continue;
        clock_->advance_to(std::max(next, now));
        ++wakes_;
        continue;
      }
      if (terminal_->input_fd() < 0) {
        if (terminal_->idle()) continue;
        throw std::logic_error("wait would block forever");
      }
      block(want_serial, attend_in);
    } else {
      block(want_serial, sooner(next == kNever ? -1 : next - now, attend_in));
    }
  }
}

bool Host::wait_fd(int fd, bool for_write, int64_t deadline_ms) {
  const short want = for_write ? POLLOUT : POLLIN;
  for (;;) {
    drain_keys();
    drain_signals();
    const int64_t now = clock_->now_ms();
    if (now >= deadline_ms) return false;
    // A test's terminal without a descriptor is looked at again every 50 ms.
    int64_t t = std::min<int64_t>(deadline_ms - now, 1000000);
    if (terminal_->input_fd() < 0) t = std::min<int64_t>(t, 50);
    const int64_t real_start = RealClock().now_ms();
    short revents = 0;
    const int r = look(false, t, fd, want, &revents);
    if (r < 0) continue;
    if (clock_->is_virtual()) {
      const int64_t passed = RealClock().now_ms() - real_start;
      clock_->advance_to(r == 0 && t == deadline_ms - now ? deadline_ms
                                                          : std::min(deadline_ms, now + passed));
    }
    if (revents & (want | POLLHUP | POLLERR | POLLNVAL)) {
      drain_keys();
      drain_signals();
      return true;
    }
  }
}

void Host::poll_now() {
  if (!looked_recently()) block(false, 0);
  drain_keys();
  drain_signals();
}

Host& host() {
  Host* h = current();
  if (!h) throw std::logic_error("plat::host() used before set_host()");
  return *h;
}

void set_host(Host* h) { current() = h; }

bool has_host() { return current() != nullptr; }

}  // namespace plat
