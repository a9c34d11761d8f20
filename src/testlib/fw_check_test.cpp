// The firmware check against simulated units of each model and firmware.
#include <algorithm>
#include <string>
#include <vector>

#include "testlib/services.h"
#include "testlib/sim_fixture.h"

namespace {

// One unit and the outcome expected for it. An empty body means that fw_check must finish without
// waiting for the operator; range and dut_line are then not used.
struct FwRow {
  const char* model;
  const char* firmware;
  int16_t result;
  const char* body;     // text the operator reads before pressing Return; "" for none
  const char* range;    // title line 2 when the operator is shown the range
  const char* dut_line;
};

class FwCheck : public SimDutTest, public ::testing::WithParamInterface<FwRow> {};

TEST_P(FwCheck, RangeByModel) {
  const FwRow& r = GetParam();
  profile(std::string("model = ") + r.model + "\nfirmware = " + r.firmware + "\n");
  start_dut(r.model);
  bool asks = r.body[0] != '\0';
  if (asks) operator_answers({{r.body, "\n"}});
  EXPECT_EQ(fw_check(), r.result) << error_text();
  // Searches all the lines sent instead of comparing the list, so other commands do not disturb
  // the check.
  EXPECT_NE(std::find(sent_.begin(), sent_.end(), "version?main"), sent_.end());
  if (r.result == -1) {
    EXPECT_EQ(error_text(), "DUT firmware version not supported");
  }
  if (asks) {
    // Stops here when no answer was given, because front() on an empty vector is undefined.
    ASSERT_FALSE(screens_at_answers_.empty());
    // The texts are checked on the screen as it stood when the operator answered, which is when
    // the page has to be complete.
    const std::string& s = screens_at_answers_.front();
    EXPECT_NE(s.find("Test and Calibration Software version 2.19"), std::string::npos) << s;
    EXPECT_NE(s.find(r.range), std::string::npos) << s;
    EXPECT_NE(s.find(r.dut_line), std::string::npos) << s;
  } else {
    // Without a page to answer, the title set at the start of the check must still be on the
    // screen.
    EXPECT_TRUE(on_screen("Checking firmware version")) << screen();
  }
}

// These two lines each occur in just one of the two messages, so finding one also proves that the
// right message was chosen.
const char kBelow[] = "does not support the DUT's firmware version.  Please check";
const char kAbove[] = "The DUT's firmware version may not be supported by this";
const char kRange5[] = "supports DUT firmware 2.5 to 3.0";
const char kRangeA[] = "supports DUT firmware 1.0 to 1.1";

// The rows test both ends of each range and versions just outside them: 2.5 and 3.0 pass silently
// for a 58604, while 2.4 is refused and 3.1 brings the warning. Firmware 3.0 is inside for the
// 58604 but above for the 58604A, so the suffix must count in the lookup. The X3.0 row gives a
// reply that cannot be parsed.
INSTANTIATE_TEST_SUITE_P(
    Table, FwCheck,
    ::testing::Values(FwRow{"58604", "V3.0", 0, "", "", ""},
                      FwRow{"58604", "V2.5", 0, "", "", ""},
                      FwRow{"58605", "V2.8", 0, "", "", ""},
                      FwRow{"58604", "V3.1", 0, kAbove, kRange5, "DUT firmware revision: 3.1"},
                      FwRow{"58604", "V2.4", -1, kBelow, kRange5, "DUT firmware revision: 2.4"},
                      FwRow{"58605", "V4.0", 0, kAbove, kRange5, "DUT firmware revision: 4.0"},
                      FwRow{"58605A", "V1.1", 0, "", "", ""},
                      FwRow{"58604A", "V1.0", 0, "", "", ""},
                      FwRow{"58605A", "V1.2", 0, kAbove, kRangeA, "DUT firmware revision: 1.2"},
                      FwRow{"58605A", "V0.9", -1, kBelow, kRangeA, "DUT firmware revision: 0.9"},
                      FwRow{"58604A", "V3.0", 0, kAbove, kRangeA, "DUT firmware revision: 3.0"},
                      FwRow{"58604", "X3.0", -1, kBelow, kRange5,
                            "DUT firmware revision: not readable"}));

// The text starts at the first digit of the header and ends before the next space, so this fails
// when the header's revision changes; the title expected in RangeByModel has to change with it.
TEST(ApplVersion, IsTheRevisionWordOfTheApplicationHeader) {
  EXPECT_STREQ(appl_version_text(), "2.19");
}

}  // namespace
