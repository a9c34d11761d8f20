// Sessions of the ct family's procedures through velktest on a pty with the simulated
// unit and its bench: the operator setting the synthesizer and the standardizer from the
// bench file, turning trigger levels onto a symmetrical Count In, answering the
// calibrations; the data log read back.
#include "e2e_procedures/procedures_fixture.h"

namespace {

class CtE2E : public ProceduresE2E {
 protected:
  static constexpr const char* kPassed = "COUNTER TIMER measurement PASSED";
  static constexpr const char* kFailed = "COUNTER TIMER measurement FAILED";

  // A failed test's error, then the runner goes on to the end of the list.
  void failed_with(const std::string& error) {
    expect_screen("APPLICATION TEST RETURNED ERROR");
    ret(error);
    menu("WHAT DO YOU WANT TO DO NEXT?", "2\r");
  }
  static std::string freq_record(char v, int step, const char* meas, bool high) {
    return std::string("D;") + v + ";" + std::to_string(step) + ";" + meas + ";Hz;" +
           (high ? " 4.999999999e+08;Hz; 5.000000001e+08" : " 4.999999990e+07;Hz; 5.000000010e+07") +
           ";Hz;COUNTER TIMER MEASUREMENT;";
  }
};

// Test numbers in the 58604's list.
constexpr const char* kFreqAcc = "11";

TEST_F(CtE2E, CalCtFreqAccOnAUnitInAdjustment) {
  run_test("", kFreqAcc);
  expect_screen("Set the Test knob to Trigger Freq Resp.");
  set("std_knob", 1);
  ret("should be 50 MHz.");
  expect_screen("meas 5.000000000e+07 lo 4.999999990e+07 hi 5.000000010e+07");
  ret(kPassed);
  ret("Adjust the DELAY1 trigger level for a symmetrical");
  ret(kPassed);
  ret("set the Test knob to Vert or Horiz Freq Resp.");
  expect_screen("adjust the amplitude of the RF Synthesizer to 75.0 mV RMS");
  set("rf_freq", 500e6);
  ret("On the RF Synthesizer set the frequency to 500 Mhz,");
  ret("If it is not 3.0 div adjust the RF Synthesizer.");
  expect_screen("meas 5.000000000e+08 lo 4.999999999e+08 hi 5.000000001e+08");
  ret(kPassed);
  ret("Adjust the DELAY1 trigger level for a symmetrical");
  ret(kPassed);
  finish();
  EXPECT_EQ(records(), (std::vector<std::string>{
                           "TH;CAL_CT_FREQ_ACC;@", freq_record('P', 1, " 5.000000000e+07", false),
                           freq_record('P', 2, " 5.000000000e+07", false),
                           freq_record('P', 3, " 5.000000000e+08", true),
                           freq_record('P', 4, " 5.000000000e+08", true), "TF;1:PASS;2.2;@",
                           "SF;1:PASS;@"}));
}

TEST_F(CtE2E, CalCtFreqAccDelayLevelTurnedButSynthesizerLeftAt50MHz) {
  run_test("bench.ct_dly1_centre = 0.26\n", kFreqAcc);
  expect_screen("Set the Test knob to Trigger Freq Resp.");
  set("std_knob", 1);
  ret("should be 50 MHz.");
  ret(kPassed);
  expect_screen("Adjust the DELAY1 trigger level for a symmetrical");
  // The Count In sits 60 mV below its centre: the operator turns the level up.
  ASSERT_NEAR(bench_value("dly1_count_in").value_or(0), -0.06, 1e-9);
  turn("dly1_level", 0.06);
  ret("Adjust the DELAY1 trigger level for a symmetrical");
  ret(kPassed);
  ret("set the Test knob to Vert or Horiz Freq Resp.");
  ret("adjust the amplitude of the RF Synthesizer to 75.0 mV RMS");
  ret("If it is not 3.0 div adjust the RF Synthesizer.");
  expect_screen("meas 5.000000000e+07 lo 4.999999999e+08 hi 5.000000001e+08");
  ret(kFailed);
  ret("should be 500 MHz.");
  ret(kFailed);
  failed_with("DUT ERROR-> FAILED TEST");
  finish();
  EXPECT_EQ(records(), (std::vector<std::string>{
                           "TH;CAL_CT_FREQ_ACC;@", freq_record('P', 1, " 5.000000000e+07", false),
                           freq_record('P', 2, " 5.000000000e+07", false),
                           freq_record('F', 3, " 5.000000000e+07", true),
                           freq_record('F', 4, " 5.000000000e+07", true),
                           "TF;0:DUT ERROR-> FAILED TEST;2.2;@", "SF;0:FAIL;@"}));
}

}  // namespace
