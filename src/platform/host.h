// The host: everything the station needs from the machine, behind one object that the
// program entry builds (real) and tests build (virtual clock, fake parts).
//
// There is one wait point. Key reads, delays, serial waits and service-request waits all
// end up in Host::wait, which watches the terminal, the serial link and the signal
// self-pipe together. Keys found there go to the key sink (the keyboard hook), which may
// throw to break into the running work; signals go to the signal sink.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/serial_link.h"
#include "platform/terminal.h"

namespace plat {

enum WaitMask : unsigned {
  kWaitKey = 1u,     // return when the key sink has queued a key
  kWaitSerial = 2u,  // return when the serial link has input
};

enum class Woke { kKey, kSerial, kTimeout };

class Host {
 public:
  Host(std::unique_ptr<Clock> clock, std::unique_ptr<Terminal> terminal);
  ~Host();

  Clock& clock() { return *clock_; }
  Terminal& terminal() { return *terminal_; }
  // Shows the operator's screen: the serial link is told first (SerialLink::attend), so
  // that what stands beside the screen (the simulated unit's bench) is current before
  // the screen is.
  void show(const ScreenImage& image);

  // The DUT link registers its channel here (nullptr to remove it).
  void set_serial(SerialLink* link) { serial_ = link; }
  SerialLink* serial() const { return serial_; }

  // Called for every key read from the terminal, in order. It may queue the key for a
  // reader (key_available must then answer true) or throw to unwind a break.
  using KeySink = std::function<void(const RawKey&)>;
  using KeysWaiting = std::function<bool()>;
  void set_key_sink(KeySink sink, KeysWaiting waiting);
  // Called for SIGQUIT, SIGTERM and SIGHUP, outside the signal handler, at a wait.
  using SignalSink = std::function<void(int sig)>;
  void set_signal_sink(SignalSink sink) { signal_sink_ = std::move(sink); }

  // Blocks until one of the wanted sources is ready or deadline_ms (on clock()) passes.
  // Keys and signals are always serviced, whatever the mask. With a virtual clock, time
  // jumps to the next scheduled event instead of passing; a wait for a key on a real
  // terminal is a wait for a person and passes in real time: without a deadline the
  // clock stands, with one it moves to the deadline once that much real time has passed
  // (a loop that asks for a key every second costs no CPU and moves the clock a second a
  // second). A key wait lets the serial link attend to the operator (SerialLink::attend)
  // first and as often as it asks. Never spins.
  // When the terminal hangs up (the operator's line is gone) it is no longer watched and
  // the signal sink gets SIGHUP once, unless a real SIGHUP came; a wait that can then
  // never end (no deadline, nothing scheduled) ends the process with status 128 + SIGHUP.
  Woke wait(unsigned mask, int64_t deadline_ms);
  // Waits until descriptor fd (an instrument's socket) is readable, or writable with
  // for_write, or deadline_ms passes; keys and signals are serviced as in wait(), so F1
  // breaks in here too. True when the descriptor is ready (an error or hang-up counts:
  // the read or write that follows tells it). The descriptor is real, so with a virtual
  // clock it is waited for in real time, up to the deadline's distance, and the clock
  // then moves to the deadline.
  bool wait_fd(int fd, bool for_write, int64_t deadline_ms);
  // Services keys and signals without waiting (for long computations).
  void poll_now();
  bool terminal_lost() const { return terminal_lost_; }
  // Counts for the receive path and its tests: how often the host called poll(), and a
  // number that changes whenever the host has waited, looked or let time pass (input may
  // have come since). A link found empty need not be read again while it stands.
  uint64_t polls() const { return polls_; }
  uint64_t wakes() const { return wakes_; }
  // How many waits have wanted a key: the station has turned to the operator that often.
  uint64_t key_waits() const { return key_waits_; }

 private:
  void drain_keys();
  void drain_signals();
  void deliver(int sig);
  bool serial_ready();
  bool looked_recently() const;
  // Sleeps in poll() on the terminal, the signal pipe and (with want_serial) the serial
  // descriptor for at most timeout_ms (-1: no limit, 0: only look) and notes which are
  // ready; keys and signals are read only from a descriptor found ready. True when one
  // was.
  bool block(bool want_serial, int64_t timeout_ms);
  // block with one more descriptor watched (extra_fd >= 0) for extra_events, its events
  // given in *extra_revents. Returns poll's count, 0 when nothing was ready, -1 when a
  // signal interrupted the sleep (noted as a signal to read).
  int look(bool want_serial, int64_t timeout_ms, int extra_fd, short extra_events,
           short* extra_revents);

  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Terminal> terminal_;
  SerialLink* serial_ = nullptr;
  KeySink key_sink_;
  KeysWaiting keys_waiting_;
  SignalSink signal_sink_;
  bool terminal_lost_ = false;
  bool hangup_seen_ = false;  // SIGHUP delivered, real or for the lost terminal
  bool terminal_ready_ = true;  // found readable (and at the start): read the keys
  bool signals_ready_ = true;   // the signal pipe found readable
  bool serial_fd_ready_ = false;
  int64_t looked_at_ms_ = INT64_MIN / 2;  // station time of the last poll()
  uint64_t polls_ = 0;
  uint64_t wakes_ = 0;
  uint64_t key_waits_ = 0;
};

// The host of this process. Set once by the program entry or a test fixture.
Host& host();
void set_host(Host* h);
// Whether a host is set (a link used without a station has none).
bool has_host();

}  // namespace plat
