// The counter/timer procedures' pure parts: limits, replies, the check line's prefix,
// the timing record, the trigger-level formula, the reference check's ignore list and
// the script table.
#include "procedures/ct/ct_lib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dutlink/dut.h"
#include "procedures/ct/ct_test_fixture.h"

namespace {

TEST(CtLib, LimitsAreInclusiveToTheLastTenthOfAHertz) {
  struct Row {
    double v, lo, hi;
    char verdict;
  };
  // The first four rows sit on each limit and 0.1 Hz beyond it. The last is the 0 that ct_measure
  // leaves when no completion arrives, which must fail against frequency limits.
  const Row rows[] = {
      {50000000.1, 49999999.9, 50000000.1, 'P'},
      {50000000.2, 49999999.9, 50000000.1, 'F'},
      {49999999.9, 49999999.9, 50000000.1, 'P'},
      {49999999.8, 49999999.9, 50000000.1, 'F'},
      {3.0e-11, 0, 3.0e-11, 'P'},
      {3.0000001e-11, 0, 3.0e-11, 'F'},
      {0, 49999999.9, 50000000.1, 'F'},
  };
  for (const Row& r : rows) EXPECT_EQ(ct_verdict_of(r.v, r.lo, r.hi), r.verdict) << r.v;
}

TEST(CtLib, CounterRepliesScanOnlyInTheirOwnMode) {
  struct Row {
    const char* reply;
    const char* what;
    bool scans;
    double value;
  };
  // The failing rows cover a reply from another mode, a matching prefix with no number after it,
  // and text without the prefix.
  const Row rows[] = {
      {"CTRESULT FREQUENCY:5.000000010000E+07", "FREQUENCY", true, 50000000.1},
      {"CTRESULT TIME:2.5E-09", "TIME", true, 2.5e-9},
      {"CTRESULT RATIO:1.0", "RATIO", true, 1.0},
      {"CTRESULT TIME:2.5E-09", "FREQUENCY", false, 0},
      {"CTRESULT FREQUENCY:", "FREQUENCY", false, 0},
      {"garbage", "RATIO", false, 0},
  };
  for (const Row& r : rows) {
    double v = 0;
    EXPECT_EQ(ct_result_value(r.reply, r.what, &v), r.scans) << r.reply;
    // The value is compared only after a successful scan, because a failed one stores nothing.
    if (r.scans) {
      EXPECT_DOUBLE_EQ(v, r.value) << r.reply;
    }
  }
  struct Colon {
    const char* reply;
    bool ok;
    double value;
  };
  // With two colons in the reply the first one counts, so PP's 0.5 is read and not DUTY's 40. A
  // missing colon and a colon followed by no number both fail.
  for (const Colon& c :
       {Colon{"CTRESULT TIME:-1.5E-10", true, -1.5e-10}, Colon{"HOLDOFF STEP:3.0E-06", true, 3e-6},
        Colon{"MEAS PP:5.0E-01,DUTY:40", true, 0.5}, Colon{"CTRESULT TIME", false, 0},
        Colon{"MEAS PP:x", false, 0}}) {
    double v = 0;
    EXPECT_EQ(number_after_colon(c.reply, &v), c.ok) << c.reply;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.reply;
    }
  }
}

TEST(CtLib, CheckLinePrefixFollowsTheReadingsBand) {
  struct Row {
    double m;
    char letter;
    double factor;
  };
  // Each band includes its lower edge: 0.001 is shown in m, while 0.000999 falls to u. Zero and
  // negative readings reach no band's edge and end at p, even -3e-6, whose size alone would suit
  // u.
  const Row rows[] = {
      {2.5, ' ', 1},         {1.0, ' ', 1},    {0.999, 'm', 1e3},   {0.001, 'm', 1e3},
      {0.000999, 'u', 1e6},  {1e-6, 'u', 1e6}, {9.99e-7, 'n', 1e9}, {1e-9, 'n', 1e9},
      {9.99e-10, 'p', 1e12}, {0, 'p', 1e12},   {-3e-6, 'p', 1e12},  {-2e-10, 'p', 1e12},
  };
  for (const Row& r : rows) {
    const SiPrefix p = check_prefix(r.m);
    EXPECT_EQ(p.letter, r.letter) << r.m;
    EXPECT_EQ(p.factor, r.factor) << r.m;
  }
}

TEST(CtLib, TimingRecordCarriesItsVerdict) {
  struct Row {
    int step;
    double value, lo, hi;
    const char* record;
  };
  // The middle row equals its lower limit and still passes; 250.5 exceeds 250 by half a picosecond
  // and fails. The numbers print in %g form, without trailing zeros.
  const Row rows[] = {
      {3, 150, -200, 200, "P;3;150;ps;-200;ps;200;ps;2ns Holdoff;;"},
      {3, -200, -200, 200, "P;3;-200;ps;-200;ps;200;ps;2ns Holdoff;;"},
      {1, 250.5, -250, 250, "F;1;250.5;ps;-250;ps;250;ps;2ns Holdoff;;"},
  };
  for (const Row& r : rows) {
    char out[120];
    const char v = timing_record(out, sizeof out, r.step, r.value, r.lo, r.hi, "2ns Holdoff");
    EXPECT_EQ(std::string(out), r.record);
    // The returned verdict must agree with the letter that opens the record, so the two cannot
    // drift apart.
    EXPECT_EQ(v, r.record[0]);
  }
}

