// Sessions of the trigger family's procedures through velktest on a pty with the simulated
// unit and its bench: the trigger level accuracy on the reference, the external inputs and
// their re-adjustment, the line trigger and its recalibration, holdoff by events (the
// internal trigger paths out of adjustment in trigger_out_e2e_test.cpp).
#include <algorithm>
#include <cmath>

#include "e2e_procedures/trigger_fixture.h"

namespace {

// One pass covers the main trigger and both delayed triggers, with no operator choice between
// them. Each contributes four records: the level at -5, 0 and 5 divisions, then 0 once more. With
// the header and the two closing records that makes 15.
TEST_F(TriggerE2E, IntTrigAccPcOnAPassingUnit) {
  run_test("", kIntTrig);
  for (const char* name : {"main", "delay1", "delay2"}) {
    // The three tables read alike on a unit in adjustment, so the name in the closing prompt tells
    // which trigger the session has reached.
    expect_screen("Level   Measured  Lo Limit  Hi Limit   Pass/Fail");
    expect_screen(" 5.0     5.008     4.370     5.630       P");
    ret(std::string(name) + " triggers PASSED");
  }
  ret("The trigger level accuracy test has finished and passed.");
  finish();
  // The reference at codes 1023, 2048 and 3073 is -5.005, 0 and 5.005 V at 1 V/div; each
  // search ends on its last probe, 1/128 division from the level.
  std::vector<std::string> want = {"TH;INT_TRIG_ACC_PC;@"};
  for (int t = 0; t < 3; ++t) {
    const std::string name = t == 0 ? "main" : t == 1 ? "delay1" : "delay2";
    const std::string step = std::to_string(10 * t);
    // The trigger's index is the leading digit of the record number and is left out for the main
    // one: main gives 0 to 3, delay1 gives 10 to 13, delay2 gives 20 to 23.
    const std::string n = t == 0 ? "" : std::to_string(t);
    // The probes lie on a grid of 1/128 division: 5.005 falls between 640/128 = 5.000 and 641/128
    // = 5.008, and the search reports the outer one. The limits are 0.63 division either side of 5
    // but 0.44 either side of 0.
    want.push_back("D;P;" + n + "0;-5.008;divs;-5.630;divs;-4.370;divs;int trig acc;" + name +
                   " -5.01 divs;");
    want.push_back("D;P;" + n + "1;-0.008;divs;-0.440;divs;0.440;divs;int trig acc;" + name +
                   " -0.01 divs;");
    want.push_back("D;P;" + n + "2;5.008;divs;4.370;divs;5.630;divs;int trig acc;" + name +
                   " 5.01 divs;");
    // Zero is logged a second time with the opposite sign, 0.008 against -0.008 in record 1. The
    // text at the end reads 0.00 here, and also in the offset test below, where the measured value
    // is -0.492.
    want.push_back("D;P;" + n + "3;0.008;divs;-0.440;divs;0.440;divs;int trig acc;" + name +
                   " 0.00 divs;");
  }
  want.push_back("TF;1:PASS;2.1;@");
  want.push_back("SF;1:PASS;@");
  EXPECT_EQ(records(), want);
}

TEST_F(TriggerE2E, IntTrigAccPcFailsOnADelayedTriggerOffsetAndGoesOn) {
  // The first delayed trigger's comparator sits 0.6 division above its level.
  run_test("bench.int_delay1_offset = 0.6\n", kIntTrig);
  ret("main triggers PASSED");
  expect_screen(" 0.0    -0.492    -0.440     0.440       F");
  expect_screen("Minus slope accuracy");
  ret("delay1 triggers FAILED");
  ret("delay2 triggers PASSED");
  expect_screen("Trigger Level Accuracy FAILED");
  ret("The trigger level accuracy test has failed.");
  failed_with("DUT ERROR-> FAILED TEST", "\r");
  finish();
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 15u) << joined(r);
  // Outside the search window the result sticks at its edge.
  EXPECT_EQ(r[5], "D;P;10;-5.492;divs;-5.630;divs;-4.370;divs;int trig acc;delay1 -5.49 divs;");
  EXPECT_EQ(r[6], "D;F;11;-0.492;divs;-0.440;divs;0.440;divs;int trig acc;delay1 -0.49 divs;");
  EXPECT_EQ(r[7], "D;P;12;4.508;divs;4.370;divs;5.630;divs;int trig acc;delay1 4.51 divs;");
  EXPECT_EQ(r[8], "D;F;13;-0.492;divs;-0.440;divs;0.440;divs;int trig acc;delay1 0.00 divs;");
  EXPECT_EQ(r[9], "D;P;20;-5.008;divs;-5.630;divs;-4.370;divs;int trig acc;delay2 -5.01 divs;");
  EXPECT_EQ(r[13], "TF;0:DUT ERROR-> FAILED TEST;2.1;@");
  EXPECT_EQ(r[14], "SF;0:FAIL;@");
}

