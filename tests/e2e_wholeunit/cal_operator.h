// The operator of the internal calibrations on a whole unit: the autocals, the dot's and
// the trace's intensity judged by eye, the factory save.
#pragma once

#include "e2e_wholeunit/wholeunit_fixture.h"

namespace cal_operator {

// autocal_bright: the dot judged after each autocal until it is right. Constant 130 at
// 60 shows a very dim dot, 80 a dim one, 90 a right one.
inline std::string dot_answer(double b) {
  return b < 70 ? "2\r" : b < 90 ? "3\r" : b > 130 ? "5\r" : b > 110 ? "4\r" : "\r";
}
inline std::vector<std::string> autocal_bright(WholeUnitE2E& t, const Unit&, Pass p) {
  std::optional<double> seen;
  int asked = 1;
  for (;; ++asked) {
    t.wait_bench_change("dot", seen);
    t.expect_screen("Was intensity level during cal OK?");
    t.expect_prompt(t.kMenuPrompt);
    seen = t.bench_value("dot");
    const std::string keys = dot_answer(seen.value_or(100));
    t.screen->send(keys);
    if (keys == "\r") break;
  }
  EXPECT_EQ(asked, p == Pass::kAsFound ? 3 : 1);
  return {"TH;AUTOCAL_BRIGHT;@", "D;P;130;90.000000; ; ; ; ; ;Info Only - Calconstant;",
          "TF;1:PASS;2.1;@"};
}

inline std::vector<std::string> autocal_sweeps(WholeUnitE2E& t, const Unit&, Pass) {
  t.ret("Autocal sweeps calibration completed.");
  return {"TH;AUTOCAL_SWEEPS;@", "TF;1:PASS;2.0;@"};
}
inline std::vector<std::string> autocal_trig(WholeUnitE2E& t, const Unit&, Pass) {
  t.ret("Autocal triggers calibration completed.");
  return {"TH;AUTOCAL_TRIG;@", "TF;1:PASS;2.1;@"};
}
inline std::vector<std::string> autocal_vert(WholeUnitE2E& t, const Unit&, Pass) {
  t.ret("Autocal disp_path calibration completed.");
  return {"TH;AUTOCAL_VERT;@", "TF;1:PASS;2.0;@"};
}

// autoset_bright: the default level taken when offered, the trace judged until right.
// The trace constant 1.5 lies outside the 58604's window (its default 1.95 is offered,
// then tuned down to 1.85), inside the 58605's (tuned up from 1.5 to 1.75).
inline std::string trace_answer(double i) {
  return i < 1.7 ? "2\r" : i < 1.875 ? "3\r" : i > 2.2 ? "5\r" : i > 2.025 ? "4\r" : "\r";
}
inline std::vector<std::string> autoset_bright(WholeUnitE2E& t, const Unit& u, Pass p) {
  EXPECT_TRUE(t.screen->wait_until(
      [&] {
        return t.screen->text_at(19).find(t.kMenuPrompt) != std::string::npos &&
               (t.on_screen("Shall I set it to its default level?") ||
                t.on_screen("Is trace intensity level OK?"));
      },
      t.kTimeoutMs))
      << t.screen->screen_text();
  const bool offered = t.on_screen("Shall I set it to its default level?");
  EXPECT_EQ(offered, p == Pass::kAsFound && !u.m58605());
  if (offered) t.screen->send("\r");
  std::optional<double> seen;
  for (bool first = true;; first = false) {
    if (!first) t.wait_bench_change("trace", seen);
    t.expect_screen("Is trace intensity level OK?");
    t.expect_prompt(t.kMenuPrompt);
    seen = t.bench_value("trace");
    EXPECT_TRUE(seen) << t.screen->screen_text();
    const std::string keys = trace_answer(seen.value_or(2.0));
    t.screen->send(keys);
    if (keys == "\r") break;
  }
  char trace[80];
  std::snprintf(trace, sizeof trace, "D;P;337;%.6f;;;;;;Info Only - Calconstant 337;",
                u.m58605() ? 1.75 : 1.85);
  return {"TH;AUTOSET_BRIGHT;@", trace, "TF;1:PASS;2.2;@"};
}

// grat_prep: both parts, every question after a detector run answered from the beam as
// the bench shows it, until the last horizontal step's spike is right. A unit whose
// vplus3 level needs 60 more, whose hgcminus4 level needs 65 less and whose beam sits
// 0.15 division too little left of centre has its levels and constant 10 tuned; a second
// run finds them right. The centre spike (constant 6) is tuned on every run by design:
// each part starts it 10 (58604) or 5 lower than it was and the operator brings it back
// to just over 3 divisions.
inline const char* kGratLevels =
    "calconst.132 = 2000\ncalconst.133 = 1000\ncalconst.115 = 1500\ncalconst.116 = 1400\n"
    "calconst.117 = 1300\ncalconst.118 = 1200\ncalconst.121 = 1100\ncalconst.122 = 900\n"
    "calconst.123 = 800\ncalconst.124 = 700\ncalconst.6 = 100\ncalconst.9 = 300\n"
    "calconst.10 = 500\n";
// The menu answer to the question on the screen; which kind of question it was.
enum class GratAsked { kCrossing, kPosition, kSpike };
inline std::string grat_answer(WholeUnitE2E& t, GratAsked* asked) {
  constexpr double kEps = 1e-6;
  const double cross = t.bench_value("grat_crossing").value_or(0);
  const double pos = t.bench_value("grat_position").value_or(0);
  const double spike = t.bench_value("grat_spike").value_or(0);
  *asked = GratAsked::kCrossing;
  if (t.on_screen("( + or - 3rd grat)"))  // HIGH/LOW
    return cross > 0.5 ? "2" : cross > 0.125 ? "3" : cross < -0.5 ? "5" : cross < -0.125 ? "4" : "";
  if (t.on_screen("( + or - 4th grat)"))  // LEFT/RIGHT
    return cross < -0.5 ? "2" : cross < -0.125 ? "3" : cross > 0.5 ? "5" : cross > 0.125 ? "4" : "";
  *asked = GratAsked::kPosition;
  if (t.on_screen("left of center vertical"))
    return pos > 0.5 + kEps ? "2" : pos > 0.3 + kEps ? "3" : pos < -0.1 - kEps ? "5"
           : pos < 0.1 - kEps ? "4" : "";
  if (t.on_screen("below of center graticule"))
    return pos < -0.1 - kEps ? "2" : pos < 0.1 - kEps ? "3" : pos > 0.5 + kEps ? "5"
           : pos > 0.3 + kEps ? "4" : "";
  *asked = GratAsked::kSpike;
  return spike > 5 + kEps ? "2" : spike > 4 + kEps ? "3" : spike < 2 - kEps ? "5"
         : spike < 3 - kEps ? "4" : "";
}
inline std::vector<std::string> grat_prep(WholeUnitE2E& t, const Unit&, Pass p) {
  t.menu("Which calibration step(s) do you wish to run?", "\r");  // both parts
  double runs = 0;
  int levels_or_positions = 0, spikes = 0;
  bool done = false;
  for (int questions = 0; !done && questions < 200; ++questions) {
    // The next question once the detector has run for it.
    const bool asked = t.screen->wait_until(
        [&] {
          return t.bench_value("grat_runs").value_or(0) > runs &&
                 t.screen->text_at(19).find(t.kMenuPrompt) != std::string::npos &&
                 t.on_screen("?") && !t.on_screen("Watch the DUT CRT") &&
                 !t.on_screen("Wait for grat detect");
        },
        t.kTimeoutMs);
    if (!asked) {
      ADD_FAILURE() << t.screen->screen_text();
      break;
    }
    runs = *t.bench_value("grat_runs");
    GratAsked what = GratAsked::kCrossing;
    const std::string keys = grat_answer(t, &what);
    if (!keys.empty()) ++(what == GratAsked::kSpike ? spikes : levels_or_positions);
    done = keys.empty() && what == GratAsked::kSpike && t.on_screen("hgrminus4");
    t.screen->send(keys + "\r");
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(levels_or_positions > 0, p == Pass::kAsFound) << levels_or_positions;
  EXPECT_GT(spikes, 0);  // by design, on every run
  return {"TH;GRAT_PREP;@", "TF;1:PASS;2.0;@"};
}

// trig_sens_main, trig_sens_delay: the synthesizer's amplitude, then the level knob at
// the top and at the bottom of the range where the trace is stable, for each
// sensitivity. The test loads its starting constants and raises them until the trigger
// stops firing on every run by design, so each run logs the same constants: what the
// comparators need (the delayed low comparator 20 % stiffer on this unit).
// The raising loop and the unstable-trigger scans between two screens take hundreds of
// exchanges with the unit: their screens are waited for longer.
constexpr int kSensitivityWaitMs = 4 * WholeUnitE2E::kTimeoutMs;
inline void sensitivity(WholeUnitE2E& t, const std::string& trigger, const char* millivolts) {
  t.expect_screen(std::string("Set Frequency Synthesizer amplitude for ") + millivolts + " mV",
                  kSensitivityWaitMs);
  t.expect_prompt(t.kReturnPrompt);
  t.set("synth_mv", std::stod(millivolts));
  t.screen->send("\r");
  for (const char* edge : {"top", "bottom"}) {
    t.expect_screen(std::string("Please adjust trigger level to the ") + edge + " of the stable");
    t.expect_prompt(t.kReturnPrompt);
    const std::optional<double> level = t.bench_value(trigger + "_" + edge);
    ASSERT_TRUE(level) << t.screen->screen_text();
    t.set(trigger + "_level", *level);
    t.screen->send("\r");
  }
}
inline std::vector<std::string> trig_sens(WholeUnitE2E& t, const std::string& trigger) {
  for (const char* mv : {"38.9", "74.2", "116"}) sensitivity(t, trigger, mv);
  t.expect_screen("Trigger Sensitivity Calibration Completed", kSensitivityWaitMs);
  t.ret("Trigger Sensitivity Calibration Completed");
  return {};
}
inline std::vector<std::string> trig_sens_delay(WholeUnitE2E& t, const Unit&, Pass) {
  trig_sens(t, "tr1delay");
  return {"TH;TRIG_SENS_DELAY;@",
          "D;P;55;1120;;750;;1500;;Info Only - Trigger Calconstant 55;;",
          "D;P;54;1580;;1250;;1900;;Info Only - Trigger Calconstant 54;;",
          "D;P;53;1730;;1700;;2400;;Info Only - Trigger Calconstant 53;;", "TF;1:PASS;2.4;@"};
}
inline std::vector<std::string> trig_sens_main(WholeUnitE2E& t, const Unit&, Pass) {
  trig_sens(t, "trmain");
  return {"TH;TRIG_SENS_MAIN;@",
          "D;P;52;1120;;750;;1500;;Info Only - Trigger Calconstant 52;;",
          "D;P;51;1580;;1250;;1900;;Info Only - Trigger Calconstant 51;;",
          "D;P;50;2080;;1700;;2400;;Info Only - Trigger Calconstant 50;;", "TF;1:PASS;2.4;@"};
}

inline std::vector<std::string> save_factory(WholeUnitE2E& t, const Unit&, Pass) {
  t.ret("Calibration Constants Saved in EEROM");
  return {"TH;SAVE_FACTORY;@", "TF;1:PASS;1.11;@"};
}

inline Family family() {
  return {{{"autocal_bright", autocal_bright},
           {"autocal_sweeps", autocal_sweeps},
           {"autocal_trig", autocal_trig},
           {"autocal_vert", autocal_vert},
           {"autoset_bright", autoset_bright},
           {"grat_prep", grat_prep},
           {"trig_sens_delay", trig_sens_delay},
           {"trig_sens_main", trig_sens_main},
           {"save_factory", save_factory}},
          [](const Unit&) -> std::string {
            return "calconst.130 = 60\ncalconst.337 = 1.5\nbench.trace_offset = 0.15\n"
                   // autocal_sweeps
                   "calconst.150 = 12\ncal.autocal.151 = 3\n" +
                   // grat_prep: the levels and positions the unit came with, and what its
                   // detector needs of vplus3, hgcminus4 and the vertical part's position.
                   std::string(kGratLevels) +
                   "bench.grat_132 = 60\nbench.grat_122 = -65\nbench.grat_10 = -15\n"
                   // trig_sens_main/delay: the sensitivity constants far off (each run
                   // loads its own starting values), the delayed low comparator stiff.
                   "calconst.50 = 2400\ncalconst.51 = 1900\ncalconst.52 = 1500\n"
                   "calconst.53 = 2400\ncalconst.54 = 1900\ncalconst.55 = 1500\n"
                   "bench.sens_delay_low = 0.2\n";
          }};
}

}  // namespace cal_operator
