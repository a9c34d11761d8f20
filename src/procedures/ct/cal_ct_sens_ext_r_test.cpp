// The counter/timer external sensitivity test against the simulated unit: the operator
// turning the EXT A and B levels onto their Count In and setting the synthesizer to
// 500 MHz at 700 mV; a step that fails leaves the next step's verdict its own.
#include <string>
#include <vector>

#include "procedures/ct/ct_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

constexpr const char* kAdjustA = "Adjust the CT EXT A trigger level for a symmetrical";
constexpr const char* kAdjustB = "Adjust the CT EXT B trigger level for a symmetrical";
// The script finds a prompt by a piece of its text. Both synthesizer notes open with the same
// words, so the amplitude line is used to tell the 500 MHz note from the 50 MHz one.
constexpr const char* kNote = "adjust the amplitude to 700 mV RMS.";
constexpr const char* kNote50 = "adjust the amplitude to 75.0 mV RMS.";
constexpr const char* kPassed = "COUNTER TIMER measurement PASSED";
constexpr const char* kFailed = "COUNTER TIMER measurement FAILED";

// The limits follow the step: 1e-8 either side of 1 for step 1 and 1e-9 for step 2, printed with
// nine decimals, so 0.99999999 appears as 9.999999900e-01.
std::string ratio_record(char v, int step, const char* meas) {
  return std::string(1, v) + ";" + std::to_string(step) + ";" + meas + ";Ratio;" +
         (step == 1 ? " 9.999999900e-01;Ratio; 1.000000010e+00"
                    : " 9.999999990e-01;Ratio; 1.000000001e+00") +
         ";Ratio;COUNTER TIMER MEASUREMENT;";
}
constexpr const char* kOne = " 1.000000000e+00";
constexpr const char* kZero = " 0.000000000e+00";

class CalCtSensExtRTest : public CtTest {
 protected:
  // Plays the operator at the synthesizer: when the note comes up, the bench takes the frequency
  // and amplitude, and the returned newline answers the prompt. The default note is the 500 MHz
  // one, so a 50 MHz setting has to pass kNote50.
  Step synthesizer(double freq, double ampl, const char* note = kNote) {
    return Step{note, [this, freq, ampl] {
                  unit().bench_set("rf_freq", freq);
                  unit().bench_set("rf_ampl", ampl);
                  return std::string("\n");
                }};
  }
};

// Both centres lie 7.5 mV from the 22.5 mV the set-up sends, A at 30 mV and B at 15 mV. They are
// turned at 50 MHz only; the plain returns in the second step show that the levels are kept.
TEST_F(CalCtSensExtRTest, LevelsTurnedOntoTheirCountInPassBothSteps) {
  start_bench(std::string(kUnit) + "bench.ct_aext_centre = 0.03\nbench.ct_bext_centre = 0.015\n");
  script({synthesizer(50e6, 0.075, kNote50), centre(kAdjustA, "aext"), centre(kAdjustB, "bext"),
          ret(kPassed), synthesizer(500e6, 0.7),
          ret(kAdjustA), ret(kAdjustB), ret(kPassed)});
  ASSERT_EQ(cal_ct_sens_ext_r(), 0) << error_text();
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{ratio_record('P', 1, kOne), ratio_record('P', 2, kOne)}));
  EXPECT_NEAR(*unit().bench_get("aext_level"), 0.03, 1e-12);
  EXPECT_EQ(sent_with("CTRATIO AVERAGES"),
            (std::vector<std::string>{"CTRATIO AVERAGES: 0", "CTRATIO AVERAGES: 1.0e8",
                                      "CTRATIO AVERAGES: 0", "CTRATIO AVERAGES: 1.0e8",
                                      "CTRATIO AVERAGES: 1.0e10"}));
}

TEST_F(CalCtSensExtRTest, LevelLeftOffItsCountInFailsOnlyItsOwnStep) {
  // A sits 7.5 mV off: the operator does not turn it at 50 MHz, then does at 500 MHz.
  start_bench(std::string(kUnit) + "bench.ct_aext_centre = 0.03\n");
  script({ret(kNote50), ret(kAdjustA), ret(kAdjustB), ret(kFailed), synthesizer(500e6, 0.7),
          centre(kAdjustA, "aext"), ret(kAdjustB), ret(kPassed)});
  // The run returns -1 for the first step's failure even though the last record passed.
  EXPECT_EQ(cal_ct_sens_ext_r(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{ratio_record('F', 1, kZero), ratio_record('P', 2, kOne)}));
}

// The 75 mV that passes at 50 MHz counts nothing at 500 MHz, so leaving the amplitude alone gives
// a ratio of 0 in the second step only.
TEST_F(CalCtSensExtRTest, AmplitudeLeftAt75MilliVoltsFailsAt500MHz) {
  start_bench(kUnit);
  script({ret(kNote50), ret(kAdjustA), ret(kAdjustB), ret(kPassed), synthesizer(500e6, 0.075),
          ret(kAdjustA),
          ret(kAdjustB), ret(kFailed)});
  EXPECT_EQ(cal_ct_sens_ext_r(), -1);
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{ratio_record('P', 1, kOne), ratio_record('F', 2, kZero)}));
}

TEST_F(CalCtSensExtRTest, TheFirstStepAsksForFiftyMegahertzAfterATestThatLeftFiveHundred) {
  // The synthesizer as cal_ct_freq_acc leaves it; the operator sets what the note asks.
  start_bench(kUnit);
  unit().bench_set("rf_freq", 500e6);
  script({synthesizer(50e6, 0.075, kNote50), ret(kAdjustA), ret(kAdjustB), ret(kPassed),
          synthesizer(500e6, 0.7), ret(kAdjustA), ret(kAdjustB), ret(kPassed)});
  ASSERT_EQ(cal_ct_sens_ext_r(), 0) << error_text();
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{ratio_record('P', 1, kOne), ratio_record('P', 2, kOne)}));
}

TEST_F(CalCtSensExtRTest, WithoutTheReferenceStopsOnTheInternalClockWithNothingLogged) {
  start_bench(std::string(kUnit) + "ct.reference = missing\n");
  // One answer is enough: the synthesizer note comes before the set-up list that holds the
  // reference check.
  script({ret(kNote50)});
  EXPECT_EQ(cal_ct_sens_ext_r(), -1);
  EXPECT_EQ(error_text(), "EXTERNAL COUNTER TIMER REFERENCE NOT CONNECTED");
  // The attempt at the external clock is followed by a return to the internal one.
  EXPECT_EQ(sent_with("CTCLOCK"),
            (std::vector<std::string>{"CTCLOCK EXT10MHZ", "CTCLOCK INTERNAL"}));
  EXPECT_EQ(sent_with("ABSTOUCH 9,0").size(), 1u);
  // The set-up stops at the check: nothing after it is sent.
  EXPECT_TRUE(sent_with("WTMODE").empty());
  EXPECT_TRUE(d_records().empty());
}

}  // namespace
