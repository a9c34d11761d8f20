// The counter/timer minimum time interval test against the simulated unit: one record for
// the three readings, the repeatability to the last picosecond fraction, a reading out of
// its limits and the repeatability judged in attoseconds.
#include <ostream>
#include <string>
#include <vector>

#include "procedures/ct/ct_lib.h"
#include "procedures/ct/ct_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

// The limits are fixed at 2 ns and 3 ns, and meas brings its own leading blank: 'P', 3 and "
// 2.500000000e-09" give a record that starts "P;3; 2.500000000e-09;Sec;".
std::string time_record(char v, int step, const char* meas) {
  return std::string(1, v) + ";" + std::to_string(step) + ";" + meas +
         ";Sec; 2.000000000e-09;Sec; 3.000000000e-09;Sec;COUNTER TIMER MEASUREMENT;";
}
std::string repeat_record(char v, const char* meas) {
  return std::string(1, v) + ";4;" + meas +
         ";Sec; 0.000000000e+00;Sec; 3.000000000e-11;Sec;REPEATABILITY ERROR;";
}

class CalCtMinTiTest : public CtTest {};

// A spread of the readings, each on a fresh unit and rig.
struct SpreadRow {
  // Kept as text because it is pasted into the bench's settings. The third reading is 2.5 ns plus
  // the spread, and the repeatability error is the spread itself: 30e-12 gives 2.53 ns and 30 ps.
  const char* spread;
  // The verdict of the repeatability record alone. The time record passes in every row, as 2.53 ns
  // is well inside 2 to 3 ns.
  char verdict;
  const char* third;
  const char* repeat;
  const char* title;
};
void PrintTo(const SpreadRow& r, std::ostream* os) {
  *os << "spread " << r.spread;
}
class CalCtMinTiSpread : public CalCtMinTiTest, public ::testing::WithParamInterface<SpreadRow> {};

TEST_P(CalCtMinTiSpread, RepeatingReadingsPassWithTheThirdLogged) {
  const SpreadRow& r = GetParam();
  start_bench(std::string(kUnit) + "bench.ct_ti_spread = " + r.spread + "\n");
  script({ret(r.title)});
  EXPECT_EQ(cal_ct_min_ti(), r.verdict == 'P' ? 0 : -1) << error_text();
  EXPECT_EQ(d_records(), (std::vector<std::string>{time_record('P', 3, r.third),
                                                   repeat_record(r.verdict, r.repeat)}));
  ASSERT_FALSE(screens_.empty());
  EXPECT_NE(screens_.back().find(std::string("meas") + r.third), std::string::npos)
      << screens_.back();
  EXPECT_NE(screens_.back().find(std::string("repeat error") + r.repeat), std::string::npos)
      << screens_.back();
  // One CTMEAS TIME belongs to the set-up and one to each of the three readings.
  EXPECT_EQ(count_sent("CTMEAS TIME"), 4);
  EXPECT_EQ(count_sent("CTCLOCK EXT10MHZ"), 1);
}

// The rows sit around the 30 ps limit: a spread equal to it passes, and one attosecond more,
// 30.000001e-12, fails.
INSTANTIATE_TEST_SUITE_P(
    Spreads, CalCtMinTiSpread,
    ::testing::Values(
        SpreadRow{"0", 'P', " 2.500000000e-09", " 0.000000000e+00",
                  "COUNTER TIMER measurement PASSED"},
        SpreadRow{"30e-12", 'P', " 2.530000000e-09", " 3.000000000e-11",
                  "COUNTER TIMER measurement PASSED"},
        SpreadRow{"30.000001e-12", 'F', " 2.530000001e-09", " 3.000000100e-11",
                  "COUNTER TIMER measurement FAILED"}));

// 3.2 ns is over the 3 ns limit, so the time record carries step 1, where a passing run logs step
// 3. The repeatability is judged separately and still passes with an error of 0.
TEST_F(CalCtMinTiTest, FailingFirstReadingIsTheOnlyTimeRecord) {
  start_bench(std::string(kUnit) + "bench.ct_ab_delay = 3.2e-9\n");
  script({ret("COUNTER TIMER measurement FAILED")});
  EXPECT_EQ(cal_ct_min_ti(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  EXPECT_EQ(d_records(), (std::vector<std::string>{time_record('F', 1, " 3.200000000e-09"),
                                                   repeat_record('P', " 0.000000000e+00")}));
}

TEST_F(CalCtMinTiTest, MissingReferenceStopsBeforeAnyReading) {
  start_bench(std::string(kUnit) + "ct.reference = missing\n");
  EXPECT_EQ(cal_ct_min_ti(), -1);
  EXPECT_EQ(error_text(), "EXTERNAL COUNTER TIMER REFERENCE NOT CONNECTED");
  EXPECT_TRUE(d_records().empty());
  EXPECT_TRUE(sent_with("CTRESET").empty());
}

// The difference 2.53e-9 - 2.5e-9 need not come out as exactly 3.0e-11 in a double. Counted in
// whole attoseconds it is 30000000 and passes, while 3.0000001e-11 is 30000001 and fails.
TEST(CtRepeatability, JudgedInAttoseconds) {
  struct Row {
    double spread;
    char verdict;
  };
  const Row rows[] = {{2.530000000000e-09 - 2.5e-09, 'P'},
                      {3.0e-11, 'P'},
                      {3.0000001e-11, 'F'},
                      {0, 'P'},
                      {2.9e-11, 'P'},
                      {3.1e-11, 'F'}};
  for (const Row& r : rows) EXPECT_EQ(repeat_verdict(r.spread, 3.0e-11), r.verdict) << r.spread;
}

}  // namespace
