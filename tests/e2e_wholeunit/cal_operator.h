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
           {"save_factory", save_factory}},
          [](const Unit&) -> std::string {
            return "calconst.130 = 60\ncalconst.337 = 1.5\nbench.trace_offset = 0.15\n"
                   // autocal_sweeps
                   "calconst.150 = 12\ncal.autocal.151 = 3\n";
          },
          {}};
}

}  // namespace cal_operator
