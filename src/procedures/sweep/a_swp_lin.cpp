// Corrects the linearity of the main sweep magnified ten times: the end of the usable
// trace, one correction for the sweep, then each point's own, checked by the operator.
#include "procedures/sweep/sweep_lib.h"
#include "testlib/test_entries.h"

int16_t a_swp_lin() {
  return sweep_linearity(kLinearitySets[kMainSweep]);
}
