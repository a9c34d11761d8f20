// The pure rules of the display, CRT and vertical tests.
#include "procedures/display/display_lib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the display rules with tables of inputs and expected results, without a unit or an
// operator. The rows concentrate on the edges: integer truncation, values on and just past a
// limit, and searches whose target lies outside the range. The bisection is the one rule with
// state, and its test drives it the way a caller must, asking for a midpoint before reporting a
// warning on it.
TEST(VertGain, SlotsMeanAndSummary) {
  EXPECT_STREQ(kVertSlots[0].name, "left");
  EXPECT_STREQ(kVertSlots[1].display_name, "CENTER");
  struct Mean {
    int left, center, stored;
  };
  // Odd sums show the truncation: 825 / 2 is stored as 412 and 803 / 2 as 401.
  for (const Mean& m :
       {Mean{410, 415, 412}, Mean{400, 400, 400}, Mean{401, 402, 401}, Mean{0, 1, 0}})
    EXPECT_EQ(vert_gain_mean(m.left, m.center), m.stored) << m.left << " " << m.center;
  struct Summary {
    int left, center;
    const char* text;
  };
  for (const Summary& s :
       {Summary{0, 0, "PASSED"}, Summary{1, 0, "Left Slot FAILED"},
        Summary{0, 1, "Center Slot FAILED"}, Summary{1, 1, "Left and Center Slots FAILED"}})
    EXPECT_STREQ(vert_gain_summary(s.left, s.center), s.text);
}

TEST(GratLight, StartRuleAndConstant) {
  struct Row {
    double constant3;
    int start;
  };
  // The upper edge lies between 255.9375 * 16 = 4095, which is kept, and 256 * 16 = 4096, which
  // falls back to 2500. At the lower edge -0.01 truncates to 0 and is kept, while -1 gives -16 and
  // falls back. The row for 156.25 reaches 2500 by calculation, not by the fallback.
  const Row rows[] = {{300, 2500}, {255.9375, 4095}, {256, 2500},    {0, 0},
                      {-0.01, 0},  {-1, 2500},       {156.25, 2500}, {156.2, 2499}};
  for (const Row& r : rows) EXPECT_EQ(grat_light_start(r.constant3), r.start) << r.constant3;
  // The remainder is dropped, so 2500 / 16 = 156.25 is held as 156 and anything below 16 as 0.
  EXPECT_EQ(grat_light_constant(2500), 156);
  EXPECT_EQ(grat_light_constant(4095), 255);
  EXPECT_EQ(grat_light_constant(15), 0);
}

TEST(WritingRate, StartAndClampedSteps) {
  EXPECT_EQ(writing_rate_start(120), 100);
  EXPECT_EQ(writing_rate_start(100), 100);
  EXPECT_EQ(writing_rate_start(60), 60);  // only the top is clamped at the start
  struct Row {
    double value;
    int key;
    double next;
    int warning;
  };
  // The row starting at 60 shows that even an upward key gives the low warning when the sum, 61,
  // is still under 75.
  const Row rows[] = {{100, 1, 100, 1},  {95, 10, 100, 1}, {99, 1, 100, 0}, {75, -1, 75, -1},
                      {80, -10, 75, -1}, {60, 1, 75, -1},  {90, 0, 90, 0},  {90, -10, 80, 0}};
  for (const Row& r : rows) {
    // Starts at a value the function never stores, so a missing write of 0 would be noticed.
    int warning = 7;
    EXPECT_EQ(writing_rate_step(r.value, r.key, &warning), r.next) << r.value << " " << r.key;
    EXPECT_EQ(warning, r.warning) << r.value << " " << r.key;
  }
}

TEST(CursorDelta, WindowsIncludeTheirLimits) {
  struct Row {
    double measured, low, high;
    bool passes;
  };
  // Rows exactly on a limit can be compared safely because the same literal gives the same double
  // on both sides.
  const Row rows[] = {{8.04, 7.95, 8.05, true}, {8.06, 7.95, 8.05, false}, {8.05, 7.95, 8.05, true},
                      {7.95, 7.95, 8.05, true}, {5.94, 5.95, 6.05, false}, {6.0, 5.95, 6.05, true}};
  for (const Row& r : rows)
    EXPECT_EQ(cursor_delta_passes(r.measured, r.low, r.high), r.passes) << r.measured;
}

TEST(McpCutoff, IntensitySearchSteps) {
  struct Row {
    double intensity;
    int m;
    double next;
    bool in_window;
  };
  // 1966 and 1979 belong to the window, 1965 and 1980 do not. The last two rows show steps leaving
  // 0 to 100, since the function leaves the range check to its caller.
  const Row rows[] = {{45.5, 1965, 45.0, false}, {45.5, 1966, 45.5, true},
                      {45.5, 1979, 45.5, true},  {45.5, 1980, 46.0, false},
                      {0.0, 1000, -0.5, false},  {100.0, 3000, 100.5, false}};
  for (const Row& r : rows) {
    EXPECT_EQ(mcp_next_intensity(r.intensity, r.m), r.next) << r.m;
    EXPECT_EQ(mcp_in_window(r.m), r.in_window) << r.m;
  }
  // The bound lies beyond a search across the whole range.
  EXPECT_GT(kMaxIntensitySteps, (kIntensityMax - kIntensityMin) / 0.5);
}

TEST(McpCutoff, BisectionFindsTheWarningLimit) {
  struct Row {
    double limit;  // constant 336 below this gives the warning
    double result;
  };
  // The result is the last midpoint plus 0.01, and that midpoint lies 20 / 256 from where the
  // search closes in. A limit of 60 equals the first midpoint, gives no warning there and is then
  // approached from below. Limits of 80 and 10 lie outside 50 to 70 and end at the nearest edge.
  const Row rows[] = {{60, 60.0 - 20.0 / 256 + 0.01},
                      {50, 50 + 20.0 / 256 + 0.01},
                      {70, 70 - 20.0 / 256 + 0.01},
                      {80, 70 - 20.0 / 256 + 0.01},
                      {10, 50 + 20.0 / 256 + 0.01}};
  for (const Row& r : rows) {
    WarningBisection b(50, 20);
    int steps = 0;
    while (b.more()) {
      // next() must run first, because warned() moves an end of the interval to the midpoint it
      // stored.
      b.warned(b.next() < r.limit);
      ++steps;
    }
    // The span of 20 is halved until it is at most 0.1: seven halvings leave 0.156, the eighth
    // 0.078.
    EXPECT_EQ(steps, 8) << r.limit;
    EXPECT_NEAR(b.result(), r.result, 1e-9) << r.limit;
  }
}

TEST(CrtVector, CurvesFillTheirCommand) {
  const std::string v =
      crt_curve("wfmpre nr.pt:400;input sto1;curve", 250, ",-300,300", 250, ",300,-300");
  EXPECT_EQ(v.size(), 4533u);
  EXPECT_EQ(v.substr(0, 42), "wfmpre nr.pt:400;input sto1;curve,-300,300");
  // The head has 33 characters and each pair 9, so the offset reaches the last of the 250 rising
  // pairs, and 18 characters take in the first falling one.
  EXPECT_EQ(v.substr(33 + 249 * 9, 18), ",-300,300,300,-300");  // where the halves meet
  EXPECT_EQ(v.substr(v.size() - 9), ",300,-300");
}

}  // namespace
