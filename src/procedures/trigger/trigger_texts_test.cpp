// The trigger procedures' operator texts on the screen, each written out here as the
// operator reads it: the titles while the levels are searched, the result tables, the
// line trigger's levels and questions and the holdoff steps' instructions.
#include <fstream>
#include <string>
#include <vector>

#include "logging/limits.h"
#include "procedures/screen_texts_test.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Runs each procedure against a simulated unit and checks the screen at two kinds of moment.
// shows_when_sent ties texts to the nth sending of a given line, which reaches titles that stand
// while no prompt waits; the script takes the prompts in order, with the texts due there and the
// operator's answer. Each test starts the bench, sets up both, and calls the procedure last. The
// sending counts rest on the order of the procedure's commands, so an added or dropped setup line
// can move an expectation to another step.
class TriggerTextsTest : public ScreenTextsTest<BenchTest> {
 protected:
  // For the runs without an injected trigger error; tests that need one write out their own
  // settings with bench.* entries.
  static constexpr const char* kUnit = "model = 58604\nfirmware = V2.8\nenhanced = yes\n";
};

TEST_F(TriggerTextsTest, IntTrigAccPcNamesEachLevelAndShowsItsTable) {
  start_bench(kUnit);
  shows_when_sent("calstatus?", 1, {"Internal Trigger Level Accuracy Verification"});
  // One division is 205 DAC counts around 2048: 2048 - 5 * 205 = 1023 and 2048 + 5 * 205 = 3073.
  shows_when_sent("setcvr dac: 1023", 1, {"Checking main trigger accuracy at -5.0 divs."});
  shows_when_sent("setcvr dac: 2048", 1, {"Checking main trigger accuracy at 0.0 divs."});
  shows_when_sent("setcvr dac: 3073", 1, {"Checking main trigger accuracy at 5.0 divs."});
  // Without the blank after "dac:" this is a different line from the 0.0 division one above, so
  // the two are counted apart. It goes out once per trigger, which makes its third sending
  // delay2's.
  shows_when_sent("setcvr dac:2048", 1, {"Checking main minus slope trigger accuracy."});
  shows_when_sent("setcvr dac: 1023", 2, {"Checking delay1 trigger accuracy at -5.0 divs."});
  shows_when_sent("setcvr dac:2048", 3, {"Checking delay2 minus slope trigger accuracy."});
  // The limits are the level plus and minus 3.8 % of it and 0.44 division: at 5.0 that is 0.19 +
  // 0.44 = 0.63, giving 4.370 to 5.630, and at 0 it leaves 0.440 either way.
  const std::vector<std::string> table = {"Level   Measured  Lo Limit  Hi Limit   Pass/Fail",
                                          "Minus slope accuracy",
                                          "-5.0    ",
                                          " 5.0    ",
                                          "-5.630    -4.370       P",
                                          " 4.370     5.630       P",
                                          "-0.440     0.440       P"};
  // Takes the rows by value, so putting a headline in front leaves table unchanged for the next
  // trigger.
  auto with = [](std::string first, std::vector<std::string> rest) {
    rest.insert(rest.begin(), first);
    return rest;
  };
  script({shows(with("main triggers PASSED", table)), shows(with("delay1 triggers PASSED", table)),
          shows(with("delay2 triggers PASSED", table)),
          shows({"Trigger Level Accuracy PASSED",
                 "The trigger level accuracy test has finished and passed."})});
  ASSERT_EQ(int_trig_acc_pc(), 0) << error_text();
}

