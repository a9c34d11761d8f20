// The pure parts of the family's library: the firing threshold, the counter reply, the
// unstable-trigger scan, the autoset window.
#include "procedures/cal/cal_lib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(FiringTest, ThresholdLiesBetween248And249CountsForFiftyNanoseconds) {
  const double y = firing_threshold(5.0e-8);
  EXPECT_NEAR(y, 248.756, 0.001);
  EXPECT_FALSE(248 > y);
  EXPECT_TRUE(249 > y);
}

TEST(FiringTest, CounterTotalIsTheNumberAfterTheFirstColon) {
  struct Row {
    const char* reply;
    std::optional<double> total;
  };
  const Row rows[] = {{"CTRESULT FREQUENCY:2.487562E+05", 248756.2},
                      {"CTRESULT TOTALIZE:249", 249},
                      {"CTRESULT FREQUENCY:0.0:1", 0},
                      {"CTRESULT FREQUENCY:", std::nullopt},
                      {"CTRESULT FREQUENCY:x1", std::nullopt},
                      {"249", std::nullopt}};
  for (const Row& r : rows) EXPECT_EQ(counter_total(r.reply), r.total) << r.reply;
}

TEST(AutosetWindow, OnlyThePlain58604HasTheNarrowWindow) {
  struct Row {
    const char* model;
    double low;
  };
  for (const Row& r : {Row{"58604", 1.8}, Row{"58604A", 0.8}, Row{"58605", 0.8},
                       Row{"58605A", 0.8}}) {
    EXPECT_EQ(autoset_window(r.model).low, r.low) << r.model;
    EXPECT_EQ(autoset_window(r.model).high, 2.1) << r.model;
  }
}

// A scan against a trigger that fires inside a band of levels, recording the probes.
struct Scan {
  double low, high;  // the firing band
  std::vector<std::pair<double, bool>> probes;
  std::optional<double> moved;
  int16_t run(double mid) {
    return unstable_scan(
        mid,
        [this](double level, bool up, bool* fires) {
          probes.emplace_back(level, up);
          *fires = level >= low - 1e-9 && level <= high + 1e-9;
          return int16_t{0};
        },
        &moved);
  }
};

TEST(UnstableScan, AFiringBandMovesMidToItsMiddle) {
  struct Row {
    double low, high;               // firing band relative to mid
    std::optional<double> moved;    // new mid relative to mid
    int up_probes, down_probes;
  };
  const Row rows[] = {
      {-0.02, 0.01, -0.005, 4, 5},  // the first firing level up at mid - 0.02, down mid + 0.01
      {1, 2, std::nullopt, 11, 0},  // nothing fires: stable after eleven levels
      {0.05, 0.05, 0.05, 11, 1},    // only the top level fires
      {-0.05, 0.05, 0.0, 1, 1},     // everything fires
  };
  const double mid = 0.1234;
  for (const Row& r : rows) {
    Scan s{mid + r.low, mid + r.high, {}, {}};
    ASSERT_EQ(s.run(mid), 0);
    ASSERT_EQ(s.moved.has_value(), r.moved.has_value()) << r.low;
    if (r.moved) {
      EXPECT_NEAR(*s.moved, mid + *r.moved, 1e-9) << r.low;
    }
    int up = 0, down = 0;
    for (const auto& [level, is_up] : s.probes) (is_up ? up : down)++;
    EXPECT_EQ(up, r.up_probes) << r.low;
    EXPECT_EQ(down, r.down_probes) << r.low;
    EXPECT_NEAR(s.probes.front().first, mid - 0.05, 1e-9);
  }
}

TEST(UnstableScan, AFailingProbeFailsTheScan) {
  std::optional<double> moved;
  EXPECT_EQ(unstable_scan(0, [](double, bool, bool*) { return int16_t{-1}; }, &moved), -1);
}

}  // namespace
