// Corrects the linearity of the delayed sweep at 10 ns/div magnified ten times: the end of the
// usable trace, one correction for the sweep, then each point's own, checked by the operator.
#include "procedures/sweep/sweep_lib.h"
#include "testlib/test_entries.h"

int16_t b_swp_lin_1ns() {
  return sweep_linearity(kLinearitySets[kDelayed1nsSweep]);
}
