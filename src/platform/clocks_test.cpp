// The virtual clock: it moves only forward and only when told, and its calendar rolls
// over seconds, midnight, month and year ends like a wall clock.
#include "platform/clocks.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

// Calendar defines no comparison of its own, so all seven fields are compared here. A field added
// to Calendar must be added here as well.
bool same(const Calendar& a, const Calendar& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.hundredths == b.hundredths;
}

TEST(VirtualClock, StartsAtTheGivenCalendarAndMovesOnlyForward) {
  VirtualClock c;
  EXPECT_EQ(c.now_ms(), 0);
  EXPECT_TRUE(c.is_virtual());
  EXPECT_TRUE(same(c.calendar(), Calendar{2026, 12, 22, 10, 0, 0, 0}));
  c.advance_to(1234);
  EXPECT_EQ(c.now_ms(), 1234);
  c.advance_to(1000);
  EXPECT_EQ(c.now_ms(), 1234);
  // 1234 ms after 10:00:00.00 is 10:00:01.23; the odd 4 ms are dropped, not rounded.
  EXPECT_TRUE(same(c.calendar(), Calendar{2026, 12, 22, 10, 0, 1, 23}));
}

TEST(VirtualClock, CalendarRollsOver) {
  struct Case {
    Calendar start;
    int64_t advance_ms;
    Calendar expect;
  };
  // The carry starts at 100 hundredths: 90 plus 50 ms stays at 95, while 90 plus 100 ms passes
  // midnight. 2028 is a leap year and 2027 is not. The last row crosses an hour that Central
  // European clocks skip, and still reads 02:30.
  const Case cases[] = {
      {{2026, 12, 22, 23, 59, 59, 90}, 50, {2026, 12, 22, 23, 59, 59, 95}},
      {{2026, 12, 22, 23, 59, 59, 90}, 100, {2026, 12, 23, 0, 0, 0, 0}},
      {{2026, 12, 22, 23, 59, 59, 90}, 110, {2026, 12, 23, 0, 0, 0, 1}},
      {{2026, 12, 31, 23, 59, 59, 99}, 10, {2027, 1, 1, 0, 0, 0, 0}},
      {{2028, 2, 28, 23, 0, 0, 0}, 3600 * 1000, {2028, 2, 29, 0, 0, 0, 0}},
      {{2027, 2, 28, 23, 0, 0, 0}, 3600 * 1000, {2027, 3, 1, 0, 0, 0, 0}},
      {{2026, 3, 29, 1, 30, 0, 0}, 3600 * 1000, {2026, 3, 29, 2, 30, 0, 0}},
  };
  for (const Case& k : cases) {
    VirtualClock c(k.start);
    c.advance_by(k.advance_ms);
    const Calendar got = c.calendar();
    EXPECT_TRUE(same(got, k.expect))
        << got.year << "-" << got.month << "-" << got.day << " " << got.hour << ":"
        << got.minute << ":" << got.second << "." << got.hundredths;
  }
}

TEST(VirtualClock, SetCalendarKeepsTheMonotonicCount) {
  VirtualClock c;
  c.advance_to(5000);
  c.set_calendar(Calendar{2026, 12, 22, 23, 59, 59, 90});
  EXPECT_EQ(c.now_ms(), 5000);
  // Only the 100 ms since set_calendar count, which carry 23:59:59.90 to midnight; the earlier
  // 5000 do not.
  c.advance_to(5100);
  EXPECT_TRUE(same(c.calendar(), Calendar{2026, 12, 23, 0, 0, 0, 0}));
}

TEST(RealClock, IsMonotonicAndGivesAPlausibleCalendar) {
  RealClock c;
  EXPECT_FALSE(c.is_virtual());
  const int64_t a = c.now_ms();
  const int64_t b = c.now_ms();
  // Equality is allowed, as both reads can fall in the same millisecond.
  EXPECT_LE(a, b);
  c.advance_to(b + 1000000);
  // The target lies 1000 s ahead, so the count stays below it unless advance_to moved the clock.
  EXPECT_LT(c.now_ms(), b + 1000000);
  const Calendar k = c.calendar();
  EXPECT_GE(k.year, 2000);
  EXPECT_TRUE(k.month >= 1 && k.month <= 12);
  EXPECT_TRUE(k.day >= 1 && k.day <= 31);
  EXPECT_TRUE(k.hundredths >= 0 && k.hundredths <= 99);
}

}  // namespace
}  // namespace plat
