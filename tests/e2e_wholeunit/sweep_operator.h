// The operator of the sweep family's tests on a whole unit: the sweeps' linearity.
#pragma once

#include "e2e_wholeunit/wholeunit_fixture.h"

namespace sweep_operator {

// The INC/DEC keys that move the timing by error_div divisions (0.01 division a key,
// 0.1 shifted).
inline std::string keys_for(double error_div) {
  const long n = std::lround(error_div / 0.01);
  const long a = std::labs(n);
  return std::string(static_cast<size_t>(a / 10), n > 0 ? 'K' : 'J') +
         std::string(static_cast<size_t>(a % 10), n > 0 ? 'k' : 'j');
}
// One point of a linearity adjustment: the keys the bench's error asks for; the keys.
inline std::string lin_adjust(WholeUnitE2E& t, const std::string& text, int acvs,
                              const std::string& error) {
  t.expect_screen(text);
  t.wait_bench("acvs_adjusting", [acvs](double v) { return v == acvs; });
  const std::string keys = keys_for(t.bench_value(error).value_or(0));
  t.screen->send(keys + "\r");
  return keys;
}
// A sweep's linearity corrected point by point with INC/DEC; the keys pressed.
inline std::string linearity(WholeUnitE2E& t, const char* knob, const char* error, int acvs) {
  t.ret("Note! When it is necessary to align a marker with a");
  t.ret("6 division display on  DUT.");
  t.expect_screen("Position end of useable trace to -4th graticule.");
  t.set(knob, 4.5);
  t.ret("the end of the sweep.");
  std::string keys = lin_adjust(t, "Adjusting default correction factors.", acvs, error);
  for (const char* title : {"Adjust timing at -50 divisions", "Adjust timing at -27 divisions",
                            "Adjust timing at 0 divisions", "Adjust timing at 20 divisions",
                            "Adjust timing at 41 divisions"})
    keys += lin_adjust(t, title, acvs, error);
  t.expect_screen("Is timing within +/- 0.17 divs?");
  return keys;
}

// a_swp_lin: the main sweep's linearity. It loads the default correction factors before
// each adjustment, so every run corrects it again, with the same keys on the same sweep.
inline std::vector<std::string> a_swp_lin(WholeUnitE2E& t, const Unit&, Pass p) {
  const std::string keys = linearity(t, "main_position", "main_timing_error", 17);
  EXPECT_NE(keys, "");
  if (p == Pass::kAsFound)
    t.notes["a_swp_lin"] = keys;
  else
    EXPECT_EQ(keys, t.notes["a_swp_lin"]);
  EXPECT_LT(t.bench_value("a_linearity").value_or(1), 0.01);
  t.menu("Is timing within +/- 0.17 divs?", "\r");
  return {"TH;A_SWP_LIN;@", "TF;1:PASS;2.0;@"};
}

inline Family family() {
  return {{{"a_swp_lin", a_swp_lin}},
          [](const Unit&) -> std::string {
            return "bench.x10_main_gain = 2000\ncalconst.23 = 1990.4\nbench.a_lin0 = 12\n"
                   "bench.a_lin1 = -5\nbench.a_lin3 = 7\nbench.a_lin4 = 20\n";
          },
          {}};
}

}  // namespace sweep_operator