TEST_F(TriggerE2E, ExtTrigOnAPassingUnitStillOffersTheReadjustment) {
  run_test("", kExtTrig);
  menu("Which trigger to you wish to verify/calibrate?", "2\r");
  expect_screen("Level   Measured    Lo Spec   Hi Spec  Pass/Fail");
  expect_screen(" 0.4V     0.3996V    0.378V    0.422V    PASS");
  ret("TRMAIN EXT ACCURACY PASSED");
  menu("Do You wish to readjust?", "2\r");
  // Return takes the preset "Yes": one pass of re-adjustment, then the final table.
  ret("TRMAIN EXT/5 ACCURACY PASSED");
  menu("Do You wish to readjust?", "\r");
  ret("TRMAIN EXT/5 ACCURACY PASSED");
  finish();
  // Code 3686 is 7.998 V, 0.3999 V at either input; EXT/5's coarser search ends 2 mV
  // below it.
  EXPECT_EQ(records(), framed("EXT_TRIG",
                              {"D;P;11; 0.3996;Volts; 0.378;Volts; 0.422;Volts;TRMAIN EXT;",
                               "D;P;12;-0.0004;Volts;-0.010;Volts; 0.010;Volts;TRMAIN EXT;",
                               "D;P;13;-0.3996;Volts;-0.422;Volts;-0.378;Volts;TRMAIN EXT;",
                               "D;P;14; 0.0004;Volts;-0.010;Volts; 0.010;Volts;TRMAIN EXT;",
                               "D;P;15; 1.9902;Volts; 1.890;Volts; 2.110;Volts;TRMAIN EXT/5;",
                               "D;P;16;-0.0098;Volts;-0.050;Volts; 0.050;Volts;TRMAIN EXT/5;",
                               "D;P;17;-1.9902;Volts;-2.110;Volts;-1.890;Volts;TRMAIN EXT/5;",
                               "D;P;18; 0.0098;Volts;-0.050;Volts; 0.050;Volts;TRMAIN EXT/5;"},
                              true));
}

