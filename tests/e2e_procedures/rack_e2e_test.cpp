// Sessions through velktest on a pty with the unit's rack: the synthesizer set once by
// one name is what the next procedure reads; the trimmers a person turned stay turned
// across a new connection to velkdut and a new start of velktest.
#include <cmath>
#include <functional>

#include "e2e_procedures/ct_fixture.h"
#include "tests/harness/velkdut_process.h"

namespace {

class RackE2E : public CtE2E {
 protected:
  // From velktest's start to the list entry, on the unit velkdut serves.
  void start_on_velkdut(const harness::VelkdutProcess& dut, const std::string& list) {
    options.env["VELKPORT"] = "rfc2217://127.0.0.1:" + std::to_string(dut.port());
    options.env["VELKSIM"] = std::nullopt;
    start_to_date_check();
    screen->send("\r");
    answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, "1\r");
    answer("Is this correct?", kMenuPrompt, "1\r");
    answer("SPECIFY TEST(S) TO BE RUN", "ENTER LIST:", list + "\r");
  }
};

// holdoff_by_events (25) then cal_ct_freq_acc (11): the operator sets the synthesizer to
// 100 MHz by its old timing name for the holdoff; the counter then reads that same
// synthesizer (and fails at 50 MHz) until the operator sets it back.
TEST_F(RackE2E, TheSynthesizerSetForOneProcedureIsWhatTheNextReads) {
  run_test("", "25,11");
  ret("Please set the Time Mark Generator for 1us markers");
  expect_screen("meas=1.161ms, lospec=1.159ms, hispec=1.163ms,");
  menu("PASSED One Start OFF Step", "\r");
  ret("Please set the Time Mark Generator for 1us markers");
  ret("center vertical graticule using the DUT right knob.");
  ret("on each increment.");
  menu("0.4 divisions?", "1\r");
  menu("PASSED COUNTER CHAIN INTEGRITY STEP", "\r");
  expect_screen("Please set the RF Synthesizer to 100MHz.");
  set("RF", 100e6);
  ret("Please set the RF Synthesizer to 100MHz.");
  expect_screen("meas=10.01us, lospec=9.990us, hispec=10.03us,");
  menu("PASSED One Start ON Step", "\r");
  ret("PASSED");
  expect_screen("Set the Test knob to Trigger Freq Resp.");
  set("std_knob", 1);
  ret("should be 50 MHz.");
  expect_screen("meas 1.000000000e+08 lo 4.999999990e+07 hi 5.000000010e+07");
  ret(kFailed);
  expect_screen("Adjust the DELAY1 trigger level for a symmetrical");
  set("rf_freq", 50e6);
  ret("Adjust the DELAY1 trigger level for a symmetrical");
  expect_screen("meas 5.000000000e+07 lo 4.999999990e+07 hi 5.000000010e+07");
  ret(kPassed);
  ret("set the Test knob to Vert or Horiz Freq Resp.");
  expect_screen("adjust the amplitude of the RF Synthesizer to 75.0 mV RMS");
  set("RF", 500e6);
  ret("On the RF Synthesizer set the frequency to 500 Mhz,");
  ret("If it is not 3.0 div adjust the RF Synthesizer.");
  expect_screen("meas 5.000000000e+08 lo 4.999999999e+08 hi 5.000000001e+08");
  ret(kPassed);
  ret("Adjust the DELAY1 trigger level for a symmetrical");
  ret(kPassed);
  expect_screen("APPLICATION TEST RETURNED ERROR");
  ret("DUT ERROR-> FAILED TEST");
  menu("WHAT DO YOU WANT TO DO NEXT?", "2\r");
  finish();
  EXPECT_EQ(records(), (std::vector<std::string>{
                           "TH;HOLDOFF_BY_EVENTS;@",
                           "D;P;0;1.161000e-03;s;1.159000e-03;s;1.163000e-03;s;one_start_off;",
                           "D;P;10;1;T/F;1;T/F;1;T/F;counter_chain_integrity;",
                           "D;P;20;1.001000e-05;s;9.990000e-06;s;1.003000e-05;s;one_start_on;",
                           "TF;1:PASS;2.0;@", "TH;CAL_CT_FREQ_ACC;@",
                           freq_record('F', 1, " 1.000000000e+08", false),
                           freq_record('P', 2, " 5.000000000e+07", false),
                           freq_record('P', 3, " 5.000000000e+08", true),
                           freq_record('P', 4, " 5.000000000e+08", true),
                           "TF;0:DUT ERROR-> FAILED TEST;2.2;@", "SF;0:FAIL;@"}));
}

