// The DUT query helper through the simulated DUT, and the count of a scan format's values.
#include "testlib/dut_format.h"

#include <string>
#include <vector>

#include "testlib/sim_fixture.h"

namespace {

TEST(ScanConversions, CountsTheValuesAFormatAssigns) {
  struct Row {
    const char* format;
    int values;
  };
  // The rows cover the cases scan_conversions() treats apart: no conversion, "%%", a suppressed
  // "%*", adjacent conversions, and a lone percent sign at the very end.
  const Row rows[] = {{"", 0},
                      {"ATODRESULT %d", 1},
                      {"WIN1 DELAY:%lf,WIN2 DELAY:%lf", 2},
                      {"%% of %d", 1},
                      {"%*[^:]:%lf", 1},
                      {"CTRESULT TOTAL:%ld,BTOTAL:%ld", 2},
                      {"%c%c", 2},
                      {"ends in %", 0}};
  for (const Row& r : rows) EXPECT_EQ(scan_conversions(r.format), r.values) << r.format;
}

using DutQueryTest = SimDutTest;

TEST_F(DutQueryTest, AReplyThatScansGivesEveryValue) {
  profile("model = 58604\nfirmware = V2.8\n");
  start_dut("58604");
  ASSERT_EQ(set_calconst(136, 12.5), 0) << error_text();
  // Drops the line set_calconst() sent, so that the check below sees the query alone.
  sent_.clear();
  int number = 0;
  float value = 0;
  ASSERT_EQ(dut_query(nullptr, "mcalconstant?136", "MCALCONSTANT %d:%f", &number, &value), 0)
      << error_text();
  EXPECT_EQ(number, 136);
  // 12.5 is exact in binary and survives being sent as "12.500000", so no rounding blurs the
  // comparison.
  EXPECT_FLOAT_EQ(value, 12.5f);
  EXPECT_EQ(sent_, std::vector<std::string>{"mcalconstant?136"});
}

TEST_F(DutQueryTest, AReplyWithoutEveryValueIsError100OrTheCallersText) {
  // The unit spoils its mcalconstant replies, so the literal "MCALCONSTANT" does not match and
  // fewer than two values are scanned.
  profile("model = 58604\nfirmware = V2.8\ngarbage = mcalconstant\n");
  start_dut("58604");
  int number = 0;
  float value = 0;
  EXPECT_EQ(dut_query(nullptr, "mcalconstant?136", "MCALCONSTANT %d:%f", &number, &value), -1);
  EXPECT_EQ(get_error_number(), 100);
  EXPECT_EQ(error_text(), "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT");
  // The same spoiled reply, now with a failure text, which takes the place of error 100.
  EXPECT_EQ(dut_query("COULD NOT READ IT", "mcalconstant?136", "MCALCONSTANT %d:%f", &number,
                      &value),
            -1);
  EXPECT_EQ(error_text(), "COULD NOT READ IT");
}

TEST_F(DutQueryTest, OneValueShortIsNotEnough) {
  profile("model = 58604\nfirmware = V2.8\n");
  start_dut("58604");
  int number = 0;
  float value = 0, more = 0;
  // The reply holds a number and one value. The scan stops at the comma with 2 of 3 converted, and
  // dut_query() accepts nothing less than the full count.
  EXPECT_EQ(dut_query(nullptr, "mcalconstant?136", "MCALCONSTANT %d:%f,%f", &number, &value, &more),
            -1);
  EXPECT_EQ(get_error_number(), 100);
}

TEST_F(DutQueryTest, ALostLinkFailsWithTheIoErrorBeforeAnyScan) {
  profile("model = 58604\nfirmware = V2.8\ndrop_at_ms = 20000\n");
  start_dut("58604");
  // Moves the clock past the drop at 20000 ms, after start_dut() has done its work over the
  // working link.
  clock_->advance_by(30000);
  float value = -99;
  EXPECT_EQ(dut_query("NOT THIS", "mcalconstant?136", "MCALCONSTANT 136:%f", &value), -1);
  // The caller's "NOT THIS" must not appear: it is for replies that do not scan, and here the I/O
  // fails first.
  EXPECT_NE(error_text().find("DUT I/O ERROR->"), std::string::npos) << error_text();
  // The starting -99 is still there, which shows that no scan wrote to the variable.
  EXPECT_EQ(value, -99);
}

}  // namespace
