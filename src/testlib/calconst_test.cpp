// Calibration constants read and written through the simulated DUT.
#include <string>
#include <vector>

#include "testlib/services.h"
#include "testlib/sim_fixture.h"

namespace {

using CalconstTest = SimDutTest;

// The command carries six decimals and the value returns as a float, so 12345.678901 is compared
// after the same narrowing to float. The constant numbers include 0, and the values include a
// negative one and zero.
TEST_F(CalconstTest, WrittenValueReadsBack) {
  profile("model = 58604\nfirmware = V2.8\n");
  start_dut("58604");
  struct Row {
    int n;
    double value;
    const char* command;
    const char* query;
  };
  const Row rows[] = {
      {100, 1.25, "mcalconstant 100:1.250000", "mcalconstant?100"},
      {0, -3.5, "mcalconstant 0:-3.500000", "mcalconstant?0"},
      {447, 12345.678901, "mcalconstant 447:12345.678901", "mcalconstant?447"},
      {130, 0.0, "mcalconstant 130:0.000000", "mcalconstant?130"},
  };
  for (const Row& r : rows) {
    sent_.clear();
    ASSERT_EQ(set_calconst(r.n, r.value), 0) << error_text();
    float got = -99;
    ASSERT_EQ(get_calconst(r.n, &got), 0) << error_text();
    EXPECT_FLOAT_EQ(got, static_cast<float>(r.value)) << r.command;
    EXPECT_EQ(sent_, (std::vector<std::string>{r.command, r.query}));
  }
}

// The start value -99 must survive: get_calconst stores through its pointer only after both the
// number and the value have been parsed.
TEST_F(CalconstTest, UnparsableReplyFails) {
  profile("model = 58604\nfirmware = V2.8\ngarbage = mcalconstant\n");
  start_dut("58604");
  float got = -99;
  EXPECT_EQ(get_calconst(136, &got), -1);
  EXPECT_EQ(error_text(), "COULD NOT PARSE CALCONSTANT FORM STRING RETURNED FROM DUT.");
  EXPECT_EQ(got, -99);
}

TEST_F(CalconstTest, LostLinkFailsWithTheIoError) {
  profile("model = 58604\nfirmware = V2.8\ndrop_at_ms = 20000\n");
  start_dut("58604");
  // Moves the clock 30000 ms on, past the 20000 ms at which the profile drops the link. The read
  // and the write that follow must then both return -1.
  clock_->advance_by(30000);
  float got = -99;
  EXPECT_EQ(get_calconst(136, &got), -1);
  EXPECT_NE(error_text().find("DUT I/O ERROR->"), std::string::npos) << error_text();
  EXPECT_EQ(set_calconst(136, 205), -1);
}

}  // namespace
