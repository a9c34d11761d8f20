// Entries of the sweep, horizontal and timing tests and the spec-driven timing measurements whose procedures are not built yet.
// Each one fails honestly through the shared placeholder; a procedure's own file
// replaces its line here.
#include "testlib/test_entries.h"

int16_t a_swp_lin() { return test_not_available(rev::a_swp_lin); }
int16_t b_swp_lin_1ns() { return test_not_available(rev::b_swp_lin_1ns); }
int16_t b_swp_lin_500ps() { return test_not_available(rev::b_swp_lin_500ps); }
int16_t hi_spd_adj() { return test_not_available(rev::hi_spd_adj); }
int16_t hor_gain() { return test_not_available(rev::hor_gain); }
int16_t hor_mag_reg() { return test_not_available(rev::hor_mag_reg); }
int16_t probe_skew_adj_rng() { return test_not_available(rev::probe_skew_adj_rng); }
int16_t sweep_gain() { return test_not_available(rev::sweep_gain); }
int16_t timing_5ns() { return test_not_available(rev::timing_5ns); }
