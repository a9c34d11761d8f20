// The display, CRT and vertical procedures' operator texts on the screen, each written out
// here as the operator reads it.
#include <string>
#include <vector>

#include "procedures/display/display_test_fixture.h"
#include "procedures/screen_texts_test.h"
#include "testlib/test_entries.h"

namespace {

// Runs display procedures against the simulated unit and checks the texts the operator meets on
// the way. A test first starts the bench with chosen constants, then queues steps in the order the
// procedure will ask, and last calls the procedure, so script and hooks must be in place before
// that call. Each step waits for a screen, checks its lines and supplies the keys that carry the
// procedure to the next one. Titles that pass without a prompt are caught through hooks on the
// command sent while they are up.
class DisplayTextsTest : public ScreenTextsTest<DisplayTest> {};

// Builds a new list with one more line in front. The list comes in by value, so a caller's
// constant such as keys stays as it was and can be used again for a later screen.
std::vector<std::string> with(std::string first, std::vector<std::string> rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

// Walks the longest path: the left slot fails its first check, the offer to readjust is taken,
// both slots are adjusted and both are checked again. The order of the script follows the slot
// table, left before center in each round. The final 0 comes from the second round alone, as
// verify overwrites the first round's results.
TEST_F(DisplayTextsTest, VertGainGuidesVerificationAdjustmentAndSummary) {
  start("calconst.21 = 400\nbench.vg_left_code = 440\n");
  shows_when_sent("TBMAIN TIME:5e-5", 1, {"Verifying Vertical Gain"});
  shows_when_sent("mcalconstant?21", 1, {"Adjusting vertical gain"});
  // The same two-line question and Pass/Fail menu come up four times, twice in each round, so they
  // are written once. Only the first use answers "2\n", the menu's second item, which is Fail.
  const std::vector<std::string> judge = {"If the plus third trace is within 0.06 divisions of the",
                                          "plus third graticule line then the test PASSES.", "Pass",
                                          "Fail"};
  // The left slot's screen is checked with the title "Adjusting vertical gain" in front, the
  // center slot's with these lines alone.
  const std::vector<std::string> keys = {
      "Using the increment/decrement keys on the keyboard, adjust",
      "gain until traces are -EXACTLY- on the graticules.", "Press <Return> when finished."};
  script({shows({"On LEFT Signal Standardizer,"}), shows(judge, "2\n"),
          shows({"On CENTER Signal Standardizer,"}), shows(judge),
          shows({"Vertical Gain Left Slot FAILED",
                 "Do you want to readjust vertical gain accuracy?", "Yes", "No"}),
          shows({"On LEFT Signal Standardizer,"}), shows(with("Adjusting vertical gain", keys)),
          shows({"On CENTER Signal Standardizer,"}), shows(keys),
          shows({"On LEFT Signal Standardizer,"}), shows(judge),
          shows({"On CENTER Signal Standardizer,"}), shows(judge),
          shows({"Vertical Gain PASSED"})});
  ASSERT_EQ(vert_gain(), 0) << error_text();
}

// Covers each combination with at least one failed slot. A row holds the left answer, the center
// answer and the summary they must lead to, where "2\n" picks Fail and "\n" keeps the preselected
// Pass.
TEST_F(DisplayTextsTest, VertGainSummaryNamesTheFailedSlots) {
  const char* const rows[][3] = {{"2\n", "\n", "Vertical Gain Left Slot FAILED"},
                                 {"\n", "2\n", "Vertical Gain Center Slot FAILED"},
                                 {"2\n", "2\n", "Vertical Gain Left and Center Slots FAILED"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r[2]);
    // The framework sets the fixture up once for the whole test, so each row tears it down and
    // builds it again. Without this a row would run on the unit and script of the row before.
    TearDown();
    SetUp();
    start("calconst.21 = 400\n");
    // The readjust offer has Yes preselected after a failure, so the last step must send "2\n". A
    // plain Return would lead into the adjustment, for which this script has no steps.
    script({type("On LEFT Signal Standardizer,", "\n"), type("then the test PASSES.", r[0]),
            type("On CENTER Signal Standardizer,", "\n"), type("then the test PASSES.", r[1]),
            shows({r[2]}, "2\n")});
    // With the offer declined the first round's results are final, so any failed slot makes the
    // procedure return -1, with the same error text whichever slot it was.
    EXPECT_EQ(vert_gain(), -1);
    EXPECT_EQ(error_text(), "VERTICAL GAIN DID NOT MEET SPEC.");
  }
}

// Follows the horizontal cursors first, then the vertical ones. The limits fit the lines named in
// the prompts: from the third to the minus third line is 6 divisions, giving 5.950 to 6.050, and
// from the fourth to the minus fourth is 8, giving 7.950 to 8.050. The return value is dropped
// because only the texts are under test here.
TEST_F(DisplayTextsTest, CalCurGratMatchAsksForBothCursorPairs) {
  start("");
  shows_when_sent("CURSOR VERTICAL", 1, {"Testing delta cursor accuracy"});
  script({shows({"Where the center graticule line crosses the cursors,",
                 "verify the upper and lower cursors are on the third",
                 "graticule line and the minus third graticule line.",
                 "If either cursor is not, then reposition it by adjusting",
                 "the appropriate cursor position knob."}),
          shows({"CURSOR GRATICULE alignment", "meas ", " lospec  5.950 hispec  6.050"}),
          shows({"Where the center graticule line crosses the cursors,",
                 "verify the right and left cursors are on the fourth",
                 "graticule line and the minus fourth graticule line.",
                 "If either cursor is not, then reposition it by adjusting",
                 "the appropriate cursor position knob."}),
          shows({"CURSOR GRATICULE alignment", " lospec  7.950 hispec  8.050"})});
  (void)cal_cur_grat_match();
}

// Both checks pass, yet the adjustment is taken so that its text appears too. Constant 3 is the
// ACVS value divided by 16, so 150 stands for 2400, the same number the bench is given. As the
// light passed, No is preselected at the adjust question and "1\n" is needed to say Yes.
TEST_F(DisplayTextsTest, GratLightAsksAboutTheShieldAndTheLight) {
  start("calconst.3 = 150\nbench.grat_code = 2400\n");
  script(
      {shows({"Is the signal random with little", "evidence of a stable sinewave.", "Yes", "No"}),
       shows({"Set test scope vertical to 1V/div, timebase for 2mS/div", "and line trigger.",
              "Adjust the test scope for a stable display"}),
       shows({"Are the line-frequency spikes (if any) less than 3 Vp-p", "AND",
              "is the envelope of the waveform about 1 Vp-p.",
              "Ignore the large intermittant spikes."}),
       shows({"Are the amplitudes OK?"}), shows({"Do you wish to adjust?"}, "1\n"),
       shows({"Use the inc/dec keys to adjust the test scope display for",
              "line-frequency spikes (if any) of less than 3 Vp-p AND an",
              "envelope of about 1 Vp-p.", "Ignore the large intermittent spikes."}),
       shows({"Remove scope probe from U421."})});
  ASSERT_EQ(grat_light(), 0) << error_text();
}

// Each row answers the shield and light questions and names the error that must result. The rows
// reach failure states 1, 2 and 3 in turn, which shows that a second failure is joined to the
// first and does not replace it.
TEST_F(DisplayTextsTest, GratLightFailuresHaveTheirOwnTexts) {
  struct Row {
    const char* shield;
    const char* light;
    const char* error;
  };
  const Row rows[] = {{"2\n", "\n", "FAILED ELECTROSTATIC SHIELD CHECK"},
                      {"\n", "2\n", "FAILED GRATICULE LIGHT CHECK"},
                      {"2\n", "2\n", "FAILED ELECTROSTATIC SHIELD AND GRATICULE LIGHT CHECK"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.error);
    TearDown();
    SetUp();
    start("calconst.3 = 150\n");
    // Declining with "2\n" works for all rows, although the preselected answer differs: it is No
    // when the light passed and Yes when it failed. An adjustment would clear the light failure
    // and rows two and three would no longer give their error.
    script({type("evidence of a stable sinewave.", r.shield),
            type("Adjust the test scope for a stable display", "\n"),
            type("Ignore the large intermittant spikes.", "\n"),
            type("Are the amplitudes OK?", r.light), type("Do you wish to adjust?", "2\n"),
            type("Remove scope probe from U421.", "\n")});
    EXPECT_EQ(grat_light(), -1);
    EXPECT_EQ(error_text(), r.error);
  }
}

// Starts at 90, reports the edge as not visible, and raises the value to the upper limit of 100
// before checking again. K moves by ten, so a single key is enough. The guidance text is expected
// twice, once for the first check and once for the check after the adjustment.
TEST_F(DisplayTextsTest, WritingRateGuidesTheCheckAndTheAdjustment) {
  start("calconst.138 = 90\nbench.wr_threshold = 95\n");
  const std::vector<std::string> watch = {
      "Shield the DUT CRT screen from overhead light glare using",
      "a visor or dark colored object.  Watch the screen and press",
      "the TRIGGER RESET button.  Check that the rising edge is",
      "momentarily visible on the screen.  After the waveform has",
      "swept, the readout will appear briefly.  To repeat the check",
      "press the RESET button again."};
  script({shows({"Connect front panel CALIBRATOR to CH1 of left plugin"}),
          shows_block({"Adjust MAIN INTENSITY, HORIZONTAL POS, and VERTICAL SIZE",
                       "until the rising edge of the waveform touches the bottom",
                       "of the left cursor and the top of the right cursor."}),
          shows_block(watch), shows({"Was the rising edge visible?"}, "2\n"),
          shows({"Do you wish to readjust?"}),
          Step{"writing rate value: 90 Lo limit: 75 Hi limit: 100",
               [this] {
                 // The step waits for the value line, and the block of guidance on the same screen
                 // is checked from inside it. Calling keys() on the inner step runs its check and
                 // hands back the "K", which becomes this step's answer.
                 return shows_block({"Shield the CRT screen from overhead light glare using an",
                                     "oscilloscope visor or dark colored object held above the",
                                     "screen.  Press TRIGGER RESET to view the rising edge.", "",
                                     "Use the INC key to increase sweep intensity.",
                                     "Use the DEC key to decrease sweep intensity.",
                                     "Use the DUT TRIGGER RESET button to view the rising edge",
                                     "without changing sweep intensity.", "",
                                     "PRESS CARRIAGE RETURN TO CONTINUE."},
                                    "K")
                     .keys();
               }},
          Step{"writing rate value: 100 Lo limit: 75 Hi limit: 100",
               [this] {
                 // 100 is inside the window: no warning.
                 EXPECT_FALSE(on_screen("WARNING!")) << screen();
                 // Return ends the adjustment at 100, and that value must reappear in the closing
                 // text.
                 return std::string("\n");
               }},
          shows(watch), shows({"Was the rising edge visible?"}),
          shows({"Intensity Limit Calibration PASSED", "writing rate value: 100"})});
  ASSERT_EQ(writing_rate(), 0) << error_text();
}

// J asks for ten less, which would take 76 to 66, but the value stops at the lower limit of 75 and
// the warning appears. The edge is reported visible from the start, so the readjustment is
// requested with an explicit "1\n".
TEST_F(DisplayTextsTest, WritingRateWarnsAtItsLowLimit) {
  start("calconst.138 = 76\nbench.wr_threshold = 70\n");
  script({type("Connect front panel CALIBRATOR to CH1 of left plugin", "\n"),
          type("of the left cursor and the top of the right cursor.", "\n"),
          type("press the RESET button again.", "\n"), type("Was the rising edge visible?", "\n"),
          type("Do you wish to readjust?", "1\n"),
          type("writing rate value: 76 Lo limit: 75 Hi limit: 100", "J"),
          shows({"writing rate value: 75 Lo limit: 75 Hi limit: 100",
                 "WARNING! Further decrease would cause value to exceed limit"}),
          type("press the RESET button again.", "\n"), type("Was the rising edge visible?", "\n"),
          type("Intensity Limit Calibration PASSED", "\n")});
  ASSERT_EQ(writing_rate(), 0) << error_text();
}

// Neither title waits for a key, so both are checked at the moment a command goes out. The first
// is set just before the slow sweep is sent. The second is left by the last try of the bisection
// and is still up when the warning is switched off.
TEST_F(DisplayTextsTest, McpCutoffNamesItsSettings) {
  start("");
  shows_when_sent("tbmain time:5e-3;intens character:0", 1, {"Setting main sweep intensity"});
  // The bisection shows each command it sends as the title.
  shows_when_sent("srqmask inwarn:off", 1, {"mcalconstant 336:", ";abstouch 7,20"});
  script({shows({"Intensity Limit Calibration Completed successfully."})});
  ASSERT_EQ(mcp_cutoff(), 0) << error_text();
}

// One step is enough, since the procedure prompts once, between opening the limit and reading the
// intensity back.
TEST_F(DisplayTextsTest, McpRoLimitAsksForTheCharacterIntensity) {
  start("");
  script({shows({"Adjust CHAR INTENSITY for maximum desirable intensity."})});
  ASSERT_EQ(mcp_ro_limit(), 0) << error_text();
}

// Answering "1\n" says the separation is more than 0.2 divisions, which gives the out-of-tolerance
// text, and the next answer leads on to the trimmers. The expected 0 shows that a bad first look
// is no failure once the recalibration has been gone through.
TEST_F(DisplayTextsTest, CrtVectorNamesTheCurvesAndAsksAboutTheSeparation) {
  start("");
  shows_when_sent("display vector;trace1 desc:sto1vssto2", 1,
                  {"Transferring horizontal curve to the DUT"});
  script({shows({"Is the trace separation at center screen more",
                 "than 0.2 divs along the horizontal axis?", "Yes", "No"},
                "1\n"),
          shows({"Stored waveform vectors out of tolerance.", "Do you wish to recalibrate?"}),
          Step{"Adjust R183 and R184 on A11 Main Processor Board", [this] {
                 (void)shows({"Adjust CRT vectors"}).keys();
                 // The title and the block share one screen, so two checks run in one step. The
                 // keys of the title check are thrown away and only those of the block are sent,
                 // otherwise the screen would be answered twice.
                 return shows_block({"Adjust R183 and R184 on A11 Main Processor Board",
                                     "for minimum trace separation", "",
                                     "NOTE! R184 has minimal effect on the display."})
                     .keys();
               }}});
  ASSERT_EQ(crt_vector(), 0) << error_text();
}

// A plain Return at the separation question gives the within-tolerance text, and the script ends
// at the recalibration offer with no trimmer screen after it.
TEST_F(DisplayTextsTest, CrtVectorWithinToleranceSaysSo) {
  start("");
  script({type("than 0.2 divs along the horizontal axis?", "\n"),
          shows({"Stored waveform vectors within tolerance", "Do you wish to recalibrate?"})});
  ASSERT_EQ(crt_vector(), 0) << error_text();
}

TEST_F(DisplayTextsTest, SpotShiftNamesItsTrimmers) {
  start("");
  shows_when_sent("mcalconstant 1000: 4095", 1, {"Adjust spot shift"});
  shows_block_when_sent(
      "mcalconstant 1000: 4095", 1,
      {"Adjust R600 on A12 Vertical Board and R1527 on A14 Timebase",
       "Board for mininum shift in spots on the DUT display.", "", "Press <Return> to continue"});
  on_command({"mcalconstant 1000:0", 2, [this] { term_->push_text("\n"); }});
  ASSERT_EQ(spot_shift(), 0) << error_text();
}

}  // namespace