TEST_F(TriggerE2E, ExtTrigReadjustsAnInputOutOfItsWindows) {
  // The main EXT input reads 5 % high and 20 mV off; its gain constant is in force.
  const std::string nvram = (root / "nvram").string();
  run_test(
      "calconst.93 = 1.0\nbench.ext_main_gain = 0.05\nbench.ext_main_offset = 0.02\n"
      "cal.nvram = " +
          nvram + "\n",
      std::string(kExtTrig) + "," + kSaveFactory);
  menu("Which trigger to you wish to verify/calibrate?", "2\r");
  expect_screen(" 0.0V    -0.0191V   -0.010V    0.010V    FAIL");
  ret("TRMAIN EXT ACCURACY FAILED");
  menu("Do You wish to readjust?", "1\r");
  ret("TRMAIN EXT ACCURACY PASSED");
  ret("TRMAIN EXT/5 ACCURACY PASSED");
  menu("Do You wish to readjust?", "2\r");
  ret("Calibration Constants Saved in EEROM");
  finish();
  // The re-adjustment moved the input's constants against its errors (the gain towards
  // 1 / 1.05, the offset towards 0.02 V at 2200 counts per volt), and only those.
  const std::string gain = saved(nvram, 93), offset = saved(nvram, 103);
  ASSERT_FALSE(gain.empty() || offset.empty());
  const double g = std::stod(gain.substr(3)), o = std::stod(offset.substr(4));
  EXPECT_LT(g, 1.0) << gain;
  EXPECT_GE(g, 1 / 1.05) << gain;
  EXPECT_GT(o, 0.0) << offset;
  EXPECT_LE(o, 0.02 * 2200) << offset;
  EXPECT_EQ(saved(nvram, 94), "94:0");
  EXPECT_EQ(saved(nvram, 104), "104:0");
  // What is logged is the re-adjusted input.
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 13u) << joined(r);
  EXPECT_EQ(r[1], "D;P;11; 0.3863;Volts; 0.378;Volts; 0.422;Volts;TRMAIN EXT;");
  EXPECT_EQ(r[2], "D;P;12;-0.0074;Volts;-0.010;Volts; 0.010;Volts;TRMAIN EXT;");
  EXPECT_EQ(r[3], "D;P;13;-0.4004;Volts;-0.422;Volts;-0.378;Volts;TRMAIN EXT;");
  EXPECT_EQ(r[4], "D;P;14;-0.0074;Volts;-0.010;Volts; 0.010;Volts;TRMAIN EXT;");
  EXPECT_EQ(r[5], "D;P;15; 1.9902;Volts; 1.890;Volts; 2.110;Volts;TRMAIN EXT/5;");
  EXPECT_EQ(r[9], "TF;1:PASS;2.0;@");
}

TEST_F(TriggerE2E, ExtTrigReadjustsTheDelayedExt5InputWithItsOwnConstants) {
  // The delayed EXT/5 input reads 5 % high and 100 mV off; the readjustment must move its
  // own constants (96 and 106): any other pair leaves it failing.
  run_test("calconst.96 = 1.0\nbench.ext5_delay_gain = 0.05\nbench.ext5_delay_offset = 0.1\n",
           kExtTrig);
  menu("Which trigger to you wish to verify/calibrate?", "3\r");
  ret("TR1DELAY EXT ACCURACY PASSED");
  menu("Do You wish to readjust?", "2\r");
  ret("TR1DELAY EXT/5 ACCURACY FAILED");
  menu("Do You wish to readjust?", "1\r");
  ret("TR1DELAY EXT/5 ACCURACY PASSED");
  finish();
  EXPECT_EQ(records(), framed("EXT_TRIG",
                              {"D;P;21; 0.3996;Volts; 0.378;Volts; 0.422;Volts;TR1DELAY EXT;",
                               "D;P;22;-0.0004;Volts;-0.010;Volts; 0.010;Volts;TR1DELAY EXT;",
                               "D;P;23;-0.3996;Volts;-0.422;Volts;-0.378;Volts;TR1DELAY EXT;",
                               "D;P;24; 0.0004;Volts;-0.010;Volts; 0.010;Volts;TR1DELAY EXT;",
                               "D;P;25; 1.9512;Volts; 1.890;Volts; 2.110;Volts;TR1DELAY EXT/5;",
                               "D;P;26;-0.0488;Volts;-0.050;Volts; 0.050;Volts;TR1DELAY EXT/5;",
                               "D;P;27;-2.0684;Volts;-2.110;Volts;-1.890;Volts;TR1DELAY EXT/5;",
                               "D;P;28;-0.0488;Volts;-0.050;Volts; 0.050;Volts;TR1DELAY EXT/5;"},
                              true))
      << joined(records());
}

