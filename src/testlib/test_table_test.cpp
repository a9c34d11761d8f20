/*
 * Compares the live tables with a list written out here by hand, so that an accidental change to a
 * name, revision or position shows up as a difference. The path is always from a model to its
 * first sequence and on to that sequence's test records, which end at a null name. The live tables
 * are shared, writable state, and one test upper-cases names and sets a count just as the
 * executive does. The fixture therefore resets them around each test.
 */
#include "testlib/test_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The test list as the station's documentation gives it: name, in the 58604 table,
// revision text.
struct Expected {
  const char* name;
  // False for the four tests that only the 58605 table holds. The 58605 table holds every row.
  bool in_58604;
  const char* revision;
};

// The order matters, because rows are matched to the table by position. It is strcmp order on the
// lower-case names, where '_' sorts before letters: "a_swp_lin" comes before "acvs_gain".
const Expected kExpected[] = {
    {"a_d_gain_offset", true, "$Revision: 2.0 $"},
    {"a_swp_lin", true, "$Revision: 2.0 $"},
    {"acvs_gain", true, "$Revision: 2.2 $"},
    {"autocal_bright", true, "$Revision: 2.1 $"},
    {"autocal_sweeps", true, "$Revision: 2.0 $"},
    {"autocal_trig", true, "$Revision: 2.1 $"},
    {"autocal_vert", true, "$Revision: 2.0 $"},
    {"autoset_bright", true, "$Revision: 2.2 $"},
    {"b_swp_lin_1ns", true, "$Revision: 2.0 $"},
    {"b_swp_lin_500ps", true, "$Revision: 2.0 $"},
    {"cal_ct_freq_acc", true, "$Revision: 2.2 $"},
    {"cal_ct_min_ti", true, "$Revision: 2.0 $"},
    {"cal_ct_sens_ext_r", true, "$Revision: 2.1 $"},
    {"cal_cur_grat_match", true, "$Revision: 2.0 $"},
    {"cal_voltage_ref", true, "$Revision: 2.0 $"},
    {"crt_vector", true, "$Revision: 2.0 $"},
    {"ct_2ns_ho", true, "$Revision: 2.0 $"},
    {"d1_d2_trig", true, "$Revision: 2.0 $"},
    {"delta_delay_acc", true, "$Revision: 2.1 $"},
    {"ext_ct", true, "$Revision: 2.2 $"},
    {"ext_trig", true, "$Revision: 2.0 $"},
    {"frnt_pnl_cal", true, "$Revision: 2.1 $"},
    {"grat_light", false, "$Revision: 2.0 $"},
    {"grat_prep", true, "$Revision: 2.0 $"},
    {"hi_spd_adj", true, "$Revision: 2.0 $"},
    {"holdoff_by_events", true, "$Revision: 2.0 $"},
    {"hor_gain", true, "$Revision: 2.0 $"},
    {"hor_mag_reg", true, "$Revision: 2.0 $"},
    {"int_trig_acc_pc", true, "$Revision: 2.1 $"},
    {"line_trig", true, "$Revision: 2.0 $"},
    {"m_d_runs", true, "$Revision: 2.0 $"},
    {"m_d_trig", true, "$Revision: 2.0 $"},
    {"mcp_cutoff", false, "$Revision: 2.0 $"},
    {"mcp_ro_limit", false, "$Revision: 2.0 $"},
    {"probe_skew_adj_rng", true, "$Revision: 2.0 $"},
    {"save_factory", true, "Revision: 1.11 $"},
    {"spot_shift", true, "$Revision: 2.0 $"},
    {"sweep_gain", true, "$Revision: 2.0 $"},
    {"sweep_timing_acc", true, "$Revision: 2.2 $"},
    {"timing_5ns", true, "$Revision: 2.1 $"},
    {"trig_sens_delay", true, "$Revision: 2.4 $"},
    {"trig_sens_main", true, "$Revision: 2.4 $"},
    {"utility", true, "$Revision: 2.0 $"},
    {"vert_gain", true, "$Revision: 2.0 $"},
    {"writing_rate", false, "$Revision: 2.2 $"},
};

// Filtering keeps the order, so the result can be compared with a table index by index.
std::vector<Expected> expected_for(bool family_58604) {
  std::vector<Expected> out;
  for (const Expected& e : kExpected)
    if (!family_58604 || e.in_58604) out.push_back(e);
  return out;
}

// Returns a reference into the live tables, so a later reset or upper-casing shows through it.
const SequenceDescriptor& sequence_of(const char* model) {
  DutModel* m = dut_model_table();
  for (int i = 0; m[i].name != nullptr; ++i)
    if (std::strcmp(m[i].name, model) == 0) return *m[i].sequences[0];
  // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
  // and the first model's sequence stands in, which keeps the reference valid.
  ADD_FAILURE() << "no model " << model;
  return *m[0].sequences[0];
}

class TestTables : public ::testing::Test {
 protected:
  // Resetting before as well as after means that a test does not depend on what ran earlier in the
  // same process.
  void SetUp() override { testlib_tables_reset(); }
  void TearDown() override { testlib_tables_reset(); }
};

TEST_F(TestTables, ModelsShareOneSequencePerFamily) {
  DutModel* m = dut_model_table();
  const char* const names[] = {"58604", "58604A", "58605", "58605A"};
  // Fatal, since the loop below reads four records and m[4] after them.
  ASSERT_EQ(dut_model_count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(m[i].name, names[i]);
    EXPECT_EQ(m[i].sequence_count, 1);
  }
  EXPECT_EQ(m[4].name, nullptr);
  // Compares addresses, not contents. The two models of a family share one descriptor, so names
  // upper-cased or a count set through "58604" are seen through "58604A" too.
  EXPECT_EQ(m[0].sequences[0], m[1].sequences[0]);
  EXPECT_EQ(m[2].sequences[0], m[3].sequences[0]);
  EXPECT_NE(m[0].sequences[0], m[2].sequences[0]);
}

