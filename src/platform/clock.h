// Time as the station sees it: a monotonic count for waits and time-outs, and the
// calendar for the date/time check and the data-log stamps.
#pragma once

#include <cstdint>

namespace plat {

inline constexpr int64_t kNever = INT64_MAX;

struct Calendar {
  int year = 0;        // full year, e.g. 2026
  int month = 0;       // 1..12
  int day = 0;         // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;  // 0..99
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a clock that never jumps; waits and time-outs are measured on it.
  virtual int64_t now_ms() = 0;
  // Local wall-clock time.
  virtual Calendar calendar() = 0;
  // True when time only moves when the station waits (simulation and tests).
  virtual bool is_virtual() const = 0;
  // Virtual clocks jump forward to ms (never backward); real clocks ignore it.
  virtual void advance_to(int64_t ms) = 0;
};

}  // namespace plat
