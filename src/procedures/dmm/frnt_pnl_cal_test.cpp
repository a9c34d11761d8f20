// The front-panel calibrator test against the simulated unit's calibrator outputs.
#include <string>
#include <vector>

#include "testlib/bench_fixture.h"
#include "procedures/dmm/dmm_adjust_lib.h"
#include "testlib/test_entries.h"

namespace {

// Runs frnt_pnl_cal on a simulated bench and checks its result, log records, screens and the
// commands it sends. Each bench test starts from kUnit plus its own settings, queues the
// operator's answers in the order the prompts come, and only then calls the procedure. The low
// reference is answered first, because the limits shown for the outputs build on it. The last test
// needs no bench and checks the percent error and its verdict directly.
class FrntPnlCalTest : public BenchTest {
 protected:
  const std::string kUnit = "model = 58604\nfirmware = V2.8\n";
  static constexpr const char* kFinal = "Enter final DMM reading:";

  // The low-level reference read in millivolts.
  Step millivolts() {
    // The voltage is taken inside the callback, so it follows the bench state when the prompt is
    // answered. It is typed in millivolts: 0.012 V becomes "12.00".
    return Step{"enter DMM reading in mV.", [this] {
                  clock_->advance_by(5000);
                  return typed(bench().dmm_volts() * 1000, "%.2f") + "\n";
                }};
  }
  void reference_steps() {
    script({type("Connect jumper from TP1020 on the A10 Front Panel", "\n"), millivolts(),
            type("Connect jumper from TP1020 to GND", "\n")});
  }
};

TEST_F(FrntPnlCalTest, UnitInAdjustmentPassesWithoutKeys) {
  start_bench(kUnit + "bench.cal_low = 0.012\n");
  reference_steps();
  // The limits lie 0.4 % either side of nominal plus the 12 mV low value: 5.012 * 0.996 = 4.9920
  // and 5.012 * 1.004 = 5.0320. For the 0.5 V output, 0.512 gives 0.5100 and 0.5140.
  script({type("Low limit: 4.9920  High limit:5.0320", "\n"), reading(kFinal),
          type("Low limit: 0.5100  High limit:0.5140", "\n"), reading(kFinal),
          type("Adjusting calibrator 500mV fast rise", "\n"), reading(kFinal),
          type("Remove test leads and jumper.", "\n")});
  ASSERT_EQ(frnt_pnl_cal(), 0) << error_text();
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{"P;0;5.00;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;",
                                      "P;1;0.500;Volts;0.495;Volts;0.505;Volts;0.5V Sqwave;;",
                                      "P;2;0.560;Volts;0.5;Volts; ; ;500mV Fastrise;;"}));
  // screens_ runs parallel to the script: 0 to 2 are the reference steps, 3 is the 5 V adjust
  // prompt and 4 its final reading.
  EXPECT_NE(screens_[3].find("PRESS CARRIAGE RETURN TO CONTINUE"), std::string::npos);
  EXPECT_NE(screens_[3].find("  INC"), std::string::npos) << "the adjust keys are shown";
  EXPECT_EQ(screens_[4].find("  INC"), std::string::npos) << "and cleared for the reading";
  // Return alone still writes the constant once and makes the calibrator re-read it.
  const std::vector<std::string> expected = {"calibrator type:square",
                                             "calibrator type:square,amplitude:5",
                                             "mcalconstant?192",
                                             "mcalconstant 192:0.000000",
                                             "calibrator type:square,amplitude:0.5",
                                             "calibrator type:square,amplitude:5",
                                             "calibrator type:square,amplitude:0.5",
                                             "mcalconstant?191",
                                             "mcalconstant 191:0.000000",
                                             "calibrator type:square,amplitude:5",
                                             "calibrator type:square,amplitude:0.5",
                                             "calibrator type:fastrise",
                                             "mcalconstant?193",
                                             "mcalconstant 193:0.000000",
                                             "calibrator type:square,amplitude:5",
                                             "calibrator type:fastrise"};
  // The whole list is compared, so an extra or reordered command fails the test. After each write
  // the procedure selects another output and comes back: constant 192 is followed by amplitude 0.5
  // and then 5, and fast rise goes through the 5 V square wave.
  EXPECT_EQ(sent_, expected);
}

TEST_F(FrntPnlCalTest, OutputOutOfAdjustmentFailsThenPassesAfterTheKeys) {
  // The 5 V output is 0.6 % high; each DEC key takes 0.25 % off.
  const std::string unit = kUnit + "bench.cal_5v = 0.006\n";
  start_bench(unit);
  reference_steps();
  // Only Return is typed at the adjust prompts, so the 5 V output keeps its 0.6 % error, above the
  // 0.4 % allowed. The script still covers the other two outputs, because a failed one does not
  // end the procedure.
  script({type("Adjusting calibrator 5V sq wave", "\n"), reading(kFinal),
          type("5V sq wave calibration failed", "\n"),
          type("Adjusting calibrator 500mV sq wave", "\n"), reading(kFinal),
          type("Adjusting calibrator 500mV fast rise", "\n"), reading(kFinal),
          type("Remove test leads and jumper.", "\n")});
  EXPECT_EQ(frnt_pnl_cal(), -1);
  EXPECT_EQ(error_text(), "FRONT PANEL CALIBRATOR AMPLITUDE OUT OF SPEC");
  EXPECT_NE(screens_[5].find("Measured Amp: 5.030 Lo Spec: 4.980 Hi Spec: 5.020"),
            std::string::npos)
      << screens_[5];
  // The verdict uses the 0.4 % limits while the record carries 1 % ones, so this F record holds
  // 5.03 inside its logged 4.95 to 5.05.
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{"F;0;5.03;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;",
                                      "P;1;0.500;Volts;0.495;Volts;0.505;Volts;0.5V Sqwave;;",
                                      "P;2;0.560;Volts;0.5;Volts; ; ;500mV Fastrise;;"}));
}

