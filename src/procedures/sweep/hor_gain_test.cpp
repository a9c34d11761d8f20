// The horizontal gain test against the simulated unit's CENTER and RIGHT channel gains:
// the operator judges the plus fourth XY trace and adjusts with INC/DEC when asked.
#include <cmath>
#include <string>
#include <vector>

#include "procedures/sweep/sweep_bench_test.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"

namespace {

class HorGainTest : public SweepBenchTest {
 protected:
  static constexpr const char* kJudge = "plus fourth graticule line then the test PASSES.";
  static constexpr const char* kAdjustBody = "Using the increment/decrement keys on the keyboard";
  // Pass when the plus fourth trace is within 0.06 div of its graticule.
  Step judge() {
    return Step{kJudge,
                [this] { return std::fabs(look("xy_plus4_error")) <= 0.06 ? "1\n" : "2\n"; }};
  }
  // The operator's answers to "Do you wish to adjust?" for each channel, and whether
  // they start an adjustment (the operator then adjusts until the trace is on).
  void set_up_both(const char* center_keys, bool center_adjusts, const char* right_keys,
                   bool right_adjusts) {
    script({type("Adjust the LEFT Signal Standardizer", "\n"),
            type("Adjust CENTER Signal Standardizer to place bright trace", "\n"), judge(),
            type("Do you wish to adjust?", center_keys)});
    if (center_adjusts) script({adjust(kAdjustBody, "xy_plus4_error")});
    script({type("Turn off the DUT power and move the CENTER Signal", "\n"),
            type("Adjust RIGHT Signal Standardizer to place bright trace", "\n"), judge(),
            type("Do you wish to adjust?", right_keys)});
    if (right_adjusts) script({adjust(kAdjustBody, "xy_plus4_error")});
  }
  const std::string kUnit = "model = 58604\nbench.hgain_center = 2000\nbench.hgain_right = 2050\n";
};

TEST_F(HorGainTest, ChannelsWithinTheirWindowPassAsTheyAre) {
  start_bench(kUnit + "calconst.26 = 2002.8\ncalconst.27 = 2046\n");
  set_up_both("\n", false, "\n", false);  // the default after "Pass" is No
  ASSERT_EQ(hor_gain(), 0) << error_text();
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{"P;26;2002; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                                      "P;27;2046; ; ; ; ; ;INFO ONLY - CAL CONSTANT;"}));
  EXPECT_EQ(sent_with("TRACE1 DESC:"),
            (std::vector<std::string>{"TRACE1 DESC:LvsC", "TRACE1 DESC:LvsR"}));
  EXPECT_EQ(sent_.back(), "Clear all");
  EXPECT_TRUE(sent_with("setacvs").empty());
}

TEST_F(HorGainTest, FailedChannelAdjustedPassesTheOtherLeftFailedFails) {
  start_bench(kUnit + "calconst.26 = 2010\ncalconst.27 = 2060\n");
  set_up_both("\n", true, "2\n", false);  // the default after "Fail" is Yes
  EXPECT_EQ(hor_gain(), -1);
  EXPECT_EQ(get_error_number(), 101);
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{"P;26;2000; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                                      "F;27;2060; ; ; ; ; ;INFO ONLY - CAL CONSTANT;"}));
  EXPECT_EQ(constant(26), 2000);
  EXPECT_EQ(sent_with("mcalconstant 26:"), std::vector<std::string>{"mcalconstant 26:2000"});
  EXPECT_EQ(sent_with("setacvs 18: ").front(), "setacvs 18: 2010");
}

TEST_F(HorGainTest, FailWithoutAdjustmentMakesEveryLaterRecordF) {
  start_bench(kUnit + "calconst.26 = 1990\ncalconst.27 = 2050\n");
  set_up_both("2\n", false, "\n", false);
  EXPECT_EQ(hor_gain(), -1);
  EXPECT_EQ(get_error_number(), 101);
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{"F;26;1990; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                                      "F;27;2050; ; ; ; ; ;INFO ONLY - CAL CONSTANT;"}));
  EXPECT_TRUE(sent_with("mcalconstant 2").empty());
}

TEST_F(HorGainTest, PassedChannelMayStillBeAdjusted) {
  start_bench(kUnit + "calconst.26 = 2004\ncalconst.27 = 2050\n");
  set_up_both("1\n", true, "\n", false);
  ASSERT_EQ(hor_gain(), 0) << error_text();
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{"P;26;2000; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                                      "P;27;2050; ; ; ; ; ;INFO ONLY - CAL CONSTANT;"}));
}

}  // namespace
