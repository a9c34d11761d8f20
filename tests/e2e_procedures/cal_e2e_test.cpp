// Sessions of the cal family's procedures through velktest on a pty with the simulated
// unit and its bench: the autocal routines, the tunings the operator judges from what
// the unit's CRT shows, the factory save into the unit's non-volatile memory.
#include <cmath>

#include "e2e_procedures/procedures_fixture.h"

namespace {

// Positions in the 58604 test list.
constexpr const char* kAutocalBright = "4";
constexpr const char* kAutocalSweeps = "5";
constexpr const char* kAutocalTrig = "6";
constexpr const char* kAutocalVert = "7";
constexpr const char* kAutosetBright = "8";
constexpr const char* kGratPrep = "23";
constexpr const char* kSaveFactory = "33";
constexpr const char* kTrigSensDelay = "38";
constexpr const char* kTrigSensMain = "39";
constexpr double kEps = 1e-6;

class CalE2E : public ProceduresE2E {
 protected:
  // The operator's eye on the dot of the "triggers" autocal: the menu answer.
  static std::string dot_answer(double b) {
    return b < 70 ? "2\r" : b < 90 ? "3\r" : b > 130 ? "5\r" : b > 110 ? "4\r" : "\r";
  }
  static std::string trace_answer(double i) {
    return i < 1.7 ? "2\r" : i < 1.875 ? "3\r" : i > 2.2 ? "5\r" : i > 2.025 ? "4\r" : "\r";
  }
  // One judgement of the dot after each autocal, until the operator says OK; returns how
  // many were asked.
  int judge_dots() {
    std::optional<double> seen;
    for (int asked = 1;; ++asked) {
      wait_bench_change("dot", seen);
      expect_screen("Was intensity level during cal OK?");
      expect_prompt(kMenuPrompt);
      seen = bench_value("dot");
      judged.push_back(seen.value_or(NAN));
      const std::string keys = dot_answer(*seen);
      screen->send(keys);
      if (keys == "\r") return asked;
    }
  }
  void judge_traces() {
    std::optional<double> seen;
    for (bool first = true;; first = false) {
      if (!first) wait_bench_change("trace", seen);
      expect_screen("Is trace intensity level OK?");
      expect_prompt(kMenuPrompt);
      seen = bench_value("trace");
      ASSERT_TRUE(seen) << screen->screen_text();
      judged.push_back(*seen);
      const std::string keys = trace_answer(*seen);
      screen->send(keys);
      if (keys == "\r") return;
    }
  }
  // The operator's eye at the graticule detector's questions: the menu answer.
  std::string grat_answer() {
    const double cross = bench_value("grat_crossing").value_or(0);
    const double pos = bench_value("grat_position").value_or(0);
    const double spike = bench_value("grat_spike").value_or(0);
    if ((on_screen("( + or - 3rd grat)") || on_screen("( + or - 4th grat)")) &&
        on_screen(judged_step))
      judged.push_back(cross);
    if (on_screen("( + or - 3rd grat)"))  // HIGH/LOW
      return cross > 0.5 ? "2" : cross > 0.125 ? "3" : cross < -0.5 ? "5" : cross < -0.125 ? "4" : "";
    if (on_screen("( + or - 4th grat)"))  // LEFT/RIGHT
      return cross < -0.5 ? "2" : cross < -0.125 ? "3" : cross > 0.5 ? "5" : cross > 0.125 ? "4" : "";
    if (on_screen("left of center vertical"))
      return pos > 0.5 + kEps ? "2" : pos > 0.3 + kEps ? "3" : pos < -0.1 - kEps ? "5"
             : pos < 0.1 - kEps ? "4" : "";
    if (on_screen("below of center graticule"))
      return pos < -0.1 - kEps ? "2" : pos < 0.1 - kEps ? "3" : pos > 0.5 + kEps ? "5"
             : pos > 0.3 + kEps ? "4" : "";
    return spike > 5 + kEps ? "2" : spike > 4 + kEps ? "3" : spike < 2 - kEps ? "5"
           : spike < 3 - kEps ? "4" : "";
  }
  // Answers every question asked after a detector run until the test has ended (end on
  // the screen); returns how many were asked.
  int judge_grat(const std::string& end) {
    double runs = 0;
    for (int asked = 0;; ++asked) {
      bool next = false;
      for (int waited = 0; !next && waited < kTimeoutMs; waited += 20)
        next = screen->wait_until(
            [&] { return bench_value("grat_runs").value_or(0) > runs || on_screen(end); }, 20);
      EXPECT_TRUE(next) << screen->screen_text();
      if (!next || bench_value("grat_runs").value_or(0) <= runs) return asked;
      runs = *bench_value("grat_runs");
      EXPECT_TRUE(screen->wait_until(
          [&] {
            return screen->text_at(19).find(kMenuPrompt) != std::string::npos &&
                   (on_screen("?") && !on_screen("Watch the DUT CRT") &&
                    !on_screen("Wait for grat detect"));
          },
          kTimeoutMs))
          << screen->screen_text();
      screen->send(grat_answer() + "\r");
    }
  }
  std::vector<std::string> nvram_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // The operator's part of one trigger sensitivity: the synthesizer's amplitude, then the
  // level knob at the top and at the bottom of the range where the trace is stable.
  void sensitivity(const std::string& trigger, const char* millivolts) {
    expect_screen(std::string("Set Frequency Synthesizer amplitude for ") + millivolts + " mV");
    expect_prompt(kReturnPrompt);
    set("synth_mv", std::stod(millivolts));
    screen->send("\r");
    for (const char* edge : {"top", "bottom"}) {
      expect_screen(std::string("Please adjust trigger level to the ") + edge + " of the stable");
      expect_prompt(kReturnPrompt);
      const std::optional<double> level = bench_value(trigger + "_" + edge);
      ASSERT_TRUE(level) << screen->screen_text();
      set(trigger + "_level", *level);
      screen->send("\r");
    }
  }
  // The values the operator judged by eye (the dot, the trace, the beam's crossing), in
  // the order they were seen.
  std::vector<double> judged;
  std::string judged_step = "Calibrating gratdetect";  // the detector's steps judged
  // A failed test: its error is shown, then the run goes on to its end.
};

TEST_F(CalE2E, AutocalSweepsCalibratesAndReinitialises) {
  run_test("calconst.150 = 12\ncal.autocal.151 = 3\n", kAutocalSweeps);
  ret("Autocal sweeps calibration completed.");
  finish();
  EXPECT_EQ(records(), framed("AUTOCAL_SWEEPS", {}, true));
}

TEST_F(CalE2E, AutocalSweepsRefusedFailsTheTest) {
  run_test("cal.refuse_sweeps = 236\n", kAutocalSweeps);
  ret("Autocal sweeps calibration FAILED.");
  failed_with("AUTOCAL sweeps ROUTINE FAILED.");
  finish();
  EXPECT_EQ(records(), failed_run("AUTOCAL_SWEEPS", {}, "AUTOCAL sweeps ROUTINE FAILED."));
}

TEST_F(CalE2E, AutocalTrigInEnhancedAccuracyThenSaved) {
  // The trigger paths' constants the routine sets reach the unit's memory with the save.
  const std::string nvram = (root / "nvram").string();
  run_test("cal.nvram = " + nvram + "\ncal.autocal.140 = 17\n",
           std::string(kAutocalTrig) + "," + kSaveFactory);
  ret("Autocal triggers calibration completed.");
  ret("Calibration Constants Saved in EEROM");
  finish();
  EXPECT_EQ(records(),
            (std::vector<std::string>{"TH;AUTOCAL_TRIG;@", "TF;1:PASS;2.1;@", "TH;SAVE_FACTORY;@",
                                      "TF;1:PASS;1.11;@", "SF;1:PASS;@"}));
  const std::vector<std::string> lines = nvram_lines(nvram);
  ASSERT_EQ(lines.size(), 448u);
  EXPECT_EQ(lines[140], "140:17");
  EXPECT_EQ(lines[136], "136:201");
}

TEST_F(CalE2E, AutocalTrigWithoutThePlugInFailsBeforeTheRoutine) {
  run_test("plugin = no\n", kAutocalTrig);
  failed_with("ENHANCED ACCURACY REQUIRES AN 58K PLUGIN.");
  finish();
  EXPECT_EQ(records(),
            failed_run("AUTOCAL_TRIG", {}, "ENHANCED ACCURACY REQUIRES AN 58K PLUGIN.", "2.1"));
}

TEST_F(CalE2E, AutocalVertCalibratesTheDisplayPaths) {
  run_test("", kAutocalVert);
  ret("Autocal disp_path calibration completed.");
  finish();
  EXPECT_EQ(records(), framed("AUTOCAL_VERT", {}, true));
}

TEST_F(CalE2E, AutocalBrightOnADotThatIsRight) {
  run_test("calconst.130 = 100\n", kAutocalBright);
  EXPECT_EQ(judge_dots(), 1);
  finish();
  EXPECT_EQ(records(),
            framed("AUTOCAL_BRIGHT", {"D;P;130;100.000000; ; ; ; ; ;Info Only - Calconstant;"},
                   true, "2.1"));
}

TEST_F(CalE2E, AutocalBrightOnADimDotTunedUpByEye) {
  // 60 is very dim (+20), 80 dim (+10), 90 right.
  run_test("calconst.130 = 60\n", kAutocalBright);
  EXPECT_EQ(judge_dots(), 3);
  finish();
  EXPECT_EQ(records(),
            framed("AUTOCAL_BRIGHT", {"D;P;130;90.000000; ; ; ; ; ;Info Only - Calconstant;"}, true,
                   "2.1"));
}

TEST_F(CalE2E, AutosetBrightOutOfThe58604WindowSetToItsMiddle) {
  run_test("calconst.337 = 1.5\nbench.trace_offset = 0.15\n", kAutosetBright);
  menu("Shall I set it to its default level?", "\r");
  judge_traces();  // 1.95 shows as 2.10: too bright, then 1.90 shows 2.05, then 1.85 is right
  finish();
  EXPECT_EQ(records(), framed("AUTOSET_BRIGHT",
                              {"D;P;337;1.850000;;;;;;Info Only - Calconstant 337;"}, true, "2.2"));
}

TEST_F(CalE2E, AutosetBrightOnA58604AInItsWiderWindow) {
  run_test("calconst.337 = 1.0\nbench.trace_offset = 0.9\n", kAutosetBright, "58604A");
  judge_traces();  // no range question: 1.0 lies in 0.8 .. 2.1, and shows right
  finish();
  EXPECT_EQ(records(), framed("AUTOSET_BRIGHT",
                              {"D;P;337;1.000000;;;;;;Info Only - Calconstant 337;"}, true, "2.2"));
}

constexpr const char* kGratLevels =
    "calconst.132 = 2000\ncalconst.133 = 1000\ncalconst.115 = 1500\ncalconst.116 = 1400\n"
    "calconst.117 = 1300\ncalconst.118 = 1200\ncalconst.121 = 1100\ncalconst.122 = 900\n"
    "calconst.123 = 800\ncalconst.124 = 700\ncalconst.6 = 100\ncalconst.9 = 300\n"
    "calconst.10 = 500\n";

TEST_F(CalE2E, GratPrepBothPartsTuneWhatIsOffAndTheSaveKeepsIt) {
  // vplus3 needs 2060, hgcminus4 835; the beam sits 0.05 division left in the vertical
  // part; the spike is lowered by 10 in each part.
  const std::string nvram = (root / "nvram").string();
  run_test(std::string(kGratLevels) + "cal.nvram = " + nvram +
               "\nbench.grat_132 = 60\nbench.grat_10 = -15\nbench.grat_122 = -65\n",
           std::string(kGratPrep) + "," + kSaveFactory);
  menu("Which calibration step(s) do you wish to run?", "\r");
  // Vertical: 3 + 2 + 2, then 1 + 1; horizontal: 1 + 1 + 3 in step 1, then 2 each and
  // 2 + 1 for hgcminus4 (too far left, then right).
  EXPECT_EQ(judge_grat("Calibration Constants Saved in EEROM"), 9 + 5 + 6 * 2 + 1 + 2);
  ret("Calibration Constants Saved in EEROM");
  finish();
  EXPECT_EQ(records(),
            (std::vector<std::string>{"TH;GRAT_PREP;@", "TF;1:PASS;2.0;@", "TH;SAVE_FACTORY;@",
                                      "TF;1:PASS;1.11;@", "SF;1:PASS;@"}));
  const std::vector<std::string> lines = nvram_lines(nvram);
  ASSERT_EQ(lines.size(), 448u);
  EXPECT_EQ(lines[132], "132:2050");
  EXPECT_EQ(lines[122], "122:825");
  EXPECT_EQ(lines[10], "10:490");
  EXPECT_EQ(lines[9], "9:300");
  EXPECT_EQ(lines[6], "6:95");
}

TEST_F(CalE2E, GratPrepVerticalOnlyOnAUnitInAdjustment) {
  run_test(std::string(kGratLevels), "24", "58605A");  // grat_prep in the 58605 list
  menu("Which calibration step(s) do you wish to run?", "2\r");
  // Lowered by 5 on a 58605A the spike shows 3.0: every question is right at once.
  EXPECT_EQ(judge_grat("SPECIFY TEST(S) TO BE RUN"), 5);
  finish();
  EXPECT_EQ(records(), framed("GRAT_PREP", {}, true));
}

TEST_F(CalE2E, GratPrepNoneRunsNothing) {
  run_test(std::string(kGratLevels), kGratPrep);
  menu("Which calibration step(s) do you wish to run?", "4\r");
  finish();
  EXPECT_FALSE(bench_value("grat_runs"));
  EXPECT_EQ(records(), framed("GRAT_PREP", {}, true));
}

TEST_F(CalE2E, TrigSensMainOnAUnitInAdjustment) {
  run_test("", kTrigSensMain);
  for (const char* mv : {"38.9", "74.2", "116"}) sensitivity("trmain", mv);
  ret("Trigger Sensitivity Calibration Completed");
  finish();
  EXPECT_EQ(records(), framed("TRIG_SENS_MAIN",
                              {"D;P;52;1120;;750;;1500;;Info Only - Trigger Calconstant 52;;",
                               "D;P;51;1580;;1250;;1900;;Info Only - Trigger Calconstant 51;;",
                               "D;P;50;2080;;1700;;2400;;Info Only - Trigger Calconstant 50;;"},
                              true, "2.4"));
}

TEST_F(CalE2E, TrigSensDelayOnAUnitWithAStiffLowComparator) {
  // The low comparator 20 % stiffer stops firing on 116 mV past 1726 counts.
  run_test("bench.sens_delay_low = 0.2\n", kTrigSensDelay);
  for (const char* mv : {"38.9", "74.2", "116"}) sensitivity("tr1delay", mv);
  ret("Trigger Sensitivity Calibration Completed");
  finish();
  EXPECT_EQ(records(), framed("TRIG_SENS_DELAY",
                              {"D;P;55;1120;;750;;1500;;Info Only - Trigger Calconstant 55;;",
                               "D;P;54;1580;;1250;;1900;;Info Only - Trigger Calconstant 54;;",
                               "D;P;53;1730;;1700;;2400;;Info Only - Trigger Calconstant 53;;"},
                              true, "2.4"));
}

TEST_F(CalE2E, TrigSensMainOnASkewedComparatorWhoseChecksMoveMid) {
  // More of the hysteresis above the level: the stable range moves down as the constant
  // grows, the trigger stops firing at the operator's middle early, and the checks find
  // it firing lower and raise again from there.
  run_test("bench.sens_skew_main = 0.5\n", kTrigSensMain);
  for (const char* mv : {"38.9", "74.2", "116"}) sensitivity("trmain", mv);
  ret("Trigger Sensitivity Calibration Completed");
  finish();
  EXPECT_EQ(records(), framed("TRIG_SENS_MAIN",
                              {"D;P;52;1010;;750;;1500;;Info Only - Trigger Calconstant 52;;",
                               "D;P;51;1540;;1250;;1900;;Info Only - Trigger Calconstant 51;;",
                               "D;P;50;2050;;1700;;2400;;Info Only - Trigger Calconstant 50;;"},
                              true, "2.4"));
}

TEST_F(CalE2E, TrigSensMainStopsAtTheFirstConstantOutOfItsWindow) {
  // A soft high comparator still fires on 38.9 mV at 1500 counts, the window's limit:
  // one step more, and the value out of the window is the one shown and logged.
  run_test("bench.sens_main_high = -0.3\n", kTrigSensMain);
  sensitivity("trmain", "38.9");
  expect_screen("Value: 1510 Lo spec: 750 Hi spec: 1500");
  ret("Calconstant 52 out of spec.");
  failed_with("Trigger Sensitivity Constant out of spec.");
  finish();
  EXPECT_EQ(records(), failed_run("TRIG_SENS_MAIN",
                                  {"D;F;52;1510;;750;;1500;;Info Only - Trigger Calconstant 52;;"},
                                  "Trigger Sensitivity Constant out of spec.", "2.4"));
}

TEST_F(CalE2E, TrigSensMainWithNoSignalFailsAtTheStartingConstant) {
  // The synthesizer left off: nothing to find, the operator answers both edges as they
  // stand; a trigger that does not fire where raising starts is not one step from done.
  run_test("", kTrigSensMain);
  expect_screen("Set Frequency Synthesizer amplitude for 38.9 mV");
  expect_prompt(kReturnPrompt);
  set("synth_mv", 0);
  screen->send("\r");
  for (const char* edge : {"top", "bottom"}) {
    expect_screen(std::string("Please adjust trigger level to the ") + edge + " of the stable");
    expect_prompt(kReturnPrompt);
    screen->send("\r");
  }
  expect_screen("Value: 750 Lo spec: 750 Hi spec: 1500");
  ret("Calconstant 52: the trigger never fired.");
  failed_with("Trigger Sensitivity Constant out of spec.");
  finish();
  EXPECT_EQ(records(), failed_run("TRIG_SENS_MAIN",
                                  {"D;F;52;750;;750;;1500;;Info Only - Trigger Calconstant 52;;"},
                                  "Trigger Sensitivity Constant out of spec.", "2.4"));
}

// The tunings judged by eye on a unit out in what the operator judges: the value seen
// first and last, the information record of the constant tuned, and the constant as the
// factory save keeps it.
struct TuningRow;
class TuningTable : public CalE2E, public ::testing::WithParamInterface<TuningRow> {
 public:
  void dots() { judge_dots(); }
  void traces() { judge_traces(); }
  void vertical_grat() {
    judged_step = "Calibrating gratdetect vplus3";
    menu("Which calibration step(s) do you wish to run?", "2\r");
    judge_grat("Calibration Constants Saved in EEROM");
  }
};
struct TuningRow {
  const char* name;
  const char* list;
  std::string lines;
  void (TuningTable::*operate)();
  std::string record;
  int constant;
  const char* saved;
  double first, last;
};
void PrintTo(const TuningRow& row, std::ostream* os) {
  *os << row.name;
}

TEST_P(TuningTable, TheJudgedValueComesRightAndTheSaveKeepsTheConstant) {
  const TuningRow& row = GetParam();
  const std::string nvram = (root / "nvram").string();
  run_test(row.lines + "cal.nvram = " + nvram + "\n", std::string(row.list) + "," + kSaveFactory);
  (this->*row.operate)();
  ret("Calibration Constants Saved in EEROM");
  finish();
  const auto r = runs();
  ASSERT_EQ(r.size(), 2u) << joined(records());
  EXPECT_EQ(r[0][1], row.record) << joined(r[0]);
  EXPECT_EQ(r[0].back().substr(0, 9), "TF;1:PASS");
  EXPECT_EQ(saved(nvram, row.constant), row.saved);
  ASSERT_GE(judged.size(), 2u);
  EXPECT_NEAR(judged.front(), row.first, 1e-6);
  EXPECT_NEAR(judged.back(), row.last, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cal, TuningTable,
    ::testing::Values(
        // 60 is very dim (+20), 80 dim (+10), 90 right.
        TuningRow{"AutocalBright", kAutocalBright, "calconst.130 = 60\n", &TuningTable::dots,
                  "D;P;130;90.000000; ; ; ; ; ;Info Only - Calconstant;", 130, "130:90", 60, 90},
        // In the 58604 window but shown 0.1 brighter: too bright three times.
        TuningRow{"AutosetBright", kAutosetBright,
                  "calconst.337 = 2.05\nbench.trace_offset = 0.1\n", &TuningTable::traces,
                  "D;P;337;1.900000;;;;;;Info Only - Calconstant 337;", 337, "337:1.9", 2.15, 2.0},
        // vplus3 needs 2060: 0.6 division low, then 0.35, then 0.1.
        TuningRow{"GratPrepVertical", kGratPrep, std::string(kGratLevels) + "bench.grat_132 = 60\n",
                  &TuningTable::vertical_grat, "TF;1:PASS;2.0;@", 132, "132:2050", -0.6, -0.1}),
    [](const ::testing::TestParamInfo<TuningRow>& i) { return std::string(i.param.name); });

TEST_F(CalE2E, SaveFactoryWithoutEvent486NeverReportsSuccess) {
  const std::string nvram = (root / "nvram").string();
  run_test("cal.nvram = " + nvram + "\ncal.savefactory = fail\n", kSaveFactory);
  failed_with("CALIBRAITON CONSTANTS NOT SAVED IN EEROM");
  finish();
  EXPECT_FALSE(std::filesystem::exists(nvram));
  EXPECT_EQ(records(),
            failed_run("SAVE_FACTORY", {}, "CALIBRAITON CONSTANTS NOT SAVED IN EEROM", "1.11"));
}

}  // namespace