TEST_F(TriggerE2E, ExtTrigGivesUpOnAnInputThatDoesNotConverge) {
  // 0.3 V off: each pass takes at most 16 mV off, the loop stops after its bound.
  run_test("calconst.93 = 1.0\nbench.ext_main_offset = 0.3\n", kExtTrig);
  menu("Which trigger to you wish to verify/calibrate?", "\r");
  ret("TRMAIN EXT ACCURACY FAILED");
  menu("Do You wish to readjust?", "1\r");
  expect_screen("TRMAIN EXT ACCURACY FAILED");
  ret("FAIL");
  failed_with("TRMAIN EXT ACCURACY FAILED SPECS", "\r");
  finish();
  EXPECT_EQ(records(), failed_run("EXT_TRIG",
                                  {"D;F;11; 0.3754;Volts; 0.378;Volts; 0.422;Volts;TRMAIN EXT;",
                                   "D;F;12;-0.0246;Volts;-0.010;Volts; 0.010;Volts;TRMAIN EXT;",
                                   "D;F;13;-0.4246;Volts;-0.422;Volts;-0.378;Volts;TRMAIN EXT;",
                                   "D;F;14;-0.0246;Volts;-0.010;Volts; 0.010;Volts;TRMAIN EXT;"},
                                  "TRMAIN EXT ACCURACY FAILED SPECS"));
}

TEST_F(TriggerE2E, ExtTrigDeclinedOnAFailingInputEndsTheTest) {
  run_test("bench.ext_delay_offset = -0.02\n", kExtTrig);
  menu("Which trigger to you wish to verify/calibrate?", "3\r");
  ret("TR1DELAY EXT ACCURACY FAILED");
  menu("Do You wish to readjust?", "2\r");
  failed_with("TR1DELAY EXT ACCURACY FAILED SPECS", "\r");
  finish();
  EXPECT_EQ(records(), failed_run("EXT_TRIG",
                                  {"D;P;21; 0.4199;Volts; 0.378;Volts; 0.422;Volts;TR1DELAY EXT;",
                                   "D;F;22; 0.0199;Volts;-0.010;Volts; 0.010;Volts;TR1DELAY EXT;",
                                   "D;P;23;-0.3801;Volts;-0.422;Volts;-0.378;Volts;TR1DELAY EXT;",
                                   "D;F;24; 0.0199;Volts;-0.010;Volts; 0.010;Volts;TR1DELAY EXT;"},
                                  "TR1DELAY EXT ACCURACY FAILED SPECS"));
}

TEST_F(TriggerE2E, LineTrigOnAPassingUnit) {
  run_test("", kLineTrig);
  expect_screen("Lo level: 25.10%  Lo Spec: 17% Hi Spec: 33% PASSED");
  ret("Hi level: 74.90%  Lo Spec: 67% Hi Spec: 83% PASSED");
  menu("Main Line Triggers passed.  Do you want to recal?", "\r");
  ret("Hi level: 74.90%  Lo Spec: 67% Hi Spec: 83% PASSED");
  menu("Delayed Line Triggers passed.  Do you want to recal?", "\r");
  finish();
  EXPECT_EQ(records(), framed("LINE_TRIG",
                              {"D;P;1;25.10;%;17;%;33;%;Info Only - main lo;;",
                               "D;P;2;74.90;%;67;%;83;%;Info Only - main hi;;",
                               "D;P;3;25.10;%;17;%;33;%;Info Only - delay lo;;",
                               "D;P;4;74.90;%;67;%;83;%;Info Only - delay hi;;"},
                              true));
}

