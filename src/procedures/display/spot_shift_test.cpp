// The spot-shift adjustment on the simulated unit's switched spots and its R600 and R1527
// trimmers.
#include <string>
#include <vector>

#include "procedures/display/display_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

using SpotShiftTest = DisplayTest;

// Compared in full with the sent commands, so the space after the colon in kOn, and its absence in
// kOff, must match spot_shift.cpp.
constexpr const char* kOn = "mcalconstant 1000: 4095";
constexpr const char* kOff = "mcalconstant 1000:0";

TEST_F(SpotShiftTest, OperatorAdjustsWhileTheSpotsSwitchAndPressesReturn) {
  // Offsets of 0.2 and -0.1 show as a shift of 0.3, and turning the trimmers by -0.2 and 0.1
  // cancels it.
  start("bench.spot_v = 0.2\nbench.spot_h = -0.1\n");
  // After the third switch the operator has turned both trimmers and presses Return.
  on_command({kOff, 3, [this] {
                EXPECT_NEAR(value("SPOT_SHIFT"), 0.3, 1e-9);
                // The bench counts each on and each off, so three pairs make 6.
                EXPECT_EQ(value("SPOT_TOGGLES"), 6);
                unit().bench_turn("R600", -0.2);
                unit().bench_turn("R1527", 0.1);
                EXPECT_NEAR(value("SPOT_SHIFT"), 0, 1e-9);
                // Pushed from inside the third off command, so the loop finds the Return before a
                // fourth pair is sent.
                term_->push_text("\n");
              }});
  ASSERT_EQ(spot_shift(), 0) << error_text();
  EXPECT_TRUE(d_records().empty());
  EXPECT_EQ(sent_, (std::vector<std::string>{
                       "abstouch 0,16;abstouch 6,16;abstouch 8,9;abstouch 6,6",
                       "mcalconstant 1000:0,2000:150", kOn, kOff, kOn, kOff, kOn, kOff,
                       "abstouch 0,16;abstouch 0,16", "intensity character: 25"}));
}

// No Return is scripted, so the count ends the loop. The display is left, but no character
// intensity is sent.
TEST_F(SpotShiftTest, GivesUpAfter21Switches) {
  start("bench.spot_v = 0.2\n");
  EXPECT_EQ(spot_shift(), -1);
  EXPECT_EQ(error_text(), "MAXIMUM ADJUSTMENT TIME EXCEEDED WHILE ADJUSTING SPOT SHIFT.");
  EXPECT_EQ(sent_with(kOn).size(), 21u);
  EXPECT_EQ(sent_.back(), "abstouch 0,16;abstouch 0,16");
  EXPECT_TRUE(sent_with("intensity").empty());
  EXPECT_TRUE(d_records().empty());
}

}  // namespace
