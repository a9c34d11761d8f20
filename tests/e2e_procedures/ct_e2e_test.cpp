// Sessions of the ct family's procedures through velktest on a pty with the simulated
// unit and its bench: the operator setting the synthesizer and the standardizer from the
// bench file, turning trigger levels onto a symmetrical Count In, answering the
// calibrations; the data log read back.
#include <tuple>

#include "e2e_procedures/ct_fixture.h"

namespace {

// Steps 1 and 2 count 50 MHz and are walked by freq_acc_50mhz_steps_pass(), which ends by
// answering the second Test knob screen. Steps 3 and 4 repeat the pair at 500 MHz and are spelled
// out here, because the synthesizer has to be reset between the two halves.
TEST_F(CtE2E, CalCtFreqAccOnAUnitInAdjustment) {
  run_test("", kFreqAcc);
  freq_acc_50mhz_steps_pass();
  // The synthesizer is set while this screen waits, before the answers that lead to the count.
  // Left alone, it would still give 50 MHz at step 3, which is the case the next test provokes.
  expect_screen("adjust the amplitude of the RF Synthesizer to 75.0 mV RMS");
  set("rf_freq", 500e6);
  ret("On the RF Synthesizer set the frequency to 500 Mhz,");
  ret("If it is not 3.0 div adjust the RF Synthesizer.");
  // The limits are 0.1 Hz either side at both frequencies: 499999999.9 to 500000000.1 here,
  // 49999999.9 to 50000000.1 in the first two steps.
  expect_screen("meas 5.000000000e+08 lo 4.999999999e+08 hi 5.000000001e+08");
  ret(kPassed);
  ret("Adjust the DELAY1 trigger level for a symmetrical");
  ret(kPassed);
  finish();
  // The last argument of freq_record picks the limits, not the reading: false gives the 50 MHz
  // pair, true the 500 MHz pair. The version string ends up in the TF record.
  EXPECT_EQ(records(), framed("CAL_CT_FREQ_ACC",
                              {freq_record('P', 1, " 5.000000000e+07", false),
                               freq_record('P', 2, " 5.000000000e+07", false),
                               freq_record('P', 3, " 5.000000000e+08", true),
                               freq_record('P', 4, " 5.000000000e+08", true)},
                              true, "2.2"));
}

TEST_F(CtE2E, CalCtFreqAccDelayLevelTurnedButSynthesizerLeftAt50MHz) {
  // The level stands at 0.20, so a centre of 0.26 leaves the Count In at 0.20 - 0.26 = -0.06. That
  // upsets the DELAY1 steps alone; step 1 still passes untouched.
  run_test("bench.ct_dly1_centre = 0.26\n", kFreqAcc);
  expect_screen("Set the Test knob to Trigger Freq Resp.");
  set("std_knob", 1);
  ret("should be 50 MHz.");
  ret(kPassed);
  // Waiting for the screen first makes sure the procedure has reached the DELAY1 level before the
  // bench is read and the knob moved.
  expect_screen("Adjust the DELAY1 trigger level for a symmetrical");
  // The Count In sits 60 mV below its centre: the operator turns the level up.
  ASSERT_NEAR(bench_value("dly1_count_in").value_or(0), -0.06, 1e-9);
  // turn() takes a difference, not a target: 0.06 carries the level from 0.20 to 0.26. In the
  // assertion above, value_or(0) turns a missing reading into 0, which is too far from -0.06 to
  // pass.
  turn("dly1_level", 0.06);
  ret("Adjust the DELAY1 trigger level for a symmetrical");
  ret(kPassed);
  ret("set the Test knob to Vert or Horiz Freq Resp.");
  ret("adjust the amplitude of the RF Synthesizer to 75.0 mV RMS");
  ret("If it is not 3.0 div adjust the RF Synthesizer.");
  // rf_freq was never set, so the count is still 50 MHz and is held against the 500 MHz limits.
  expect_screen("meas 5.000000000e+07 lo 4.999999999e+08 hi 5.000000001e+08");
  ret(kFailed);
  // A failed step does not end the test: step 4 is still run and judged, and the error screen
  // comes once, after both verdicts.
  ret("should be 500 MHz.");
  ret(kFailed);
  failed_with("DUT ERROR-> FAILED TEST");
  finish();
  // Steps 3 and 4 pass true with a 5e7 reading on purpose, since the record carries the limits of
  // the step and not those of the frequency found.
  EXPECT_EQ(records(), framed("CAL_CT_FREQ_ACC",
                              {freq_record('P', 1, " 5.000000000e+07", false),
                               freq_record('P', 2, " 5.000000000e+07", false),
                               freq_record('F', 3, " 5.000000000e+07", true),
                               freq_record('F', 4, " 5.000000000e+07", true)},
                              false, "2.2"));
}

// The unit reports the missing reference with events the station otherwise ignores.
TEST_F(CtE2E, CalCtFreqAccWithoutTheReferenceStopsOnTheInternalClock) {
  // No operator screen is answered before the error, so the test stops ahead of its first step and
  // the list of data records is empty.
  run_test("ct.reference = missing\n", kFreqAcc);
  failed_with("EXTERNAL COUNTER TIMER REFERENCE NOT CONNECTED");
  finish();
  EXPECT_EQ(records(), failed_run("CAL_CT_FREQ_ACC", {},
                                  "EXTERNAL COUNTER TIMER REFERENCE NOT CONNECTED", "2.2"));
}

TEST_F(CtE2E, CalCtMinTiOnAUnitThatRepeatsWithin30ps) {
  run_test("bench.ct_ti_spread = 30e-12\n", kMinTi);
  // The undisturbed interval is 2.5 ns and the spread lands on the third reading, giving 2.53 ns.
  // When the readings pass, the third is the one shown and logged, hence step 3 in the record.
  expect_screen("meas 2.530000000e-09 lo 2.000000000e-09 hi 3.000000000e-09");
  // The error equals its upper limit of 30 ps exactly and passes, so the limit is inclusive. A
  // change to a strict comparison would show up here.
  expect_screen("repeat error 3.000000000e-11 lo 0.0 hi 3.000000000e-11");
  ret(kPassed);
  finish();
  EXPECT_EQ(records(),
            framed("CAL_CT_MIN_TI",
                   {"D;P;3; 2.530000000e-09;Sec; 2.000000000e-09;Sec; 3.000000000e-09;Sec;"
                    "COUNTER TIMER MEASUREMENT;",
                    "D;P;4; 3.000000000e-11;Sec; 0.000000000e+00;Sec; 3.000000000e-11;Sec;"
                    "REPEATABILITY ERROR;"},
                   true));
}

TEST_F(CtE2E, CalCtMinTiFailsOnItsFirstReading) {
  // Every reading is 3.2 ns, above the 3 ns limit, so the first is the one reported. With no
  // difference between readings the repeatability error is 0.
  run_test("bench.ct_ab_delay = 3.2e-9\n", kMinTi);
  expect_screen("meas 3.200000000e-09 lo 2.000000000e-09 hi 3.000000000e-09");
  ret(kFailed);
  failed_with("DUT ERROR-> FAILED TEST");
  finish();
  // The time record's step is the number of the reading it reports, while repeatability is always
  // step 4. The latter is logged with its own P even though the test as a whole fails.
  EXPECT_EQ(records(),
            framed("CAL_CT_MIN_TI",
                   {"D;F;1; 3.200000000e-09;Sec; 2.000000000e-09;Sec; 3.000000000e-09;Sec;"
                    "COUNTER TIMER MEASUREMENT;",
                    "D;P;4; 0.000000000e+00;Sec; 0.000000000e+00;Sec; 3.000000000e-11;Sec;"
                    "REPEATABILITY ERROR;"},
                   false));
}

// The readings drift 0.6 ns each: the second one is the first out of its limits, and it
// is the one time record; the third is neither logged nor shown.
TEST_F(CtE2E, CalCtMinTiFailsOnItsSecondReading) {
  run_test("bench.ct_ti_drift = 0.6e-9\n", kMinTi);
  expect_screen("meas 3.100000000e-09 lo 2.000000000e-09 hi 3.000000000e-09");
  // The readings are 2.5, 3.1 and 3.7 ns. The error of 1.2 ns is 3.7 - 2.5, so the third reading
  // is still taken and counts towards the repeatability after the second has failed.
  expect_screen("repeat error 1.200000000e-09 lo 0.0 hi 3.000000000e-11");
  ret(kFailed);
  failed_with("DUT ERROR-> FAILED TEST");
  finish();
  EXPECT_EQ(records(),
            framed("CAL_CT_MIN_TI",
                   {"D;F;2; 3.100000000e-09;Sec; 2.000000000e-09;Sec; 3.000000000e-09;Sec;"
                    "COUNTER TIMER MEASUREMENT;",
                    "D;F;4; 1.200000000e-09;Sec; 0.000000000e+00;Sec; 3.000000000e-11;Sec;"
                    "REPEATABILITY ERROR;"},
                   false));
}

// The EXT A and B levels as the operator finds them on the bench, turned onto their
// Count In; 500 MHz at 700 mV for the second step.
TEST_F(CtE2E, CalCtSensExtRWithBothLevelsTurned) {
  // Both levels start at 0.0225, so the two centres put the Count Ins off in opposite directions:
  // 0.0225 - 0.03 = -0.0075 for A and 0.0225 - 0.015 = +0.0075 for B. A swapped input or a wrong
  // sign would therefore be caught.
  run_test("bench.ct_aext_centre = 0.03\nbench.ct_bext_centre = 0.015\n", kSensExtR);
  expect_screen("On the RF Synthesizer set the Frequency to 50 Mhz,");
  // Frequency and amplitude go to the bench together, before the answer that lets the step go on
  // with them.
  act("set rf_freq 50000000\nset rf_ampl 0.075");
  ret("adjust the amplitude to 75.0 mV RMS.");
  expect_screen("Adjust the CT EXT A trigger level for a symmetrical");
  ASSERT_NEAR(bench_value("aext_count_in").value_or(0), -0.0075, 1e-9);
  turn("aext_level", 0.0075);
  ret("Adjust the CT EXT A trigger level for a symmetrical");
  expect_screen("Adjust the CT EXT B trigger level for a symmetrical");
  ASSERT_NEAR(bench_value("bext_count_in").value_or(0), 0.0075, 1e-9);
  turn("bext_level", -0.0075);
  ret("Adjust the CT EXT B trigger level for a symmetrical");
  // The ratio may be off by 1e-8 at 50 MHz and by 1e-9 at 500 MHz, so the second step is ten times
  // tighter.
  expect_screen("meas 1.000000000e+00 lo 9.999999900e-01 hi 1.000000010e+00");
  ret(kPassed);
  expect_screen("adjust the amplitude to 700 mV RMS.");
  act("set rf_freq 500000000\nset rf_ampl 0.7");
  ret("On the RF Synthesizer set the Frequency to 500 Mhz,");
  // The levels turned in the first step still hold, so nothing is turned again. This step has a
  // screen for the A level but none for B.
  ret("Adjust the CT EXT A trigger level for a symmetrical");
  ret("Ratio results on the DUT");
  expect_screen("meas 1.000000000e+00 lo 9.999999990e-01 hi 1.000000001e+00");
  ret(kPassed);
  finish();
  EXPECT_EQ(records(),
            framed("CAL_CT_SENS_EXT_R",
                   {"D;P;1; 1.000000000e+00;Ratio; 9.999999900e-01;Ratio; 1.000000010e+00;Ratio;"
                    "COUNTER TIMER MEASUREMENT;",
                    "D;P;2; 1.000000000e+00;Ratio; 9.999999990e-01;Ratio; 1.000000001e+00;Ratio;"
                    "COUNTER TIMER MEASUREMENT;"},
                   true, "2.1"));
}

TEST_F(CtE2E, CalCtSensExtRFailsAt500MHzWithTheAmplitudeLeftLow) {
  run_test("", kSensExtR);
  // Nothing is set on the bench before this answer and step 1 still passes, so the synthesizer
  // starts with a signal that both inputs count at 50 MHz.
  ret("adjust the amplitude to 75.0 mV RMS.");
  ret("Adjust the CT EXT A trigger level for a symmetrical");
  ret("Adjust the CT EXT B trigger level for a symmetrical");
  ret(kPassed);
  expect_screen("adjust the amplitude to 700 mV RMS.");
  set("rf_freq", 500e6);
  // Only the frequency was changed. The amplitude stays below the 700 mV asked for, and the ratio
  // reads 0 instead of 1.
  ret("On the RF Synthesizer set the Frequency to 500 Mhz,");
  ret("Adjust the CT EXT A trigger level for a symmetrical");
  ret("Ratio results on the DUT");
  expect_screen("meas 0.000000000e+00 lo 9.999999990e-01 hi 1.000000001e+00");
  ret(kFailed);
  failed_with("DUT ERROR-> FAILED TEST");
  finish();
  EXPECT_EQ(records(),
            framed("CAL_CT_SENS_EXT_R",
                   {"D;P;1; 1.000000000e+00;Ratio; 9.999999900e-01;Ratio; 1.000000010e+00;Ratio;"
                    "COUNTER TIMER MEASUREMENT;",
                    "D;F;2; 0.000000000e+00;Ratio; 9.999999990e-01;Ratio; 1.000000001e+00;Ratio;"
                    "COUNTER TIMER MEASUREMENT;"},
                   false, "2.1"));
}

// The reference check comes in the first step's set-up, after the synthesizer's note.
TEST_F(CtE2E, CalCtSensExtRWithoutTheReferenceStopsOnTheInternalClock) {
  run_test("ct.reference = missing\n", kSensExtR);
  ret("adjust the amplitude to 75.0 mV RMS.");
  failed_with("EXTERNAL COUNTER TIMER REFERENCE NOT CONNECTED");
  finish();
  // Step 1 had begun but measured nothing, so there is still no data record between the header and
  // the failure.
  EXPECT_EQ(records(), failed_run("CAL_CT_SENS_EXT_R", {},
                                  "EXTERNAL COUNTER TIMER REFERENCE NOT CONNECTED", "2.1"));
}

TEST_F(CtE2E, Ct2nsHoInAdjustmentAnsweredNo) {
  run_test("", kCt2nsHo);
  // A bare Return takes the menu's default, which follows the reading: "No" when it is inside the
  // check limits, "Yes" when it is outside. Here it declines, so there is no verification line to
  // wait for.
  timing_session("", "2ns Holdoff meas: 0.0ps lo spec: -200.0ps hi spec:200.0ps", "\r", "");
  // The step number tells how the value was reached: 3 is the check reading kept after "No", 1 the
  // verification after a calibration.
  EXPECT_EQ(records(), framed("CT_2NS_HO", {"D;P;3;0;ps;-200;ps;200;ps;2ns Holdoff;;"}, true));
}

TEST_F(CtE2E, Ct2nsHoOutOfAdjustmentCalibrates) {
  run_test("bench.tcal_332 = 300e-12\n", kCt2nsHo);
  // The same bare Return now means "Yes", as 300 ps is outside 200 ps. The calibration leaves 0.8
  // % of the error, 2.4 ps, and the verification limits are half those of the check.
  timing_session("", "2ns Holdoff meas: 300.0ps lo spec: -200.0ps hi spec:200.0ps", "\r",
                 "2ns Holdoff meas: 2.4ps lo spec: -100ps hi spec:100ps");
  EXPECT_EQ(records(), framed("CT_2NS_HO", {"D;P;1;2.4;ps;-100;ps;100;ps;2ns Holdoff;;"}, true));
}

TEST_F(CtE2E, Ct2nsHoWithTheMinimumHoldoffOutOfSpecLogsItAndFails) {
  // The step calibrates and passes; the minimum holdoff that fails the test is on the
  // screen and in the log.
  run_test("bench.ct_min_holdoff = 3.4e-6\n", kCt2nsHo);
  expect_screen("Minimum Holdoff meas: 3.40us hi spec: 3.25us");
  // timing_session() cannot be used here: the holdoff screen comes before its menu and the error
  // screen between the menu and the end.
  ret("Minimum holdoff time is out of spec.");
  // The 2ns Holdoff reading is in its limits, so Return declines and logs step 3 as passed. The
  // earlier failure is held until this step is over and then fails the test.
  menu("2ns Holdoff meas: 0.0ps lo spec: -200.0ps hi spec:200.0ps", "\r");
  failed_with("DUT ERROR-> FAILED TEST");
  finish();
  EXPECT_EQ(records(), framed("CT_2NS_HO",
                              {"D;F;0;3.4e-06;s;0;s;3.25e-06;s;Minimum Holdoff;;",
                               "D;P;3;0;ps;-200;ps;200;ps;2ns Holdoff;;"},
                              false));
}

// A delay whose constant moves it four times as far as it should: the reading inside the
// calibration window is taken up, and the verification finds it overshot past half the
// QC limits. Each of the four timing calibrations, one after the other in one run.
TEST_F(CtE2E, TimingCalibrationsThatOvershootFailTheirVerification) {
  // With a gain of 4 an error e becomes e - 4e = -3e: 40 ps turns into -120 ps and 90 ps into -270
  // ps. The starting errors must stay inside the check limits while three times their size exceeds
  // the verification limits of 100 and 250 ps.
  run_test("bench.tcal_gain = 4\nbench.tcal_332 = 40e-12\nbench.tcal_331 = 90e-12\n"
           "bench.tcal_330 = -90e-12\nbench.tcal_338 = 90e-12\n",
           std::string(kCt2nsHo) + "," + kMDRuns + "," + kMDTrig + "," + kD1D2Trig);
  // One row holds the screens of one test in the run, in the order they appear.
  struct Row {
    const char* first;  // the operator's first screen, if any
    const char* check;
    const char* verify;
    const char* verdict;
  };
  // The rows must keep the order of the test list given to run_test, because the loop answers one
  // continuous session.
  const Row rows[] = {
      {"", "2ns Holdoff meas: 40.0ps lo spec: -200.0ps hi spec:200.0ps",
       "2ns Holdoff meas: -120.0ps lo spec: -100ps hi spec:100ps", "2ns Holdoff FAILED."},
      {kIntensity, "TIME M->D meas: 90.0ps lo spec: -500.0ps hi spec:500.0ps",
       "TIME M->D meas: -270.0ps lo spec: -250ps hi spec:250ps", "TIME M->D FAILED."},
      {"", "TIME M->D meas: -90.0ps lo spec: -500.0ps hi spec:500.0ps",
       "TIME M->D meas: 270.0ps lo spec: -250ps hi spec:250ps", "TIME M->D FAILED."},
      {"", "TIME D1->D2 meas: 90.0ps lo spec: -500.0ps hi spec:500.0ps",
       "TIME D1->D2 meas: -270.0ps lo spec: -250ps hi spec:250ps", "TIME D1->D2 FAILED."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.check);
    // Only the M_D_RUNS row opens with a screen to answer; the empty string marks the others.
    if (*r.first) ret(r.first);
    expect_screen("Do you want to adjust?");
    menu(r.check, "1\r");  // in its limits, so "No" is the default: the operator adjusts
    expect_screen(r.verify);
    ret(r.verdict);
    // Answering the error screen lets the run go on to the next test in the list, so one failure
    // does not hide the later ones.
    failed_with("DUT ERROR-> FAILED TEST");
  }
  finish();
  // Written out by hand because four TH and TF pairs share the single SF record that closes the
  // run. The logged value is the one from the verification, with its tighter limits.
  EXPECT_EQ(records(),
            (std::vector<std::string>{
                "TH;CT_2NS_HO;@", "D;F;1;-120;ps;-100;ps;100;ps;2ns Holdoff;;",
                "TF;0:DUT ERROR-> FAILED TEST;2.0;@", "TH;M_D_RUNS;@",
                "D;F;1;-270;ps;-250;ps;250;ps;TIME M->D;;", "TF;0:DUT ERROR-> FAILED TEST;2.0;@",
                "TH;M_D_TRIG;@", "D;F;1;270;ps;-250;ps;250;ps;TIME M->D;;",
                "TF;0:DUT ERROR-> FAILED TEST;2.0;@", "TH;D1_D2_TRIG;@",
                "D;F;1;-270;ps;-250;ps;250;ps;TIME D1->D2;;", "TF;0:DUT ERROR-> FAILED TEST;2.0;@",
                "SF;0:FAIL;@"}))
      << joined(records());
}

TEST_F(CtE2E, MDRunsInAdjustmentAnsweredNo) {
  run_test("", kMDRuns);
  timing_session(kIntensity, "TIME M->D meas: 0.0ps lo spec: -500.0ps hi spec:500.0ps", "\r", "");
  EXPECT_EQ(records(), framed("M_D_RUNS", {"D;P;3;0;ps;-500;ps;500;ps;TIME M->D;;"}, true));
}

TEST_F(CtE2E, MDRunsOutOfAdjustmentAnsweredNoFails) {
  run_test("bench.tcal_331 = 700e-12\n", kMDRuns);
  ret(kIntensity);
  // "No" has to be chosen explicitly: at 700 ps the default is "Yes", and a bare Return would
  // calibrate. The reading found is then logged as step 3 and fails.
  menu("TIME M->D meas: 700.0ps lo spec: -500.0ps hi spec:500.0ps", "2\r");
  failed_with("DUT ERROR-> FAILED TEST");
  finish();
  EXPECT_EQ(records(), framed("M_D_RUNS", {"D;F;3;700;ps;-500;ps;500;ps;TIME M->D;;"}, false));
}

TEST_F(CtE2E, MDRunsOutOfAdjustmentCalibrates) {
  run_test("bench.tcal_331 = 700e-12\n", kMDRuns);
  // Again 0.8 % of the error is left: 700 ps becomes 5.6 ps, well inside 250 ps.
  timing_session(kIntensity, "TIME M->D meas: 700.0ps lo spec: -500.0ps hi spec:500.0ps", "\r",
                 "TIME M->D meas: 5.6ps lo spec: -250ps hi spec:250ps");
  EXPECT_EQ(records(), framed("M_D_RUNS", {"D;P;1;5.6;ps;-250;ps;250;ps;TIME M->D;;"}, true));
}

TEST_F(CtE2E, MDTrigInAdjustmentAnsweredNo) {
  run_test("", kMDTrig);
  timing_session("", "TIME M->D meas: 0.0ps lo spec: -500.0ps hi spec:500.0ps", "\r", "");
  EXPECT_EQ(records(), framed("M_D_TRIG", {"D;P;3;0;ps;-500;ps;500;ps;TIME M->D;;"}, true));
}

TEST_F(CtE2E, MDTrigOutOfAdjustmentCalibrates) {
  // The error is negative here and the bench signal has a 25 % duty, so the session also shows
  // that the sign survives: -700 ps ends at -5.6 ps, not at 5.6 ps.
  run_test("bench.tcal_330 = -700e-12\nbench.ct_sig_pp = 0.4\nbench.ct_sig_duty = 25\n", kMDTrig);
  timing_session("", "TIME M->D meas: -700.0ps lo spec: -500.0ps hi spec:500.0ps", "\r",
                 "TIME M->D meas: -5.6ps lo spec: -250ps hi spec:250ps");
  EXPECT_EQ(records(), framed("M_D_TRIG", {"D;P;1;-5.6;ps;-250;ps;250;ps;TIME M->D;;"}, true));
}

TEST_F(CtE2E, D1D2TrigInAdjustmentAnsweredNo) {
  run_test("", kD1D2Trig);
  timing_session("", "TIME D1->D2 meas: 0.0ps lo spec: -500.0ps hi spec:500.0ps", "\r", "");
  EXPECT_EQ(records(), framed("D1_D2_TRIG", {"D;P;3;0;ps;-500;ps;500;ps;TIME D1->D2;;"}, true));
}

TEST_F(CtE2E, D1D2TrigOutOfAdjustmentCalibrates) {
  run_test("bench.tcal_338 = 700e-12\n", kD1D2Trig);
  // Constant 338 is the one behind D1->D2, as 331 and 330 are behind the two M->D tests and 332
  // behind the 2ns Holdoff.
  timing_session("", "TIME D1->D2 meas: 700.0ps lo spec: -500.0ps hi spec:500.0ps", "\r",
                 "TIME D1->D2 meas: 5.6ps lo spec: -250ps hi spec:250ps");
  EXPECT_EQ(records(), framed("D1_D2_TRIG", {"D;P;1;5.6;ps;-250;ps;250;ps;TIME D1->D2;;"}, true));
}

TEST_F(CtE2E, ExtCtAllInputsOnAUnitInAdjustment) {
  run_test(kExtInAdjustment, kExtCt);
  // Return takes the default, which runs all four ranges: EXT and EXT/5 of both inputs.
  menu("Which External Counter/Timer input do you want", "\r");
  expect_screen("   0mV level:   0.000mV Specs Lo: -10.00mV Hi:  10.00mV PASS");
  // Both EXT/5 ranges show the same title, so the screens do not tell the second pass from the
  // fourth; the TRAEXT and TRBEXT headers in the records do.
  for (const char* title :
       {"TRMAIN EXT Level Accuracy PASSED", "TRMAIN EXT/5 Level Accuracy PASSED",
        "TR1DELAY EXT Level Accuracy PASSED", "TRMAIN EXT/5 Level Accuracy PASSED"}) {
    expect_screen("Counter Timer Trigger Accuracy Minus Slope");
    ret(title);
    menu("Do You wish to recalibrate?", "\r");  // "No", the default
  }
  ret("Finished counter timer external inputs calibration");
  finish();
  std::vector<std::string> want = {"TH;EXT_CT;@"};
  // Each range logs six levels from its own base, so the steps run 10 to 15, 20 to 25, 30 to 35
  // and 40 to 45. The flag selects the EXT or the EXT/5 levels and limits.
  for (const auto& [base, ext, header] :
       {std::tuple{10, true, "TRAEXT"}, std::tuple{20, false, "TRAEXT"},
        std::tuple{30, true, "TRBEXT"}, std::tuple{40, false, "TRBEXT"}})
    for (const std::string& r : ext_records(base, ext, header)) want.push_back(r);
  want.push_back("TF;1:PASS;2.2;@");
  want.push_back("SF;1:PASS;@");
  EXPECT_EQ(records(), want);
}

TEST_F(CtE2E, ExtCtInputAOutOfAdjustmentIsCalibrated) {
  // The calconst lines are what the unit holds and the bench lines how its comparators really
  // behave; the gap between them is the error to calibrate out. EXT and EXT/5 have separate gains
  // and offsets, so both ranges start wrong.
  run_test(std::string(kExtInAdjustment) +
               "bench.ext_gain_a = 3712.4\nbench.ext_offset_a = -2011.3\n"
               "bench.ext_channel_a = -41.2\nbench.ext_gain_a5 = 741.3\n"
               "bench.ext_offset_a5 = -2110.6\n",
           kExtCt);
  menu("Which External Counter/Timer input do you want", "2\r");
  // The levels move in search steps of about 0.488 mV. This one is 22 steps, just past the 10 mV
  // display limit, yet far inside the 38 mV limit used for the log.
  expect_screen("   0mV level:  10.742mV Specs Lo: -10.00mV Hi:  10.00mV FAIL");
  ret("TRMAIN EXT Level Accuracy FAILED");
  menu("Do You wish to recalibrate?", "\r");  // "Yes", the default
  // A range that passes after recalibration is not offered it again, so the next answer already
  // belongs to EXT/5.
  ret("TRMAIN EXT Level Accuracy PASSED");
  ret("TRMAIN EXT/5 Level Accuracy FAILED");
  menu("Do You wish to recalibrate?", "\r");
  ret("TRMAIN EXT/5 Level Accuracy PASSED");
  ret("Finished counter timer external inputs calibration");
  finish();
  std::vector<std::string> want = {"TH;EXT_CT;@"};
  // Only the levels measured after calibration are logged. They equal those of a unit in
  // adjustment, so the failing levels first shown leave no record.
  for (const std::string& r : ext_records(10, true, "TRAEXT")) want.push_back(r);
  for (const std::string& r : ext_records(20, false, "TRAEXT")) want.push_back(r);
  want.push_back("TF;1:PASS;2.2;@");
  want.push_back("SF;1:PASS;@");
  EXPECT_EQ(records(), want);
}

// Input A EXT alone, failing on its levels: the error the operator is left with says
// why (the error screen replaces the title that said it), and so does the test's record.
class ExtCtFailsE2E : public CtE2E {
 protected:
  // Stops after the answer to the recalibration menu, as the sessions part ways there. The bench
  // lines are appended to the constants of a unit in adjustment, so the one line given is the only
  // thing out.
  void a_ext(const std::string& bench, const char* title, const char* answer) {
    run_test(std::string(kExtInAdjustment) + bench, kExtCt);
    menu("Which External Counter/Timer input do you want", "2\r");
    ret(title);
    menu("Do You wish to recalibrate?", answer);
  }
  // Puts the header before the data records and the failed TF and SF after them. It takes the
  // vector by value, so the caller's list is not changed.
  static std::vector<std::string> with_header(std::vector<std::string> r, const std::string& tf) {
    r.insert(r.begin(), "TH;EXT_CT;@");
    r.push_back("TF;0:" + tf + ";2.2;@");
    r.push_back("SF;0:FAIL;@");
    return r;
  }
};

TEST_F(ExtCtFailsE2E, DeclinedOutsideTheLogLimits) {
  // The comparator 50 mV high on every level: out of the log limits, and not recalibrated.
  a_ext("bench.ext_offset_a = -1866.45\n", "TRMAIN EXT Level Accuracy FAILED", "2\r");
  failed_with("TRMAIN EXT Level Accuracy FAILED");
  finish();
  // The offset is 183.55 counts from the held -2050, and at 3675 counts per volt that is 50 mV.
  // The log allows 38 mV around 0.4, -0.4 and 0 V, so all six levels fail.
  EXPECT_EQ(records(),
            with_header({"D;F;10;0.4502;Volts;0.362;Volts;0.438;Volts;TRAEXT EXT;;",
                         "D;F;11;-0.3496;Volts;-0.438;Volts;-0.362;Volts;TRAEXT EXT;;",
                         "D;F;12;0.05029;Volts;-0.038;Volts;0.038;Volts;TRAEXT EXT;;",
                         "D;F;13;0.4497;Volts;0.362;Volts;0.438;Volts;TRAEXT EXT;;",
                         "D;F;14;-0.3501;Volts;-0.438;Volts;-0.362;Volts;TRAEXT EXT;;",
                         "D;F;15;0.0498;Volts;-0.038;Volts;0.038;Volts;TRAEXT EXT;;"},
                        "TRMAIN EXT Level Accuracy FAILED"))
      << joined(records());
}

TEST_F(ExtCtFailsE2E, AFineSearchThatFindsNothing) {
  // The comparator 150 mV low: at -8 divs it switches below the search bound, where the
  // fine search walks its 55 steps without a count.
  a_ext("bench.ext_offset_a = -2601.5\n", "TRMAIN EXT Level Accuracy FAILED", "2\r");
  // The loop error takes the place of the level accuracy text as the reason for the failure,
  // although the title was shown and answered first.
  failed_with("RAN OUT OF LOOP");
  finish();
  const std::vector<std::string> r = records();
  // Nine records are the header, six levels, TF and SF, so the levels after the failed search are
  // logged too. The assertion ends the test before the indexing below could run past a shorter
  // list.
  ASSERT_EQ(r.size(), 9u) << joined(r);
  // A level that was not found is logged as 9999, which no limits accept. Step 11 is at index 2
  // because the header takes index 0 and step 10 index 1.
  EXPECT_EQ(r[2], "D;F;11;9999;Volts;-0.438;Volts;-0.362;Volts;TRAEXT EXT;;");
  // Only the start of the text is compared, since the level that follows it depends on the search.
  EXPECT_EQ(r[7].rfind("TF;0:RAN OUT OF LOOP - LEVEL = ", 0), 0u) << r[7];
}

TEST_F(ExtCtFailsE2E, ConvergesButFailsTheDisplayLimits) {
  // A comparator 18 mV off its line at the middle only: the fit converges with the
  // middle level 12 mV off (6 mV the other way on the ends), inside the log limits and
  // outside the display's.
  a_ext("bench.ext_mid_a = 0.018\n", "TRMAIN EXT Level Accuracy FAILED", "\r");
  // The fitted line takes up the mean of the three errors, (0 + 18 + 0) / 3 = 6 mV, which leaves
  // 18 - 6 = 12 mV at the middle. That is 25 search steps, or 12.207 mV.
  expect_screen("   0mV level:  12.207mV Specs Lo: -10.00mV Hi:  10.00mV FAIL");
  // The second failure is final: recalibration is not offered again and the error screen follows.
  ret("TRMAIN EXT Level Accuracy FAILED");
  failed_with("TRMAIN EXT Level Accuracy FAILED");
  finish();
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 9u) << joined(r);
  // The record says P because 12 mV is within the 38 mV log limits. The verdict of the test
  // follows the 10 mV display limits, so a failed TF can stand below a level that passed.
  EXPECT_EQ(r[3], "D;P;12;0.01221;Volts;-0.038;Volts;0.038;Volts;TRAEXT EXT;;");
  EXPECT_EQ(r[7], "TF;0:TRMAIN EXT Level Accuracy FAILED;2.2;@");
}

}  // namespace
