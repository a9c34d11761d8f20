// Entries whose procedures are not built yet. Each one fails honestly through the
// shared placeholder; a procedure's own file replaces its line here.
#include "testlib/test_entries.h"

// Each entry hands the rev constant of its own name to the shared placeholder and returns the
// placeholder's result unchanged, so the caller gets that result as the test's own. The function
// and the constant on a line must stay a pair, or a run would be attributed to another entry.
int16_t a_swp_lin() { return test_not_available(rev::a_swp_lin); }
int16_t autocal_bright() { return test_not_available(rev::autocal_bright); }
int16_t autocal_sweeps() { return test_not_available(rev::autocal_sweeps); }
int16_t autocal_trig() { return test_not_available(rev::autocal_trig); }
int16_t autocal_vert() { return test_not_available(rev::autocal_vert); }
int16_t autoset_bright() { return test_not_available(rev::autoset_bright); }
// The 1ns and 500ps entries are separate functions with separate rev constants, so either can be
// replaced while the other stays here.
int16_t b_swp_lin_1ns() { return test_not_available(rev::b_swp_lin_1ns); }
int16_t b_swp_lin_500ps() { return test_not_available(rev::b_swp_lin_500ps); }
int16_t cal_ct_freq_acc() { return test_not_available(rev::cal_ct_freq_acc); }
int16_t cal_ct_min_ti() { return test_not_available(rev::cal_ct_min_ti); }
int16_t cal_ct_sens_ext_r() { return test_not_available(rev::cal_ct_sens_ext_r); }
int16_t cal_cur_grat_match() { return test_not_available(rev::cal_cur_grat_match); }
// The lines are in alphabetical order by entry name, which makes it quick to see whether an entry
// is still pending.
int16_t crt_vector() { return test_not_available(rev::crt_vector); }
int16_t ct_2ns_ho() { return test_not_available(rev::ct_2ns_ho); }
int16_t d1_d2_trig() { return test_not_available(rev::d1_d2_trig); }
int16_t delta_delay_acc() { return test_not_available(rev::delta_delay_acc); }
int16_t ext_ct() { return test_not_available(rev::ext_ct); }
int16_t ext_trig() { return test_not_available(rev::ext_trig); }
int16_t grat_light() { return test_not_available(rev::grat_light); }
int16_t grat_prep() { return test_not_available(rev::grat_prep); }
int16_t hi_spd_adj() { return test_not_available(rev::hi_spd_adj); }
int16_t holdoff_by_events() { return test_not_available(rev::holdoff_by_events); }
int16_t hor_gain() { return test_not_available(rev::hor_gain); }
int16_t hor_mag_reg() { return test_not_available(rev::hor_mag_reg); }
int16_t int_trig_acc_pc() { return test_not_available(rev::int_trig_acc_pc); }
int16_t line_trig() { return test_not_available(rev::line_trig); }
// An entry's line has to go in the same change that adds its real procedure: two definitions of
// one function in a program do not link, and with neither of them a caller of the entry does not
// link.
int16_t m_d_runs() { return test_not_available(rev::m_d_runs); }
int16_t m_d_trig() { return test_not_available(rev::m_d_trig); }
int16_t mcp_cutoff() { return test_not_available(rev::mcp_cutoff); }
int16_t mcp_ro_limit() { return test_not_available(rev::mcp_ro_limit); }
int16_t probe_skew_adj_rng() { return test_not_available(rev::probe_skew_adj_rng); }
int16_t save_factory() { return test_not_available(rev::save_factory); }
int16_t spot_shift() { return test_not_available(rev::spot_shift); }
int16_t sweep_gain() { return test_not_available(rev::sweep_gain); }
int16_t sweep_timing_acc() { return test_not_available(rev::sweep_timing_acc); }
int16_t timing_5ns() { return test_not_available(rev::timing_5ns); }
int16_t trig_sens_delay() { return test_not_available(rev::trig_sens_delay); }
int16_t trig_sens_main() { return test_not_available(rev::trig_sens_main); }
int16_t vert_gain() { return test_not_available(rev::vert_gain); }
// The entries take no arguments and keep no state here, so removing one line has no effect on the
// others.
int16_t writing_rate() { return test_not_available(rev::writing_rate); }
