// The calibration voltage reference test against the simulated unit and its bench: a
// unit in adjustment, one adjusted by the operator, and the failure paths.
#include <string>
#include <vector>

#include "testlib/bench_fixture.h"
#include "procedures/dmm/dmm_adjust_lib.h"
#include "testlib/test_entries.h"

namespace {

// Drives cal_voltage_ref from end to end against a simulated unit, and checks its pure limit
// functions directly. A test starts the bench with a unit description, queues the operator's
// answers in the order the procedure will ask for them, and only then runs the procedure. It then
// judges the return value, the error text, the logged records, the screens and the setcvr
// commands. The helpers cover the part after the two full-scale points, which several tests share.
// Because records are compared as whole strings, rounding and sign count as well as the verdict.
class CalVoltageRefTest : public BenchTest {
 protected:
  // Tests append further "name = value" lines to this text, so it has to end with a newline.
  const std::string kPassedUnit = "model = 58604\nfirmware = V2.8\n";
  static constexpr const char* kEnter = "Please enter DMM reading";

  // The operator's part from the linearity subtest on, accepting every default.
  void linearity_to_end() {
    // A linearity step takes one reading and then a menu, where an empty Return accepts the result
    // and moves on. The steps must be queued with 2048 first, because the 2047 window depends on
    // the 2048 reading.
    for (const char* step : {"DAC SETTING:2048 STEP", "DAC SETTING:2047 STEP"})
      script({reading(step), type("Repeat", "\n")});
    // An attenuator step takes two readings before its menu, one at DAC 4095 and one at DAC 0,
    // since the error is worked out from their difference.
    for (const char* step : {"/2 ATTENUATION STEP", "/4 ATTENUATION STEP", "/10 ATTENUATION STEP",
                             "/100 ATTENUATION STEP"})
      script({reading(step), reading(step), type("Repeat", "\n")});
    script({reading("BUFFER OFFSET SUBTEST"), type("PRESS CARRIAGE RETURN", "\n")});
  }