TEST_F(TriggerTextsTest, ExtTrigNamesEachInputAndShowsItsTable) {
  start_bench(kUnit);
  shows_when_sent("trmain source:ext", 1, {"CHECKING TRMAIN EXT/1"});
  // The points run +0.4 V, 0, -0.4 V, then 0 on the minus slope. A point's DAC line goes out while
  // the title of the point before is still up, so 2048, the 0 V setting, is paired with the 0.4 V
  // title.
  shows_when_sent("setcvr dac: 2048", 1, {"Getting trigger level at 0.4V"});
  shows_when_sent("setcvr dac: 410", 1, {"Getting trigger level at 0.0V"});
  shows_when_sent("trmain source:ext/5", 1, {"CHECKING TRMAIN EXT/5"});
  // EXT/1 has already sent this line twice, for 0 V on each slope; the third is EXT/5's 0 V point.
  shows_when_sent("setcvr dac: 2048", 3, {"Getting trigger level at 2.0V"});
  shows_when_sent("tbmain time:0.5;trmain slope:plus,source:ext", 1, {"CHECKING TR1DELAY EXT/1"});
  shows_when_sent("trmain source:ext/5;tr1delay source:ext/5", 1, {"checking trdelay ext/5"});
  // The EXT/5 limits further down are these times five: 0.378 * 5 = 1.890 and 0.422 * 5 = 2.110.
  const std::vector<std::string> table = {"Level   Measured    Lo Spec   Hi Spec  Pass/Fail",
                                          "Minus Slope accuracy", " 0.4V ",
                                          "  0.378V    0.422V    PASS"};
  // The readjust question follows a passed table too, so each of the four inputs needs a table and
  // an answer; "2" is No.
  script({shows({"Which trigger to you wish to verify/calibrate?", "All Ext Trigger Inputs",
                 "A EXT Inputs", "B EXT Inputs"}),
          shows({"TRMAIN EXT ACCURACY PASSED", table[0], table[1], table[2], table[3]}),
          shows({"Do You wish to readjust?", "Yes", "No"}, "2\n"),
          shows({"TRMAIN EXT/5 ACCURACY PASSED", table[0], table[1], " 2.0V ",
                 "  1.890V    2.110V    PASS"}),
          shows({"Do You wish to readjust?"}, "2\n"), shows({"TR1DELAY EXT ACCURACY PASSED"}),
          shows({"Do You wish to readjust?"}, "2\n"), shows({"TR1DELAY EXT/5 ACCURACY PASSED"}),
          shows({"Do You wish to readjust?"}, "2\n")});
  ASSERT_EQ(ext_trig(), 0) << error_text();
}

TEST_F(TriggerTextsTest, ExtTrigReadjustmentShowsTheFailedThenTheFinalTable) {
  // With these errors the +0.4 V search ends near 0.375 V, the lower edge of its 0.025 V half
  // window, which is under the 0.378 V limit and fails.
  start_bench(
      "model = 58604\nfirmware = V2.8\nenhanced = yes\ncalconst.93 = 1.0\n"
      "bench.ext_main_gain = 0.05\nbench.ext_main_offset = 0.02\n");
  // After the readjustment the passed table leads straight to EXT/5, with no second question for
  // the same input.
  script({shows({"Which trigger to you wish to verify/calibrate?"}, "2\n"),
          shows({"TRMAIN EXT ACCURACY FAILED", "FAIL"}), shows({"Do You wish to readjust?"}, "1\n"),
          shows({"TRMAIN EXT ACCURACY PASSED"}), shows({"TRMAIN EXT/5 ACCURACY PASSED"}),
          shows({"Do You wish to readjust?"}, "2\n")});
  ASSERT_EQ(ext_trig(), 0) << error_text();
}

TEST_F(TriggerTextsTest, LineTrigShowsBothLevelsAndAsksAboutEachTrigger) {
  start_bench(kUnit);
  shows_when_sent("TRMAIN slope: plus", 1, {"Main Line Trigger Verification"});
  shows_when_sent("TR1DELAY slope: plus", 1, {"Delay Line Trigger Verification"});
  // Levels of -10 to 10 map to 0 to 100 %, so 25.10 % is a level of -4.98 and 74.90 % is 4.98.
  const std::vector<std::string> levels = {"Lo level: 25.10%  Lo Spec: 17% Hi Spec: 33% PASSED",
                                           "Hi level: 74.90%  Lo Spec: 67% Hi Spec: 83% PASSED"};
  script({shows(levels), shows({"Main Line Triggers passed.  Do you want to recal?", "Yes", "No"}),
          shows(levels), shows({"Delayed Line Triggers passed.  Do you want to recal?"})});
  ASSERT_EQ(line_trig(), 0) << error_text();
}

TEST_F(TriggerTextsTest, LineTrigShowsEachFailedLevel) {
  // An offset of 2 moves both levels up by about 10 %, past 33 % and past 83 %.
  start_bench("model = 58604\nfirmware = V2.8\nbench.line_main_offset = 2.0\n");
  // The "2" is needed here: after a failure the question's default starts the recalibration, while
  // after a pass it goes on.
  script({shows({"Lo level: 35.06%  Lo Spec: 17% Hi Spec: 33% FAILED",
                 "Hi level: 85.06%  Lo Spec: 67% Hi Spec: 83% FAILED"}),
          shows({"Main Line Triggers failed.  Do you want to recal?"}, "2\n"),
          type("Hi level:", "\n"),
          type("Delayed Line Triggers passed.  Do you want to recal?", "\n")});
  ASSERT_EQ(line_trig(), 0) << error_text();
}

