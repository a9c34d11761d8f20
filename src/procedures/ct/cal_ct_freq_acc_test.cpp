// The counter/timer frequency accuracy test against the simulated unit and its bench:
// the operator setting the standardizer and the synthesizer and turning the trigger
// levels, the limits to the last tenth of a hertz, a missing reference, a measurement
// that never completes and a reply that does not scan.
#include <string>
#include <vector>

#include "procedures/ct/ct_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Runs the frequency accuracy procedure against a simulated bench. A script pairs the prompts the
// procedure puts up with what the operator does at that moment; afterwards the tests compare the
// return code, the error text, the logged D records and the commands sent. start_bench comes
// first, since it loads the unit's settings, then script, then cal_ct_freq_acc. A full run logs
// four steps, two at 50 MHz and two at 500 MHz, with limits 0.1 Hz either side of the nominal.
constexpr const char* kMain50 = "should be 50 MHz.";
constexpr const char* kKnobNote = "set the Test knob to Vert or Horiz Freq Resp.";
constexpr const char* kSynthNote = "adjust the amplitude of the RF Synthesizer to 75.0 mV RMS";
constexpr const char* kPassed = "COUNTER TIMER measurement PASSED";
constexpr const char* kFailed = "COUNTER TIMER measurement FAILED";

// Takes the numbers as text, so that a comparison also covers their digits and padding: step 1
// starts as "P;1; 5.000000000e+07;Hz;".
std::string record(char verdict, int step, const char* meas, const char* lo, const char* hi) {
  return std::string(1, verdict) + ";" + std::to_string(step) + ";" + meas + ";Hz;" + lo + ";Hz;" +
         hi + ";Hz;COUNTER TIMER MEASUREMENT;";
}
// The leading space belongs to the value: the record prints numbers 16 wide, and 5.000000000e+07
// has only 15 characters. Nine decimals resolve 0.01 Hz at 50 MHz and 0.1 Hz at 500 MHz, just
// enough to show the limits.
constexpr const char* k50 = " 5.000000000e+07";
constexpr const char* k50lo = " 4.999999990e+07";
constexpr const char* k50hi = " 5.000000010e+07";
constexpr const char* k500 = " 5.000000000e+08";
constexpr const char* k500lo = " 4.999999999e+08";
constexpr const char* k500hi = " 5.000000001e+08";

class CalCtFreqAccTest : public CtTest {
 protected:
  // The operator as the procedure sheet tells, the levels turned onto their centres.
  void operator_as_told(bool set_500 = true) {
    script({knob("Set the Test knob to Trigger Freq Resp.", "std_knob", 1), ret(kPassed),
            centre("Adjust the DELAY1 trigger level", "dly1"), ret(kPassed),
            knob(kKnobNote, "std_knob", 0), knob(kSynthNote, "rf_freq", set_500 ? 500e6 : 50e6),
            knob("should be 500 MHz.", "std_knob", 1)});
  }
};

TEST_F(CalCtFreqAccTest, UnitInAdjustmentPassesAllFourSteps) {
  start_bench(kUnit);
  operator_as_told();
  // Adds to the prompts queued by operator_as_told, which end with the knob change of step 3;
  // these are its result screen and the whole of step 4.
  script({ret(kPassed), ret("should be 500 MHz."), ret(kPassed)});
  ASSERT_EQ(cal_ct_freq_acc(), 0) << error_text();
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{
                record('P', 1, k50, k50lo, k50hi), record('P', 2, k50, k50lo, k50hi),
                record('P', 3, k500, k500lo, k500hi), record('P', 4, k500, k500lo, k500hi)}));
  // The result screen of step 1 must show the reading and limits with the same digits as the
  // record.
  EXPECT_NE(screens_[1].find("meas 5.000000000e+07 lo 4.999999990e+07 hi 5.000000010e+07"),
            std::string::npos)
      << screens_[1];
  // One switch to the external clock serves all four steps, and the last clock command must leave
  // the unit on its internal one.
  EXPECT_EQ(count_sent("CTCLOCK EXT10MHZ"), 1);
  EXPECT_EQ(sent_with("CTCLOCK").back(), "CTCLOCK INTERNAL");
  EXPECT_EQ(sent_.back(), "CLEAR ALL");
}

TEST_F(CalCtFreqAccTest, TriggerLevelsOffCentreAreTurnedByTheOperator) {
  start_bench(std::string(kUnit) + "bench.ct_main_centre = 0.15\nbench.ct_dly1_centre = 0.26\n");
  script({Step{"Set the Test knob to Trigger Freq Resp.",
               [this] {
                 unit().bench_set("std_knob", 1);
                 clock_->advance_by(1000);
                 // Turning the level by minus the Count In reading cancels the offset. The knob
                 // has to be set and the clock moved on first, so that the reading belongs to the
                 // new signal.
                 unit().bench_turn("main_level", -*unit().bench_get("main_count_in"));
                 return std::string("\n");
               }},
          ret(kPassed), centre("Adjust the DELAY1 trigger level", "dly1"), ret(kPassed),
          knob(kKnobNote, "std_knob", 0), knob(kSynthNote, "rf_freq", 500e6),
          Step{"should be 500 MHz.",
               [this] {
                 unit().bench_set("std_knob", 1);
                 return std::string("\n");
               }},
          ret(kPassed), ret("should be 500 MHz."), ret(kPassed)});
  // The levels stay where the operator left them from the 50 MHz steps.
  ASSERT_EQ(cal_ct_freq_acc(), 0) << error_text();
  EXPECT_EQ(d_records().size(), 4u);
}

