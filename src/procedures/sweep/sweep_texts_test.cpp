// The sweep, horizontal and timing procedures' operator texts on the screen, each written
// out here as the operator reads it.
#include <string>
#include <vector>

#include "procedures/screen_texts_test.h"
#include "procedures/sweep/sweep_bench_test.h"
#include "testlib/test_entries.h"

namespace {

// Runs sweep, horizontal and timing procedures from start to end on the bench unit and checks the
// wording the operator meets on the way. Each test first queues its script, then calls the
// procedure, which works through the queued steps in order inside the closing assertion. A step
// waits for a text and returns the keys to type, so a text checked by a step must belong to a
// prompt. Texts that stand on the screen while commands go out are tied to one of those commands
// instead, with shows_when_sent or shows_block_when_sent.
class SweepTextsTest : public ScreenTextsTest<SweepBenchTest> {
 protected:
  // The step waits for the first text and checks the whole list once it runs, so texts must not be
  // empty. Its keys are dropped, because the knob has to be turned before Return is typed. The
  // list is captured by value since the step runs after this call has returned; name is captured
  // as a bare pointer, so callers must pass something that lives on, such as a literal.
  Step knob_shows(const std::vector<std::string>& texts, const char* name, double value) {
    return Step{texts.front(), [this, texts, name, value] {
                  (void)shows(texts).keys();
                  // Simulated time moves on first, and only then does the bench value change, just
                  // before Return goes back to the procedure.
                  clock_->advance_by(2000);
                  unit().bench_set(name, value);
                  return std::string("\n");
                }};
  }
};

TEST_F(SweepTextsTest, LinearityCorrectionWarnsAndGuidesEachAdjustment) {
  start_bench("model = 58604\ncalconst.23 = 2000\n");
  // This text comes with no prompt to answer, so it is tied to the query of constant 23 and not
  // put into the script.
  shows_when_sent("mcalconstant?23", 1, {"Loading default correction factors."});
  const std::vector<std::string> adjust = {
      "Use INC/DEC keys to adjust timing until it is correct",
      "over 8 divisions (+/- 0.15 divisions).",
      "",
      "WARNING!  DO NOT move horizontal position while adjusting",
      "timing.  If it is necessary to align markers, use vertical",
      "positioning.",
      "",
      "Press <Return> to continue."};
  // The title, then the adjustment's body line by line.
  auto adjusting = [this, adjust](const std::string& title) {
    // The step waits for the title alone, as the body is the same for each adjustment and could
    // not tell one from the next. Title and body are captured by value because the lambda outlives
    // the call that made it.
    return Step{title, [this, title, adjust] {
                  (void)shows({title}).keys();
                  // Only the body's keys are returned. The title's keys were discarded above, so
                  // one screen gets one answer; returning both would leave keys over for the next
                  // prompt.
                  return shows_block(adjust).keys();
                }};
  };
  // The prompts stand in the order the procedure gives them. The end-of-trace prompt is the one
  // that needs a knob: main_position goes to 4.5 before Return, while the others are answered with
  // keys alone.
  script({shows_block({"Note! When it is necessary to align a marker with a",
                       "graticule, use the vertical position.  Adjusting horizontal",
                       "position will reset the sweep gain to it's default",
                       "value and may cause serious miscalibration!!"}),
          shows({"Adjust Signal Standardizer AMPLITUDE and POSITION for",
                 "6 division display on  DUT."}),
          knob_shows({"Position end of useable trace to -4th graticule.",
                      "It may be necessary to turn intensity up to view", "the end of the sweep."},
                     "main_position", 4.5),
          adjusting("Adjusting default correction factors.")});
  // Further calls of script add to the steps already queued, so these five follow the default
  // correction. The first title becomes "Adjust timing at -50 divisions"; the std::string in front
  // is needed, since two plain literals cannot be joined with +.
  for (const char* at : {"-50", "-27", "0", "20", "41"})
    script({adjusting(std::string("Adjust timing at ") + at + " divisions")});
  // The closing question lists its two choices as texts as well. No keys are given here, so the
  // step sends the answer shows uses by default, and the test then requires a result of 0.
  script({shows({"Use Horizontal Position Knob to check timing from -50 to +50 divisions.",
                 "Is timing within +/- 0.17 divs?", "Yes", "No"})});
  ASSERT_EQ(a_swp_lin(), 0) << error_text();
}

TEST_F(SweepTextsTest, SweepGainNamesEachGainAndTheKeys) {
  // The three constants start from different values, 2000, 2100 and 1900, so the three gains do
  // not begin alike.
  start_bench("model = 58604\ncalconst.22 = 2000\ncalconst.23 = 2100\ncalconst.24 = 1900\n");
  shows_when_sent("tbmain time:1e-3", 1, {"Adjusting Sweep Gain"});
  const std::vector<std::string> keys = {"Using the INC/DEC keys, adjust gain until markers are",
                                         "as close as possible to the +4th graticule and",
                                         "-4th graticule.",
                                         " ",
                                         " ",
                                         " ",
                                         " ",
                                         "PRESS <RETURN> TO CONTINUE"};
  // The step's title, then the keys' body line by line.
  auto adjusting = [this, keys](const std::string& title) {
    // Same pattern as in the linearity test: wait for the title, check it, and let the shared body
    // supply the single answer.
    return Step{title, [this, title, keys] {
                  (void)shows({title}).keys();
                  return shows_block(keys).keys();
                }};
  };
  // The X10 main title appears in two steps on purpose: first together with the request for 0.1 mS
  // markers, then again above the key instructions. Dropping either would leave a prompt without
  // its step.
  script({adjusting("Adjusting X1 Sweep Gain"),
          shows({"Set generator for 0.1mS markers.", "Adjusting X10 Main Sweep Gain"}),
          adjusting("Adjusting X10 Main Sweep Gain"), adjusting("Adjusting X10 Delay Sweep Gain")});
  ASSERT_EQ(sweep_gain(), 0) << error_text();
}

TEST_F(SweepTextsTest, HorGainGuidesBothSlotsAndTheAdjustment) {
  start_bench("model = 58604\ncalconst.26 = 2000\ncalconst.27 = 2050\n");
  // The three trace commands follow the course of the procedure: the left signal alone, then left
  // against center, then left against right, each with its own title.
  shows_when_sent("trace1 desc:l", 1, {"Testing horizontal gain"});
  shows_when_sent("TRACE1 DESC:LvsC", 1, {"Testing CENTER horizontal gain"});
  shows_when_sent("TRACE1 DESC:LvsR", 1, {"Testing RIGHT horizontal gain"});
  // Both slots are judged by this same question, so the list is shared and only the answer
  // differs.
  const std::vector<std::string> judge = {
      "If the plus fourth trace is within 0.06 divisions of the",
      "plus fourth graticule line then the test PASSES.", "Pass", "Fail"};
  // The script takes both outcomes in one run. The center slot gets the default answer and is
  // reported as PASSED; the right slot gets "2", which picks Fail, and is reported as FAILED
  // before the gain adjustment follows. The run still has to return 0, so a failed verification
  // that leads into the adjustment is not an error of the procedure.
  script({shows({"Adjust the LEFT Signal Standardizer", "for 6 division display."}),
          shows({"Adjust CENTER Signal Standardizer to place bright trace",
                 "near the center graticule.  Position the minus fourth",
                 "trace over the minus fourth graticule line."}),
          shows(judge), shows({"HORIZONTAL GAIN verification PASSED.", "Do you wish to adjust?"}),
          shows({"Turn off the DUT power and move the CENTER Signal",
                 "Standardizer to the RIGHT slot. Then turn on the DUT",
                 "power and allow completion of its power up sequence."}),
          shows({"Adjust RIGHT Signal Standardizer to place bright trace",
                 "near the center graticule.  Position the minus fourth",
                 "trace over the minus fourth graticule line."}),
          shows(judge, "2\n"),
          shows({"HORIZONTAL GAIN verification FAILED.", "Do you wish to adjust?"}),
          shows({"Using the increment/decrement keys on the keyboard, adjust",
                 "gain until the traces are -EXACTLY- on the graticules."})});
  ASSERT_EQ(hor_gain(), 0) << error_text();
}

TEST_F(SweepTextsTest, HorMagRegGuidesTheMeasurementAndTheAdjustment) {
  start_bench("model = 58604\n");
  shows_when_sent("tbmain time:1e-3;intensity main:50;trace1 desc:l", 1,
                  {"Adjust Horizontal Mag Registration"});
  // The instructions are checked when the magnifier is switched off, because they stay up while
  // commands are being sent and are not part of the script.
  shows_block_when_sent(
      "TBMAIN MAGNIFIER:OFF", 1,
      {"When the trace is in 10X, adjust front panel horizontal",
       "position to place marker on center graticule.", " ",
       "When the trace is in 1X, adjust R1411 on timebase board",
       "to place marker on center graticule.", "NOTE!  Adjusting R1411 moves the entire display.",
       " ", "Repeat adjustments until trace shift between 10X and",
       "1X sweeps is less than 0.2 divs.", "Press <RETURN> when finished."});
  // The Return that the instructions ask for is pushed into the terminal when the magnifier is
  // switched on, since no scripted step waits for that screen.
  on_command({"TBMAIN MAGNIFIER:ON", 1, [this] { term_->push_text("\n"); }});
  // One measurement asks for the cursor twice, and the test goes through two measurements, so this
  // list is used four times.
  const std::vector<std::string> cursor = {"Use the left knob to position the cursor at center",
                                           "screen to the peak of the marker at center screen."};
  // The first measurement shows a shift of 0.00 within -0.40 to 0.40, and "1" asks for the
  // adjustment although it passed. The marker and cursor prompts then come round again, and the
  // second question gets the default answer.
  script({shows({"Adjust Signal Standardizer AMPLITUDE and POSITION",
                 "for 5 div markers centered on screen."}),
          shows({"Position peak of second marker to center graticule"}), shows(cursor),
          shows(cursor),
          shows({"Shift: 0.00  Lo Spec: -0.40  Hi Spec: 0.40",
                 "Mag Registration Passed.  Do you want to adjust?"},
                "1\n"),
          shows({"Position peak of second marker to center graticule"}), shows(cursor),
          shows(cursor), shows({"Mag Registration Passed.  Do you want to adjust?"})});
  ASSERT_EQ(hor_mag_reg(), 0) << error_text();
}

TEST_F(SweepTextsTest, Timing5nsAsksForTheErrorAndShowsBothChecks) {
  // Constant 344 starts at 12 so that the range screen must appear: an entered error of 0 leaves
  // it at 12 + 0 = 12, outside the limits of 10 either way.
  start_bench("model = 58604\ncalconst.344 = 12\n");
  // The title is set just before the intensities are queried, which makes that query the moment to
  // look for it.
  shows_when_sent("intensity?", 1, {"Recalibrating Sweeps"});
  const std::vector<std::string> enter = {"Adjust variable timing on time mark generator until",
                                          "markers near -4th and +4th graticules are as close as",
                                          "possible to the graticules. Enter the timing error.",
                                          "If timing is fast, enter a plus number.  If timing",
                                          "is slow, enter a negative number"};
  // The second entry uses the same prompt under a title, so the expected list is the first one
  // with the title put in front. The step therefore waits for the title and cannot be mistaken for
  // the first entry.
  std::vector<std::string> check = enter;
  check.insert(check.begin(), "Checking Sweep Accuracy");
  // A deviation of 0 passes although the constant was out of range, so the result is still 0. The
  // PASSED title is expected twice: with the deviation line, and again after the variable timing
  // is turned off.
  script({shows({"Place rising edge of marker on -4th graticule."}), shows_block(enter, "0\n"),
          shows({"value: 12.00 Low Spec: -10.00  High Spec: 10.00",
                 "Timing calconstant out of range"}),
          shows(check, "0\n"),
          shows({"5nS timing PASSED", "Timing Deviation: 0.00 Low Spec: -0.875  High Spec: 0.875"}),
          shows({"Turn off variable timing."}), shows({"5nS timing PASSED"})});
  ASSERT_EQ(timing_5ns(), 0) << error_text();
}

// Both steps are instructions to follow from the manual, so the script has just two prompts and
// sets no bench values.
TEST_F(SweepTextsTest, HiSpdAdjPointsToTheManual) {
  start_bench("model = 58604\n");
  script({shows({"Check timing linearity. See manual for procedure",
                 "to determine timing linearity."}),
          shows({"If necessary, adjust high speed timing pot R1410",
                 "on the A14 Timbase Board according to procedure found", "in the manual."})});
  ASSERT_EQ(hi_spd_adj(), 0) << error_text();
}

TEST_F(SweepTextsTest, ProbeSkewAdjRngGuidesItsSetupAndCheckSteps) {
  start_bench("model = 58604\nbench.probe_skew = 10e-9\n");
  use_station_files();
  shows_when_sent("trace1 desc:l;tbmain time:5e-9,mag:off,position:-2", 1,
                  {"PROBE SKEW ADJUSTMENT RANGE", "Setup Step"});
  shows_when_sent("abstouch 4,16;abstouch 1,10", 1, {"PROBE SKEW ADJUSTMENT RANGE", "Check Step"});
  // The same edge is marked at both ends of the skew setting: the left cursor at 100 %, the right
  // one at 0 %. Skew has to be changed before the matching cursor is placed, or both cursors would
  // mark the same position.
  script({shows({"Adjust MAIN intensity if necessary.",
                 "Adjust left Signal Standardizer Position and Amplitude for",
                 "a 6 div waveform centered on screen."}),
          knob_shows({"Adjust DUT right knob to set Skew = 100%"}, "skew", 100),
          knob_shows(
              {"Adjust DUT HORIZONTAL POSITION to place rising edge on",
               "the intersection of the center vertical and center", "horizontal graticule lines."},
              "main_position", 0),
          set_to("Adjust DUT left knob to position left cursor", "cursor1", "edge_mid", "\n"),
          knob_shows({"Adjust DUT right knob to set Skew = 0%"}, "skew", 0),
          Step{"Adjust DUT right knob to position right cursor",
               [this] {
                 // The step waits for the first line of the prompt, and this checks its second
                 // line. It is an EXPECT because ASSERT macros return without a value and cannot
                 // be used in a lambda that returns a string.
                 EXPECT_TRUE(on_screen("on midpoint of rising edge."));
                 // The middle of the edge is looked up when the step runs, after skew was set to
                 // 0, so it is the edge's present place and not the one the left cursor was set
                 // to.
                 unit().bench_set("cursor2", look("edge_mid"));
                 return std::string("\n");
               }},
          shows({"PASSED PROBE SKEW ADJUSTMENT RANGE", "meas=", "s, lospec=", "s, hispec="})});
  ASSERT_EQ(probe_skew_adj_rng(), 0) << error_text();
}

}  // namespace