TEST_F(TriggerE2E, LineTrigRecalibratesTheMainLinePath) {
  // The main line path reads 20 % large and 0.7 level units high: its high level fails.
  const std::string nvram = (root / "nvram").string();
  run_test(
      "calconst.101 = 1.0\nbench.line_main_gain = 0.2\nbench.line_main_offset = 0.7\n"
      "cal.nvram = " +
          nvram + "\n",
      std::string(kLineTrig) + "," + kSaveFactory);
  expect_screen("Lo level: 23.54%  Lo Spec: 17% Hi Spec: 33% PASSED");
  ret("Hi level: 83.50%  Lo Spec: 67% Hi Spec: 83% FAILED");
  menu("Main Line Triggers failed.  Do you want to recal?", "\r");
  expect_screen("Lo level: 25.29%  Lo Spec: 17% Hi Spec: 33% PASSED");
  ret("Hi level: 75.10%  Lo Spec: 67% Hi Spec: 83% PASSED");
  ret("Hi level: 74.90%  Lo Spec: 67% Hi Spec: 83% PASSED");
  menu("Delayed Line Triggers passed.  Do you want to recal?", "\r");
  ret("Calibration Constants Saved in EEROM");
  finish();
  // The main line path's constants moved against its errors: the gain constant up towards
  // 1.2, the offset towards 0.7 level units at 50 counts each; the delayed path's stayed.
  const std::string gain = saved(nvram, 101), offset = saved(nvram, 111);
  ASSERT_FALSE(gain.empty() || offset.empty());
  const double g = std::stod(gain.substr(4)), o = std::stod(offset.substr(4));
  EXPECT_GT(g, 1.0) << gain;
  EXPECT_LE(g, 1.2 * 1.02) << gain;
  EXPECT_GT(o, 0.0) << offset;
  EXPECT_LE(o, 0.7 * 50 + 2) << offset;
  EXPECT_EQ(saved(nvram, 102), "102:0");
  EXPECT_EQ(saved(nvram, 112), "112:0");
  // Only the verification after the recalibration is logged.
  EXPECT_EQ(records(), (std::vector<std::string>{
                           "TH;LINE_TRIG;@", "D;P;1;25.29;%;17;%;33;%;Info Only - main lo;;",
                           "D;P;2;75.10;%;67;%;83;%;Info Only - main hi;;",
                           "D;P;3;25.10;%;17;%;33;%;Info Only - delay lo;;",
                           "D;P;4;74.90;%;67;%;83;%;Info Only - delay hi;;", "TF;1:PASS;2.0;@",
                           "TH;SAVE_FACTORY;@", "TF;1:PASS;1.11;@", "SF;1:PASS;@"}));
}

TEST_F(TriggerE2E, LineTrigRecalibratesTheDelayedLinePathWithItsOwnConstants) {
  // The delayed line path reads 20 % large and 0.7 level units high; the main one passes.
  // The recalibration must move the delayed path's constants (102 and 112): the main
  // pair would leave it where it is until the passes run out.
  run_test("calconst.102 = 1.0\nbench.line_delay_gain = 0.2\nbench.line_delay_offset = 0.7\n",
           kLineTrig);
  ret("Hi level: 74.90%  Lo Spec: 67% Hi Spec: 83% PASSED");
  menu("Main Line Triggers passed.  Do you want to recal?", "\r");
  expect_screen("Lo level: 23.54%  Lo Spec: 17% Hi Spec: 33% PASSED");
  ret("Hi level: 83.50%  Lo Spec: 67% Hi Spec: 83% FAILED");
  menu("Delayed Line Triggers failed.  Do you want to recal?", "\r");
  expect_screen("Lo level: 25.29%  Lo Spec: 17% Hi Spec: 33% PASSED");
  ret("Hi level: 75.10%  Lo Spec: 67% Hi Spec: 83% PASSED");
  finish();
  EXPECT_EQ(records(), framed("LINE_TRIG",
                              {"D;P;1;25.10;%;17;%;33;%;Info Only - main lo;;",
                               "D;P;2;74.90;%;67;%;83;%;Info Only - main hi;;",
                               "D;P;3;25.29;%;17;%;33;%;Info Only - delay lo;;",
                               "D;P;4;75.10;%;67;%;83;%;Info Only - delay hi;;"},
                              true));
}

