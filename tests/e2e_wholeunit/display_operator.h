// The operator of the display, CRT and vertical tests on a whole unit: the cursors on the
// graticule, the stored vectors' separation (R183), the spot shift (R600, R1527), the
// vertical gain by slot (constant 21), and on a 58605 the graticule light (constant 3),
// the intensity limits (334 to 336, 131) and the writing rate (138).
//
// spot_shift switches the spots once a second, 21 times at most, until RETURN. On the
// virtual clock those seconds go by before anyone can look, so its operator works ahead,
// as a technician who knows the unit does: the trimmer turns written and the RETURN typed
// with the last answer of the test before it. Nothing between that answer and spot_shift's
// loop discards keys (only a prompt's appearance does, and spot_shift shows none), so the
// loop takes the RETURN after its first switch, whatever the timing. The test before it
// must type the keys ahead: every step here ends with last_answer(), and
// before_spot_shift() wraps the step that comes before spot_shift in a list.
#pragma once

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_wholeunit/wholeunit_fixture.h"

namespace display_operator {

// The unit's errors as its profile gives them (out_of_adjustment below).
inline constexpr double kCrtSep = 0.3;  // stored vectors' separation, divisions
inline constexpr double kSpotV = 0.2;   // the spots' shift, vertical and horizontal
inline constexpr double kSpotH = -0.1;

// What the operator does ahead for the next test, kept until the last answer of this one.
inline constexpr const char* kAheadActions = "display: bench actions ahead";
inline constexpr const char* kAheadKeys = "display: keys typed ahead";

// The value of name once its bench line holds text.
inline double value_when(WholeUnitE2E& t, const std::string& name, const std::string& text) {
  bool shown = false;
  for (int waited = 0; !shown && waited < t.kTimeoutMs; waited += 20)
    shown = t.screen->wait_until(
        [&] { return t.bench_line(name).find(text) != std::string::npos; }, 20);
  EXPECT_TRUE(shown) << name << " never showed \"" << text << "\"\n" << t.screen->screen_text();
  return t.bench_value(name).value_or(NAN);
}
inline double now_shown(WholeUnitE2E& t, const std::string& name) {
  return t.wait_bench(name, [](double) { return true; });
}

// The last answer of a test: once text and the prompt are up, the operator's bench
// actions and those done ahead for the next test (one action file: a second would replace
// the first before the unit reads it), then the keys and the keys typed ahead.
inline void last_answer(WholeUnitE2E& t, const std::string& text, const std::string& prompt,
                        const std::string& keys, const std::string& actions = "") {
  t.expect_screen(text);
  t.expect_prompt(prompt);
  std::string all = actions;
  if (auto a = t.notes.find(kAheadActions); a != t.notes.end()) {
    if (!a->second.empty()) all += (all.empty() ? "" : "\n") + a->second;
    t.notes.erase(a);
  }
  std::string typed = keys;
  if (auto k = t.notes.find(kAheadKeys); k != t.notes.end()) {
    typed += k->second;
    t.notes.erase(k);
  }
  if (!all.empty()) t.act(all);
  t.screen->send(typed);
}

// The adjust keys that move a value by counts (K and J by ten, k and j by one).
inline std::string adjust_keys(long counts) {
  std::string keys;
  for (long n = std::labs(counts); n > 0; n -= n >= 10 ? 10 : 1)
    keys += n >= 10 ? (counts > 0 ? 'K' : 'J') : (counts > 0 ? 'k' : 'j');
  return keys;
}
inline std::string first_if(bool yes) {
  return yes ? "1\r" : "2\r";
}

// cal_cur_grat_match: each pair of cursors put on its graticule lines where it is not
// (the unit sets them there; it only verifies), the deltas of 6 and 8 divisions pass.
inline void cursors_on_lines(WholeUnitE2E& t, const std::string& body, const char* first,
                             const char* second, double line) {
  t.expect_screen(body);
  t.expect_prompt(t.kReturnPrompt);
  const double a = now_shown(t, first), b = now_shown(t, second);
  if (std::fabs(a + line) > 5e-4 || std::fabs(b - line) > 5e-4)
    t.act("set " + std::string(first) + " " + std::to_string(-line) + "\nset " + second + " " +
          std::to_string(line));
  t.screen->send("\r");
}
inline std::vector<std::string> cal_cur_grat_match(WholeUnitE2E& t, const Unit&, Pass) {
  t.expect_screen("Testing delta cursor accuracy");
  cursors_on_lines(t, "verify the upper and lower cursors are on the third", "V1", "V2", 3);
  t.expect_screen("meas  6.000 lospec  5.950 hispec  6.050");
  t.ret("CURSOR GRATICULE alignment PASSED");
  cursors_on_lines(t, "verify the right and left cursors are on the fourth", "H1", "H2", 4);
  t.expect_screen("meas  8.000 lospec  7.950 hispec  8.050");
  last_answer(t, "CURSOR GRATICULE alignment PASSED", t.kReturnPrompt, "\r");
  return {"TH;CAL_CUR_GRAT_MATCH;@",
          "D;P;1;6.000e+00;Div;5.950e+00;Div;6.050e+00;Div;CURSOR VERT DELTA ACCURACY;",
          "D;P;2;8.000e+00;Div;7.950e+00;Div;8.050e+00;Div;CURSOR HORIZ DELTA ACCURACY;",
          "TF;1:PASS;2.0;@"};
}

// crt_vector: the separation judged, and when it is more than 0.2 divisions R183 turned
// back by it.
inline std::vector<std::string> crt_vector(WholeUnitE2E& t, const Unit&, Pass p) {
  t.expect_screen("than 0.2 divs along the horizontal axis?");
  t.expect_prompt(t.kMenuPrompt);
  const double sep = now_shown(t, "TRACE_SEP");
  const bool out = sep > 0.2;
  EXPECT_EQ(out, p == Pass::kAsFound) << sep;
  t.menu("Is the trace separation at center screen more", first_if(out));
  if (!out) {
    last_answer(t, "Stored waveform vectors within tolerance", t.kMenuPrompt, "\r");  // No
  } else {
    t.menu("Stored waveform vectors out of tolerance.", "\r");  // Yes, recalibrate
    t.expect_screen("Adjust R183 and R184 on A11 Main Processor Board");
    last_answer(t, "Adjust CRT vectors", t.kReturnPrompt, "\r", "R183 " + std::to_string(-sep));
  }
  return {"TH;CRT_VECTOR;@", "TF;1:PASS;2.0;@"};
}

// spot_shift, worked ahead (see the top): R600 and R1527 turned from where the bench
// shows them to where they take out the shift the unit's profile gives its spots, the
// RETURN typed with the earlier test's last answer. On the unit as left they are there
// already, and only the RETURN is typed.
inline constexpr const char* kSpotTurns = "display: spot_shift's turns";
inline void spot_shift_ahead(WholeUnitE2E& t) {
  std::string turns;
  for (const auto& [name, to] :
       {std::pair<const char*, double>{"R600", -kSpotV}, {"R1527", -kSpotH}}) {
    const double by = to - t.bench_value(name).value_or(0);
    if (std::fabs(by) > 5e-4)
      turns += (turns.empty() ? "" : "\n") + std::string(name) + " " + std::to_string(by);
  }
  t.notes[kSpotTurns] = turns;
  t.notes[kAheadActions] = turns;
  t.notes[kAheadKeys] = "\r";
}
inline std::vector<std::string> spot_shift(WholeUnitE2E& t, const Unit&, Pass p) {
  EXPECT_EQ(t.notes.count(kAheadKeys), 0u) << "the test before spot_shift typed nothing ahead";
  EXPECT_EQ(t.notes.count(kSpotTurns), 1u) << "nothing was done ahead for spot_shift";
  EXPECT_EQ(t.notes[kSpotTurns].empty(), p == Pass::kAsLeft) << t.notes[kSpotTurns];
  t.notes.erase(kSpotTurns);
  // The turns were read before the switching began (the unit reads the action file at
  // its next command, and the station sent none since the answer they came with).
  EXPECT_NEAR(t.wait_bench("R600", [](double v) { return std::fabs(v + kSpotV) < 1e-9; }), -kSpotV,
              1e-9);
  EXPECT_NEAR(t.wait_bench("R1527", [](double v) { return std::fabs(v + kSpotH) < 1e-9; }), -kSpotH,
              1e-9);
  return {"TH;SPOT_SHIFT;@", "TF;1:PASS;2.0;@"};
}
// The step before spot_shift in a list, doing spot_shift's work ahead: the step's own
// last answer carries it (it must end with last_answer()).
inline Step before_spot_shift(Step previous) {
  Step s = previous;
  s.operate = [previous](WholeUnitE2E& t, const Unit& u, Pass p) {
    spot_shift_ahead(t);
    std::vector<std::string> r = previous.operate(t, u, p);
    EXPECT_EQ(t.notes.count(kAheadKeys), 0u) << previous.name << " typed nothing ahead";
    return r;
  };
  return s;
}

// vert_gain: each slot judged on its plus third trace (within 0.06 divisions), and when
// one fails both adjusted onto the line with the keys (the constant becomes their mean).
inline constexpr const char* kVertJudge = "If the plus third trace is within 0.06 divisions of the";
inline constexpr const char* kSlots[] = {"LEFT", "CENTER"};
inline bool vert_gain_verify(WholeUnitE2E& t) {
  bool passed = true;
  for (const char* slot : kSlots) {
    t.ret(std::string("On ") + slot + " Signal Standardizer,");
    t.expect_screen(kVertJudge);
    t.expect_prompt(t.kMenuPrompt);
    const bool ok = std::fabs(now_shown(t, "TRACE3")) <= 0.06;
    t.menu(kVertJudge, first_if(ok));
    passed = passed && ok;
  }
  return passed;
}
inline std::vector<std::string> vert_gain(WholeUnitE2E& t, const Unit&, Pass p) {
  const bool passed = vert_gain_verify(t);
  EXPECT_EQ(passed, p == Pass::kAsLeft);
  const std::vector<std::string> slots = {"D;P;0;;;;;;; left channel PASSED;;",
                                          "D;P;1;;;;;;; center channel PASSED;;"};
  if (passed) {
    last_answer(t, "Vertical Gain PASSED", t.kMenuPrompt, "\r");  // No, no readjustment
    return {"TH;VERT_GAIN;@", slots[0], slots[1], "TF;1:PASS;2.0;@"};
  }
  t.expect_screen("Do you want to readjust vertical gain accuracy?");
  t.menu("Vertical Gain Left and Center Slots FAILED", "\r");  // Yes
  for (const char* slot : kSlots) {
    t.ret(std::string("On ") + slot + " Signal Standardizer,");
    t.expect_screen("gain until traces are -EXACTLY- on the graticules.");
    t.expect_screen("  INC");
    const double trace = now_shown(t, "TRACE3");
    t.screen->send(adjust_keys(std::lround(-trace / 0.002)) + "\r");
  }
  EXPECT_TRUE(vert_gain_verify(t));
  last_answer(t, "Vertical Gain PASSED", t.kReturnPrompt, "\r");
  // The slots adjusted to 410 and 415.
  return {"TH;VERT_GAIN;@", "D;P;21;412; ; ; ; ; ;INFO ONLY - CAL CONSTANT;", slots[0], slots[1],
          "TF;1:PASS;2.0;@"};
}

// grat_light: the shield and the light judged on the test scope (spikes under 3 Vp-p, the
// envelope within 0.1 of 1 Vp-p); when the envelope is visibly off 1 Vp-p (by more than
// 5 mV) the light is trimmed onto it when offered.
inline std::vector<std::string> grat_light(WholeUnitE2E& t, const Unit&, Pass p) {
  t.expect_screen("evidence of a stable sinewave.");
  t.expect_prompt(t.kMenuPrompt);
  t.menu("evidence of a stable sinewave.", first_if(now_shown(t, "SHIELD") != 0));
  t.ret("Set test scope vertical to 1V/div, timebase for 2mS/div");
  t.ret("Ignore the large intermittant spikes.");
  t.expect_screen("Are the amplitudes OK?");
  t.expect_prompt(t.kMenuPrompt);
  const double envelope = now_shown(t, "GRAT_ENVELOPE");
  const bool ok = now_shown(t, "GRAT_SPIKES") < 3 && std::fabs(envelope - 1) <= 0.1;
  EXPECT_TRUE(ok) << envelope;
  t.menu("Are the amplitudes OK?", first_if(ok));
  const bool trim = std::fabs(envelope - 1) > 0.005;
  EXPECT_EQ(trim, p == Pass::kAsFound) << envelope;
  t.menu("Do you wish to adjust?", first_if(trim));
  if (trim) {
    t.expect_screen("envelope of about 1 Vp-p.");
    t.expect_screen("  INC");
    // The keys go the other way on this adjustment: DEC raises the envelope.
    t.screen->send(adjust_keys(-std::lround((1 - envelope) / 0.001)) + "\r");
  }
  last_answer(t, "Remove scope probe from U421.", t.kReturnPrompt, "\r");
  return {"TH;GRAT_LIGHT;@", "D;P;1;1;T/F; ; ; ; ;ELECTROSTATIC SHIELD CHECK;",
          "D;P;2;1;T/F; ; ; ; ;GRATICULE LIGHT CHECK;",
          "D;P;3;160; ; ; ; ; ;INFO ONLY - CAL CONSTANT 3;", "TF;1:PASS;2.0;@"};
}

// mcp_cutoff: no screen until the end. It measures 334 and 335 and bisects 336 on every
// run by design, so both runs write the same constants.
inline std::vector<std::string> mcp_cutoff(WholeUnitE2E& t, const Unit&, Pass) {
  last_answer(t, "Intensity Limit Calibration Completed successfully.", t.kReturnPrompt, "\r");
  return {"TH;MCP_CUTOFF;@", "D;P;334;412;;;;;;Info Only - Calconstant 334;",
          "D;P;335;388;;;;;;Info Only - Calconstant 335;",
          "D;P;336;59.9;;;;;;Info Only - Calconstant 336;", "TF;1:PASS;2.0;@"};
}

// mcp_ro_limit: the character intensity knob set to the most desirable level, 72, which
// becomes constant 131. The unit's init puts the knob back to 40, so every run sets it
// again by design.
inline constexpr double kDesirableCharIntensity = 72;
inline std::vector<std::string> mcp_ro_limit(WholeUnitE2E& t, const Unit&, Pass) {
  const char* text = "Adjust CHAR INTENSITY for maximum desirable intensity.";
  t.expect_screen(text);
  t.expect_prompt(t.kReturnPrompt);
  const double knob = now_shown(t, "CHAR_INTENSITY");
  last_answer(t, text, t.kReturnPrompt, "\r",
              knob == kDesirableCharIntensity
                  ? ""
                  : "set CHAR_INTENSITY " + std::to_string(kDesirableCharIntensity));
  return {"TH;MCP_RO_LIMIT;@", "D;P;131;72;;0;;100;;Info Only - Calconstant 131;;",
          "TF;1:PASS;2.0;@"};
}

// writing_rate: the fast-rise edge watched; when it is not visible the writing rate is
// raised by tens until it is (76, 86, 96).
inline std::string rate_line(int v) {
  return "writing rate value: " + std::to_string(v) + " Lo limit: 75 Hi limit: 100";
}
inline bool edge_visible(WholeUnitE2E& t, const std::string& rate) {
  return value_when(t, "EDGE_VISIBLE", "writing rate " + rate) == 1;
}
inline std::vector<std::string> writing_rate(WholeUnitE2E& t, const Unit&, Pass p) {
  t.ret("Connect front panel CALIBRATOR to CH1 of left plugin");
  t.ret("of the left cursor and the top of the right cursor.");
  t.ret("press the RESET button again.");
  t.expect_screen("Was the rising edge visible?");
  t.expect_prompt(t.kMenuPrompt);
  const bool visible = now_shown(t, "EDGE_VISIBLE") == 1;
  EXPECT_EQ(visible, p == Pass::kAsLeft);
  t.menu("Was the rising edge visible?", first_if(visible));
  const std::vector<std::string> records = {
      "TH;WRITING_RATE;@", "D;P;138;96;;0;;100;;Info Only - Calconstant 138;;", "TF;1:PASS;2.2;@"};
  if (visible) {
    last_answer(t, "Do you wish to readjust?", t.kMenuPrompt, "2\r");
    return records;
  }
  t.menu("Do you wish to readjust?", "1\r");
  t.expect_screen("PRESS CARRIAGE RETURN TO CONTINUE.");
  t.expect_screen("  INC");
  int v = 76;
  for (; !edge_visible(t, std::to_string(v)); v += 10) {
    if (v >= 100) {
      ADD_FAILURE() << "the edge never showed\n" << t.screen->screen_text();
      break;
    }
    t.expect_screen(rate_line(v));
    t.screen->send("K");
    t.expect_screen(rate_line(v + 10));
  }
  EXPECT_EQ(v, 96);
  t.screen->send("\r");
  t.ret("press the RESET button again.");
  t.menu("Was the rising edge visible?", "1\r");
  last_answer(t, "Intensity Limit Calibration PASSED", t.kReturnPrompt, "\r");
  return records;
}

inline Family family() {
  return {{{"cal_cur_grat_match", cal_cur_grat_match},
           {"crt_vector", crt_vector, true},
           {"spot_shift", spot_shift, true},
           {"vert_gain", vert_gain},
           {"grat_light", grat_light},
           {"mcp_cutoff", mcp_cutoff},
           {"mcp_ro_limit", mcp_ro_limit},
           {"writing_rate", writing_rate}},
          [](const Unit& u) -> std::string {
            std::string lines =
                // crt_vector: R183 turned by -0.3.
                "bench.crt_sep = " + std::to_string(kCrtSep) +
                "\n"
                // spot_shift: R600 turned by -0.2, R1527 by +0.1.
                "bench.spot_v = " +
                std::to_string(kSpotV) + "\nbench.spot_h = " + std::to_string(kSpotH) +
                "\n"
                // vert_gain: the slots want 410 and 415, constant 21 becomes 412.
                "calconst.21 = 350\nbench.vg_left_code = 410\nbench.vg_center_code = 415\n"
                // and the center slot's channel 0.04 division low, the display path 1 %
                // large, which autocal_vert (ahead of it) cancels.
                "bench.vert_center_offset = -0.04\nbench.vert_display_gain = 0.01\n";
            if (u.m58605())
              lines +=
                  // grat_light: 300 is out of range, the light starts at 2500 and is
                  // trimmed to 2560 (constant 160).
                  "calconst.3 = 300\nbench.grat_code = 2560\n"
                  // mcp_cutoff: the uncalibrated limits, measured as 412 and 388.
                  "calconst.334 = 4098\ncalconst.335 = 4098\n"
                  "bench.mcp_ad10 = 412\nbench.mcp_ad9 = 388\n"
                  // mcp_ro_limit: the open limit, becomes 72.
                  "calconst.131 = 110\n"
                  // writing_rate: the edge shows from 93, raised from 76 to 96.
                  "calconst.138 = 76\nbench.wr_threshold = 93\n";
            return lines;
          }};
}

// The family with the step before spot_shift in the list doing spot_shift's work ahead.
inline Family family_before_spot_shift(const std::string& previous) {
  Family f = family();
  for (Step& s : f.steps)
    if (s.name == previous) s = before_spot_shift(s);
  return f;
}

}  // namespace display_operator
