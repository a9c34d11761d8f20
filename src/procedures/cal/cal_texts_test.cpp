// The internal calibrations' and tunings' operator texts on the screen, each written out
// here as the operator reads it: the autocal titles and warnings, the brightness
// questions, the graticule detector's phases and the trigger sensitivities' instructions.
#include <cstdio>
#include <string>
#include <vector>

#include "procedures/screen_texts_test.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Runs the calibration and tuning entries with a scripted operator and checks the exact wording on
// the screen. Two kinds of check work together: shows_when_sent looks at the screen at the moment
// a given command goes out, while script queues the prompts in the order the operator meets them,
// with the answers. Both are set up before the entry is called, because the entry runs through to
// its end in one call. The trigger sensitivity case adds an operator who really turns the level
// knob, since the entry needs a usable trigger range to get as far as its later prompts.
class CalTextsTest : public ScreenTextsTest<BenchTest> {};

TEST_F(CalTextsTest, AutocalRoutinesNameWhatTheyCalibrate) {
  struct Row {
    const char* name;
    int16_t (*entry)();
    const char* command;
    std::vector<std::string> during;
    const char* done;
  };
  const Row rows[] = {
      {"autocal_sweeps",
       autocal_sweeps,
       "autocal sweeps",
       {"Calibrating Sweeps"},
       "Autocal sweeps calibration completed."},
      {"autocal_trig",
       autocal_trig,
       "autocal triggers",
       {"Calibrating Trigger Paths", "Please check the DUT crt during the test for the",
        "\"Enhanced Accurary requires an 58K plugin\"",
        "warning message.  If this message appears, power", "cycle the DUT and repeat the test."},
       "Autocal triggers calibration completed."},
      {"autocal_vert",
       autocal_vert,
       "autocal disp_path",
       {"Calibrating Display Paths"},
       "Autocal disp_path calibration completed."},
  };
  for (const Row& r : rows) {
    // TearDown and SetUp give each row its own bench, so the checks and scripted answers of one
    // autocal do not reach the next. The calls stay paired: the first TearDown closes what the
    // framework opened, and the framework closes the last SetUp.
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    start_bench("enhanced = yes\n");
    shows_when_sent(r.command, 1, r.during);
    script({shows({r.done})});
    ASSERT_EQ(r.entry(), 0) << error_text();
  }
}

TEST_F(CalTextsTest, AFailedAutocalSaysSo) {
  // The profile makes the display path autocal fail. The operator still gets a closing prompt to
  // answer before the entry returns -1.
  start_bench("cal.refuse_disp_path = 236\n");
  script({shows({"Autocal disp_path calibration FAILED."})});
  EXPECT_EQ(autocal_vert(), -1);
}

TEST_F(CalTextsTest, EnhancedAccuracyIsAnnouncedWhileItRuns) {
  // Unlike the autocal table above, this profile has no "enhanced = yes", and here the entry is
  // expected to send "selfcal force" with its own text before the trigger autocal completes.
  start_bench("");
  shows_when_sent("srqmask opcmpl:on;selfcal force", 1, {"Executing Auto Calibration"});
  script({shows({"Autocal triggers calibration completed."})});
  ASSERT_EQ(autocal_trig(), 0) << error_text();
}

TEST_F(CalTextsTest, AutocalBrightAsksAboutTheDot) {
  start_bench("calconst.130 = 100\nenhanced = yes\n");
  shows_when_sent("autocal triggers", 1,
                  {"Watch DUT crt for a \"dot\" during cal.  The dot should",
                   "be visible without a \"halo\"."});
  // Answer 1 picks "OK", the first of the five choices, so one question is enough and the entry
  // returns 0.
  script({shows({"There should have been a visible dot during cal, but should",
                 "not have had a \"halo\". Was intensity level during cal OK?", "OK",
                 "Extremely Dim", "Too Dim", "Too Bright", "Extremely Bright"},
                "1\n")});
  ASSERT_EQ(autocal_bright(), 0) << error_text();
}

