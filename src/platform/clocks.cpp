// The real clock reads the machine; the virtual clock counts what waits have skipped.
#include "platform/clocks.h"

#include <time.h>

namespace plat {

int64_t RealClock::now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345.
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

Calendar RealClock::calendar() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  return Calendar{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min,         t.tm_sec,     static_cast<int>(ts.tv_nsec / 10000000)};
}

VirtualClock::VirtualClock(const Calendar& start) { set_calendar(start); }

void VirtualClock::advance_to(int64_t ms) {
  if (ms > now_ms_) now_ms_ = ms;
}

void VirtualClock::set_calendar(const Calendar& c) {
  tm t{};
  t.tm_year = c.year - 1900;
  t.tm_mon = c.month - 1;
  t.tm_mday = c.day;
  t.tm_hour = c.hour;
  t.tm_min = c.minute;
  t.tm_sec = c.second;
  // timegm takes the fields as UTC and calendar() reads them back with gmtime_r, so the host's
  // time zone has no effect.
  const int64_t at_now = int64_t{timegm(&t)} * 1000 + c.hundredths * 10;
  // Taking off the count so far makes the sum in calendar() come to c right now.
  start_epoch_ms_ = at_now - now_ms_;
}

Calendar VirtualClock::calendar() {
  const int64_t ms = start_epoch_ms_ + now_ms_;
  int64_t secs = ms / 1000;
  int64_t rem = ms % 1000;
  // Division truncates toward zero, so before 1970 the remainder can be negative. At -1 ms, secs 0
  // and rem -1 become -1 and 999, which reads 23:59:59.99 of the day before.
  if (rem < 0) {
    rem += 1000;
    secs -= 1;
  }
  const time_t tt = static_cast<time_t>(secs);
  tm t{};
  gmtime_r(&tt, &t);
  return Calendar{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min,         t.tm_sec,     static_cast<int>(rem / 10)};
}

}  // namespace plat
