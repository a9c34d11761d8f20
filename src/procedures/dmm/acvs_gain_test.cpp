// The ACVS gain test against the simulated unit's ACVS step and its R854 trimmer.
#include <string>
#include <vector>

#include "testlib/bench_fixture.h"
#include "procedures/dmm/dmm_adjust_lib.h"
#include "testlib/test_entries.h"

namespace {

class AcvsGainTest : public BenchTest {
 protected:
  const std::string kUnit = "model = 58604\nfirmware = V2.8\n";
  static constexpr const char* kEnter = "Enter DMM reading in Volts.";
};

// The base of 0.25 V is in both readings and drops out of their difference, so the error is zero.
// This would fail if the test judged a single reading.
TEST_F(AcvsGainTest, UnitInAdjustmentPassesWithoutAdjusting) {
  start_bench(kUnit + "bench.acvs_base = 0.25\n");
  script({reading(kEnter), reading(kEnter),
          type("ACVS gain PASSED.  Do you wish to adjust?", "\n"),  // the default is No
          type("ACVS Gain PASSED", "\n")});
  ASSERT_EQ(acvs_gain(), 0) << error_text();
  EXPECT_EQ(d_records(), std::vector<std::string>{"P;1;0.000000;V;-0.002;V;0.002;V;Info Only;;"});
  EXPECT_EQ(sent_, (std::vector<std::string>{"tbmain time:50e-9;tbdelay time:50e-9",
                                             "win2 delay: 0", "win2 delay: 500e-9"}));
  // The two reading prompts take the first two screens, so index 2 is the first to show a result.
  EXPECT_NE(screens_[2].find("Gain: 0.0000 Lo spec: -0.002 Hi spec: 0.002"), std::string::npos)
      << screens_[2];
}

// The trimmer starts 4 mV low, which gives an error of 0.004 and a clockwise instruction. Turns of
// 0.0025 and 0.001 bring it to 0.0015 and 0.0005. The first is inside the check limit but outside
// the adjust limit, so Return still means Yes there.
TEST_F(AcvsGainTest, UnitOutOfAdjustmentFailsThenPassesAfterR854) {
  start_bench(kUnit + "bench.R854 = -0.004\n");
  script({reading(kEnter), reading(kEnter),
          type("ACVS gain FAILED.  Do you wish to adjust?", "\n"),  // the default is Yes
          turn("Adjust R854 on the A13 Logic Board clockwise 1/4 turn.", "R854", 0.0025, "\n"),
          reading(kEnter), reading(kEnter),
          type("Gain: 0.0015 Lo spec: -0.001 Hi spec: 0.001", "\n"),  // still out: Yes
          turn("Adjust R854 on the A13 Logic Board clockwise 1/4 turn.", "R854", 0.001, "\n"),
          reading(kEnter), reading(kEnter),
          type("Gain: 0.0005 Lo spec: -0.001 Hi spec: 0.001", "\n"),  // inside: No
          type("ACVS Gain PASSED", "\n")});
  ASSERT_EQ(acvs_gain(), 0) << error_text();
  // The record holds the last error, not the 0.004 that started the adjustment.
  EXPECT_EQ(d_records(), std::vector<std::string>{"P;1;0.000500;V;-0.002;V;0.002;V;Info Only;;"});
  EXPECT_NE(screens_[2].find("Gain: 0.0040 Lo spec: -0.002 Hi spec: 0.002"), std::string::npos)
      << screens_[2];
  EXPECT_NE(screens_[3].find("Adjusting ACVS Gain"), std::string::npos) << screens_[3];
}

// An excess of 2.1 mV lies just past the 2 mV limit and gives a negative error. Typing 2 overrides
// the default Yes.
TEST_F(AcvsGainTest, FailedUnitNotAdjustedFailsTheTest) {
  start_bench(kUnit + "bench.R854 = 0.0021\n");
  script({reading(kEnter), reading(kEnter),
          type("ACVS gain FAILED.  Do you wish to adjust?", "2\n"),
          type("ACVS Gain FAILED", "\n")});
  EXPECT_EQ(acvs_gain(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  // The record prints six decimals while the screen line rounds to four, so both forms are
  // checked.
  EXPECT_EQ(d_records(), std::vector<std::string>{"F;1;-0.002100;V;-0.002;V;0.002;V;Info Only;;"});
  EXPECT_NE(screens_.back().find("Gain: -0.0021 Lo spec: -0.002 Hi spec: 0.002"),
            std::string::npos);
}

// The readings are typed by hand so the error can be exactly zero: 3.5 - 1 is 2.5 without
// rounding. The later passes give about -0.001, then 0.0015, then zero again, which takes the
// instruction from counter clockwise to clockwise.
TEST_F(AcvsGainTest, ErrorOfExactlyZeroTurnsCounterClockwise) {
  start_bench(kUnit);
  script({type(kEnter, "1\n"), type(kEnter, "3.5\n"),
          type("ACVS gain PASSED.  Do you wish to adjust?", "1\n"),
          type("Adjust R854 on the A13 Logic Board counter clockwise", "\n"), type(kEnter, "1\n"),
          type(kEnter, "3.501\n"), type("Gain: -0.0010 Lo spec: -0.001 Hi spec: 0.001", "1\n"),
          type("Adjust R854 on the A13 Logic Board counter clockwise", "\n"), type(kEnter, "1\n"),
          type(kEnter, "3.4985\n"), type("Gain: 0.0015", "\n"),
          type("Adjust R854 on the A13 Logic Board clockwise 1/4 turn.", "\n"), type(kEnter, "1\n"),
          type(kEnter, "3.5\n"), type("Do you want to adjust?", "\n"),
          type("ACVS Gain PASSED", "\n")});
  ASSERT_EQ(acvs_gain(), 0) << error_text();
  // The counter clockwise text is split over two lines, and the script matches the first, so the
  // second is checked here.
  EXPECT_NE(screens_[3].find("1/4 turn."), std::string::npos) << screens_[3];
}

// Zero shares the direction of the negative errors, and the smallest positive row already turns
// the other way.
TEST(AcvsLimits, DirectionFollowsTheSignOfTheError) {
  struct Row {
    double error;
    const char* first_line;
  };
  const Row rows[] = {{0.0, "Adjust R854 on the A13 Logic Board counter clockwise"},
                      {-0.0001, "Adjust R854 on the A13 Logic Board counter clockwise"},
                      {0.0001, "Adjust R854 on the A13 Logic Board clockwise 1/4 turn."}};
  for (const Row& r : rows) EXPECT_STREQ(acvs_adjust_lines(r.error)[0], r.first_line) << r.error;
  // A difference such as 2.6 - 0.1 is not exact in binary, so these are compared with a small
  // tolerance.
  EXPECT_NEAR(acvs_gain_error(0.1, 2.6), 0.0, 1e-12);
  EXPECT_NEAR(acvs_gain_error(0.0, 2.49), 0.01, 1e-12);
}

}  // namespace
