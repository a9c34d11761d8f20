// The vertical gain test on the simulated unit's plus third trace per slot.
#include <cmath>
#include <string>
#include <vector>

#include "procedures/display/display_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Answers the pass or fail menu and the adjustment prompt from the simulated trace offset, TRACE3,
// read when each step comes up. A full run judges left then center, adjusts both in the same
// order, and judges both again, and the scripts must list the prompts in that order. The bench
// codes say where each slot's trace would sit exactly on its line, and the distance from them sets
// the offset at 0.002 divisions per code.
class VertGainTest : public DisplayTest {
 protected:
  static constexpr const char* kJudge = "If the plus third trace is within 0.06 divisions of the";
  // The operator passes a slot when its trace is within 0.06 div of the line.
  Step judge_trace() {
    // The same 0.06 division limit that the prompt gives the operator, with the limit itself
    // counted as a pass.
    return judge(kJudge, [this] { return first_if(std::fabs(value("TRACE3")) <= 0.06); });
  }
  // The operator puts the trace on its line with the keys (ACVS 19, step +1).
  Step adjust_trace() {
    // A trace below its line gives a positive count, which raises the code. From 350 to 410 the
    // offset is -0.12, so the count is 60 and six K keys are typed.
    return judge("gain until traces are -EXACTLY- on the graticules.",
                 [this] { return adjust_keys(std::lround(-value("TRACE3") / 0.002)); });
  }
};

// At code 400 the slots are 10 and 15 codes away, or 0.02 and 0.03 divisions, so both pass.
TEST_F(VertGainTest, UnitInSpecPassesWithoutAdjusting) {
  start("calconst.21 = 400\nbench.vg_left_code = 410\nbench.vg_center_code = 385\n");
  script({type("On LEFT Signal Standardizer,", "\n"), judge_trace(),
          type("On CENTER Signal Standardizer,", "\n"), judge_trace(),
          type("Do you want to readjust vertical gain accuracy?", "\n")});  // default No
  ASSERT_EQ(vert_gain(), 0) << error_text();
  EXPECT_EQ(d_records(), (std::vector<std::string>{"P;0;;;;;;; left channel PASSED;;",
                                                   "P;1;;;;;;; center channel PASSED;;"}));
  // The whole list of commands, which shows that declining sends no ACVS code and neither reads
  // nor writes constant 21.
  EXPECT_EQ(sent_, (std::vector<std::string>{"TBMAIN TIME:5e-5", "TRACE1 DESC:L",
                                             "TBMAIN TIME:5e-5", "TRACE1 DESC:C"}));
  EXPECT_NE(screens_.back().find("Vertical Gain PASSED"), std::string::npos) << screens_.back();
}

// At 350 the offsets are 0.12 and 0.13 divisions, so both slots fail. The mean of 410 and 415 is
// 412.5, stored as 412, which leaves them 0.004 and 0.006 divisions off in the second round.
TEST_F(VertGainTest, SlotsAdjustedTo410And415Store412) {
  start("calconst.21 = 350\nbench.vg_left_code = 410\nbench.vg_center_code = 415\n");
  script({type("On LEFT Signal Standardizer,", "\n"), judge_trace(),
          type("On CENTER Signal Standardizer,", "\n"), judge_trace(),
          type("Left and Center Slots FAILED", "\n"),  // default Yes
          type("On LEFT Signal Standardizer,", "\n"), adjust_trace(),
          type("On CENTER Signal Standardizer,", "\n"), adjust_trace(),
          type("On LEFT Signal Standardizer,", "\n"), judge_trace(),
          type("On CENTER Signal Standardizer,", "\n"), judge_trace(),
          type("Vertical Gain PASSED", "\n")});
  ASSERT_EQ(vert_gain(), 0) << error_text();
  EXPECT_EQ(unit().constants()[21], 412);
  EXPECT_EQ(d_records(), (std::vector<std::string>{"P;21;412; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                                                   "P;0;;;;;;; left channel PASSED;;",
                                                   "P;1;;;;;;; center channel PASSED;;"}));
  EXPECT_EQ(sent_with("mcalconstant"),
            (std::vector<std::string>{"mcalconstant?21", "mcalconstant 21:412.000000"}));
  const std::vector<std::string> acvs = sent_with("setacvs");
  ASSERT_FALSE(acvs.empty());
  // The first code sent is the stored constant and the last is the center slot's 415. The mean
  // reaches the DUT through the constant, not through another setacvs.
  EXPECT_EQ(acvs.front(), "setacvs 19: 350");
  EXPECT_EQ(acvs.back(), "setacvs 19: 415");
  // Index 5 is the sixth prompt, the first one after the readjust question.
  EXPECT_NE(screens_[5].find("Adjusting vertical gain"), std::string::npos) << screens_[5];
}

// The left slot is 40 codes away, or 0.08 divisions, and fails. The answer 2 overrides the default
// Yes, so the first judgement stands and both slots are still logged.
TEST_F(VertGainTest, FailedSlotNotAdjustedFailsTheTest) {
  start("calconst.21 = 400\nbench.vg_left_code = 440\n");
  script({type("On LEFT Signal Standardizer,", "\n"), judge_trace(),
          type("On CENTER Signal Standardizer,", "\n"), judge_trace(),
          type("Vertical Gain Left Slot FAILED", "2\n")});
  EXPECT_EQ(vert_gain(), -1);
  EXPECT_EQ(error_text(), "VERTICAL GAIN DID NOT MEET SPEC.");
  EXPECT_EQ(d_records(), (std::vector<std::string>{"F;0;;;;;;; left channel FAILED;;",
                                                   "P;1;;;;;;; center channel PASSED;;"}));
}

}  // namespace