TEST_F(FrntPnlCalTest, AdjustKeysBringTheOutputIn) {
  start_bench(kUnit + "bench.cal_5v = 0.0065\n");
  reference_steps();
  script({type("  DEC", "j"), type("  DEC", "J"), type("  DEC", "K"), type("  DEC", "j"),
          type("  DEC", "\n"), reading(kFinal), type("Adjusting calibrator 500mV sq wave", "\n"),
          reading(kFinal), type("Adjusting calibrator 500mV fast rise", "\n"), reading(kFinal),
          type("Remove test leads and jumper.", "\n")});
  ASSERT_EQ(frnt_pnl_cal(), 0) << error_text();
  // Keys -1, -10, +10, -1 on divisor 400, then Return writes the value once more.
  EXPECT_EQ(sent_with("mcalconstant 192:"),
            (std::vector<std::string>{"mcalconstant 192:0.002500", "mcalconstant 192:0.027500",
                                      "mcalconstant 192:0.002500", "mcalconstant 192:0.005000",
                                      "mcalconstant 192:0.005000"}));
  // 0.65 % high less 0.5 %.
  EXPECT_EQ(d_records()[0], "P;0;5.01;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;");
}

TEST_F(FrntPnlCalTest, FinalReadingAtFourTenthsPercentPassesAndAbove) {
  struct Row {
    const char* reading;
    int16_t result;
    char verdict;
  };
  // An error of exactly 0.4 % still passes: 5.02 is 0.02 / 5 = 0.4 %, while 5.0205 is 0.41 %.
  const Row rows[] = {{"5.02", 0, 'P'}, {"5.0205", -1, 'F'}, {"4.98", 0, 'P'}, {"4.9795", -1, 'F'}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reading);
    // Gives each row a fresh bench, so the record count below covers that row alone. The calls
    // stay paired, since the framework's own SetUp comes before the loop and its TearDown after
    // it.
    TearDown();
    SetUp();
    start_bench(kUnit);
    reference_steps();
    script({type("Adjusting calibrator 5V sq wave", "\n"),
            type(kFinal, std::string(r.reading) + "\n")});
    if (r.verdict == 'F') script({type("5V sq wave calibration failed", "\n")});
    script({type("Adjusting calibrator 500mV sq wave", "\n"), reading(kFinal),
            type("Adjusting calibrator 500mV fast rise", "\n"), reading(kFinal),
            type("Remove test leads and jumper.", "\n")});
    EXPECT_EQ(frnt_pnl_cal(), r.result) << error_text();
    const std::vector<std::string> records = d_records();
    ASSERT_EQ(records.size(), 3u) << "every output's record is logged";
    EXPECT_EQ(records[0][0], r.verdict) << records[0];
  }
}

TEST_F(FrntPnlCalTest, LowReferenceOutOfToleranceIsShownAndTheTestGoesOn) {
  start_bench(kUnit + "bench.cal_low = 0.15\n");
  script({type("Connect jumper from TP1020 on the A10 Front Panel", "\n"), millivolts(),
          type("The CALIBATOR output circuit low value is out of tolerance.", "\n"),
          type("Connect jumper from TP1020 to GND", "\n"),
          type("Low limit: 5.1294  High limit:5.1706", "\n"), reading(kFinal),
          type("Adjusting calibrator 500mV sq wave", "\n"), reading(kFinal),
          type("Adjusting calibrator 500mV fast rise", "\n"), reading(kFinal),
          type("Remove test leads and jumper.", "\n")});
  // A low value of 150 mV is outside +/- 0.1 V but only adds a prompt. The result is 0 although
  // the error text stays set, so the text alone does not mean a failure.
  EXPECT_EQ(frnt_pnl_cal(), 0);
  EXPECT_NE(screens_[2].find("CALIBRATOR LOW OUTPUT FAILED."), std::string::npos) << screens_[2];
  EXPECT_NE(screens_[2].find("Output: 0.150 Lo Spec: -0.1 Hi Spec: 0.1"), std::string::npos);
  EXPECT_EQ(error_text(), "CALIBRATOR LOW OUTPUT FAILED.");
  // The limits shown centre on 5 + 0.15 = 5.15 V, yet 5.00 is logged: the record is net of the low
  // value.
  EXPECT_EQ(d_records()[0], "P;0;5.00;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;");
}

TEST(CalibratorLimits, ErrorInPercentOfNominal) {
  struct Row {
    double reading, nominal;
    char verdict;
  };
  // Each pair has one reading at the 0.4 % limit and one just past it: 0.56 * 1.004 = 0.56224
  // passes, 0.5623 fails.
  const Row rows[] = {{5.02, 5.0, 'P'},     {5.0205, 5.0, 'F'}, {4.98, 5.0, 'P'},
                      {4.9795, 5.0, 'F'},   {0.502, 0.5, 'P'},  {0.50205, 0.5, 'F'},
                      {0.56224, 0.56, 'P'}, {0.5623, 0.56, 'F'}};
  for (const Row& r : rows)
    EXPECT_EQ(calibrator_verdict(calibrator_error(r.reading, r.nominal)), r.verdict) << r.reading;
  EXPECT_NEAR(calibrator_error(5.02, 5.0), 0.4, 1e-9);
  EXPECT_NEAR(calibrator_error(0.495, 0.5), -1.0, 1e-9);
  EXPECT_NEAR(calibrator_error(0.56, 0.56), 0.0, 1e-12);
}

}  // namespace
