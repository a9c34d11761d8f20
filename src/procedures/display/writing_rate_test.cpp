// The writing rate test on the simulated unit's fast-rise edge visibility, which follows
// constant 138.
#include <string>
#include <vector>

#include "procedures/display/display_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Each test sets the unit's stored constant and the threshold at which its edge can be seen, then
// scripts the operator's answers in the order the prompts appear.
class WritingRateTest : public DisplayTest {
 protected:
  // These two steps answer the connection prompt and the cursor adjustment, which come first on
  // every run. The second is matched by the last line of its text.
  std::vector<Step> setup() {
    return {type("Connect front panel CALIBRATOR to CH1 of left plugin", "\n"),
            type("of the left cursor and the top of the right cursor.", "\n")};
  }
  // The answer comes from the simulated unit when the step runs, not when the script is built. The
  // same step can therefore say No before the adjustment and Yes after it.
  Step look() {
    return judge("Was the rising edge visible?",
                 [this] { return first_if(value("EDGE_VISIBLE") == 1); });
  }
  // The first list is taken by value and extended, so the caller's second list stays untouched.
  std::vector<Step> with(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // This is the last line of the visibility instructions, used to recognise that screen.
  static constexpr const char* kWatch = "press the RESET button again.";
  // The exact traffic of a run without adjusting. The two touches after "abstouch 6,20" come from
  // touch_key(4) and touch_key(6), and the closing query is the read of constant 138.
  const std::vector<std::string> kSetupSent = {"calibrator type:fastrise,freq:1e6",
                                               "trace1 desc:l1;chl1 imp:50,coup:ac,sens:30e-3",
                                               "tbmain time:5e-9,mag:on,pos:-2.0",
                                               "curs hor;h1abs div:-1;h2abs div:1",
                                               "abstouch 6,20",
                                               "abstouch 3,18",
                                               "abstouch 2,17",
                                               "intensity main:0",
                                               "intensity main:100",
                                               "trmain mode:sseq",
                                               "trmain reset:rdy",
                                               "mcalconstant?138"};
};

// The stored 90 is above the threshold of 80, so the edge is seen. Return then takes the default
// No for readjusting.
TEST_F(WritingRateTest, VisibleEdgePassesWithoutAdjusting) {
  start("calconst.138 = 90\nbench.wr_threshold = 80\n");
  script(with(setup(), {type(kWatch, "\n"), look(), type("Do you wish to readjust?", "\n")}));
  ASSERT_EQ(writing_rate(), 0) << error_text();
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"P;138;90;;0;;100;;Info Only - Calconstant 138;;"});
  // Comparing the whole list also proves that no write of constant 138 follows the query.
  EXPECT_EQ(sent_, kSetupSent);
}

// A stored 120 is brought down to 100 before it is shown, and the k key cannot raise it further.
// The threshold of 125 is out of reach, so the second look also fails and the test returns -1.
TEST_F(WritingRateTest, ConstantAbove100StartsAt100AndIncKeepsIt) {
  start("calconst.138 = 120\nbench.wr_threshold = 125\n");
  script(with(setup(),
              {type(kWatch, "\n"), look(), type("Do you wish to readjust?", "\n"),
               type("writing rate value: 100 Lo limit: 75 Hi limit: 100", "k"),
               type("WARNING! Further increase would cause value to exceed limit", "\n"),
               type(kWatch, "\n"), look(), type("Intensity Limit Calibration FAILED", "\n")}));
  EXPECT_EQ(writing_rate(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  // The record says P although the run fails, because it is logged before the second look.
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"P;138;100;;0;;100;;Info Only - Calconstant 138;;"});
  // One write belongs to the k key and one to the Return that ends the loop. Both carry 100.
  const std::vector<std::string> writes = sent_with("mcalconstant 138");
  EXPECT_EQ(writes, (std::vector<std::string>{"mcalconstant 138:100.000000",
                                              "mcalconstant 138:100.000000"}));
  // Five screens come first: the connection, the cursors, the instructions and the two questions.
  // Index 5 is therefore the first adjustment screen, which must show the key instructions.
  EXPECT_NE(screens_[5].find("PRESS CARRIAGE RETURN TO CONTINUE."), std::string::npos);
}

// K adds 10 and j takes off 1, so the value runs 70, 80, 90, 89. The start at 70 is shown as it
// is, below the lower limit, and 89 still clears the threshold of 85.
TEST_F(WritingRateTest, InvisibleEdgeAdjustedUpUntilVisible) {
  start("calconst.138 = 70\nbench.wr_threshold = 85\n");
  script(with(setup(), {type(kWatch, "\n"), look(), type("Do you wish to readjust?", "\n"),
                        type("writing rate value: 70 Lo limit: 75 Hi limit: 100", "K"),
                        type("writing rate value: 80 Lo limit: 75 Hi limit: 100", "K"),
                        judge("writing rate value: 90 Lo limit: 75 Hi limit: 100",
                              [this] {
                                // This runs while the screen shows 90 and the next key is awaited.
                                // It proves that the new constant reached the unit before the loop
                                // asked for another key.
                                EXPECT_EQ(value("EDGE_VISIBLE"), 1);
                                return std::string("j");
                              }),
                        type("writing rate value: 89", "\n"), type(kWatch, "\n"), look(),
                        type("Intensity Limit Calibration PASSED", "\n")}));
  ASSERT_EQ(writing_rate(), 0) << error_text();
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"P;138;89;;0;;100;;Info Only - Calconstant 138;;"});
  // The unit must end with the value that was logged, not merely show it on the screen.
  EXPECT_EQ(unit().constants()[138], 89);
}

// J would take 80 down to 70, so the value is held at 75 and the lower warning appears. At 75 the
// edge is still under the threshold of 90, which makes the final look fail.
TEST_F(WritingRateTest, DecreaseHeldAt75WithItsWarning) {
  start("calconst.138 = 80\nbench.wr_threshold = 90\n");
  script(with(setup(),
              {type(kWatch, "\n"), look(), type("Do you wish to readjust?", "\n"),
               type("writing rate value: 80", "J"),
               type("WARNING! Further decrease would cause value to exceed limit", "\n"),
               type(kWatch, "\n"), look(), type("Intensity Limit Calibration FAILED", "\n")}));
  EXPECT_EQ(writing_rate(), -1);
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"P;138;75;;0;;100;;Info Only - Calconstant 138;;"});
}

// The invisible edge makes Yes the default, so the script types 2 to choose No. The record then
// carries F and the unadjusted 80.
TEST_F(WritingRateTest, InvisibleEdgeNotReadjustedFails) {
  start("calconst.138 = 80\nbench.wr_threshold = 90\n");
  script(with(setup(), {type(kWatch, "\n"), look(), type("Do you wish to readjust?", "2\n")}));
  EXPECT_EQ(writing_rate(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"F;138;80;;0;;100;;Info Only - Calconstant 138;;"});
}

}  // namespace
