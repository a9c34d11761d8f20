// The intensity limit calibration on the simulated unit's A/D channels and intensity
// warning.
#include <string>
#include <vector>

#include "procedures/display/display_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

class McpCutoffTest : public DisplayTest {
 protected:
  static constexpr const char* kDone = "Intensity Limit Calibration Completed successfully.";
  // The bisection's tries, "mcalconstant 336:%.2f;abstouch 7,20".
  std::vector<std::string> tries() const { return sent_with("mcalconstant 336:"); }
};

TEST_F(McpCutoffTest, ConstantsFromTheReadingsAndTheWarningLimit) {
  start(
      "bench.mcp_ad10 = 412\nbench.mcp_ad9 = 388\nbench.mcp_intensity = 47\n"
      "bench.mcp_limit = 60\n");
  script({type(kDone, "\n")});
  ASSERT_EQ(mcp_cutoff(), 0) << error_text();
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{"P;334;412;;;;;;Info Only - Calconstant 334;",
                                      "P;335;388;;;;;;Info Only - Calconstant 335;",
                                      "P;336;59.9;;;;;;Info Only - Calconstant 336;"}));
  EXPECT_EQ(unit().constants()[334], 412);
  EXPECT_EQ(unit().constants()[335], 388);
  EXPECT_NEAR(unit().constants()[336], 59.93, 1e-9);
  // Channel 8 reads 1912 at the unit's own 50, 2002 at 45.5 and 20 counts less per unit up:
  // 47 is in the window and is sent once more.
  EXPECT_EQ(
      sent_with("intensity main:4"),
      (std::vector<std::string>{"intensity main:45", "intensity main:45.5", "intensity main:46",
                                "intensity main:46.5", "intensity main:47", "intensity main:47",
                                "intensity main:47;srqmask inwarn:on"}));
  const std::vector<std::string> t = tries();
  ASSERT_EQ(t.size(), 9u);
  EXPECT_EQ(t[0], "mcalconstant 336:60.00;abstouch 7,20");
  EXPECT_EQ(t[1], "mcalconstant 336:55.00;abstouch 7,20");  // 60 gave no warning
  EXPECT_EQ(t[2], "mcalconstant 336:57.50;abstouch 7,20");  // 55 did
  EXPECT_EQ(t[8], "mcalconstant 336:59.93");
  const std::vector<std::string> atod = sent_with("factoryatod");
  ASSERT_EQ(atod.size(), 2u + 6 * 5);  // channels 10 and 9, then five readings a step
  EXPECT_EQ(atod[0], "factoryatod 2570");
  EXPECT_EQ(atod[1], "factoryatod 2314");
  EXPECT_EQ(atod[31], "factoryatod 2058");
  // The warning off, the intensity off, and init_dut.
  std::vector<std::string> ending;
  for (const std::string& l : sent_)
    if (l == "srqmask inwarn:off" || l == "intensity main:0;trace1 desc:undef" || l == "init")
      ending.push_back(l);
  EXPECT_EQ(ending, (std::vector<std::string>{"srqmask inwarn:off",
                                              "intensity main:0;trace1 desc:undef", "init"}));
}

TEST_F(McpCutoffTest, FourDigitReadingsAreWrittenWholeAndLoggedToThreeDigits) {
  start(
      "bench.mcp_ad10 = 4012\nbench.mcp_ad9 = 3988\nbench.mcp_intensity = 47\n"
      "bench.mcp_limit = 60\n");
  script({type(kDone, "\n")});
  ASSERT_EQ(mcp_cutoff(), 0) << error_text();
  EXPECT_EQ(sent_with("mcalconstant 334: "), std::vector<std::string>{"mcalconstant 334: 4012"});
  EXPECT_EQ(sent_with("mcalconstant 335: "), std::vector<std::string>{"mcalconstant 335: 3988"});
  EXPECT_EQ(unit().constants()[334], 4012);
  EXPECT_EQ(d_records()[0], "P;334;4.01e+03;;;;;;Info Only - Calconstant 334;");
  EXPECT_EQ(d_records()[1], "P;335;3.99e+03;;;;;;Info Only - Calconstant 335;");
}

TEST_F(McpCutoffTest, IntensitySearchGivesUpAtItsBounds) {
  struct Row {
    const char* profile;
    size_t steps;  // intensity commands sent
  };
  const Row rows[] = {
      // Channel 8 always low: the intensity runs down to 0 and would go below it.
      {"bench.mcp_center = 1500\nbench.mcp_slope = 0\n", 91},
      // 50 counts a step across a 13-count window: it swings around the window.
      {"bench.mcp_intensity = 45.7\nbench.mcp_slope = 100\n", 400},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.profile);
    TearDown();
    SetUp();
    start(r.profile);
    EXPECT_EQ(mcp_cutoff(), -1);
    EXPECT_EQ(error_text(), "MCP CURRENT NOT IN WINDOW AT ANY MAIN INTENSITY 0 TO 100");
    EXPECT_EQ(sent_with("intensity main:").size(), r.steps);
    EXPECT_TRUE(tries().empty());
    EXPECT_TRUE(d_records().empty());
  }
}

TEST_F(McpCutoffTest, WarningsThatNeverStopEndTheTest) {
  start("display.inwarn = storm\n");
  EXPECT_EQ(mcp_cutoff(), -1);
  EXPECT_EQ(error_text(), "INTENSITY WARNING SRQS DO NOT STOP");
  EXPECT_TRUE(tries().empty());
  // Ten warnings drained, the eleventh ends it: the unit is told to stop warning.
  EXPECT_EQ(sent_with("EVENT?").size(), 11u);
  EXPECT_EQ(sent_.back(), "srqmask inwarn:off");
  EXPECT_TRUE(d_records().empty());
}

TEST_F(McpCutoffTest, AtodReplyThatDoesNotScanEndsTheTest) {
  start("garbage = atodresult\n");
  EXPECT_EQ(mcp_cutoff(), -1);
  EXPECT_EQ(error_text(), "ERROR WHILE PARSING DUT ATODRESULT");
}

}  // namespace