  // The records of a unit in adjustment from the linearity subtest on.
  static std::vector<std::string> nominal_tail() {
    // The sign of a rounded zero matters here. A deviation slightly below zero prints as -0.000
    // and one slightly above as 0.000, and the comparison is by exact text. The LSB comes from the
    // two typed full-scale values, so the expected point lies a microvolt or so away from the
    // reading.
    return {"P;400;-0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2048;;",
            // 2048 reads 1 LSB above the 2047 expectation: the window keeps its top.
            "P;410;0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2047;;",
            "P;600;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /2 ATTENUATION;;",
            "P;610;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /4 ATTENUATION;;",
            "P;620;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /10 ATTENUATION;;",
            // 0.0999512 V read on five decimals as 0.09995.
            "P;630;-0.001;%;-0.050;%;0.050;%;INFO ONLY - /100 ATTENUATION;;",
            "P;800;0.00000;V;-0.00100;V;0.00100;V;INFO ONLY - BUFFER OFFSET;;"};
  }
};

TEST_F(CalVoltageRefTest, UnitInAdjustmentPassesWithEveryDefault) {
  start_bench(kPassedUnit);
  // On a passed full-scale point the default answer leaves the trimmers alone and goes on, so a
  // single reading for each point is enough.
  script({reading("(-) FULL SCALE CHECK"), type("Perform Adjustment", "\n"),
          reading("(+) FULL SCALE CHECK"), type("Perform Adjustment", "\n")});
  linearity_to_end();
  script({type("CAL VOLTAGE REFERENCE TEST", "\n")});
  ASSERT_EQ(cal_voltage_ref(), 0) << error_text();

  // The full-scale limits are 5 mV either side of nominal. The positive end is centred on 9.9951 V
  // instead of 10 V because code 4095 lies one step of about 4.88 mV short of it.
  std::vector<std::string> expected = {
      "P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
      "P;10;9.9951;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;"};
  for (const std::string& r : nominal_tail()) expected.push_back(r);
  EXPECT_EQ(d_records(), expected);
  // The decisive screens: the reports of the first check and of the last step.
  EXPECT_NE(screens_[1].find("PASSED (-) FULL SCALE CHECK"), std::string::npos) << screens_[1];
  EXPECT_NE(screens_[1].find("meas=-10.0000V, lospec=-10.0050V, hispec=-9.9950V"),
            std::string::npos)
      << screens_[1];
  EXPECT_NE(screens_.back().find("PASSED"), std::string::npos);
  // The whole command sequence is fixed, order included: attenuator settings go out before the DAC
  // codes measured through them, and each attenuator step sends 4095 before 0. Swapping the two
  // codes would exchange the high and low readings.
  EXPECT_EQ(sent_with("setcvr"),
            (std::vector<std::string>{
                "setcvr attn/gnd:7", "setcvr attn/gnd:0", "setcvr attn/gnd:3", "setcvr dac:0",
                "setcvr dac:4095",   "setcvr dac:2048",   "setcvr dac:2047",   "setcvr attn/gnd:1",
                "setcvr attn/gnd:3", "setcvr dac:4095",   "setcvr dac:0",      "setcvr attn/gnd:2",
                "setcvr attn/gnd:3", "setcvr dac:4095",   "setcvr dac:0",      "setcvr attn/gnd:0",
                "setcvr attn/gnd:4", "setcvr dac:4095",   "setcvr dac:0",      "setcvr attn/gnd:0",
                "setcvr attn/gnd:5", "setcvr dac:4095",   "setcvr dac:0",      "setcvr attn/gnd:2",
                "setcvr attn/gnd:5", "setcvr dac:2048"}));
}

TEST_F(CalVoltageRefTest, UnitOutOfAdjustmentFailsFirstAndPassesAfterTheTrimmers) {
  // The two errors are chosen to show up one at a time. R330 lifts the negative end to -10.000 +
  // 0.007 = -9.993 V, above the -9.995 limit. Once that is trimmed out, R333 leaves the positive
  // end at 9.9951 - 0.012 = 9.9831 V, below the 9.9901 limit.
  start_bench(kPassedUnit + "bench.R330 = 0.007\nbench.R333 = -0.012\n");
  // Each turn cancels the error set on its trimmer, and the point is then measured again from the
  // start. That is why a reading and a PASSED screen follow every adjustment.
  script({reading("(-) FULL SCALE CHECK"),
          type("FAILED (-) FULL SCALE CHECK", "\n"),  // the default is to adjust
          turn("Adjust CVR OFFSET R330 on A13 Scope Logic Board until", "R330", -0.007, "\n"),
          reading("(-) FULL SCALE CHECK"), type("PASSED (-) FULL SCALE CHECK", "\n"),
          reading("(+) FULL SCALE CHECK"), type("FAILED (+) FULL SCALE CHECK", "\n"),
          turn("      9.9946V <=  DMM readout  <= 9.9956V", "R333", 0.012, "\n"),
          reading("(+) FULL SCALE CHECK"), type("PASSED (+) FULL SCALE CHECK", "\n")});
  linearity_to_end();
  script({type("CAL VOLTAGE REFERENCE TEST", "\n")});
  ASSERT_EQ(cal_voltage_ref(), 0) << error_text();

  // The failing measurement stays in the log and the passing one is added after it under the same
  // step number. The return value is still 0, so an F record that was later adjusted away does not
  // fail the test.
  std::vector<std::string> expected = {
      "F;0;-9.9930;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
      "P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
      "F;10;9.9831;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;",
      "P;10;9.9951;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;"};
  for (const std::string& r : nominal_tail()) expected.push_back(r);
  EXPECT_EQ(d_records(), expected);
  // Index 2 is the third scripted step, the turn of R330, so this is the screen the operator
  // adjusts by. Its band is 0.5 mV either side, ten times tighter than the check.
  const std::string adjust = screens_[2];
  EXPECT_NE(adjust.find("(-) FULL SCALE CALIBRATION"), std::string::npos) << adjust;
  EXPECT_NE(adjust.find("     -10.0005V <=  DMM readout  <= -9.9995V"), std::string::npos)
      << adjust;
}

TEST_F(CalVoltageRefTest, FullScalePointFailedAndAdvancedFailsTheTest) {
  // The offset moves both ends up by 7 mV: both points fail and are advanced.
  start_bench(kPassedUnit + "bench.R330 = 0.007\n");
  // Answer 2 advances past a failed point without adjusting it, where an empty Return would start
  // the adjustment.
  script({reading("(-) FULL SCALE CHECK"), type("FAILED (-) FULL SCALE CHECK", "2\n"),
          reading("(+) FULL SCALE CHECK"), type("FAILED (+) FULL SCALE CHECK", "2\n")});
  linearity_to_end();
  // The failure is reported only at the end. All nine records are still logged, so an advanced
  // failure does not cut the test short.
  EXPECT_EQ(cal_voltage_ref(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  const std::vector<std::string> records = d_records();
  ASSERT_EQ(records.size(), 9u);
  EXPECT_EQ(records[0], "F;0;-9.9930;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;");
  EXPECT_EQ(records[1], "F;10;10.0021;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;");
  // The later steps pass in spite of the offset. 7 mV is about 1.4 LSB and would break a linearity
  // window built on a fixed -10 V, but the window starts from the measured negative end, and the
  // attenuator error uses a difference in which the shift cancels.
  for (size_t i = 2; i < records.size(); ++i) EXPECT_EQ(records[i][0], 'P') << records[i];
}

TEST_F(CalVoltageRefTest, RepeatMeasuresAgainAndLogsNothing) {
  start_bench(kPassedUnit);
  // Answer 1 at the Repeat menu takes the same step again. One linearity step and one attenuator
  // step are repeated here, as they need one and two fresh readings respectively.
  script({reading("(-) FULL SCALE CHECK"), type("Perform Adjustment", "\n"),
          reading("(+) FULL SCALE CHECK"), type("Perform Adjustment", "\n"),
          reading("DAC SETTING:2048 STEP"), type("Repeat", "1\n"), reading("DAC SETTING:2048 STEP"),
          type("Repeat", "\n"), reading("DAC SETTING:2047 STEP"), type("Repeat", "\n")});
  for (const char* step : {"/2 ATTENUATION STEP", "/4 ATTENUATION STEP"})
    script({reading(step), reading(step), type("Repeat", "\n")});
  script({reading("/10 ATTENUATION STEP"), reading("/10 ATTENUATION STEP"), type("Repeat", "1\n"),
          reading("/10 ATTENUATION STEP"), reading("/10 ATTENUATION STEP"), type("Repeat", "\n"),
          reading("/100 ATTENUATION STEP"), reading("/100 ATTENUATION STEP"),
          type("Repeat", "\n")});
  script({reading("BUFFER OFFSET SUBTEST"), type("PRESS CARRIAGE RETURN", "\n"),
          type("CAL VOLTAGE REFERENCE TEST", "\n")});
  ASSERT_EQ(cal_voltage_ref(), 0) << error_text();
  std::vector<std::string> steps;
  // The search starts at index 2 to skip the semicolon after the verdict letter, so
  // "P;400;-0.000;..." is cut to "P;400". A repeated step that logged twice would show up as a
  // duplicate entry.
  for (const std::string& r : d_records()) steps.push_back(r.substr(0, r.find(';', 2)));
  EXPECT_EQ(steps, (std::vector<std::string>{"P;0", "P;10", "P;400", "P;410", "P;600", "P;610",
                                             "P;620", "P;630", "P;800"}));
  int dac2048 = 0, attn4 = 0;
  // Each comparison adds 0 or 1. Whole lines are compared, so a longer command that merely begins
  // the same way is not counted.
  for (const std::string& l : sent_) {
    dac2048 += l == "setcvr dac:2048";
    attn4 += l == "setcvr attn/gnd:4";
  }
  EXPECT_EQ(dac2048, 3) << "twice for the linearity step, once for the buffer offset";
  EXPECT_EQ(attn4, 2) << "a repeated attenuator step sets its attenuators again";
}

TEST_F(CalVoltageRefTest, A2047ReadingAboveThe2048ReadingFailsInsideOneLsb) {
  // Typed readings: 2048 reads 1.2 LSB low, below where 2047 (on its expectation) reads.
  start_bench(kPassedUnit);
  // The typed full-scale values give an LSB of 19.99512 / 4095, about 0.004883 V. Code 2048 is
  // then expected at about 0 V and -0.00586 V is 1.2 LSB below it, while -0.00488 V is where 2047
  // belongs.
  script({type("(-) FULL SCALE CHECK", "-10.00000\n"), type("Perform Adjustment", "\n"),
          type("(+) FULL SCALE CHECK", "9.99512\n"), type("Perform Adjustment", "\n"),
          type("DAC SETTING:2048 STEP", "-0.00586\n"), type("FAILED DAC SETTING:2048 STEP", "2\n"),
          type("DAC SETTING:2047 STEP", "-0.00488\n"),
          type("FAILED DAC SETTING:2047 STEP", "2\n")});
  for (const char* step : {"/2 ATTENUATION STEP", "/4 ATTENUATION STEP", "/10 ATTENUATION STEP",
                           "/100 ATTENUATION STEP"})
    script({reading(step), reading(step), type("Repeat", "\n")});
  script({reading("BUFFER OFFSET SUBTEST"), type("PRESS CARRIAGE RETURN", "\n")});
  EXPECT_EQ(cal_voltage_ref(), -1);
  const std::vector<std::string> records = d_records();
  ASSERT_EQ(records.size(), 9u);
  // 2048: 1.2 LSB low against +/- 1 LSB. 2047: on its expectation, but the window's top
  // came down to the 2048 reading, 1 LSB above where 2048 was expected.
  auto field = [](const std::string& r, int n) {
    // Skips n semicolons and converts the text up to the next one. Field 2 is the value, 4 the low
    // limit and 6 the high limit; a unit field such as LSB would make stod throw.
    size_t at = 0;
    for (int i = 0; i < n; ++i) at = r.find(';', at) + 1;
    return std::stod(r.substr(at, r.find(';', at) - at));
  };
  ASSERT_EQ(records[2].substr(0, 6), "F;400;");
  EXPECT_NEAR(field(records[2], 2), -1.2, 0.002);
  EXPECT_EQ(records[2].substr(records[2].find(";LSB;")),
            ";LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2048;;");
  ASSERT_EQ(records[3].substr(0, 6), "F;410;");
  EXPECT_NEAR(field(records[3], 2), 0.0, 0.002);
  EXPECT_NEAR(field(records[3], 4), -1.0, 1e-9);
  // The 2047 window's top is the 2048 reading, here -1.2 + 1 = -0.2 LSB from the 2047 expectation,
  // so a reading at 0.0 lies above it and fails. Both numbers come from records rounded to three
  // decimals, hence the wider tolerance.
  EXPECT_NEAR(field(records[3], 6), field(records[2], 2) + 1, 0.0015);
}

TEST_F(CalVoltageRefTest, SpanBelowFiveVoltsStopsTheTest) {
  start_bench(kPassedUnit);
  // The span is 4.99 - 0 = 4.99 V, just under the 5 V minimum. Both points are failed and advanced
  // first, because the span can only be checked once both readings exist.
  script({type("(-) FULL SCALE CHECK", "0\n"), type("FAILED (-) FULL SCALE CHECK", "2\n"),
          type("(+) FULL SCALE CHECK", "4.99\n"), type("FAILED (+) FULL SCALE CHECK", "2\n"),
          type("DMM READOUT INPUT VALUES ARE OUT OF RANGE", "\n")});
  EXPECT_EQ(cal_voltage_ref(), -1);
  EXPECT_EQ(error_text(), "TEST INTERNAL ERROR TERMINATED TESTING");
  EXPECT_EQ(d_records().size(), 2u);
  // The stop has to come before the linearity subtest, which would divide this span into LSBs. No
  // 2048 command is the sign that it never began.
  EXPECT_TRUE(sent_with("setcvr dac:2048").empty());
}

TEST_F(CalVoltageRefTest, NonsenseReadingIsRefusedKeyByKey) {
  start_bench(kPassedUnit);
  // Taken before the script runs, so that bells rung earlier do not count towards the refusals.
  const int bells = term_->bells();
  script(
      {type("(-) FULL SCALE CHECK", "x-1a0.0b0e\n"), type("PASSED (-) FULL SCALE CHECK", "\x03")});
  // The \x03 at the report screen raises the break, which leaves the procedure as an exception.
  // The accepted keys make -10.00, and its record must already be logged by then.
  EXPECT_THROW((void)cal_voltage_ref(), BreakUnwind);
  // x, a and b are refused; "e" then Return without an exponent digit is refused too.
  EXPECT_GE(term_->bells() - bells, 3);
  EXPECT_EQ(d_records(), std::vector<std::string>{
                             "P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;"});
}

TEST_F(CalVoltageRefTest, DacCodeOutside0To4095IsNeverSent) {
  start_bench(kPassedUnit);
  struct Row {
    int code;
    int16_t result;
    const char* sent;  // nullptr: nothing
  };
  // The rows sit on both edges of the range and one step beyond each, with one code far outside.
  const Row rows[] = {{-1, -1, nullptr},
                      {0, 0, "setcvr dac:0"},
                      {4095, 0, "setcvr dac:4095"},
                      {4096, -1, nullptr},
                      {100000, -1, nullptr}};
  for (const Row& r : rows) {
    // Emptied for each row, or the command sent for 4095 would still be there when 4096 is
    // expected to send nothing.
    sent_.clear();
    set_error_number(-1);
    EXPECT_EQ(cvr_set_dac("setcvr dac:%d", r.code), r.result) << r.code;
    if (r.sent) {
      EXPECT_EQ(sent_, std::vector<std::string>{r.sent});
    } else {
      EXPECT_TRUE(sent_.empty()) << r.code;
      EXPECT_EQ(error_text(), "TEST INTERNAL ERROR TERMINATED TESTING");
    }
  }
}

TEST(CvrLimits, LinearityWindowOf2047NarrowedByThe2048Reading) {
  const double lsb = 0.005, minus = -10.0;
  // With these round numbers the 2047 expectation is -10 + 0.005 * 2047 = 0.235 V. The rows and
  // checks are in LSB from that point, so they read without the voltage.
  const double e = minus + lsb * 2047;
  struct Row {
    double r2048;  // in LSB from the 2047 expectation
    double low, high;
  };
  const Row rows[] = {
      {1.0, -1.0, 1.0},    // 2048 where it belongs: the whole window
      {0.5, -1.0, 0.5},    // high comes down to the 2048 reading
      {-0.5, -1.0, -0.5},  // and so does it below the expectation
      {-3.0, -1.0, -1.0},  // below the window: high is clamped to low
      {2.5, 0.5, 1.0},     // far above: low rises to 2 LSB below the reading
      {3.5, 1.0, 1.0},     // beyond expected + 1 LSB + 2 LSB: low becomes the new high
  };
  for (const Row& r : rows) {
    const Window w = linearity_window(2047, minus, lsb, e + r.r2048 * lsb);
    EXPECT_NEAR((w.low - e) / lsb, r.low, 1e-6) << r.r2048;
    EXPECT_NEAR((w.high - e) / lsb, r.high, 1e-6) << r.r2048;
  }
  // Code 2048 has no earlier reading to respect, so its window must ignore the last argument. An
  // absurd 123.0 would move a limit if it were used; the result stays one LSB either side, 0.235
  // to 0.245 V.
  const Window w2048 = linearity_window(2048, minus, lsb, 123.0);
  EXPECT_NEAR(w2048.low, minus + lsb * 2047, 1e-9);
  EXPECT_NEAR(w2048.high, minus + lsb * 2049, 1e-9);
}

TEST(CvrLimits, AttenuatorErrorInPercent) {
  struct Row {
    double hi, lo, span;
    int a;
    double percent;
  };
  // The expected figures follow from (hi - lo) * a / span, compared with 1. For the second row
  // that is 10.005 * 2 / 20 = 1.0005, or +0.05 %; for the third, 0.1999 * 100 / 20 = 0.9995, or
  // -0.05 %.
  const Row rows[] = {{5.0, -5.0, 20.0, 2, 0.0},
                      {5.005, -5.0, 20.0, 2, 0.05},
                      {0.0999, -0.1, 20.0, 100, -0.05},
                      {1.0, -1.0, 20.0, 10, 0.0}};
  for (const Row& r : rows)
    EXPECT_NEAR(attenuator_error(r.hi, r.lo, r.span, r.a), r.percent, 1e-9) << r.a;
}

}  // namespace