TEST_F(TriggerE2E, LineTrigRecalibrationThatCannotConvergeEndsTheTest) {
  // The line path never takes up new constants, so eleven passes change nothing.
  run_test("trigger.line_constants = ignored\nbench.line_main_offset = 2.0\n", kLineTrig);
  ret("Hi level: 85.06%  Lo Spec: 67% Hi Spec: 83% FAILED");
  menu("Main Line Triggers failed.  Do you want to recal?", "1\r");
  expect_screen("FIX THE PROBLEM AND START OVER");
  ret("CANNOT CONVERGE ON MCALCONSTANT VALUES  -  ABORTING RUN");
  failed_with("CANNOT CONVERGE ON MCALCONSTANT VALUES  -  ABORTING RUN", "\r");
  finish();
  // The last measurement is logged; the delayed pass never runs.
  EXPECT_EQ(records(), failed_run("LINE_TRIG",
                                  {"D;F;1;35.06;%;17;%;33;%;Info Only - main lo;;",
                                   "D;F;2;85.06;%;67;%;83;%;Info Only - main hi;;"},
                                  "CANNOT CONVERGE ON MCALCONSTANT VALUES  -  ABORTING RUN"));
}

TEST_F(TriggerE2E, HoldoffByEventsOnAPassingUnit) {
  run_test("", kHoldoff);
  ret("Please set the Time Mark Generator for 1us markers");
  expect_screen("meas=1.161ms, lospec=1.159ms, hispec=1.163ms,");
  menu("PASSED One Start OFF Step", "\r");
  ret("Please set the Time Mark Generator for 1us markers");
  ret("center vertical graticule using the DUT right knob.");
  ret("on each increment.");
  expect_screen("Did the waveform move smoothly to the left");
  menu("0.4 divisions?", bench_value("HOLDOFF_SMOOTH") == 1.0 ? "1\r" : "2\r");
  menu("PASSED COUNTER CHAIN INTEGRITY STEP", "\r");
  expect_screen("Please set the RF Synthesizer to 100MHz.");
  set("EXT_SOURCE_HZ", 100e6);
  ret("Please set the RF Synthesizer to 100MHz.");
  expect_screen("meas=10.01us, lospec=9.990us, hispec=10.03us,");
  menu("PASSED One Start ON Step", "\r");
  expect_screen("HOLDOFF BY EVENTS TEST");
  ret("PASSED");
  finish();
  EXPECT_EQ(records(), framed("HOLDOFF_BY_EVENTS",
                              {"D;P;0;1.161000e-03;s;1.159000e-03;s;1.163000e-03;s;one_start_off;",
                               "D;P;10;1;T/F;1;T/F;1;T/F;counter_chain_integrity;",
                               "D;P;20;1.001000e-05;s;9.990000e-06;s;1.003000e-05;s;one_start_on;"},
                              true));
}