TEST_F(TestTables, SequenceDescriptors) {
  struct Row {
    const char* model;
    const char* file;
    const char* revision;
  };
  const Row rows[] = {{"58604", "58604.cal", "$Revision: 2.0 $"},
                      {"58605", "58605.cal", "$Revision: 2.1 $"}};
  for (const Row& r : rows) {
    const SequenceDescriptor& s = sequence_of(r.model);
    // The count stays 0 until the executive has counted the records. Code that runs before that
    // has to look for the null name.
    EXPECT_EQ(s.test_count, 0) << r.model;
    EXPECT_STREQ(s.name, "CAL") << r.model;
    EXPECT_STREQ(s.file, r.file) << r.model;
    EXPECT_STREQ(s.revision, r.revision) << r.model;
  }
}

TEST_F(TestTables, TablesSortedAndComplete) {
  for (bool family_58604 : {true, false}) {
    const char* model = family_58604 ? "58604" : "58605";
    std::vector<Expected> want = expected_for(family_58604);
    const TestRecord* t = sequence_of(model).tests;
    size_t n = 0;
    for (; t[n].name != nullptr; ++n) {
      // Fatal, because the next lines index want[n]. A surplus record would otherwise read past
      // the end of the list.
      ASSERT_LT(n, want.size()) << model << " holds more tests than expected";
      EXPECT_STREQ(t[n].name, want[n].name) << model << " position " << n + 1;
      EXPECT_STREQ(t[n].revision, want[n].revision) << model << " " << want[n].name;
      EXPECT_NE(t[n].entry, nullptr) << model << " " << want[n].name;
      if (n > 0) {
        // Strictly less, so a name listed twice fails as well as one out of order.
        EXPECT_LT(std::strcmp(t[n - 1].name, t[n].name), 0) << model << " order";
      }
    }
    // Catches a table that ends early, which the loop alone would accept.
    EXPECT_EQ(n, want.size()) << model;
    EXPECT_EQ(t[n].entry, nullptr) << model << " terminator";
  }
  // Guards the expected list itself: 45 rows, less the four that are only for the 58605, leave 41.
  EXPECT_EQ(expected_for(true).size(), 41u);
  EXPECT_EQ(expected_for(false).size(), 45u);
}

// Looks up each 58604 name in the 58605 table. This also proves that the smaller table has no test
// that the larger one lacks.
TEST_F(TestTables, SameNameSameEntryInBothTables) {
  const TestRecord* a = sequence_of("58604").tests;
  const TestRecord* b = sequence_of("58605").tests;
  for (int i = 0; a[i].name != nullptr; ++i) {
    int j = 0;
    while (b[j].name != nullptr && std::strcmp(b[j].name, a[i].name) != 0) ++j;
    // The search stops at the null record when the name is missing. The check is fatal so that the
    // message names the test before the entries are compared.
    ASSERT_NE(b[j].name, nullptr) << a[i].name;
    EXPECT_EQ(a[i].entry, b[j].entry) << a[i].name;
  }
  // Distinct tests have distinct entries.
  for (int i = 0; b[i].name != nullptr; ++i)
    for (int j = i + 1; b[j].name != nullptr; ++j)
      EXPECT_NE(b[i].entry, b[j].entry) << b[i].name << " " << b[j].name;
}

TEST_F(TestTables, UpperCasingInPlaceAndReset) {
  // What the executive does when the sequence is chosen: upper-case each name in place
  // and count the records.
  SequenceDescriptor& s = *dut_model_table()[2].sequences[0];
  // Ends as the index of the null record, which is the number of tests.
  int16_t n = 0;
  for (; s.tests[n].name != nullptr; ++n)
    for (char* p = s.tests[n].name; *p; ++p)
      if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  s.test_count = n;
  EXPECT_EQ(s.test_count, 45);
  EXPECT_STREQ(s.tests[0].name, "A_D_GAIN_OFFSET");
  // Position 22 tells the families apart: GRAT_LIGHT stands here in the 58605 table, while the
  // 58604 table would have grat_prep.
  EXPECT_STREQ(s.tests[22].name, "GRAT_LIGHT");
  // The other family's names are separate storage.
  EXPECT_STREQ(dut_model_table()[0].sequences[0]->tests[0].name, "a_d_gain_offset");
  // The constant tables are untouched.
  EXPECT_STREQ(kTests58605[0].name, "a_d_gain_offset");

  // The reset has to restore the letters inside the names as well as the count, because the
  // upper-casing overwrote them in place.
  testlib_tables_reset();
  EXPECT_STREQ(dut_model_table()[2].sequences[0]->tests[0].name, "a_d_gain_offset");
  EXPECT_EQ(dut_model_table()[2].sequences[0]->test_count, 0);
}

TEST_F(TestTables, The58604FamilyLacksTheFourDisplayTests) {
  const char* const only_58605[] = {"grat_light", "mcp_cutoff", "mcp_ro_limit", "writing_rate"};
  // Goes through the "A" model, which leads to the same table as "58604".
  const TestRecord* a = sequence_of("58604A").tests;
  for (const char* name : only_58605)
    for (int i = 0; a[i].name != nullptr; ++i) EXPECT_STRNE(a[i].name, name);
}

}  // namespace
