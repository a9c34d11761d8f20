// The readout intensity limit from the simulated unit's character intensity knob.
#include <string>
#include <vector>

#include "procedures/display/display_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

using McpRoLimitTest = DisplayTest;

// The scripted step sets the knob to 72 before it presses Return, so the query that follows reads
// 72 and the same value is written and logged.
TEST_F(McpRoLimitTest, KnobSetsConstant131) {
  start("");
  script(
      {set("Adjust CHAR INTENSITY for maximum desirable intensity.", "CHAR_INTENSITY", 72, "\n")});
  ASSERT_EQ(mcp_ro_limit(), 0) << error_text();
  EXPECT_EQ(unit().constants()[131], 72);
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"P;131;72;;0;;100;;Info Only - Calconstant 131;;"});
  EXPECT_EQ(sent_, (std::vector<std::string>{"mcalconstant 131:110", "Intensity?character",
                                             "mcalconstant 131:72"}));
}

// The prompt is still answered, because the reply is read after it. The constant keeps the opening
// value of 110 and no record is logged.
TEST_F(McpRoLimitTest, ReplyWithoutAValueEndsTheTest) {
  start("garbage = intensity\n");
  script({type("Adjust CHAR INTENSITY for maximum desirable intensity.", "\n")});
  EXPECT_EQ(mcp_ro_limit(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT");
  EXPECT_EQ(unit().constants()[131], 110);
  EXPECT_TRUE(d_records().empty());
}

}  // namespace
