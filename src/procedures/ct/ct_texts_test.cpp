// The counter/timer procedures' operator texts on the screen, each written out here as
// the operator reads it: the set-up and adjustment bodies, the measurement notice and
// verdicts, the timing calibration's titles and ext_ct's questions and displays.
#include <fstream>
#include <string>
#include <vector>

#include "logging/limits.h"
#include "procedures/ct/ct_test_fixture.h"
#include "procedures/screen_texts_test.h"
#include "testlib/test_entries.h"

namespace {

// Runs the counter/timer procedures against a simulated unit and checks what the operator can read
// at each stop. A test starts the bench with chosen constants, registers the texts that must be up
// when a given command goes out, scripts the operator's steps and then calls the procedure once.
// The scripted steps both check and act: they look at the screen first and only then move a knob
// or answer, so a text is judged before the answer can replace it.
class CtTextsTest : public ScreenTextsTest<CtTest> {
 protected:
  // The body's lines on consecutive rows, then the knob.
  Step knob_block(const std::vector<std::string>& block, const char* name, double value) {
    // The block is captured by value because the step runs later, inside the procedure. Calling
    // keys() runs the row check; the keystrokes it returns are dropped, since this step sends its
    // own Return after the knob has moved.
    return Step{block.front(), [this, block, name, value] {
                  (void)shows_block(block).keys();
                  clock_->advance_by(1000);
                  unit().bench_set(name, value);
                  return std::string("\n");
                }};
  }
  // As in knob_block, the texts are checked before the knob moves. The first text is the one the
  // step waits for, so a caller may name a lower line of the screen first.
  Step knob_shows(const std::vector<std::string>& texts, const char* name, double value) {
    return Step{texts.front(), [this, texts, name, value] {
                  (void)shows(texts).keys();
                  clock_->advance_by(1000);
                  unit().bench_set(name, value);
                  return std::string("\n");
                }};
  }
};

constexpr const char* kPassed = "COUNTER TIMER measurement PASSED";

// The knob values follow the instructions on the screen: 1 is Trigger Freq Resp., 0 is Vert or
// Horiz Freq Resp. Both 50 MHz and 500 MHz are measured on MAIN and then on DELAY1, which gives
// four PASSED screens. The printed limits lie 0.1 Hz either side of the frequency in both rounds.
TEST_F(CtTextsTest, CalCtFreqAccTellsTheOperatorEachStep) {
  start_bench(kUnit);
  shows_when_sent("CTRESET", 1,
                  {"Testing Counter Timer frequency accuracy", "COUNTER:  Still measuring."});
  script({knob_block(
              {"Verify that the vertical signal amplitude is 0.7 divs.",
               "If it is not 0.7 div adjust the RF Synthesizer.", " ",
               "On the LEFT Signal Standardizer plugin,", "Set the Test knob to Trigger Freq Resp.",
               " ", "Adjust the MAIN trigger level for a symmetrical",
               "Count In waveform.  Frequency results on the DUT", "should be 50 MHz."},
              "std_knob", 1),
          shows({kPassed, "meas 5.000000000e+07 lo 4.999999990e+07 hi 5.000000010e+07"}),
          shows({"Adjust the DELAY1 trigger level for a symmetrical",
                 "Count In waveform.  Frequency results on the DUT", "should be 50 MHz."}),
          shows({kPassed}),
          knob_shows({"set the Test knob to Vert or Horiz Freq Resp.",
                      "On the LEFT Signal Standardizer plugin,"},
                     "std_knob", 0),
          knob_shows({"adjust the amplitude of the RF Synthesizer to 75.0 mV RMS",
                      "On the RF Synthesizer set the frequency to 500 Mhz,"},
                     "rf_freq", 500e6),
          knob_block(
              {"Verify that the vertical signal amplitude is 3.0 divs.",
               "If it is not 3.0 div adjust the RF Synthesizer.", " ",
               "On the LEFT Signal Standardizer plugin.", "Set the Test knob to Trigger Freq Resp.",
               " ", "Adjust the MAIN trigger level for a symmetrical",
               "Count In waveform.  Frequency results on the DUT", "should be 500 MHz."},
              "std_knob", 1),
          shows({kPassed, "meas 5.000000000e+08 lo 4.999999999e+08 hi 5.000000001e+08"}),
          shows_block({"Adjust the DELAY1 trigger level for a symmetrical",
                       "Count In waveform.  Frequency results on the DUT", "should be 500 MHz."}),
          shows({kPassed})});
  ASSERT_EQ(cal_ct_freq_acc(), 0) << error_text();
}

// Fails on repeatability alone: 2.53 ns lies inside 2 to 3 ns, while the spread of 30.000001 ps is
// just above the 30 ps limit. The printed error needs at least seven decimals, or 3.0000001e-11
// would read the same as its limit.
TEST_F(CtTextsTest, CalCtMinTiShowsTheKeptReadingAndTheRepeatability) {
  start_bench(std::string(kUnit) + "bench.ct_ti_spread = 30.000001e-12\n");
  shows_when_sent("CTMEAS TIME", 2, {"Testing Counter Timer minimum time accuracy"});
  script({shows({"COUNTER TIMER measurement FAILED",
                 "meas 2.530000001e-09 lo 2.000000000e-09 hi 3.000000000e-09",
                 "repeat error 3.000000100e-11 lo 0.0 hi 3.000000000e-11"})});
  EXPECT_EQ(cal_ct_min_ti(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
}

// The two Count In centres are set to different values, 0.03 and 0.015, so each path needs a turn
// of its own and a mix-up of A and B would show.
TEST_F(CtTextsTest, CalCtSensExtRTellsTheOperatorBothLevelsAndTheSynthesizer) {
  start_bench(std::string(kUnit) + "bench.ct_aext_centre = 0.03\nbench.ct_bext_centre = 0.015\n");
  const std::vector<std::string> a = {"Adjust the CT EXT A trigger level for a symmetrical",
                                      "Count In waveform."};
  const std::vector<std::string> b = {"Adjust the CT EXT B trigger level for a symmetrical",
                                      "Count In waveform.  Ratio results on the DUT",
                                      "should be 1."};
  // The test's title is looked for on the first A screen only; the later A screen is checked for
  // the body alone.
  std::vector<std::string> first_a = a;
  first_a.push_back("Testing Counter Timer external sensitivity");
  // The operator reads each body, then turns the level onto its Count In.
  auto centre_shows = [this](const std::vector<std::string>& texts, const std::string& path) {
    // The turn is built here but acts only when its keys are asked for, so the offset is read off
    // the unit at that moment, after the texts have been checked.
    Step turn = centre(texts.front(), path);
    return Step{texts.front(), [this, texts, turn] {
                  (void)shows(texts).keys();
                  return turn.keys();
                }};
  };
  script({Step{"adjust the amplitude to 75.0 mV RMS.",
               [this] {
                 EXPECT_TRUE(on_screen("On the RF Synthesizer set the Frequency to 50 Mhz,"));
                 unit().bench_set("rf_freq", 50e6);
                 unit().bench_set("rf_ampl", 0.075);
                 return std::string("\n");
               }},
          centre_shows(first_a, "aext"), centre_shows(b, "bext")});
  // In the 500 MHz round the trigger screens get a bare Return: the levels turned at 50 MHz are
  // left as they are.
  script({shows({kPassed}),
          Step{"adjust the amplitude to 700 mV RMS.",
               [this] {
                 EXPECT_TRUE(on_screen("On the RF Synthesizer set the Frequency to 500 Mhz,"));
                 unit().bench_set("rf_freq", 500e6);
                 unit().bench_set("rf_ampl", 0.7);
                 return std::string("\n");
               }},
          shows(a), shows(b), shows({kPassed})});
  ASSERT_EQ(cal_ct_sens_ext_r(), 0) << error_text();
}

// The EIS row holds the limits, and the NUM row ties m_d_runs to that row's name. Constant 331
// starts with an error of 700 ps, outside the 500 ps of the first display, so the procedure asks
// whether to adjust. Afterwards 5.6 ps passes against 250 ps.
TEST_F(CtTextsTest, TimingCalibrationTitlesFollowItsChecksAdjustmentAndVerification) {
  num_free();
  std::ofstream(at("orbvelk/58604.EIS"))
      << "# $Header: 58604.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n"
      << "tcal_m_d_runs -100e-12  100e-12  -500e-12  500e-12   -500e-12  500e-12\n";
  std::ofstream(at("orbvelk/58604.NUM"))
      << "# $Header: 58604.NUM,v 1.4 26/12/01 09:30:00 stationlab Exp $\n"
      << "m_d_runs            tcal_m_d_runs\n";
  start_bench(std::string(kUnit) + "bench.tcal_331 = 700e-12\n");
  // Each title is tied to a command: the check to the first ctreset, the adjustment to the query
  // of constant 331, the verification to the fifth ctreset. If the procedure sends a different
  // number of resets before verifying, that last count has to follow.
  shows_when_sent("ctreset", 1, {"Checking TIME M->D Accuracy"});
  shows_when_sent("mcalconstant?331", 1, {"Calibrating TIME M->D Accuracy"});
  shows_when_sent("ctreset", 5, {"Verifying TIME M->D Accuracy"});
  script({shows_block({"Adjust main intensity to see waveform if necessary.", "",
                       "If necessary, adjust triggering for stable display."}),
          shows({"TIME M->D meas: 700.0ps lo spec: -500.0ps hi spec:500.0ps",
                 "Do you want to adjust?"}),
          shows({"TIME M->D meas: 5.6ps lo spec: -250ps hi spec:250ps", "TIME M->D PASSED."})});
  ASSERT_EQ(m_d_runs(), 0) << error_text();
}

// Constant 97 starts at 3549, one count below its window, which brings up the default question;
// the others lie inside theirs. The typed 2 picks the second entry, A Ext, so channel B is not
// run. On the later questions Return takes the preselected answer: Yes for the default, No for
// recalibrating, because the levels pass.
TEST_F(CtTextsTest, ExtCtAsksWhichInputsAndShowsEachInputsLevels) {
  start_bench(std::string(kUnit) +
              "calconst.97 = 3549\ncalconst.98 = 735\ncalconst.107 = -2050\n"
              "calconst.108 = -2050\ncalconst.44 = -67\n");
  // The space after the colon matters: this is the source command at the start of a measuring
  // pass, not the set-up write that names the same source. The title is therefore checked after
  // the question about the constants has gone.
  shows_when_sent(
      "TRMAIN SOURCE: EXT", 1,
      {"Verifying CT A EXT trigger input", "Counter Timer external inputs calibration"});
  shows_when_sent(
      "TRMAIN SOURCE: EXT/5", 1,
      {"Verifying CT A EXT/5 trigger input", "Counter Timer external inputs calibration"});
  shows_when_sent("CTRESE;CTTO UPD:STAR", 1, {"Searching for plus triggers at 8 divs"});
  script({shows({"Which External Counter/Timer input do you want", "to verify/calibrate?",
                 "All Inputs", "A Ext", "B Ext"},
                "2\n"),
          shows({"calconstant 97 value:3549 low limit:3550 high limit:3800",
                 "Calconstant out of range. Set it to its default?"}),
          shows({"TRMAIN EXT Level Accuracy PASSED", "Counter Timer Trigger Accuracy Plus Slope",
                 "Counter Timer Trigger Accuracy Minus Slope",
                 " 400mV level: 399.902mV Specs Lo: 378.00mV Hi: 422.00mV PASS",
                 "-400mV level:-399.902mV Specs Lo:-422.00mV Hi:-378.00mV PASS",
                 "   0mV level:", "Specs Lo: -10.00mV Hi:  10.00mV PASS"}),
          shows({"Do You wish to recalibrate?", "TRMAIN EXT Level Accuracy PASSED"}),
          shows({"TRMAIN EXT/5 Level Accuracy PASSED",
                 "   2V level:   2.002V Specs Lo:   1.89V Hi:   2.11V PASS", "  -2V level:"}),
          shows({"Do You wish to recalibrate?"}),
          shows({"Finished counter timer external inputs calibration"})});
  ASSERT_EQ(ext_ct(), 0) << error_text();
}

// The bench's gain, offset and channel differ from the stored constants, 3712.4 against 3675 for
// the gain, so the first EXT pass fails and Return takes the preselected Yes. For EXT/5 the typed
// 2 answers No whichever entry is preselected. A result of 0 then still needs the EXT/5 levels
// inside their log limits.
TEST_F(CtTextsTest, ExtCtCalibratingTitleStaysUpWhileItConverges) {
  start_bench(std::string(kUnit) +
              "calconst.97 = 3675\ncalconst.98 = 735\ncalconst.107 = -2050\n"
              "calconst.108 = -2050\ncalconst.44 = -67\nbench.ext_gain_a = 3712.4\n"
              "bench.ext_offset_a = -2011.3\nbench.ext_channel_a = -41.2\n");
  // The second plus-slope command opens the second pass, the first one to run under the
  // calibrating title.
  shows_when_sent("TRAEXT SLOPE:PLUS", 2, {"Calibrating TRMAIN EXT Counter/Timer Triggers"});
  script({shows({"to verify/calibrate?"}, "2\n"), shows({"TRMAIN EXT Level Accuracy FAILED"}),
          shows({"Do You wish to recalibrate?", "TRMAIN EXT Level Accuracy FAILED"}),
          shows({"TRMAIN EXT Level Accuracy PASSED"}), shows({"TRMAIN EXT/5 Level Accuracy"}),
          shows({"Do You wish to recalibrate?"}, "2\n"),
          shows({"Finished counter timer external inputs calibration"})});
  ASSERT_EQ(ext_ct(), 0) << error_text();
}

}  // namespace
