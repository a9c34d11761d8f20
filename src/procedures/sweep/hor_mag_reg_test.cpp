// The magnifier registration test against the simulated unit: the operator puts the
// cursor on the center marker in 10X and 1X; R1411 moves the 1X display.
#include <string>
#include <vector>

#include "procedures/sweep/sweep_bench_test.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"

namespace {

class HorMagRegTest : public SweepBenchTest {
 protected:
  static constexpr const char* kPeak = "Position peak of second marker to center graticule";
  static constexpr const char* kCursor = "Use the left knob to position the cursor at center";
  static constexpr const char* kAdjustBody = "When the trace is in 10X, adjust front panel";
  // While the sweep flips between 10X and 1X the operator turns R1411 and presses Return
  // (at the n-th flip to 10X).
  void adjust_at_flip(int n, double r1411) {
    on_command({"TBMAIN MAGNIFIER:ON", n, [this, r1411] {
                  unit().bench_turn("R1411", r1411);
                  term_->push_text("\n");
                }});
  }
  // Centers the marker in 10X, then the cursor on it in 10X and in 1X.
  void measure() {
    script({set_knob(kPeak, "main_position", 0, "\n"),
            set_to(kCursor, "cursor1", "marker_peak", "\n"),
            set_to(kCursor, "cursor1", "marker_peak", "\n")});
  }
  void start(const std::string& lines) {
    start_bench("model = 58604\n" + lines);
    script({type("for 5 div markers centered on screen.", "\n")});
    measure();
  }
  // A unit whose 1X trace is off by shift: the operator does not adjust.
  void shift_without_adjusting(double shift, const char* verdict_line, int16_t result,
                               const std::string& record) {
    start("bench.mag_reg = " + std::to_string(shift) + "\n");
    script({type(verdict_line, "2\n")});
    EXPECT_EQ(hor_mag_reg(), result) << shift;
    EXPECT_EQ(d_records(), std::vector<std::string>{record}) << shift;
  }
};

TEST_F(HorMagRegTest, ShiftInsideTheWindowPasses) {
  start("bench.mag_reg = 0.3\n");
  script({type("Mag Registration Passed.  Do you want to adjust?", "\n")});  // default No
  ASSERT_EQ(hor_mag_reg(), 0) << error_text();
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"P;1;0.30;div;-0.4;div;0.4;div;X10 Mag Registration;;"});
  EXPECT_NE(screens_.back().find("Shift: 0.30  Lo Spec: -0.40  Hi Spec: 0.40"), std::string::npos)
      << screens_.back();
}

TEST_F(HorMagRegTest, ShiftOfExactlyPlus0Point4Fails) {
  shift_without_adjusting(0.4, "Mag Registration Failed.", -1,
                          "F;1;0.40;div;-0.4;div;0.4;div;X10 Mag Registration;;");
  EXPECT_EQ(get_error_number(), 101);
}

TEST_F(HorMagRegTest, ShiftOfExactlyMinus0Point4Fails) {
  shift_without_adjusting(-0.4, "Mag Registration Failed.", -1,
                          "F;1;-0.40;div;-0.4;div;0.4;div;X10 Mag Registration;;");
}

TEST_F(HorMagRegTest, ShiftJustInsideMinus0Point4Passes) {
  shift_without_adjusting(-0.39, "Mag Registration Passed.", 0,
                          "P;1;-0.39;div;-0.4;div;0.4;div;X10 Mag Registration;;");
}

TEST_F(HorMagRegTest, FailedUnitIsAdjustedWithR1411AndYesAgainAdjustsAgain) {
  start("bench.mag_reg = 0.55\n");
  adjust_at_flip(1, -0.3);  // not far enough
  adjust_at_flip(2, -0.25);
  script({type("Mag Registration Failed.  Do you want to adjust?", "\n")});  // default Yes
  measure();
  script({type("Shift: 0.25  Lo Spec: -0.40  Hi Spec: 0.40", "1\n")});  // Yes: once more
  measure();
  script({type("Mag Registration Passed.  Do you want to adjust?", "\n")});
  ASSERT_EQ(hor_mag_reg(), 0) << error_text();
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"P;1;0.00;div;-0.4;div;0.4;div;X10 Mag Registration;;"});
  EXPECT_EQ(sent_.back(), "tbmain magnifier:off;clear trace1");
  EXPECT_FALSE(sent_with("TBMAIN MAGNIFIER:OFF").empty());
}

TEST_F(HorMagRegTest, AdjustedUnitStillOutFailsTheTest) {
  start("bench.mag_reg = 0.6\n");
  adjust_at_flip(1, 0);
  script({type("Mag Registration Failed.  Do you want to adjust?", "\n")});
  measure();
  script({type("Mag Registration Failed.  Do you want to adjust?", "2\n")});
  EXPECT_EQ(hor_mag_reg(), -1);
  EXPECT_EQ(get_error_number(), 101);
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"F;1;0.60;div;-0.4;div;0.4;div;X10 Mag Registration;;"});
  EXPECT_EQ(sent_.back(), "tbmain magnifier:off;clear trace1");
}

TEST_F(HorMagRegTest, CursorReplyThatDoesNotScanEndsTheTest) {
  start_bench("model = 58604\ngarbage = h1abs\n");
  script({type("for 5 div markers centered on screen.", "\n"), type(kPeak, "\n"),
          type(kCursor, "\n")});
  EXPECT_EQ(hor_mag_reg(), -1);
  EXPECT_EQ(error_text(), "COULD NOT GET CURSOR POSITION");
  EXPECT_TRUE(d_records().empty());
}

}  // namespace
