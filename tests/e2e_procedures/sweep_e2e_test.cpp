// Sessions of the sweep family's procedures through velktest on a pty with the simulated
// unit and its bench: the operator reads timing errors, markers and edges from the bench
// file, presses INC/DEC as often as the error asks, sets the unit's knobs and cursors,
// and the data log is read back.
#include <cmath>

#include "e2e_procedures/sweep_fixture.h"

namespace {

// The bench starts bent and with constant 23 off, so each linearity step turns the error shown
// into keys. An error of 0.13 div is 13 counts, sent as one K (ten) and three k.
TEST_F(SweepE2E, MainSweepLinearityIsCorrectedPointByPoint) {
  run_test(kLinearUnit, "2");
  linearity("main_position", "main_timing_error", 17, true);
  // The fallback of 1 makes an absent bench value fail the check. The bound of 0.01 div is one
  // count, far tighter than the 0.17 the operator judges by.
  EXPECT_LT(bench_value("a_linearity").value_or(1), 0.01);
  menu("Is timing within +/- 0.17 divs?", "\r");
  finish();
  EXPECT_EQ(records(), framed("A_SWP_LIN", {}, true));
}

TEST_F(SweepE2E, DelayedSweepLinearityOnAUnitThatNeedsNoCorrection) {
  // Constant 24 already equals the gain the bench needs. Where the error rounds to zero counts,
  // keys_for gives an empty string and adjust sends only Return.
  run_test("bench.x10_delay_gain = 2100\ncalconst.24 = 2100\n", "9");
  linearity("delay_position", "delay_timing_error", 2, true);
  EXPECT_LT(bench_value("b1ns_linearity").value_or(1), 0.01);
  menu("Is timing within +/- 0.17 divs?", "\r");
  finish();
  EXPECT_EQ(records(), framed("B_SWP_LIN_1NS", {}, true));
}

TEST_F(SweepE2E, DelayedSweepLinearityLeftUncorrectedFails) {
  run_test("bench.x10_delay_gain = 2100\ncalconst.24 = 2100\nbench.b500ps_lin4 = 30\n", "10");
  // With press false every point is left with a bare Return, so the bend set in the profile stays.
  // Here the fallback is 0, which keeps an absent value from passing as a large error.
  linearity("delay_position", "delay_timing_error", 2, false);
  EXPECT_GT(bench_value("b500ps_linearity").value_or(0), 0.17);
  menu("Is timing within +/- 0.17 divs?", "2\r");
  failed_to_end("DUT ERROR-> FAILED TEST");
  EXPECT_EQ(records(), framed("B_SWP_LIN_500PS", {}, false));
}

TEST_F(SweepE2E, SweepGainsAdjustedAndLogged) {
  // Constant 22 starts 10 counts high, 23 is already right, and 24 starts at a fractional value
  // below its target but must still end on the whole 1900.
  run_test(
      "bench.x1_gain = 2000\ncalconst.22 = 2010\nbench.x10_main_gain = 2100\ncalconst.23 = 2100\n"
      "bench.x10_delay_gain = 1900\ncalconst.24 = 1876.5\n",
      "35");
  // The first two steps read the same main_timing_error. The ACVS value tells them apart: adjust
  // waits for 16, then 17, before it reads the error, so keys are not worked out while the
  // previous constant is still selected.
  adjust("Adjusting X1 Sweep Gain", 16, "main_timing_error");
  ret("Set generator for 0.1mS markers.");
  adjust("Adjusting X10 Main Sweep Gain", 17, "main_timing_error");
  adjust("Adjusting X10 Delay Sweep Gain", 2, "delay_timing_error");
  finish();
  EXPECT_EQ(records(), framed("SWEEP_GAIN",
                              {"D;P;22;2000.000000;;;;;;Info Only - X1 A Sweep calconstant;;",
                               "D;P;23;2100.000000;;;;;;Info Only - X10 A SWEEP calconstant;;",
                               "D;P;24;1900.000000;;;;;;Info Only - X10 B SWEEP calconstant;;"},
                              true));
  // The gain records are information only and judge nothing, so the bench itself must show that
  // the last adjustment left no error. An absent value does not equal 0 and fails too.
  EXPECT_EQ(bench_value("delay_timing_error"), 0);
}

// The constants at which the two gain positions have no error. Each test appends its own starting
// constants, so the text must end with a newline.
constexpr const char* kXyUnit = "bench.hgain_center = 2000\nbench.hgain_right = 2050\n";

TEST_F(SweepE2E, HorizontalGainWithinItsWindowPasses) {
  // At 0.01 div a count, 2003 is 0.03 off and 2045 is 0.05 off. Both are inside the 0.06 at which
  // judge_xy answers Pass, and the constants are logged unchanged.
  run_test(std::string(kXyUnit) + "calconst.26 = 2003\ncalconst.27 = 2045\n", "26");
  ret("Adjust the LEFT Signal Standardizer");
  ret("Adjust CENTER Signal Standardizer to place bright trace");
  // After a Pass, Return alone declines the adjustment; after a Fail the same key accepts it.
  judge_xy("\r");
  ret("Turn off the DUT power and move the CENTER Signal");
  ret("Adjust RIGHT Signal Standardizer to place bright trace");
  judge_xy("\r");
  finish();
  EXPECT_EQ(records(), framed("HOR_GAIN",
                              {"D;P;26;2003; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                               "D;P;27;2045; ; ; ; ; ;INFO ONLY - CAL CONSTANT;"},
                              true));
}

TEST_F(SweepE2E, HorizontalGainFailedAdjustedThenFailedNotAdjusted) {
  // Both constants start outside the 0.06 window: 2010 is 0.10 off and 2058 is 0.08 off.
  run_test(std::string(kXyUnit) + "calconst.26 = 2010\ncalconst.27 = 2058\n", "26");
  ret("Adjust the LEFT Signal Standardizer");
  ret("Adjust CENTER Signal Standardizer to place bright trace");
  judge_xy("\r");  // Fail, then the default Yes
  // An error of 0.10 is ten counts, a single K, which brings 2010 to 2000. The record for 26 then
  // reads P although the trace was first judged Fail.
  adjust("Using the increment/decrement keys on the keyboard", 18, "xy_plus4_error");
  ret("Turn off the DUT power and move the CENTER Signal");
  ret("Adjust RIGHT Signal Standardizer to place bright trace");
  judge_xy("2\r");  // Fail, not adjusted
  failed_to_end("DUT ERROR-> FAILED TEST");
  EXPECT_EQ(records(), framed("HOR_GAIN",
                              {"D;P;26;2000; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                               "D;F;27;2058; ; ; ; ; ;INFO ONLY - CAL CONSTANT;"},
                              false));
}

TEST_F(SweepE2E, MagRegistrationInsideItsWindowPasses) {
  run_test("bench.mag_reg = -0.25\n", "27");
  ret("for 5 div markers centered on screen.");
  mag_measure();
  // The shift is checked before the menu is answered, while the result is still on the screen.
  expect_screen("Shift: -0.25  Lo Spec: -0.40  Hi Spec: 0.40");
  menu("Mag Registration Passed.  Do you want to adjust?", "\r");
  finish();
  EXPECT_EQ(records(), framed("HOR_MAG_REG",
                              {"D;P;1;-0.25;div;-0.4;div;0.4;div;X10 Mag Registration;;"}, true));
}

TEST_F(SweepE2E, MagRegistrationAdjustedWithR1411TwiceWhenAskedAgain) {
  run_test("bench.mag_reg = 0.6\n", "27");
  ret("for 5 div markers centered on screen.");
  mag_measure();
  menu("Mag Registration Failed.  Do you want to adjust?", "\r");  // the default Yes
  expect_screen("When the trace is in 10X, adjust front panel horizontal");
  turn("R1411", -0.3);
  // turn is relative, so the second -0.3 below must read -0.6. Return waits until the bench shows
  // the trimmer moved; sent earlier, the next measurement could still see the old shift.
  wait_bench("R1411", [](double r) { return r == -0.3; });
  screen->send("\r");
  mag_measure();
  expect_screen("Shift: 0.30  Lo Spec: -0.40  Hi Spec: 0.40");
  menu("Mag Registration Passed.  Do you want to adjust?", "1\r");  // Yes: adjust again
  expect_screen("When the trace is in 10X, adjust front panel horizontal");
  turn("R1411", -0.3);
  wait_bench("R1411", [](double r) { return r == -0.6; });
  screen->send("\r");
  mag_measure();
  expect_screen("Shift: 0.00  Lo Spec: -0.40  Hi Spec: 0.40");
  menu("Mag Registration Passed.  Do you want to adjust?", "\r");
  finish();
  // Only the last of the three measurements is recorded: 0.60, then 0.30, then 0.00.
  EXPECT_EQ(records(), framed("HOR_MAG_REG",
                              {"D;P;1;0.00;div;-0.4;div;0.4;div;X10 Mag Registration;;"}, true));
}

// The limits are exclusive: a shift equal to the high spec is a failure, not a pass.
TEST_F(SweepE2E, MagRegistrationOfExactly0Point4Fails) {
  run_test("bench.mag_reg = 0.4\n", "27");
  ret("for 5 div markers centered on screen.");
  mag_measure();
  menu("Mag Registration Failed.  Do you want to adjust?", "2\r");
  failed_to_end("DUT ERROR-> FAILED TEST");
  EXPECT_EQ(records(), framed("HOR_MAG_REG",
                              {"D;F;1;0.40;div;-0.4;div;0.4;div;X10 Mag Registration;;"}, false));
}

constexpr const char* kTimingLines = "Adjust variable timing on time mark generator until";

TEST_F(SweepE2E, Timing5nsCalibratedThroughConstant344) {
  run_test("autocal_ms = 200\nbench.timing_5ns = 2.5\ncalconst.344 = 1\n", "37");
  ret("Place rising edge of marker on -4th graticule.");
  // The bench needs 2.5 and constant 344 holds 1, so 1.500 is typed. The program adds it to the
  // constant, giving the 2.500000 in the first record.
  enter_timing(kTimingLines);
  expect_screen("Checking Sweep Accuracy");
  // The second entry is read from the bench, so the new constant must have taken effect first.
  // Without this wait the old 1.500 could be typed again and the check would fail.
  wait_bench("timing_5ns_error", [](double e) { return e == 0; });
  enter_timing("Checking Sweep Accuracy");
  expect_screen("Timing Deviation: 0.00 Low Spec: -0.875  High Spec: 0.875");
  ret("5nS timing PASSED");
  ret("Turn off variable timing.");
  ret("5nS timing PASSED");
  finish();
  EXPECT_EQ(records(), framed("TIMING_5NS",
                              {"D;P;2;2.500000;;;;;;5ns_timing;",
                               "D;P;3;0.000;%;-0.875;%;0.875;%;timing check;"},
                              true, "2.1"));
}

TEST_F(SweepE2E, Timing5nsWithTheWrongErrorEnteredFailsItsCheck) {
  run_test("autocal_ms = 200\nbench.timing_5ns = -2\n", "37");
  ret("Place rising edge of marker on -4th graticule.");
  // The unit is out by -2, so entering -1 sets the constant to -1 and leaves -1.00, beyond the low
  // limit of -0.875.
  enter_timing(kTimingLines, "-1");  // half the error the generator shows
  expect_screen("Checking Sweep Accuracy");
  enter_timing("Checking Sweep Accuracy");
  expect_screen("Timing Deviation: -1.00 Low Spec: -0.875  High Spec: 0.875");
  ret("5nS timing FAILED");
  ret("Turn off variable timing.");
  ret("5nS timing FAILED");
  failed_to_end("DUT ERROR-> FAILED TEST");
  // The constant's own record stays P, being only the value written; the failed check is carried
  // by record 3 and by the test's result.
  EXPECT_EQ(records(), framed("TIMING_5NS",
                              {"D;P;2;-1.000000;;;;;;5ns_timing;",
                               "D;F;3;-1.000;%;-0.875;%;0.875;%;timing check;"},
                              false, "2.1"));
}

TEST_F(SweepE2E, HighSpeedAdjustmentShowsTheSetupAndLogsNothing) {
  run_test("", "24");
  ret("Check timing linearity. See manual for procedure");
  // This only looks at the screen and leaves it unanswered, so that the bench is read while the
  // setup is still in place. The ret below then answers it.
  expect_screen("If necessary, adjust high speed timing pot R1410");
  // The delayed sweep magnified at 10 ns/div, positioned 2 div on, is what the operator sees.
  EXPECT_EQ(bench_value("delay_position"), 2);
  ret("If necessary, adjust high speed timing pot R1410");
  finish();
  EXPECT_EQ(records(), framed("HI_SPD_ADJ", {}, true));
}

TEST_F(SweepE2E, ProbeSkewRangeInsideTheLimitsPasses) {
  run_test("bench.probe_skew = 9.5e-9\n", "32");
  // The measured range is the distance between the cursors: one is put on the edge at 100% skew,
  // the other on the same edge at 0%.
  probe_skew_steps();
  expect_screen("meas=9.500ns, lospec=8.000ns, hispec=12.00ns");
  ret("PASSED PROBE SKEW ADJUSTMENT RANGE");
  finish();
  EXPECT_EQ(records(), framed("PROBE_SKEW_ADJ_RNG",
                              {"D;P;0;9.500000e-09;s;8.000000e-09;s;1.200000e-08;s;"
                               "PROBE SKEW ADJUSTMENT RANGE;"},
                              true));
}

TEST_F(SweepE2E, ProbeSkewRangeBelowTheLimitFails) {
  // 7 ns is below the low limit of 8 ns. The steps offer no adjustment, so the failure stands; the
  // record gives in seconds what the screen shows in nanoseconds.
  run_test("bench.probe_skew = 7e-9\n", "32");
  probe_skew_steps();
  ret("FAILED PROBE SKEW ADJUSTMENT RANGE");
  failed_to_end("DUT ERROR-> FAILED TEST");
  EXPECT_EQ(records(), framed("PROBE_SKEW_ADJ_RNG",
                              {"D;F;0;7.000000e-09;s;8.000000e-09;s;1.200000e-08;s;"
                               "PROBE SKEW ADJUSTMENT RANGE;"},
                              false));
}

}  // namespace
