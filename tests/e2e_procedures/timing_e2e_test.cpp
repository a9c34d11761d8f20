// Sessions of the spec-number-driven sweep timing and delta delay measurements through velktest
// on a pty with the simulated unit and its bench: the operator connects the source the
// test asks for, reads where the marks and the windows' edges are from the bench file,
// moves the cursors and the delay knob there and types the cycles counted.
#include <cmath>
#include <cstdio>

#include "e2e_procedures/procedures_fixture.h"

namespace {

constexpr const char* kSweepSelect = "Select the sweep area to test.";
constexpr const char* kDelaySelect = "Select the delay range to test.";
constexpr const char* kAlign = "Align cycles using the HORIZONTAL DELAY knob";

class TimingE2E : public ProceduresE2E {
 protected:
  static std::string exact(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
  }
  // Waits until the bench shows a value for name.
  double bench_shown(const std::string& name) {
    std::optional<double> v;
    for (int waited = 0; !v && waited < kTimeoutMs; waited += 20) {
      v = bench_value(name);
      if (!v) screen->wait_until([] { return false; }, 20);
    }
    EXPECT_TRUE(v.has_value()) << name << "\n" << screen->screen_text();
    return v.value_or(NAN);
  }
  // At the signal prompt: connects the time-mark generator or the synthesizer.
  void connect(const std::string& prompt, double tmg, double rf) {
    expect_screen(prompt);
    expect_prompt(kReturnPrompt);
    act("set TMG " + exact(tmg) + "\nset RF " + exact(rf));
    screen->send("\r");
  }
  // At the cycles prompt: the cursors on the first and the last crossing on screen, the
  // cycles between them typed.
  void count_cycles(const std::string& step) {
    expect_screen(step);
    expect_screen("Enter the number of complete waveform cycles being");
    expect_prompt(kInput);
    const double first = bench_shown("MARK_FIRST"), pitch = bench_shown("MARK_PITCH");
    const int n = static_cast<int>(std::floor((5 - first) / pitch));
    act("set CURSOR1 " + exact(first) + "\nset CURSOR2 " + exact(first + n * pitch));
    screen->send(std::to_string(n) + "\r");
  }
  // At each interval: the delay knob turned until WIN2's edge lines up with WIN1's.
  void align(const std::string& interval) {
    expect_screen(interval);
    expect_screen(kAlign);
    expect_prompt(kReturnPrompt);
    const double lag = bench_shown("DLY_ALIGN");
    if (lag != 0) act("WIN2_DELAY " + exact(-lag));
    screen->send("\r");
  }
  // Ten intervals of a range, each advanced (after a failure Repeat is the default).
  void intervals(const std::vector<std::string>& names, const std::string& verdicts) {
    for (size_t i = 0; i < names.size(); ++i) {
      align("Checking " + names[i] + "s Delay Interval");
      const bool pass = verdicts[i] == 'P';
      menu(std::string(pass ? "PASSED " : "FAILED ") + names[i] + "s Delay Interval",
           pass ? "\r" : "1\r");
    }
  }
  static std::vector<std::string> fifty_ns_intervals() {
    return {"-50n", "0.0", "50n", "100n", "150n", "200n", "250n", "300n", "350n", "400n"};
  }
};

TEST_F(TimingE2E, SweepTimingOnAUnitInAdjustment) {
  run_test("", "36");
  menu(kSweepSelect, "2\r");
  expect_screen("SWEEP TIMING ACCURACY TEST");
  connect("Use Time Mark Generator with 10ns markers", 10e-9, 0);
  count_cycles(" M = 10ns STEP");
  expect_screen("meas=90.00ns, lospec=87.199ns, hispec=92.801ns");
  menu("PASSED  M = 10ns STEP", "\r");
  // The menu's default is the next area; the last one is measured like any other.
  menu("3. M = 20ns", "21\r");
  connect("Use Time Mark Generator with 1ms markers", 1e-3, 0);
  count_cycles(" D = 1ms STEP");
  menu("PASSED  D = 1ms STEP", "\r");
  menu("22.Exit Test", "\r");  // the default after the last area
  ret("PASSED");
  finish();
  EXPECT_EQ(records(),
            framed("SWEEP_TIMING_ACC",
                   {"D;P;110;9.000e-08;s;8.7199e-08;s;9.2801e-08;s; M = 10ns,C, DATA:INTENSITY "
                    "MAIN:80,DELAY:80;TBMAIN POSITION:0.000000;TBDELAY POSITION:0;",
                    "D;P;420;9.000e-03;s;8.7199e-03;s;9.2801e-03;s; D = 1ms,C, DATA:INTENSITY "
                    "MAIN:65,DELAY:65;TBMAIN POSITION:0.000000;TBDELAY POSITION:0.000000;"},
                   true, "2.2"))
      << joined(records());
}

TEST_F(TimingE2E, SweepTimingFailsOnASlowMainSweep) {
  run_test("bench.timing_main = 0.05\n", "36");
  menu(kSweepSelect, "2\r");
  connect("Use Time Mark Generator with 10ns markers", 10e-9, 0);
  count_cycles(" M = 10ns STEP");
  expect_screen("meas=95.24ns, lospec=96.998ns, hispec=103.00ns");
  menu("FAILED  M = 10ns STEP", "1\r");  // Advance (Repeat is the default)
  // The delayed sweep is not slow: its area passes.
  menu(kSweepSelect, "21\r");
  connect("Use Time Mark Generator with 1ms markers", 1e-3, 0);
  count_cycles(" D = 1ms STEP");
  menu("PASSED  D = 1ms STEP", "\r");
  menu(kSweepSelect, "\r");
  expect_screen("APPLICATION TEST RETURNED ERROR");
  ret("DUT ERROR-> FAILED TEST");
  menu("WHAT DO YOU WANT TO DO NEXT?", "2\r");
  finish();
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 5u) << joined(r);
  EXPECT_EQ(r[1],
            "D;F;110;9.524e-08;s;9.6998e-08;s;1.0300e-07;s; M = 10ns,C, DATA:INTENSITY "
            "MAIN:80,DELAY:80;TBMAIN POSITION:0.000000;TBDELAY POSITION:0;");
  EXPECT_EQ(r[2].substr(0, 47), "D;P;420;9.000e-03;s;8.7199e-03;s;9.2801e-03;s; ");
  EXPECT_EQ(r[3], "TF;0:DUT ERROR-> FAILED TEST;2.2;@");
}

