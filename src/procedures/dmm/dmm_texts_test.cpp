// The DMM adjustments' operator texts on the screen, each written out here as the operator
// reads it: the subtests' titles and prompts, the trimmer instructions and the calibrator
// windows.
#include <string>
#include <vector>

#include "procedures/failing_write_test.h"
#include "procedures/screen_texts_test.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"
#include "ui/protect.h"

namespace {

// Runs the DMM procedures against a simulated unit and bench while a scripted operator answers
// their prompts. Each test powers the unit on with profile lines that put a trimmer or level off
// its mark, queues the operator's steps or command hooks, and then calls the procedure. A step
// waits for its first text, checks the rest of the screen, and supplies keys or a DMM reading;
// some steps also turn a trimmer, which changes later readings. The script must therefore follow
// the procedure's own order of prompts. The last test has the link refuse a write instead.
class DmmTextsTest : public ScreenTextsTest<BenchTest> {
 protected:
  // Ends in a newline because the tests append further profile lines, such as a trimmer's starting
  // error, directly to it.
  const std::string kUnit = "model = 58604\nfirmware = V2.8\n";
  // Reads the DMM like reading() once every text is on the screen.
  Step reads(const std::vector<std::string>& texts, const char* format = "%.5f") {
    // The reading step is built now, but its keys() runs inside the returned step, so the value
    // typed is the one the bench gives when the prompt is reached, after any trimmer has been
    // turned. The Return that shows() would answer with is dropped, leaving one answer for the
    // prompt.
    Step r = reading(texts.front(), format);
    return Step{texts.front(), [this, texts, r] {
                  (void)shows(texts).keys();
                  return r.keys();
                }};
  }
};

TEST_F(DmmTextsTest, CalVoltageRefNamesEachSubtestStepAndPrompt) {
  start_bench(kUnit + "bench.R330 = 0.007\n");
  const char* kEnter = "Please enter DMM reading";
  script(
      {reads({"(-) FULL SCALE CHECK", "(+/-) FULL SCALE ADJUST SUBTEST", kEnter}),
       shows({"FAILED (-) FULL SCALE CHECK", "Perform Adjustment", "Advance"}),
       Step{"Adjust CVR OFFSET R330 on A13 Scope Logic Board until",
            [this] {
              EXPECT_TRUE(on_screen("(-) FULL SCALE CALIBRATION"));
              EXPECT_TRUE(on_screen("(+/-) FULL SCALE ADJUST SUBTEST"));
              // The turn is relative: the profile starts R330 at 0.007, so -0.007 brings the error
              // to zero and the repeated (-) check passes.
              bench().turn("R330", -0.007);
              return std::string("\n");
            }},
       reads({"(-) FULL SCALE CHECK"}), shows({"PASSED (-) FULL SCALE CHECK"}),
       reads({"(+) FULL SCALE CHECK", kEnter}), shows({"PASSED (+) FULL SCALE CHECK"}, "1\n"),
       shows({"(+) FULL SCALE CALIBRATION", "Adjust CVR GAIN R333 on A13 Scope Logic Board until",
              "9.9946V <=  DMM readout  <= 9.9956V"}),
       reads({"(+) FULL SCALE CHECK"}), shows({"PASSED (+) FULL SCALE CHECK"}, "2\n")});
  // Further script() calls add to the steps already queued; nothing runs until cal_voltage_ref()
  // is called below, so these loops must stay in the order of the procedure's subtests.
  for (const char* step : {"DAC SETTING:2048 STEP", "DAC SETTING:2047 STEP"})
    script({reads({step, "DAC LINEARITY SUBTEST", kEnter}), shows({"Repeat", "Advance"})});
  for (const char* step : {"/2 ATTENUATION STEP", "/4 ATTENUATION STEP", "/10 ATTENUATION STEP",
                           "/100 ATTENUATION STEP"})
    script({reads({step, "ATTENUATOR ACCURACY SUBTEST"}), reads({step}),
            shows({"PASSED " + std::string(step)})});
  script(
      {reads({"BUFFER OFFSET SUBTEST", kEnter}),
       shows({"PASSED BUFFER OFFSET SUBTEST", "meas=0.00000V, lospec=-0.00100V, hispec=0.00100V"}),
       shows({"CAL VOLTAGE REFERENCE TEST", "PASSED"})});
  ASSERT_EQ(cal_voltage_ref(), 0) << error_text();
}

TEST_F(DmmTextsTest, CalVoltageRefSpanTooSmallSaysSo) {
  start_bench(kUnit);
  // The typed readings span 1 - (-1) = 2 V, which the procedure refuses. Answering 2 at both
  // adjustment menus moves on without correcting them.
  script({type("(-) FULL SCALE CHECK", "-1\n"), type("Perform Adjustment", "2\n"),
          type("(+) FULL SCALE CHECK", "1\n"), type("Perform Adjustment", "2\n"),
          shows({"DMM READOUT INPUT VALUES ARE OUT OF RANGE"})});
  EXPECT_EQ(cal_voltage_ref(), -1);
  EXPECT_EQ(error_text(), "TEST INTERNAL ERROR TERMINATED TESTING");
}

TEST_F(DmmTextsTest, CalVoltageRefSpanOfFiveVoltsIsStillInRange) {
  start_bench(kUnit);
  // The span is 2.5 - (-2.5) = 5 V, the boundary value that must still be accepted. Reaching the
  // first DAC step proves it was.
  script({type("(-) FULL SCALE CHECK", "-2.5\n"), type("Perform Adjustment", "2\n"),
          type("(+) FULL SCALE CHECK", "2.5\n"), type("Perform Adjustment", "2\n"),
          Step{"DAC SETTING:2048 STEP", [this] {
                 EXPECT_FALSE(on_screen("OUT OF RANGE")) << screen();
                 // Ctrl-C ends the run here, since the remaining subtests don't matter to this
                 // test; the break comes out of the procedure as a BreakUnwind exception.
                 return std::string("\x03");
               }}});
  EXPECT_THROW((void)cal_voltage_ref(), BreakUnwind);
}

TEST_F(DmmTextsTest, AcvsGainTellsWhichWayToTurnR854) {
  start_bench(kUnit + "bench.R854 = 0.004\n");
  const char* kEnter = "Enter DMM reading in Volts.";
  // Two readings go into each gain result. R854 at 0.004 shows as a gain of -0.0040, outside
  // +/-0.002, and the sign decides the direction named in the instruction. While adjusting, the
  // narrower +/-0.001 window applies; the closing check goes back to +/-0.002.
  script({reads({kEnter, "Checking ACVS Gain"}), reading(kEnter),
          shows({"Gain: -0.0040 Lo spec: -0.002 Hi spec: 0.002",
                 "ACVS gain FAILED.  Do you wish to adjust?"}),
          Step{"Adjust R854 on the A13 Logic Board counter clockwise",
               [this] {
                 EXPECT_TRUE(on_screen("1/4 turn."));
                 EXPECT_TRUE(on_screen("Adjusting ACVS Gain"));
                 bench().turn("R854", -0.004);
                 return std::string("\n");
               }},
          reading(kEnter), reading(kEnter),
          shows({"Gain: 0.0000 Lo spec: -0.001 Hi spec: 0.001", "Do you want to adjust?"}),
          shows({"ACVS Gain PASSED", "Gain: 0.0000 Lo spec: -0.002 Hi spec: 0.002"})});
  ASSERT_EQ(acvs_gain(), 0) << error_text();
}

TEST_F(DmmTextsTest, AcvsGainFailedSaysSo) {
  start_bench(kUnit + "bench.R854 = -0.004\n");
  // The opposite trimmer error gives a positive gain, 0.0040. Answering 2 declines the adjustment,
  // so the first result stands and the procedure returns -1.
  script({reading("Enter DMM reading in Volts."), reading("Enter DMM reading in Volts."),
          type("Do you wish to adjust?", "2\n"),
          shows({"ACVS Gain FAILED", "Gain: 0.0040 Lo spec: -0.002 Hi spec: 0.002"})});
  EXPECT_EQ(acvs_gain(), -1);
}

TEST_F(DmmTextsTest, FrntPnlCalGuidesTheReferenceAndEachOutput) {
  // A low level of 0.2 V lies beyond the 0.1 V limit and also shifts the DMM windows: (5 + 0.2) *
  // 0.996 = 5.1792 and (5 + 0.2) * 1.004 = 5.2208.
  start_bench(kUnit + "bench.cal_low = 0.2\n");
  const std::vector<std::string> keys = {"Use the INC/DEC keys until the voltage on the DMM",
                                         "reads between the voltages above.",
                                         "PRESS CARRIAGE RETURN TO CONTINUE"};
  // Takes its first list by value, so the shared key instructions can be appended for all three
  // outputs without being changed.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  script(
      {shows({"Getting low level reference.", "Connect jumper from TP1020 on the A10 Front Panel",
              "Interface board to +5V (U801 pin 16)."}),
       Step{"enter DMM reading in mV.",
            [this] {
              EXPECT_TRUE(on_screen("Make sure the DMM is reading in mV, then"));
              clock_->advance_by(5000);
              // The prompt wants millivolts while the bench gives volts: 0.2 V is typed as 200.00.
              return typed(bench().dmm_volts() * 1000, "%.2f") + "\n";
            }},
       shows({"CALIBRATOR LOW OUTPUT FAILED.", "Output: 0.200 Lo Spec: -0.1 Hi Spec: 0.1",
              "The CALIBATOR output circuit low value is out of tolerance."}),
       shows({"Connect jumper from TP1020 to GND"}),
       shows(
           with({"Adjusting calibrator 5V sq wave", "Low limit: 5.1792  High limit:5.2208"}, keys)),
       reads({"Enter final DMM reading:"}),
       shows(with({"Adjusting calibrator 500mV sq wave", "Low limit: 0.6972  High limit:0.7028"},
                  keys)),
       reads({"Enter final DMM reading:"}),
       shows(with({"Adjusting calibrator 500mV fast rise"}, keys)),
       reads({"Enter final DMM reading:"}), shows({"Remove test leads and jumper."})});
  (void)frnt_pnl_cal();
  // An amplitude failure in a later output would replace this text, so finding it unchanged also
  // shows that the three outputs passed.
  EXPECT_EQ(error_text(), "CALIBRATOR LOW OUTPUT FAILED.");
}

