// The 5 ns timing calibration against the simulated unit, whose 5 ns/div timing follows
// constant 344 as the last sweep calibration took it.
#include <algorithm>
#include <string>
#include <vector>

#include "procedures/sweep/sweep_bench_test.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"

namespace {

// Plays the operator of the 5 ns calibration, either typing the error the simulated unit really
// shows or a fixed number where a limit or a mistake is wanted. A test calls start first, which
// sets up the bench and queues the opening prompt, then queues its entries, then the closing
// screens, and only then runs the procedure. Results are read from the D records, the constant and
// the list of sent commands.
class Timing5nsTest : public SweepBenchTest {
 protected:
  static constexpr const char* kEnter = "Adjust variable timing on time mark generator until";
  // The operator types the timing error the time-mark generator shows.
  Step enter_error(const std::string& expect) {
    // The error is looked up when the step runs, not when it is queued, so the second entry sees
    // the timing after the recalibration.
    return Step{expect, [this] { return typed(look("timing_5ns_error"), "%.3f") + "\n"; }};
  }
  void start(const std::string& lines) {
    start_bench("model = 58604\n" + lines);
    script({type("Place rising edge of marker on -4th graticule.", "\n")});
  }
  // The operator sees a deviation of exactly the limit.
  void limit_deviation(const char* d, const std::string& record) {
    start("");
    script({type(kEnter, "0\n"), type("Checking Sweep Accuracy", std::string(d) + "\n")});
    closing("5nS timing PASSED", "Timing Deviation:");
    ASSERT_EQ(timing_5ns(), 0) << error_text();
    EXPECT_EQ(d_records().back(), record);
  }
  // The last three prompts in their order: the deviation, the request to turn off variable timing,
  // and the final verdict.
  void closing(const char* verdict, const char* deviation) {
    script({type(deviation, "\n"), type("Turn off variable timing.", "\n"), type(verdict, "\n")});
  }
};

// The unit wants 2.5 and the constant starts at 1, so the operator enters 1.5 and the constant
// becomes 2.5. The second look then finds 0.000.
TEST_F(Timing5nsTest, ErrorGoesIntoTheConstantAndTheSweepsAreRecalibrated) {
  start("bench.timing_5ns = 2.5\ncalconst.344 = 1\n");
  script({enter_error(kEnter), enter_error("Checking Sweep Accuracy")});
  closing("5nS timing PASSED", "Timing Deviation: 0.00 Low Spec: -0.875  High Spec: 0.875");
  ASSERT_EQ(timing_5ns(), 0) << error_text();
  EXPECT_EQ(d_records(), (std::vector<std::string>{"P;2;2.500000;;;;;;5ns_timing;",
                                                   "P;3;0.000;%;-0.875;%;0.875;%;timing check;"}));
  EXPECT_EQ(constant(344), 2.5);
  // The intensities read before the calibration are sent back unchanged after it.
  const std::vector<std::string> after = sent_with("INTENSITY");
  // The search is for the capital form in the unit's reply, so the lower-case query does not count
  // and exactly one command is left.
  ASSERT_EQ(after.size(), 1u);
  const auto calibration = std::find(sent_.begin(), sent_.end(), "autocal sweeps");
  const auto restore = std::find(sent_.begin(), sent_.end(), after[0]);
  ASSERT_NE(calibration, sent_.end());
  // Besides checking the order, this makes sure there is a command before the restore for the next
  // check to look at.
  ASSERT_GT(restore, calibration);
  EXPECT_EQ(*(restore - 1), "srqmask opcmpl:off");
  EXPECT_EQ(*(restore + 1), "tbmain time:5e-9,magnifier:off,position:-4.0;trmain mode:norm");
  // The command right after the query already belongs to the calibration, so nothing changes the
  // intensities between reading them and calibrating.
  EXPECT_EQ(*(std::find(sent_.begin(), sent_.end(), "intensity?") + 1), "srqmask opcmpl:on");
}

TEST_F(Timing5nsTest, DeviationOfExactlyPlus0Point875Passes) {
  limit_deviation("0.875", "P;3;0.875;%;-0.875;%;0.875;%;timing check;");
}

TEST_F(Timing5nsTest, DeviationOfExactlyMinus0Point875Passes) {
  limit_deviation("-0.875", "P;3;-0.875;%;-0.875;%;0.875;%;timing check;");
}

TEST_F(Timing5nsTest, DeviationJustOutside0Point875Fails) {
  start("");
  script({type(kEnter, "0\n"), type("Checking Sweep Accuracy", "-0.876\n")});
  // The screen rounds to two decimals, so -0.876 reads -0.88; the record keeps three.
  closing("5nS timing FAILED", "Timing Deviation: -0.88 Low Spec: -0.875  High Spec: 0.875");
  EXPECT_EQ(timing_5ns(), -1);
  EXPECT_EQ(get_error_number(), 101);
  EXPECT_EQ(d_records().back(), "F;3;-0.876;%;-0.875;%;0.875;%;timing check;");
}

// The constant goes from 4 to 4 + 6 = 10, which the strict limit rejects. The unit's timing is
// then right, the remaining error is 0, and the procedure passes with an F on the constant's
// record.
TEST_F(Timing5nsTest, ConstantOfExactly10FailsButTheCheckDecides) {
  start("bench.timing_5ns = 10\ncalconst.344 = 4\n");
  script({enter_error(kEnter), type("value: 10.00 Low Spec: -10.00  High Spec: 10.00", "\n"),
          enter_error("Checking Sweep Accuracy")});
  closing("5nS timing PASSED", "Timing Deviation: 0.00");
  EXPECT_EQ(timing_5ns(), 0) << error_text();
  EXPECT_EQ(d_records(), (std::vector<std::string>{"F;2;10.000000;;;;;;5ns_timing;",
                                                   "P;3;0.000;%;-0.875;%;0.875;%;timing check;"}));
  // Index 2 is the third screen, after the marker prompt and the first entry.
  EXPECT_NE(screens_[2].find("Timing calconstant out of range"), std::string::npos) << screens_[2];
  // A test that passes leaves no failed-test error behind.
  EXPECT_NE(get_error_number(), 101);
}

// The unit wants -2 but the operator enters -1. The constant ends at -1, which is within range,
// and the remaining -1.000 is beyond -0.875.
TEST_F(Timing5nsTest, WrongErrorEnteredLeavesTheSweepOutAndFails) {
  start("bench.timing_5ns = -2\n");
  script({type(kEnter, "-1\n"), enter_error("Checking Sweep Accuracy")});
  closing("5nS timing FAILED", "Timing Deviation: -1.00");
  EXPECT_EQ(timing_5ns(), -1);
  EXPECT_EQ(d_records(), (std::vector<std::string>{"P;2;-1.000000;;;;;;5ns_timing;",
                                                   "F;3;-1.000;%;-0.875;%;0.875;%;timing check;"}));
}

}  // namespace