TEST_F(TimingE2E, DeltaDelayOnAUnitInAdjustment) {
  run_test("", "19");
  menu(kDelaySelect, "\r");
  expect_screen(" 50ns range Delay Range Step");
  connect("Use RF Synthesizer at 20MHz", 0, 20e6);
  ret("Position rising edge of delayed sweeps near center screen.");
  intervals(fifty_ns_intervals(), "PPPPPPPPPP");
  menu("2. 1us range", "7\r");
  ret("PASSED");
  finish();
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 13u) << joined(r);
  EXPECT_EQ(r[0], "TH;DELTA_DELAY_ACC;@");
  EXPECT_EQ(r[1], "D;P;500;-5.0000e-08;s;-5.2750e-08;s;-4.7250e-08;s; 50ns range;");
  EXPECT_EQ(r[2], "D;P;501;0.0000e+00;s;-2.5000e-09;s;2.5000e-09;s; 50ns range;");
  EXPECT_EQ(r[3], "D;P;502;5.0000e-08;s;4.7250e-08;s;5.2750e-08;s; 50ns range;");
  EXPECT_EQ(r[10], "D;P;509;4.0000e-07;s;3.9550e-07;s;4.0450e-07;s; 50ns range;");
  EXPECT_EQ(r[11], "TF;1:PASS;2.1;@");
  EXPECT_EQ(r[12], "SF;1:PASS;@");
}

TEST_F(TimingE2E, DeltaDelayFailsTheShortIntervalsOfAnOffsetWindow) {
  run_test("bench.delay_offset = 3.2e-9\n", "19");
  menu(kDelaySelect, "1\r");
  connect("Use RF Synthesizer at 20MHz", 0, 20e6);
  ret("Position rising edge of delayed sweeps near center screen.");
  intervals(fifty_ns_intervals(), "FFFFPPPPPP");
  menu(kDelaySelect, "7\r");
  expect_screen("APPLICATION TEST RETURNED ERROR");
  ret("DUT ERROR-> FAILED TEST");
  menu("WHAT DO YOU WANT TO DO NEXT?", "2\r");
  finish();
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 13u) << joined(r);
  EXPECT_EQ(r[1], "D;F;500;-5.3200e-08;s;-5.2750e-08;s;-4.7250e-08;s; 50ns range;");
  EXPECT_EQ(r[2], "D;F;501;-3.2000e-09;s;-2.5000e-09;s;2.5000e-09;s; 50ns range;");
  EXPECT_EQ(r[4], "D;F;503;9.6800e-08;s;9.7000e-08;s;1.0300e-07;s; 50ns range;");
  EXPECT_EQ(r[5], "D;P;504;1.4680e-07;s;1.4675e-07;s;1.5325e-07;s; 50ns range;");
  EXPECT_EQ(r[10], "D;P;509;3.9680e-07;s;3.9550e-07;s;4.0450e-07;s; 50ns range;");
  EXPECT_EQ(r[11], "TF;0:DUT ERROR-> FAILED TEST;2.1;@");
}

// One delay chain: the 3.2 ns WIN2 offset that fails the short intervals is the D1->D2
// delay d1_d2_trig calibrates; run first in the same list, it takes the offset into
// constant 338 and every interval passes.
TEST_F(TimingE2E, DeltaDelayPassesOnceD1D2TrigTookTheWindowsOffset) {
  run_test("bench.delay_offset = 3.2e-9\n", "18,19");
  expect_screen("Do you want to adjust?");
  menu("TIME D1->D2 meas: 3.2ns lo spec: -0.5ns hi spec:0.5ns", "\r");
  ret("TIME D1->D2 PASSED.");
  menu(kDelaySelect, "1\r");
  connect("Use RF Synthesizer at 20MHz", 0, 20e6);
  ret("Position rising edge of delayed sweeps near center screen.");
  intervals(fifty_ns_intervals(), "PPPPPPPPPP");
  menu(kDelaySelect, "7\r");
  ret("PASSED");
  finish();
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 16u) << joined(r);
  EXPECT_EQ(r[0], "TH;D1_D2_TRIG;@");
  EXPECT_EQ(r[1].substr(0, 4), "D;P;") << r[1];
  EXPECT_EQ(r[3], "TH;DELTA_DELAY_ACC;@");
  // The short intervals that failed at 3.2 ns off now read within picoseconds.
  double first = 0;
  ASSERT_EQ(std::sscanf(r[4].c_str(), "D;P;500;%lf;", &first), 1) << r[4];
  EXPECT_NEAR(first, -50e-9, 50e-12);
  for (int i = 4; i < 14; ++i) EXPECT_EQ(r[i].substr(0, 4), "D;P;") << r[i];
  EXPECT_EQ(r[14], "TF;1:PASS;2.1;@");
}

}  // namespace