TEST_F(DmmTextsTest, ADGainOffsetShowsItsCheckAndAdjustment) {
  start_bench(kUnit + "bench.R1580 = 5\nbench.R1582 = 2\n");
  shows_when_sent("setcvr attn/gnd:0", 1, {"Adjust A to D converter gain and offset"});
  // The adjustment screen refreshes without waiting for a key, so it is looked at when a given
  // occurrence of a command is sent. A look whose command never comes fails the test in
  // TearDown().
  shows_when_sent(
      "setcvr dac: 548", 2,
      {"Adjust A to D offset (R1582) and gain (R1580) on the",
       "A11 Main Processor Board until both GAIN and OFFSET",
       "read zero error (plus or minus 1 count).",
       "NOTE: There is some interaction between the adjustments.", "Press <Return> when finished"});
  shows_when_sent("setcvr dac: 548", 3, {"GAIN = 0    OFFSET = 0"});
  // Both trimmers are corrected at the second send, so the measurement that follows reads zero and
  // is on the screen by the third send, where the pushed Return ends the adjustment.
  on_command({"setcvr dac: 548", 2, [this] {
                bench().turn("R1580", -5);
                bench().turn("R1582", -2);
              }});
  on_command({"setcvr dac: 548", 3, [this] { term_->push_text("\n"); }});
  script({shows({"GAIN: 9   OFFSET: 2   TOL: +/- 3 CHECK FAILED", "Do you wish to readjust?"}),
          shows({"GAIN: 0   OFFSET: 0   TOL: +/- 3 CHECK PASSED"})});
  ASSERT_EQ(a_d_gain_offset(), 0) << error_text();
}

class DmmWriteFailureTest : public FailingWriteTest {};

TEST_F(DmmWriteFailureTest, ADGainOffsetStopsAtARefusedDacSetting) {
  start_failing("model = 58604\nfirmware = V2.8\n", "setcvr dac: 548");
  EXPECT_EQ(a_d_gain_offset(), -1);
  EXPECT_TRUE(failed());
  EXPECT_EQ(error_text(), "DUT I/O ERROR-> WRITE FAILED");
  // The refused line must be the last one sent apart from SRQ queries: the procedure may not carry
  // on with the unit after a failed write.
  EXPECT_EQ(sent_from_failure(), std::vector<std::string>{"setcvr dac: 548"});
}

}  // namespace