TEST_F(CalTextsTest, AutosetBrightOffersTheDefaultAndShowsTheIntensity) {
  // 1.5 lies below the 1.8 to 2.1 window of a plain 58604 but inside the 0.8 to 2.1 window of the
  // other models, so the out of range prompt depends on the bench's model. The 1.95 shown next
  // lies inside both.
  start_bench("calconst.337 = 1.5\n");
  script({shows({"Autoset calconstant out of range.", "Shall I set it to its default level?"}),
          shows({"Current intensity: 1.95. Is trace intensity level OK?",
                 "Trace should be visible without much halo.", "Extremely Bright"},
                "1\n")});
  ASSERT_EQ(autoset_bright(), 0) << error_text();
}

TEST_F(CalTextsTest, SaveFactoryWarnsWhileItSaves) {
  start_bench("");
  // The warning has to be checked as the command goes out: save_factory draws it before sending
  // "savefactory" and clears it as soon as the wait for the DUT is over.
  shows_when_sent(
      "savefactory", 1,
      {"Saving Calibration Calconstants", "WARNING!! Do Not turn off the mainframe while this",
       "test is in progress.  Serious calibration constant", "corruption will occur."});
  script({shows({"Calibration Constants Saved in EEROM"})});
  ASSERT_EQ(save_factory(), 0) << error_text();
}