// sweep_timing_acc (36) leaves the 10 ns markers connected and its cursors on two of
// their crossings; probe_skew_adj_rng (32) then puts the cursors on the probe's edge, and
// the time between them is what the unit reads: the good unit passes.
TEST_F(RackE2E, ProbeSkewAfterTheTimingTestLeftTheGeneratorConnected) {
  run_test("", "36,32");
  menu("Select the sweep area to test.", "2\r");
  expect_screen("Use Time Mark Generator with 10ns markers");
  expect_prompt(kReturnPrompt);
  act("set TMG 1e-8");
  screen->send("\r");
  expect_screen(" M = 10ns STEP");
  expect_screen("Enter the number of complete waveform cycles being");
  expect_prompt(kInput);
  const double first = wait_bench("MARK_FIRST", [](double) { return true; });
  const double pitch = wait_bench("MARK_PITCH", [](double) { return true; });
  act("set CURSOR1 " + std::to_string(first) + "\nset CURSOR2 " +
      std::to_string(first + 9 * pitch));
  screen->send("9\r");
  expect_screen("meas=90.00ns, lospec=87.199ns, hispec=92.801ns");
  menu("PASSED  M = 10ns STEP", "\r");
  menu("Select the sweep area to test.", "22\r");  // Exit Test
  ret("PASSED");
  ret("Adjust MAIN intensity if necessary.");
  expect_screen("Adjust DUT right knob to set Skew = 100%");
  set("skew", 100);
  ret("Adjust DUT right knob to set Skew = 100%");
  expect_screen("Adjust DUT HORIZONTAL POSITION to place rising edge on");
  set("main_position", 0);
  ret("Adjust DUT HORIZONTAL POSITION to place rising edge on");
  wait_bench("edge_mid", [](double e) { return std::fabs(e) < 1e-6; });
  set_to("Adjust DUT left knob to position left cursor", "cursor1", "edge_mid");
  expect_screen("Adjust DUT right knob to set Skew = 0%");
  set("skew", 0);
  ret("Adjust DUT right knob to set Skew = 0%");
  wait_bench("skew", [](double v) { return v == 0; });
  set_to("Adjust DUT right knob to position right cursor", "cursor2", "edge_mid");
  expect_screen("meas=10.00ns, lospec=8.000ns, hispec=12.00ns");
  ret("PASSED PROBE SKEW ADJUSTMENT RANGE");
  finish();
  EXPECT_EQ(bench_value("TMG"), 1e-8);  // the generator connected all along
  const std::vector<std::string> all = records();
  ASSERT_GE(all.size(), 4u) << joined(all);
  EXPECT_EQ(std::vector<std::string>(all.end() - 4, all.end()),
            framed("PROBE_SKEW_ADJ_RNG",
                   {"D;P;0;1.000000e-08;s;8.000000e-09;s;1.200000e-08;s;"
                    "PROBE SKEW ADJUSTMENT RANGE;"},
                   true))
      << joined(all);
  EXPECT_EQ(all.front(), "TH;SWEEP_TIMING_ACC;@");
}

