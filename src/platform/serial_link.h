// A byte channel to the DUT: a real serial device, a serial server on the network, or
// the simulated DUT in process. It only moves bytes and carries BREAK, RTS and CTS; the
// receive ring, flow-control thresholds and service-request matching sit above it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/screen_image.h"

namespace plat {

class SerialLink {
 public:
  virtual ~SerialLink() = default;
  // Descriptor to poll for input; -1 for an in-process link.
  virtual int fd() const { return -1; }
  // For an in-process link: the clock time at which input will next be ready
  // (kNever if none is scheduled). Real links answer kNever and use fd().
  virtual int64_t input_ready_at_ms() const { return kNever; }
  // Moves waiting input into buf without blocking. Returns the count (0 when nothing
  // waits) or -1 when the link is lost; error() then says why.
  virtual int read(uint8_t* buf, int max) = 0;
  // Sends n bytes, waiting for CTS and for room until deadline_ms on the station clock.
  // Returns n, or -1 on a lost link or when the deadline passed first.
  virtual int write(const uint8_t* buf, int n, int64_t deadline_ms) = 0;
  // Holds the line in BREAK for at least the given time. 0 or -1.
  virtual int send_break(int hundredths) = 0;
  // RTS as the receive ring asks for it (the link may also do flow control itself).
  virtual int set_rts(bool on) = 0;
  // 1 when the DUT allows sending, 0 when it holds us off, -1 on a lost link.
  virtual int cts() = 0;
  // Receive overruns the link has seen since the last call (driver counters).
  virtual int take_overruns() { return 0; }
  // The station turns to the operator: it is about to show the screen `screen` (key_wait
  // false) or waits for a key (true, screen nullptr: the one shown last). An in-process
  // unit then shows the person beside it its bench as it is once the unit has taken in
  // what the station sent (on a virtual clock time moves on to then). Returns the real
  // milliseconds after which it wants to be asked again while the key wait lasts (to
  // take the person's bench actions), or -1.
  virtual int attend(const ScreenImage* /*screen*/, bool /*key_wait*/) { return -1; }
  virtual const std::string& error() const = 0;
};

}  // namespace plat
