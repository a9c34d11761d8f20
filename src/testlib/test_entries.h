// Every test entry of the library and its revision text, one name per test. Each entry
// lives in its family's folder, in a file named after it
// (src/procedures/<family>/<name>.cpp).
#pragma once

#include <cstdint>

// The revision text each test passes to data_header first.
namespace rev {
// The tests expect the logged revision to be the word between the first two spaces, so "$Revision:
// 2.0 $" is logged as "2.0". Keep both spaces when changing a number. The table test repeats each
// of these texts literally and must change with them.
inline constexpr const char* a_d_gain_offset = "$Revision: 2.0 $";
inline constexpr const char* a_swp_lin = "$Revision: 2.0 $";
inline constexpr const char* acvs_gain = "$Revision: 2.2 $";
inline constexpr const char* autocal_bright = "$Revision: 2.1 $";
inline constexpr const char* autocal_sweeps = "$Revision: 2.0 $";
inline constexpr const char* autocal_trig = "$Revision: 2.1 $";
inline constexpr const char* autocal_vert = "$Revision: 2.0 $";
inline constexpr const char* autoset_bright = "$Revision: 2.2 $";
inline constexpr const char* b_swp_lin_1ns = "$Revision: 2.0 $";
inline constexpr const char* b_swp_lin_500ps = "$Revision: 2.0 $";
inline constexpr const char* cal_ct_freq_acc = "$Revision: 2.2 $";
inline constexpr const char* cal_ct_min_ti = "$Revision: 2.0 $";
inline constexpr const char* cal_ct_sens_ext_r = "$Revision: 2.1 $";
inline constexpr const char* cal_cur_grat_match = "$Revision: 2.0 $";
inline constexpr const char* cal_voltage_ref = "$Revision: 2.0 $";
inline constexpr const char* crt_vector = "$Revision: 2.0 $";
inline constexpr const char* ct_2ns_ho = "$Revision: 2.0 $";
inline constexpr const char* d1_d2_trig = "$Revision: 2.0 $";
inline constexpr const char* delta_delay_acc = "$Revision: 2.1 $";
inline constexpr const char* ext_ct = "$Revision: 2.2 $";
inline constexpr const char* ext_trig = "$Revision: 2.0 $";
inline constexpr const char* frnt_pnl_cal = "$Revision: 2.1 $";
inline constexpr const char* grat_light = "$Revision: 2.0 $";
inline constexpr const char* grat_prep = "$Revision: 2.0 $";
inline constexpr const char* hi_spd_adj = "$Revision: 2.0 $";
inline constexpr const char* holdoff_by_events = "$Revision: 2.0 $";
inline constexpr const char* hor_gain = "$Revision: 2.0 $";
inline constexpr const char* hor_mag_reg = "$Revision: 2.0 $";
inline constexpr const char* int_trig_acc_pc = "$Revision: 2.1 $";
inline constexpr const char* line_trig = "$Revision: 2.0 $";
inline constexpr const char* m_d_runs = "$Revision: 2.0 $";
inline constexpr const char* m_d_trig = "$Revision: 2.0 $";
inline constexpr const char* mcp_cutoff = "$Revision: 2.0 $";
inline constexpr const char* mcp_ro_limit = "$Revision: 2.0 $";
inline constexpr const char* probe_skew_adj_rng = "$Revision: 2.0 $";
// Has no leading dollar sign, unlike the others. The logged word is still "1.11", because it is
// found by the spaces and not by the dollar. The table test compares the whole text, so adding the
// dollar here alone makes it fail.
inline constexpr const char* save_factory = "Revision: 1.11 $";
inline constexpr const char* spot_shift = "$Revision: 2.0 $";
inline constexpr const char* sweep_gain = "$Revision: 2.0 $";
inline constexpr const char* sweep_timing_acc = "$Revision: 2.2 $";
inline constexpr const char* timing_5ns = "$Revision: 2.1 $";
// Equal to the text of trig_sens_main, yet a constant of its own, so that one test can move to a
// new revision while the other's log entry stays the same.
inline constexpr const char* trig_sens_delay = "$Revision: 2.4 $";
inline constexpr const char* trig_sens_main = "$Revision: 2.4 $";
inline constexpr const char* utility = "$Revision: 2.0 $";
inline constexpr const char* vert_gain = "$Revision: 2.0 $";
inline constexpr const char* writing_rate = "$Revision: 2.2 $";
}  // namespace rev

// The tables hold these functions as TestEntry pointers, so they share one signature: no
// arguments, and 0 or -1 as the result. The table test requires a different address for each name
// in the 58605 table. A procedure that is not built therefore still needs its own function, which
// can pass its revision to test_not_available.
[[nodiscard]] int16_t a_d_gain_offset();
[[nodiscard]] int16_t a_swp_lin();
// Its procedure is built, so the pending-entries test skips it by name. An entry that is not on
// that test's list must return -1 with "TEST NOT AVAILABLE IN THIS BUILD", so building one means
// adding its name there.
[[nodiscard]] int16_t acvs_gain();
[[nodiscard]] int16_t autocal_bright();
[[nodiscard]] int16_t autocal_sweeps();
[[nodiscard]] int16_t autocal_trig();
[[nodiscard]] int16_t autocal_vert();
[[nodiscard]] int16_t autoset_bright();
[[nodiscard]] int16_t b_swp_lin_1ns();
[[nodiscard]] int16_t b_swp_lin_500ps();
[[nodiscard]] int16_t cal_ct_freq_acc();
[[nodiscard]] int16_t cal_ct_min_ti();
[[nodiscard]] int16_t cal_ct_sens_ext_r();
[[nodiscard]] int16_t cal_cur_grat_match();
[[nodiscard]] int16_t cal_voltage_ref();
[[nodiscard]] int16_t crt_vector();
[[nodiscard]] int16_t ct_2ns_ho();
[[nodiscard]] int16_t d1_d2_trig();
[[nodiscard]] int16_t delta_delay_acc();
[[nodiscard]] int16_t ext_ct();
[[nodiscard]] int16_t ext_trig();
[[nodiscard]] int16_t frnt_pnl_cal();
// Belongs to the 58605 table only, as do mcp_cutoff, mcp_ro_limit and writing_rate. The table test
// fails if one of the four turns up in the 58604 table.
[[nodiscard]] int16_t grat_light();
[[nodiscard]] int16_t grat_prep();
[[nodiscard]] int16_t hi_spd_adj();
[[nodiscard]] int16_t holdoff_by_events();
[[nodiscard]] int16_t hor_gain();
[[nodiscard]] int16_t hor_mag_reg();
[[nodiscard]] int16_t int_trig_acc_pc();
[[nodiscard]] int16_t line_trig();
[[nodiscard]] int16_t m_d_runs();
[[nodiscard]] int16_t m_d_trig();
[[nodiscard]] int16_t mcp_cutoff();
[[nodiscard]] int16_t mcp_ro_limit();
[[nodiscard]] int16_t probe_skew_adj_rng();
[[nodiscard]] int16_t save_factory();
[[nodiscard]] int16_t spot_shift();
[[nodiscard]] int16_t sweep_gain();
[[nodiscard]] int16_t sweep_timing_acc();
[[nodiscard]] int16_t timing_5ns();
[[nodiscard]] int16_t trig_sens_delay();
[[nodiscard]] int16_t trig_sens_main();
[[nodiscard]] int16_t utility();
[[nodiscard]] int16_t vert_gain();
// A new entry needs its revision constant, its declaration and a record at its sorted place in one
// or both tables. The table test then needs a matching row and new totals.
[[nodiscard]] int16_t writing_rate();