// cal_voltage_ref on a unit out of adjustment that keeps its memory in a file: R330 and
// R333 turned in, velktest quit; velktest started again on the same unit finds them where
// they were turned and passes at once.
TEST_F(RackE2E, TrimmersStayTurnedAcrossAVelktestRestart) {
  const std::string unit =
      "bench.R330 = 0.007\nbench.R333 = -0.012\ncal.nvram = " + (root / "unit.nvram").string() +
      "\n";
  run_test(unit, "15");
  read_dmm("(-) FULL SCALE CHECK");
  menu("FAILED (-) FULL SCALE CHECK", "\r");  // Perform Adjustment
  expect_screen("Adjust CVR OFFSET R330 on A13 Scope Logic Board until");
  turn("R330", -0.007);
  ret("-10.0005V <=  DMM readout  <= -9.9995V");
  read_dmm("(-) FULL SCALE CHECK");
  menu("PASSED (-) FULL SCALE CHECK", "\r");
  read_dmm("(+) FULL SCALE CHECK");
  menu("FAILED (+) FULL SCALE CHECK", "\r");
  turn("R333", 0.012);
  ret("Adjust CVR GAIN R333 on A13 Scope Logic Board until");
  read_dmm("(+) FULL SCALE CHECK");
  menu("PASSED (+) FULL SCALE CHECK", "\r");
  cal_voltage_ref_tail();
  const size_t first_run = records().size();
  ASSERT_GE(first_run, 2u);
  EXPECT_EQ(records()[first_run - 2], "TF;1:PASS;2.0;@");

  run_test(unit, "15");
  read_dmm("(-) FULL SCALE CHECK");
  menu("PASSED (-) FULL SCALE CHECK", "\r");
  read_dmm("(+) FULL SCALE CHECK");
  menu("PASSED (+) FULL SCALE CHECK", "\r");
  cal_voltage_ref_tail();
  const std::vector<std::string> all = records();
  ASSERT_EQ(all.size(), first_run + 12) << joined(all);
  EXPECT_EQ(all[first_run], "TH;CAL_VOLTAGE_REF;@");
  EXPECT_EQ(all[first_run + 1],
            "D;P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;");
  EXPECT_EQ(all[first_run + 2], "D;P;10;9.9951;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;");
  EXPECT_EQ(all[first_run + 10], "TF;1:PASS;2.0;@");
}

// a_d_gain_offset on a unit out of adjustment served by velkdut: R1582 and R1580 turned
// onto the readout, velktest quit; velktest started again, on a new connection to the
// same velkdut (a freshly powered-on unit), passes at once.
TEST_F(RackE2E, TrimmersStayTurnedAcrossAVelkdutReconnection) {
  bench_ = (root / "bench.txt").string();
  const std::string profile = (root / "unit.profile").string();
  std::ofstream(profile) << "pacing = off\nbench_file = " << bench_
                         << "\ncal.nvram = " << (root / "unit.nvram").string()
                         << "\nbench.R1580 = 5\nbench.R1582 = 2\n";
  harness::VelkdutOptions o = harness::VelkdutOptions::on_file(VELKDUT_PROGRAM, profile);
  o.once = false;
  o.verbose = false;
  o.life_seconds = 600;
  harness::VelkdutProcess dut(o);
  ASSERT_NE(dut.port(), 0);

  start_on_velkdut(dut, "1");
  menu("GAIN: 9   OFFSET: 2   TOL: +/- 3 CHECK FAILED", "\r");
  expect_screen("NOTE: There is some interaction between the adjustments.");
  turn("R1582", -2);
  expect_screen("GAIN = 5    OFFSET = 0");
  turn("R1580", -5);
  expect_screen("GAIN = 0    OFFSET = 0");
  screen->send("\r");
  ret("GAIN: 0   OFFSET: 0   TOL: +/- 3 CHECK PASSED");
  finish();

  start_on_velkdut(dut, "1");
  menu("GAIN: 0   OFFSET: 0   TOL: +/- 3 CHECK PASSED", "\r");
  finish();
  const std::vector<std::string> pass = {
      "TH;A_D_GAIN_OFFSET;@", "D;P;1;0; ;-1; ;1; ;Info Only A to D GAIN;;",
      "D;P;1;0; ;-1; ;1; ;Info Only A to D OFFSET;;", "TF;1:PASS;2.0;@", "SF;1:PASS;@"};
  std::vector<std::string> want = pass;  // the first run adjusted, the second as it was left
  want.insert(want.end(), pass.begin(), pass.end());
  EXPECT_EQ(records(), want);
}

}  // namespace