TEST_F(TriggerE2E, HoldoffByEventsRunTwiceAsksForTheTimeMarksAgain) {
  // The first run leaves the generator at 100 MHz; the second asks for the 1 us markers
  // before its first step and the operator sets them back.
  run_test("", std::string(kHoldoff) + "," + kHoldoff);
  const std::vector<std::string> run = {
      "TH;HOLDOFF_BY_EVENTS;@",
      "D;P;0;1.161000e-03;s;1.159000e-03;s;1.163000e-03;s;one_start_off;",
      "D;P;10;1;T/F;1;T/F;1;T/F;counter_chain_integrity;",
      "D;P;20;1.001000e-05;s;9.990000e-06;s;1.003000e-05;s;one_start_on;", "TF;1:PASS;2.0;@"};
  for (int n = 1; n <= 2; ++n) {
    expect_screen("Please set the Time Mark Generator for 1us markers");
    EXPECT_EQ(bench_value("EXT_SOURCE_HZ"), n == 1 ? 1e6 : 100e6);
    // The time-mark generator itself, as the screen asks (its markers replace the
    // synthesizer the first run left at the external input).
    set("TMG", 1e-6);
    ret("Please set the Time Mark Generator for 1us markers");
    expect_screen("meas=1.161ms, lospec=1.159ms, hispec=1.163ms,");
    menu("PASSED One Start OFF Step", "\r");
    ret("Please set the Time Mark Generator for 1us markers");
    ret("center vertical graticule using the DUT right knob.");
    ret("on each increment.");
    menu("0.4 divisions?", "1\r");
    menu("PASSED COUNTER CHAIN INTEGRITY STEP", "\r");
    expect_screen("Please set the RF Synthesizer to 100MHz.");
    set("EXT_SOURCE_HZ", 100e6);
    ret("Please set the RF Synthesizer to 100MHz.");
    menu("PASSED One Start ON Step", "\r");
    ret("PASSED");
  }
  finish();
  std::vector<std::string> both = run;
  both.insert(both.end(), run.begin(), run.end());
  both.push_back("SF;1:PASS;@");
  EXPECT_EQ(records(), both);
}

TEST_F(TriggerE2E, HoldoffByEventsFailsOnACounterChainThatAddsEvents) {
  run_test("bench.holdoff_extra_events = 3\nbench.holdoff_chain_fault = 1\n", kHoldoff);
  ret("Please set the Time Mark Generator for 1us markers");
  expect_screen("meas=1.164ms, lospec=1.159ms, hispec=1.163ms,");
  menu("FAILED One Start OFF Step", "\r");  // Repeat is preset after a failure
  // The repeated step asks for the markers again; the same screen comes back once the
  // counter has measured again.
  ret("Please set the Time Mark Generator for 1us markers");
  ASSERT_TRUE(screen->wait_until([&] { return bench_value("PERIODS_MEASURED") == 2.0; },
                                 kTimeoutMs))
      << screen->screen_text();
  menu("FAILED One Start OFF Step", "1\r");
  ret("Please set the Time Mark Generator for 1us markers");
  ret("center vertical graticule using the DUT right knob.");
  ret("on each increment.");
  expect_screen("Did the waveform move smoothly to the left");
  menu("0.4 divisions?", bench_value("HOLDOFF_SMOOTH") == 1.0 ? "1\r" : "2\r");
  menu("FAILED COUNTER CHAIN INTEGRITY STEP", "1\r");
  set("EXT_SOURCE_HZ", 100e6);
  ret("Please set the RF Synthesizer to 100MHz.");
  menu("FAILED One Start ON Step", "1\r");
  failed_with("DUT ERROR-> FAILED TEST", "\r");
  finish();
  // A repeated step is logged once, when it is advanced.
  EXPECT_EQ(records(), framed("HOLDOFF_BY_EVENTS",
                              {"D;F;0;1.164000e-03;s;1.159000e-03;s;1.163000e-03;s;one_start_off;",
                               "D;F;10;0;T/F;1;T/F;1;T/F;counter_chain_integrity;",
                               "D;F;20;1.004000e-05;s;9.990000e-06;s;1.003000e-05;s;one_start_on;"},
                              false));
}