TEST(CtLib, PresetLevelSitsOnTheWaveformsMidPoint) {
  struct Row {
    double pp, duty, level;
  };
  // Worked through the formula: 0.5 / 0.2 is 2.5, times (0.5 - 0.4) gives 0.25; a duty of 50 gives
  // 0 for any amplitude; 0.4 / 0.2 is 2, times (0.5 - 0.75) gives -0.5. The tolerance absorbs
  // rounding in the divisions.
  for (const Row& r : {Row{0.5, 40, 0.25}, Row{0.2, 50, 0}, Row{0.4, 75, -0.5}})
    EXPECT_NEAR(preset_level(r.pp, r.duty), r.level, 1e-12) << r.pp << " " << r.duty;
}

TEST(CtLib, ReferenceCheckLooksThroughTheIgnoreListForItsEvents) {
  const int16_t list[] = {401, 462, 659, 660, 661, 351, 352, -1};
  EXPECT_EQ(ignore_list_without_reference(list),
            (std::vector<int16_t>{401, 462, 659, 660, 661, -1}));
  // A null list still yields a terminated one, so its data can go straight to DutIgnore.
  EXPECT_EQ(ignore_list_without_reference(nullptr), std::vector<int16_t>{-1});
  // A long list loses none of its entries.
  std::vector<int16_t> longer;
  for (int16_t e = 500; e < 600; ++e) longer.push_back(e);
  longer.push_back(351);
  longer.push_back(-1);
  const std::vector<int16_t> without = ignore_list_without_reference(longer.data());
  // The 100 entries 500 to 599 stay, 351 drops out and the terminator makes 101. ASSERT stops the
  // test here because the next lines index up to 100.
  ASSERT_EQ(without.size(), 101u);
  EXPECT_EQ(without[99], 599);
  EXPECT_EQ(without[100], -1);
}

// The check against the unit: whatever the ignore list held before, it holds after,
// however long, and the reference's events are seen through it meanwhile.
class ReferenceCheckTest : public CtTest {};

TEST_F(ReferenceCheckTest, TheWholeIgnoreListIsPutBackWithTheReferencePresentOrMissing) {
  // 351 and 352 stand in the list on purpose: the check strips them while it looks, so finding
  // them afterwards shows that the full list came back and not the reduced one.
  std::vector<int16_t> list = {351, 352};
  for (int16_t e = 500; e < 600; ++e) list.push_back(e);
  list.push_back(-1);
  for (const char* reference : {"", "ct.reference = missing\n"}) {
    SCOPED_TRACE(reference);
    // The framework runs these once per test, so the loop calls them itself to give each reference
    // setting a fresh bench.
    TearDown();
    SetUp();
    start_bench(std::string(kUnit) + reference);
    ASSERT_EQ(DutIgnore(list.data()), 0);
    EXPECT_EQ(ext_ref_check(false), *reference ? -1 : 0);
    if (*reference) {
      EXPECT_EQ(error_text(), "EXTERNAL COUNTER TIMER REFERENCE NOT CONNECTED");
    }
    std::vector<int16_t> after;
    // The list is read back up to its terminator, and -1 is added again below so that the vectors
    // compare whole, order included.
    for (const int16_t* e = dut_state().ignore_list; e && *e >= 0; ++e) after.push_back(*e);
    after.push_back(-1);
    EXPECT_EQ(after, list);
  }
}

TEST(CtLib, ScriptsNameOnlyCommandsOfTheTable) {
  // Indexes 14 and 53 hold no command, and scripts 0 and 9 lie just outside the valid 1 to 8; all
  // four must give null.
  EXPECT_EQ(timing_command(14), nullptr);
  EXPECT_EQ(timing_command(53), nullptr);
  EXPECT_EQ(timing_script(0), nullptr);
  EXPECT_EQ(timing_script(9), nullptr);
  for (int n = 1; n <= 8; ++n) {
    const int* s = timing_script(n);
    // The loop below dereferences s, so a null script has to end the test here.
    ASSERT_NE(s, nullptr);
    for (; *s >= 0; ++s) EXPECT_NE(timing_command(*s), nullptr) << n << ": " << *s;
  }
  // The trailing blank is part of the expected command text.
  EXPECT_STREQ(timing_command(19), "ctp sou:aext ");
  EXPECT_STREQ(timing_command(52), "cttime reference:500e-9");
}

}  // namespace
