// Every entry of both tables, while its procedure is not built, fails honestly.
#include <string>

#include "logging/datalog.h"
#include "testlib/test_entries.h"
#include "testlib/test_table.h"
#include "ui/errors.h"
#include "ui/ui_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Entries whose procedures are built; each has its own tests. One line per family.
bool built(const std::string& name) {
  static const std::vector<std::string> kBuilt[] = {
      {"a_d_gain_offset", "acvs_gain", "cal_voltage_ref", "frnt_pnl_cal"},
      {"utility"},
      {"cal_ct_freq_acc", "cal_ct_min_ti", "cal_ct_sens_ext_r", "ct_2ns_ho", "d1_d2_trig",
       "ext_ct", "m_d_runs", "m_d_trig"},
      {"a_swp_lin", "b_swp_lin_1ns", "b_swp_lin_500ps", "sweep_gain", "hor_gain", "hor_mag_reg",
       "timing_5ns", "hi_spd_adj", "probe_skew_adj_rng"},
      {"sweep_timing_acc", "delta_delay_acc"},
      {"autocal_bright", "autocal_sweeps", "autocal_trig", "autocal_vert", "autoset_bright",
       "grat_prep", "save_factory", "trig_sens_delay", "trig_sens_main"},
      {"vert_gain", "cal_cur_grat_match", "grat_light", "writing_rate", "mcp_cutoff",
       "mcp_ro_limit", "crt_vector", "spot_shift"},
  };
  for (const std::vector<std::string>& family : kBuilt)
    for (const std::string& b : family)
      if (name == b) return true;
  return false;
}

TEST(PendingEntries, NeverPassAndLogTheirRevision) {
  for (const TestInfo* table : {kTests58604, kTests58605}) {
    for (int i = 0; table[i].name != nullptr; ++i) {
      if (built(table[i].name)) continue;
      ui_reset();
      log_ident_reset();
      log_ident().test_rev.reset();
      EXPECT_EQ(table[i].entry(), -1) << table[i].name;
      const char* text = nullptr;
      get_error_text(&text);
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, "TEST NOT AVAILABLE IN THIS BUILD") << table[i].name;
      std::string rev = table[i].revision;
      size_t colon = rev.find(' ');
      std::string word = rev.substr(colon + 1, rev.find(' ', colon + 1) - colon - 1);
      EXPECT_EQ(log_ident().test_rev.value_or("<none>"), word) << table[i].name;
    }
  }
}

TEST(PendingEntries, SaveFactoryRevisionWithoutDollar) {
  ui_reset();
  log_ident_reset();
  EXPECT_EQ(test_not_available(rev::save_factory), -1);
  EXPECT_EQ(log_ident().test_rev.value_or(""), "1.11");
}

TEST(PendingEntries, EmptyRevisionFailsInDataHeader) {
  ui_reset();
  log_ident_reset();
  EXPECT_EQ(test_not_available(""), -1);
  EXPECT_EQ(get_error_number(), 27);
}

}  // namespace
