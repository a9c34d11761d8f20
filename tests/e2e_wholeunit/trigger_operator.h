// The operator of the trigger family's tests on a whole unit: the external inputs and
// their re-adjustment, holdoff by events, the internal trigger levels, the line trigger
// and its recalibration.
#pragma once

#include "e2e_wholeunit/wholeunit_fixture.h"

namespace trigger_operator {

// ext_trig: every input checked; the main EXT input, 5 % large and 20 mV off on a unit
// that came so, re-adjusted once (its gain and offset constants), the others declined.
// What is logged is each input as it was left.
inline std::vector<std::string> ext_trig(WholeUnitE2E& t, const Unit&, Pass p) {
  t.menu("Which trigger to you wish to verify/calibrate?", "\r");  // all inputs
  for (const char* input : {"TRMAIN EXT ", "TRMAIN EXT/5 ", "TR1DELAY EXT ", "TR1DELAY EXT/5 "}) {
    const std::string title = std::string(input) + "ACCURACY ";
    EXPECT_TRUE(t.screen->wait_until(
        [&] {
          return t.screen->text_at(19).find(t.kReturnPrompt) != std::string::npos &&
                 (t.on_screen(title + "PASSED") || t.on_screen(title + "FAILED"));
        },
        t.kTimeoutMs))
        << t.screen->screen_text();
    const bool passed = t.on_screen(title + "PASSED");
    const bool adjusts = std::string(input) == "TRMAIN EXT ";
    EXPECT_EQ(passed, !(adjusts && p == Pass::kAsFound)) << t.screen->screen_text();
    t.screen->send("\r");
    t.menu("Do You wish to readjust?", passed ? "2\r" : "1\r");
    if (!passed) t.ret(title + "PASSED");
  }
  return {"TH;EXT_TRIG;@",
          "D;P;11; 0.3863;Volts; 0.378;Volts; 0.422;Volts;TRMAIN EXT;",
          "D;P;12;-0.0074;Volts;-0.010;Volts; 0.010;Volts;TRMAIN EXT;",
          "D;P;13;-0.4004;Volts;-0.422;Volts;-0.378;Volts;TRMAIN EXT;",
          "D;P;14;-0.0074;Volts;-0.010;Volts; 0.010;Volts;TRMAIN EXT;",
          "D;P;15; 1.9902;Volts; 1.890;Volts; 2.110;Volts;TRMAIN EXT/5;",
          "D;P;16;-0.0098;Volts;-0.050;Volts; 0.050;Volts;TRMAIN EXT/5;",
          "D;P;17;-1.9902;Volts;-2.110;Volts;-1.890;Volts;TRMAIN EXT/5;",
          "D;P;18; 0.0098;Volts;-0.050;Volts; 0.050;Volts;TRMAIN EXT/5;",
          "D;P;21; 0.3996;Volts; 0.378;Volts; 0.422;Volts;TR1DELAY EXT;",
          "D;P;22;-0.0004;Volts;-0.010;Volts; 0.010;Volts;TR1DELAY EXT;",
          "D;P;23;-0.3996;Volts;-0.422;Volts;-0.378;Volts;TR1DELAY EXT;",
          "D;P;24; 0.0004;Volts;-0.010;Volts; 0.010;Volts;TR1DELAY EXT;",
          "D;P;25; 1.9902;Volts; 1.890;Volts; 2.110;Volts;TR1DELAY EXT/5;",
          "D;P;26;-0.0098;Volts;-0.050;Volts; 0.050;Volts;TR1DELAY EXT/5;",
          "D;P;27;-1.9902;Volts;-2.110;Volts;-1.890;Volts;TR1DELAY EXT/5;",
          "D;P;28; 0.0098;Volts;-0.050;Volts; 0.050;Volts;TR1DELAY EXT/5;",
          "TF;1:PASS;2.0;@"};
}

// holdoff_by_events: verification only. The waveform judged from the bench; the RF
// generator set to 1 us markers for the first step, the RF synthesizer to 100 MHz for the
// last (and left so).
inline std::vector<std::string> holdoff_by_events(WholeUnitE2E& t, const Unit&, Pass) {
  t.expect_screen("Please set the Time Mark Generator for 1us markers");
  t.set("TMG", 1e-6);
  t.ret("Please set the Time Mark Generator for 1us markers");
  t.expect_screen("meas=1.161ms, lospec=1.159ms, hispec=1.163ms,");
  t.menu("PASSED One Start OFF Step", "\r");
  t.ret("Please set the Time Mark Generator for 1us markers");
  t.ret("center vertical graticule using the DUT right knob.");
  t.ret("on each increment.");
  t.expect_screen("Did the waveform move smoothly to the left");
  const bool smooth = t.bench_value("HOLDOFF_SMOOTH") == 1.0;
  EXPECT_TRUE(smooth);
  t.menu("0.4 divisions?", smooth ? "1\r" : "2\r");
  t.menu("PASSED COUNTER CHAIN INTEGRITY STEP", "\r");
  t.expect_screen("Please set the RF Synthesizer to 100MHz.");
  t.set("EXT_SOURCE_HZ", 100e6);
  t.ret("Please set the RF Synthesizer to 100MHz.");
  t.expect_screen("meas=10.01us, lospec=9.990us, hispec=10.03us,");
  t.menu("PASSED One Start ON Step", "\r");
  t.expect_screen("HOLDOFF BY EVENTS TEST");
  t.ret("PASSED");
  return {"TH;HOLDOFF_BY_EVENTS;@",
          "D;P;0;1.161000e-03;s;1.159000e-03;s;1.163000e-03;s;one_start_off;",
          "D;P;10;1;T/F;1;T/F;1;T/F;counter_chain_integrity;",
          "D;P;20;1.001000e-05;s;9.990000e-06;s;1.003000e-05;s;one_start_on;",
          "TF;1:PASS;2.0;@"};
}

// int_trig_acc_pc: verification only, on the calibration voltage reference as
// cal_voltage_ref left it. Each search ends 1/128 division from the level.
inline std::vector<std::string> int_trig_acc_pc(WholeUnitE2E& t, const Unit&, Pass) {
  std::vector<std::string> want = {"TH;INT_TRIG_ACC_PC;@"};
  for (int i = 0; i < 3; ++i) {
    const std::string name = i == 0 ? "main" : i == 1 ? "delay1" : "delay2";
    t.expect_screen("Level   Measured  Lo Limit  Hi Limit   Pass/Fail");
    t.expect_screen(" 5.0     5.008     4.370     5.630       P");
    t.ret(name + " triggers PASSED");
    const std::string n = i == 0 ? "" : std::to_string(i);
    want.push_back("D;P;" + n + "0;-5.008;divs;-5.630;divs;-4.370;divs;int trig acc;" + name +
                   " -5.01 divs;");
    want.push_back("D;P;" + n + "1;-0.008;divs;-0.440;divs;0.440;divs;int trig acc;" + name +
                   " -0.01 divs;");
    want.push_back("D;P;" + n + "2;5.008;divs;4.370;divs;5.630;divs;int trig acc;" + name +
                   " 5.01 divs;");
    want.push_back("D;P;" + n + "3;0.008;divs;-0.440;divs;0.440;divs;int trig acc;" + name +
                   " 0.00 divs;");
  }
  t.ret("The trigger level accuracy test has finished and passed.");
  want.push_back("TF;1:PASS;2.1;@");
  return want;
}

// line_trig: the main line path, 20 % large and 0.7 level units high on a unit that came
// so, fails its high level and is recalibrated (constants 101 and 111); the delayed one
// passes. Only what is verified after a recalibration is logged.
inline std::vector<std::string> line_trig(WholeUnitE2E& t, const Unit&, Pass p) {
  if (p == Pass::kAsFound) {
    t.expect_screen("Lo level: 23.54%  Lo Spec: 17% Hi Spec: 33% PASSED");
    t.ret("Hi level: 83.50%  Lo Spec: 67% Hi Spec: 83% FAILED");
    t.menu("Main Line Triggers failed.  Do you want to recal?", "1\r");
  }
  t.expect_screen("Lo level: 25.29%  Lo Spec: 17% Hi Spec: 33% PASSED");
  t.ret("Hi level: 75.10%  Lo Spec: 67% Hi Spec: 83% PASSED");
  if (p == Pass::kAsLeft) t.menu("Main Line Triggers passed.  Do you want to recal?", "2\r");
  t.expect_screen("Lo level: 25.10%  Lo Spec: 17% Hi Spec: 33% PASSED");
  t.ret("Hi level: 74.90%  Lo Spec: 67% Hi Spec: 83% PASSED");
  t.menu("Delayed Line Triggers passed.  Do you want to recal?", "2\r");
  return {"TH;LINE_TRIG;@",
          "D;P;1;25.29;%;17;%;33;%;Info Only - main lo;;",
          "D;P;2;75.10;%;67;%;83;%;Info Only - main hi;;",
          "D;P;3;25.10;%;17;%;33;%;Info Only - delay lo;;",
          "D;P;4;74.90;%;67;%;83;%;Info Only - delay hi;;",
          "TF;1:PASS;2.0;@"};
}

inline Family family() {
  return {{{"ext_trig", ext_trig},
           {"holdoff_by_events", holdoff_by_events},
           {"int_trig_acc_pc", int_trig_acc_pc},
           {"line_trig", line_trig}},
          [](const Unit&) -> std::string {
            // ext_trig: the main EXT input's gain and offset, its gain constant in force.
            return "calconst.93 = 1.0\nbench.ext_main_gain = 0.05\nbench.ext_main_offset = 0.02\n"
                   // line_trig: the main line path's gain and offset.
                   "calconst.101 = 1.0\nbench.line_main_gain = 0.2\n"
                   "bench.line_main_offset = 0.7\n"
                   // int_trig_acc_pc: the first delayed comparator 0.3 division high and
                   // the pickoff 0.2 % large, which autocal_trig (ahead of it) cancels.
                   "bench.int_delay1_offset = 0.3\nbench.int_pickoff_gain = 0.002\n";
          }};
}

}  // namespace trigger_operator