// A one-start stage that does not hold: the 1 us markers pass, the 100 MHz synthesizer's
// start lets events through uncounted and the one-start step reads long.
TEST_F(TriggerE2E, HoldoffByEventsFailsTheOneStartStepOfALooseOneStartStage) {
  run_test("bench.holdoff_onestart_fault = 1\n", kHoldoff);
  ret("Please set the Time Mark Generator for 1us markers");
  expect_screen("meas=1.161ms, lospec=1.159ms, hispec=1.163ms,");
  menu("PASSED One Start OFF Step", "\r");
  ret("Please set the Time Mark Generator for 1us markers");
  ret("center vertical graticule using the DUT right knob.");
  ret("on each increment.");
  menu("0.4 divisions?", "1\r");
  menu("PASSED COUNTER CHAIN INTEGRITY STEP", "\r");
  expect_screen("Please set the RF Synthesizer to 100MHz.");
  set("EXT_SOURCE_HZ", 100e6);
  ret("Please set the RF Synthesizer to 100MHz.");
  expect_screen("meas=10.06us, lospec=9.990us, hispec=10.03us,");
  menu("FAILED One Start ON Step", "1\r");
  failed_with("DUT ERROR-> FAILED TEST", "\r");
  finish();
  EXPECT_EQ(records(), framed("HOLDOFF_BY_EVENTS",
                              {"D;P;0;1.161000e-03;s;1.159000e-03;s;1.163000e-03;s;one_start_off;",
                               "D;P;10;1;T/F;1;T/F;1;T/F;counter_chain_integrity;",
                               "D;F;20;1.006000e-05;s;9.990000e-06;s;1.003000e-05;s;one_start_on;"},
                              false));
}

TEST_F(TriggerE2E, HoldoffByEventsWithoutTheRfSynthesizerEndsOnTheMissingSrq) {
  run_test("", kHoldoff);
  ret("Please set the Time Mark Generator for 1us markers");
  menu("PASSED One Start OFF Step", "\r");
  ret("Please set the Time Mark Generator for 1us markers");
  ret("center vertical graticule using the DUT right knob.");
  ret("on each increment.");
  menu("0.4 divisions?", "1\r");
  menu("PASSED COUNTER CHAIN INTEGRITY STEP", "\r");
  set("EXT_SOURCE_HZ", 0);  // the generator left off
  ret("Please set the RF Synthesizer to 100MHz.");
  failed_with("Unexpected srq=0,event=-1", "\r");
  finish();
  // Nothing is logged for the step that was not measured.
  EXPECT_EQ(records(),
            failed_run("HOLDOFF_BY_EVENTS",
                       {"D;P;0;1.161000e-03;s;1.159000e-03;s;1.163000e-03;s;one_start_off;",
                        "D;P;10;1;T/F;1;T/F;1;T/F;counter_chain_integrity;"},
                       "Unexpected srq=0,event=-1"));
}

// A reply that does not read ends the test with error 100 and logs nothing measured.
class TriggerBadReplyE2E : public TriggerE2E {
 protected:
  void run_bad(const std::string& profile, const char* test, const char* name) {
    run_test(profile, test);
    failed_with("DUT ERROR-> UNEXPECTED RESPONSE FROM DUT", "\r");
    finish();
    EXPECT_EQ(records(), (std::vector<std::string>{
                             std::string("TH;") + name + ";@",
                             "TF;0:DUT ERROR-> UNEXPECTED RESPONSE FROM DUT;2.0;@", "SF;0:FAIL;@"}));
  }
};

TEST_F(TriggerBadReplyE2E, LineTrigOnCounterTotalsThatDoNotScan) {
  run_bad("trigger.counter = garbage\n", kLineTrig, "LINE_TRIG");
}

TEST_F(TriggerBadReplyE2E, ExtTrigOnResetPollsThatDoNotRead) {
  run_test("trigger.reset_reply = garbage\n", kExtTrig);
  menu("Which trigger to you wish to verify/calibrate?", "\r");
  failed_with("DUT ERROR-> UNEXPECTED RESPONSE FROM DUT", "\r");
  finish();
  EXPECT_EQ(records(), failed_run("EXT_TRIG", {}, "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT"));
}

TEST_F(TriggerBadReplyE2E, HoldoffByEventsOnAPeriodThatDoesNotScan) {
  run_test("trigger.counter = garbage\n", kHoldoff);
  ret("Please set the Time Mark Generator for 1us markers");
  failed_with("DUT ERROR-> UNEXPECTED RESPONSE FROM DUT", "\r");
  finish();
  EXPECT_EQ(records(),
            failed_run("HOLDOFF_BY_EVENTS", {}, "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT"));
}

}  // namespace
