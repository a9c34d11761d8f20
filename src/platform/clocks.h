// The two clocks of the station: the machine's own (monotonic count plus local calendar)
// and a virtual one for tests and simulation, in which time moves only when a wait
// jumps it forward.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace plat {

// CLOCK_MONOTONIC for now_ms, the local time zone for calendar.
class RealClock : public Clock {
 public:
  int64_t now_ms() override;
  Calendar calendar() override;
  bool is_virtual() const override { return false; }
  void advance_to(int64_t) override {}
};

// Starts at now_ms 0 and at a settable calendar time. The calendar is the start time
// plus the elapsed milliseconds, with no time zone and no daylight-saving jumps.
class VirtualClock : public Clock {
 public:
  static Calendar default_start() { return Calendar{2026, 12, 22, 10, 0, 0, 0}; }

  explicit VirtualClock(const Calendar& start = default_start());
  int64_t now_ms() override { return now_ms_; }
  Calendar calendar() override;
  bool is_virtual() const override { return true; }
  void advance_to(int64_t ms) override;
  // Makes calendar() answer c now; now_ms is left where it is.
  void set_calendar(const Calendar& c);
  // Convenience for tests: advance_to(now_ms() + ms).
  void advance_by(int64_t ms) { advance_to(now_ms_ + ms); }

 private:
  int64_t now_ms_ = 0;
  int64_t start_epoch_ms_ = 0;  // calendar at now_ms 0, as ms since 1970-01-01 00:00
};

}  // namespace plat
