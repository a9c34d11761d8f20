// The operator of the DMM family's tests on a whole unit: the A to D converter's trimmers,
// the ACVS gain trimmer.
#pragma once

#include "e2e_wholeunit/wholeunit_fixture.h"

namespace dmm_operator {

// a_d_gain_offset: OFFSET and then GAIN turned to 0 on their trimmers, as the readout
// shows them.
inline std::vector<std::string> a_d_gain_offset(WholeUnitE2E& t, const Unit&, Pass p) {
  t.expect_screen("TOL: +/- 3 CHECK");
  t.expect_prompt(t.kMenuPrompt);
  const bool passed = t.on_screen("CHECK PASSED");
  EXPECT_EQ(passed, p == Pass::kAsLeft) << t.screen->screen_text();
  t.screen->send("\r");
  if (!passed) {
    t.expect_screen("NOTE: There is some interaction between the adjustments.");
    t.expect_screen("GAIN = ");
    t.turn_to_zero("R1582", "OFFSET =");
    t.turn_to_zero("R1580", "GAIN =");
    t.expect_screen("GAIN = 0    OFFSET = 0");
    t.screen->send("\r");
    t.ret("GAIN: 0   OFFSET: 0   TOL: +/- 3 CHECK PASSED");
  }
  return {"TH;A_D_GAIN_OFFSET;@", "D;P;1;0; ;-1; ;1; ;Info Only A to D GAIN;;",
          "D;P;1;0; ;-1; ;1; ;Info Only A to D OFFSET;;", "TF;1:PASS;2.0;@"};
}

// acvs_gain: two readings, then R854 turned by what the gain is off.
inline std::vector<std::string> acvs_gain(WholeUnitE2E& t, const Unit&, Pass p) {
  t.read_dmm("Enter DMM reading in Volts.");
  t.read_dmm_again();
  t.expect_prompt(t.kMenuPrompt);
  const bool passed = t.on_screen("ACVS gain PASSED");
  EXPECT_EQ(passed, p == Pass::kAsLeft) << t.screen->screen_text();
  if (passed) {
    t.menu("ACVS gain PASSED.  Do you wish to adjust?", "\r");
  } else {
    const double gain = t.shown("Gain:");
    t.menu("ACVS gain FAILED.  Do you wish to adjust?", "\r");
    t.expect_screen("Adjust R854 on the A13 Logic Board clockwise 1/4 turn.");
    t.turn("R854", gain);
    t.ret("Adjusting ACVS Gain");
    t.read_dmm_again();
    t.read_dmm_again();
    t.menu("Gain: 0.0000 Lo spec: -0.001 Hi spec: 0.001", "\r");
  }
  t.ret("ACVS Gain PASSED");
  return {"TH;ACVS_GAIN;@", "D;P;1;0.000000;V;-0.002;V;0.002;V;Info Only;;", "TF;1:PASS;2.2;@"};
}

inline Family family() {
  return {{{"a_d_gain_offset", a_d_gain_offset, true}, {"acvs_gain", acvs_gain, true}},
          [](const Unit&) -> std::string {
            return "bench.R1580 = 5\nbench.R1582 = 2\nbench.R854 = -0.004\n";
          },
          {"R1580", "R1582", "R854"}};
}

}  // namespace dmm_operator