TEST_F(CalCtFreqAccTest, LevelLeftOffCentreAndSynthesizerLeftAt50MHzFailTheirSteps) {
  start_bench(std::string(kUnit) + "bench.ct_dly1_centre = 0.26\n");
  // The operator only presses Return at the DELAY1 and synthesizer prompts, so the level stays off
  // its centre and the frequency stays at 50 MHz.
  script({knob("Set the Test knob to Trigger Freq Resp.", "std_knob", 1), ret(kPassed),
          ret("Adjust the DELAY1 trigger level"), ret(kFailed), knob(kKnobNote, "std_knob", 0),
          ret(kSynthNote), knob("should be 500 MHz.", "std_knob", 1), ret(kFailed),
          ret("should be 500 MHz."), ret(kFailed)});
  EXPECT_EQ(cal_ct_freq_acc(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  const char* zero = " 0.000000000e+00";
  // Steps 2 and 4 read zero because of the DELAY1 level. Step 3 counts properly, but finds 50 MHz
  // where the limits are those of 500 MHz.
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{
                record('P', 1, k50, k50lo, k50hi), record('F', 2, zero, k50lo, k50hi),
                record('F', 3, k50, k500lo, k500hi), record('F', 4, zero, k500lo, k500hi)}));
}

TEST_F(CalCtFreqAccTest, ATenthOfAHertzAboveTheNominalPassesTwoTenthsFail) {
  start_bench(kUnit);
  script({Step{"Set the Test knob to Trigger Freq Resp.",
               [this] {
                 unit().bench_set("std_knob", 1);
                 // 50000000.1 prints as 5.000000010e+07, which is the upper limit itself and
                 // passes because the limits are inclusive. The next prompt moves the synthesizer
                 // to 50000000.2, which prints as 5.000000020e+07 and fails.
                 unit().bench_set("rf_freq", 50000000.1);
                 return std::string("\n");
               }},
          ret(kPassed), knob("Adjust the DELAY1 trigger level", "rf_freq", 50000000.2),
          ret(kFailed), knob(kKnobNote, "std_knob", 0), knob(kSynthNote, "rf_freq", 500e6),
          knob("should be 500 MHz.", "std_knob", 1), ret(kPassed), ret("should be 500 MHz."),
          ret(kPassed)});
  EXPECT_EQ(cal_ct_freq_acc(), -1);
  const std::vector<std::string> r = d_records();
  // An assertion rather than an expectation, because the lines below index the vector.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], record('P', 1, " 5.000000010e+07", k50lo, k50hi));
  EXPECT_EQ(r[1], record('F', 2, " 5.000000020e+07", k50lo, k50hi));
}

TEST_F(CalCtFreqAccTest, MissingReferenceRestoresTheInternalClockAndStops) {
  start_bench(std::string(kUnit) + "ct.reference = missing\n");
  EXPECT_EQ(cal_ct_freq_acc(), -1);
  EXPECT_EQ(error_text(), "EXTERNAL COUNTER TIMER REFERENCE NOT CONNECTED");
  EXPECT_EQ(sent_with("CTCLOCK"),
            (std::vector<std::string>{"CTCLOCK EXT10MHZ", "CTCLOCK INTERNAL"}));
  // With the touch command sent last, the run has stopped at the check and has not gone on to a
  // measurement or the closing CLEAR ALL.
  EXPECT_EQ(sent_.back(), "ABSTOUCH 9,0");
  EXPECT_TRUE(d_records().empty());
  // The events stay on the ignore list for the rest of the run.
  EXPECT_EQ(dut_ignored(351), 1);
  EXPECT_EQ(dut_ignored(352), 1);
}

TEST_F(CalCtFreqAccTest, UnlockedReferenceIsReportedToo) {
  // An unlocked reference raises another event than a missing one, but must end in the same error
  // text.
  start_bench(std::string(kUnit) + "ct.reference = unlocked\n");
  EXPECT_EQ(cal_ct_freq_acc(), -1);
  EXPECT_EQ(error_text(), "EXTERNAL COUNTER TIMER REFERENCE NOT CONNECTED");
}

TEST_F(CalCtFreqAccTest, MeasurementThatNeverCompletesReadsZeroAndTheTestGoesOn) {
  start_bench(std::string(kUnit) + "ct.stuck = 2\n");
  script({knob("Set the Test knob to Trigger Freq Resp.", "std_knob", 1), ret(kPassed),
          ret("Adjust the DELAY1 trigger level"), ret(kFailed), knob(kKnobNote, "std_knob", 0),
          knob(kSynthNote, "rf_freq", 500e6), knob("should be 500 MHz.", "std_knob", 1),
          ret(kPassed), ret("should be 500 MHz."), ret(kPassed)});
  // Step 2's nine waits of 40 s pass without the completion.
  EXPECT_EQ(cal_ct_freq_acc(), -1);
  const std::vector<std::string> r = d_records();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1], record('F', 2, " 0.000000000e+00", k50lo, k50hi));
  // Step 4 passes after the failure of step 2, so a failed verdict must not carry over into later
  // records.
  EXPECT_EQ(r[3][0], 'P');
}

TEST_F(CalCtFreqAccTest, ResultThatDoesNotScanFailsWithoutARecord) {
  start_bench(std::string(kUnit) + "garbage = ctresult\n");
  // One prompt is enough: the reply to the first measurement is refused before a result screen or
  // a record is made.
  script({knob("Set the Test knob to Trigger Freq Resp.", "std_knob", 1)});
  EXPECT_EQ(cal_ct_freq_acc(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT");
  EXPECT_TRUE(d_records().empty());
}

}  // namespace