TEST_F(CalTextsTest, GratPrepNamesEachPhasesWatchTextQuestionAndAnswers) {
  // These constants are the levels the detector commands carry (132 gives "vplus3: 2000", 115
  // gives "hx1plus4: 1500"). With no bench offsets each level is already right, so answering OK
  // throughout keeps the command text the same.
  start_bench(
      "calconst.132 = 2000\ncalconst.133 = 1000\ncalconst.115 = 1500\ncalconst.116 = 1400\n"
      "calconst.117 = 1300\ncalconst.118 = 1200\ncalconst.121 = 1100\ncalconst.122 = 900\n"
      "calconst.123 = 800\ncalconst.124 = 700\ncalconst.6 = 100\ncalconst.9 = 300\n"
      "calconst.10 = 500\n");
  // The same command goes out once per phase while the answers are OK, so the count tells the
  // phases apart: run 1 is for the crossing, run 2 for the position, run 3 for the spike
  // amplitude.
  shows_when_sent("srqmask opcmpl:on;gratdetect vplus3: 2000", 1,
                  {"Calibrating gratdetect vplus3, step 1 of 2",
                   "Watch the DUT CRT for vertical location of the beam"});
  shows_when_sent("srqmask opcmpl:on;gratdetect vplus3: 2000", 2,
                  {"Watch the DUT CRT for horizontal position of the beam"});
  shows_when_sent("srqmask opcmpl:on;gratdetect vplus3: 2000", 3,
                  {"Wait for grat detect to stop then note waveform amplitude"});
  shows_when_sent("srqmask opcmpl:on;gratdetect hx1plus4: 1500", 1,
                  {"Calibrating gratdetect hx1plus4, step 1 of 8",
                   "Watch the DUT CRT for horizontal location of the beam"});
  shows_when_sent("srqmask opcmpl:on;gratdetect hx1plus4: 1500", 2,
                  {"Watch the DUT CRT for vertical position of the beam"});
  // The order matters, since the operator answers by number: 1 is OK, 2 and 3 are high, 4 and 5
  // are low, 6 repeats the step. The left/right list follows the same pattern.
  const std::vector<std::string> high_low = {" OK",      " VERY HIGH", " TOO HIGH",
                                             " TOO LOW", " VERY LOW",  " REPEAT STEP"};
  const std::vector<std::string> left_right = {
      " OK",         " VERY FAR LEFT", " TOO FAR LEFT", " TOO FAR RIGHT", " VERY FAR RIGHT",
      " REPEAT STEP"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The menu is left at its default, which runs both groups. The answer lists swap between them: a
  // vertical step judges the crossing as high or low and the position as left or right, a
  // horizontal step the other way round. The position is asked in the first step of each group, so
  // vminus3 goes from crossing straight to spike.
  script({shows({"Which calibration step(s) do you wish to run?", " Both", " Vertical only",
                 " Horizontal only", " None"}),
          shows(with({"Did trace cross proper graticule? ( + or - 3rd grat)"}, high_low), "1\n"),
          shows(with({"Is trace 0.1 - 0.3 divs left of center vertical graticule?"}, left_right),
                "1\n"),
          shows(with({"Is center spike greater than 3 divs or barely clipped?",
                      "Calibrating gratdetect vplus3, step 1 of 2"},
                     high_low),
                "1\n"),
          shows({"Calibrating gratdetect vminus3, step 2 of 2"}, "1\n"),
          shows({"Is center spike greater than 3 divs or barely clipped?"}, "1\n"),
          shows(with({"Did trace cross proper graticule? ( + or - 4th grat)"}, left_right), "1\n"),
          shows(with({"Is trace 0.1 - 0.3 divs below of center graticule?"}, high_low), "1\n")});
  // What remains is the spike question of hx1plus4 and two questions for each of the other seven
  // horizontal steps, 15 in all. They are matched by title alone because their wording has been
  // checked above.
  for (int i = 0; i < 1 + 7 * 2; ++i) script({type("Calibrating gratdetect", "1\n")});
  ASSERT_EQ(grat_prep(), 0) << error_text();
}

// The trigger sensitivities: the operator's synthesizer and trigger-range instructions.
class TrigSensTextsTest : public CalTextsTest {
 protected:
  // The operator finds the top (or bottom) of the stable range with the level knob.
  std::string find_edge(const std::string& knob, bool top) {
    clock_->advance_by(1000);
    // The knob's name gives the trace's: "trmain_level" becomes "trmain_trace".
    const std::string trace = knob.substr(0, knob.find('_')) + "_trace";
    double edge = 0;
    bool found = false;
    for (int n = 0; n <= 2000; ++n) {
      const double level = -0.1 + n * 0.0001;
      unit().bench_set(knob, level);
      // The sweep runs upwards from -0.1 to 0.1. For the top each stable level overwrites the one
      // before, so the last one stays; for the bottom the first one is kept. With a stable range
      // of -0.02 to 0.03 the results are 0.03 and -0.02.
      if (unit().bench_get(trace) == 1.0 && (top || !found)) {
        edge = level;
        found = true;
      }
    }
    // The sweep leaves the knob at 0.1, so it must be turned back to the edge before Return is
    // pressed. If no level was stable, the edge is 0.
    unit().bench_set(knob, edge);
    return "\n";
  }
  Step edge(const std::vector<std::string>& texts, const std::string& knob, bool top) {
    // The step is found by its first text, then checks all of them before the knob moves. The
    // texts and the knob name are captured by value because the step runs long after the caller's
    // temporary list is gone.
    return Step{texts.front(), [this, texts, knob, top] {
                  (void)shows(texts).keys();
                  return find_edge(knob, top);
                }};
  }
};

TEST_F(TrigSensTextsTest, TrigSensMainTellsTheOperatorEachSensitivity) {
  start_bench("");
  const std::vector<std::string> top = {"Please adjust trigger level to the top of the stable",
                                        "trigger range.  (I.E. further increase of trigger level",
                                        "causes unstable trace and the appropriate trigger light",
                                        "to blink.)"};
  const std::vector<std::string> bottom = {
      "Please adjust trigger level to the bottom of the stable",
      "trigger range.  (I.E. further decrease of trigger level",
      "causes unstable trace and the appropriate trigger light", "to blink.)"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Registered first although it is met last: the autocal is rerun after all three sensitivities.
  shows_when_sent("autocal triggers", 1, {"Rerunning Autocal Triggers"});
  for (const char* s : {"38.9", "74.2", "116"}) {
    script({set(std::string("Set Frequency Synthesizer amplitude for ") + s + " mV", "synth_mv",
                std::stod(s), "\n")});
    // The smallest amplitude belongs to the high sensitivity. Comparing through std::string
    // compares the characters, not the pointers.
    const std::string level = std::string(s) == "38.9"   ? "High"
                              : s == std::string("74.2") ? "Medium"
                                                         : "Low";
    // The prompt for the top names the sensitivity, as in "Adjusting TRMAIN High Sensitivity",
    // while the one for the bottom leaves the name out.
    script({edge(with({"Getting High Trigger Level", "Adjusting TRMAIN " + level + " Sensitivity"},
                      top),
                 "trmain_level", true),
            edge(with({"Getting Low Trigger Level", "Adjusting TRMAIN Sensitivity"}, bottom),
                 "trmain_level", false)});
  }
  script({shows({"Trigger Sensitivity Calibration Completed"})});
  ASSERT_EQ(trig_sens_main(), 0) << error_text();
}

}  // namespace