TEST_F(TriggerTextsTest, LineTrigRecalibrationShowsItsTitleLevelsAndGain) {
  // A nominal high level of 5 becomes 5 * 1.2 + 0.7 = 6.7, or 83.50 %, just over the limit.
  start_bench(
      "model = 58604\nfirmware = V2.8\ncalconst.101 = 1.0\nbench.line_main_gain = 0.2\n"
      "bench.line_main_offset = 0.7\n");
  // The searches' first probes sit at 0: the verification's two, then the recalibration's.
  shows_when_sent("TRMAIN LEV:0.000000", 3,
                  {"Main Line Trigger Calibration", "Getting high trigger level."});
  shows_when_sent("TRMAIN LEV:0.000000", 4, {"Getting low trigger level."});
  shows_when_sent("mcalconstant?101", 2, {"Gain = "});
  // The verification after the recalibration shows its levels without offering another one, so the
  // 74.90 % screen that follows is already the delayed trigger's.
  script({shows({"Hi level: 83.50%  Lo Spec: 67% Hi Spec: 83% FAILED"}),
          shows({"Main Line Triggers failed.  Do you want to recal?"}),
          shows({"Hi level: 75.10%  Lo Spec: 67% Hi Spec: 83% PASSED"}),
          shows({"Hi level: 74.90%"}),
          shows({"Delayed Line Triggers passed.  Do you want to recal?"})});
  ASSERT_EQ(line_trig(), 0) << error_text();
}

TEST_F(TriggerTextsTest, HoldoffByEventsInstructsEachStep) {
  // Each stream is a temporary that closes at the end of its statement, so the rows are on disk
  // before the procedure reads them. The rows supply the event counts and the limits shown later:
  // 1.161 ms plus and minus 2 us gives 1.159 to 1.163 ms.
  std::ofstream(at("orbvelk/58604.EIS"))
      << "# $Header: 58604.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n"
      << "one_start_off  0 1160  1.161e-3 2e-6   1.161e-3 2e-6\n"
      << "one_start_on   0 1000  1.001e-5 2e-8   1.001e-5 2e-8\n";
  std::ofstream(at("orbvelk/58604.NUM"))
      << "# $Header: 58604.NUM,v 1.4 26/12/01 09:30:00 stationlab Exp $\n"
      << "holdoff_by_events   one_start_off one_start_on\n";
  num_free();
  start_bench(kUnit);
  shows_when_sent("CTCLOCK ext10MHz ", 1, {"HOLDOFF BY EVENTS TEST", "Loading specifications...."});
  shows_when_sent("HOEVENT onestart:off;HOLDOFF event:1160", 1,
                  {"HOLDOFF BY EVENTS TEST", "One Start OFF Step"});
  shows_when_sent("SRQMASK opcmpl:off", 1, {"Waiting for operation complete SRQ....."});
  shows_when_sent("TBMAIN time:100E-9,pos:-2.3", 1, {"COUNTER CHAIN INTEGRITY STEP"});
  shows_when_sent("HOEVENT onestart:on;HOLDOFF event:1000", 1, {"One Start ON Step"});
  // Setting the source to 100 MHz at its prompt makes a period 10 ns, and the expected 10.01 us
  // equals 1001 of them for 1000 events, as 1.161 ms equals 1161 of the 1 us markers for 1160.
  script({shows({"Please set the Time Mark Generator for 1us markers"}),
          shows({"PASSED One Start OFF Step", "meas=1.161ms, lospec=1.159ms, hispec=1.163ms,",
                 "Advance", "Repeat"}),
          shows({"Please set the Time Mark Generator for 1us markers",
                 "COUNTER CHAIN INTEGRITY STEP"}),
          shows({"Adjust MAIN intensity if necessary to view the marker.",
                 "Align the rising edge of the first time marker to the",
                 "center vertical graticule using the DUT right knob."}),
          shows({"Using the DUT left knob, change the holdoff count",
                 "from 1150 to 1170 in increments of one,",
                 "observing that the waveform moves evenly to the left", "on each increment."}),
          shows({"Did the waveform move smoothly to the left", "0.4 divisions?", "1.Yes", "2.No"},
                "1\n"),
          shows({"PASSED COUNTER CHAIN INTEGRITY STEP"}),
          set("Please set the RF Synthesizer to 100MHz.", "EXT_SOURCE_HZ", 100e6, "\n"),
          shows({"PASSED One Start ON Step", "meas=10.01us, lospec=9.990us, hispec=10.03us,"}),
          shows({"PASSED", "HOLDOFF BY EVENTS TEST"})});
  ASSERT_EQ(holdoff_by_events(), 0) << error_text();
}

}  // namespace
