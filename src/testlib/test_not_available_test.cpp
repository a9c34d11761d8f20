// Every entry of both tables, while its procedure is not built, fails honestly.
#include <string>

#include "logging/datalog.h"
#include "testlib/test_entries.h"
#include "testlib/test_table.h"
#include "ui/errors.h"
#include "ui/ui_state.h"

#include <gtest/gtest.h>

namespace {

// Entries whose procedures are built; each has its own tests.
bool built(const std::string& name) {
  // These names are compared in lower case, as the tables are built, so the executive's
  // upper-casing must not have been applied to them.
  for (const char* b : {"a_d_gain_offset", "acvs_gain", "cal_voltage_ref", "frnt_pnl_cal",
                        "utility"})
    if (name == b) return true;
  // The trigger family's.
  for (const char* b : {"ext_trig", "holdoff_by_events", "int_trig_acc_pc", "line_trig"})
    if (name == b) return true;
  return false;
}

// A table entry whose procedure is not built must fail with the fixed message, and only after
// data_header has logged its revision.
TEST(PendingEntries, NeverPassAndLogTheirRevision) {
  for (const TestInfo* table : {kTests58604, kTests58605}) {
    for (int i = 0; table[i].name != nullptr; ++i) {
      // Built procedures are skipped because no DUT is set up here for them to work on.
      if (built(table[i].name)) continue;
      ui_reset();
      log_ident_reset();
      log_ident().test_rev.reset();
      EXPECT_EQ(table[i].entry(), -1) << table[i].name;
      const char* text = nullptr;
      get_error_text(&text);
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, "TEST NOT AVAILABLE IN THIS BUILD") << table[i].name;
      // Takes the word between the first two spaces. In "$Revision: 2.2 $" these are at 10 and 14,
      // so three characters from 11 give "2.2". The variable colon holds the position of the first
      // space.
      std::string rev = table[i].revision;
      size_t colon = rev.find(' ');
      std::string word = rev.substr(colon + 1, rev.find(' ', colon + 1) - colon - 1);
      EXPECT_EQ(log_ident().test_rev.value_or("<none>"), word) << table[i].name;
    }
  }
}

// The text starts with "Revision:" and no dollar sign, and the word after the first space must
// still be logged.
TEST(PendingEntries, SaveFactoryRevisionWithoutDollar) {
  ui_reset();
  log_ident_reset();
  EXPECT_EQ(test_not_available(rev::save_factory), -1);
  EXPECT_EQ(log_ident().test_rev.value_or(""), "1.11");
}

// Error 27 comes from data_header. It shows that test_not_available returned at once and did not
// put its own message over the first error.
TEST(PendingEntries, EmptyRevisionFailsInDataHeader) {
  ui_reset();
  log_ident_reset();
  EXPECT_EQ(test_not_available(""), -1);
  EXPECT_EQ(get_error_number(), 27);
}

}  // namespace
