// The run-mode menu's looping specification, driven through the fake terminal's keys.
#include "exec/loop_spec_entry.h"

#include <gtest/gtest.h>

#include "exec/station_fixture.h"

namespace {

class RunModeMenuTest : public StationFixture {
 protected:
  static constexpr const char* kItems[] = {"ITEM01", "ITEM02", "ITEM03", nullptr};
};

TEST_F(RunModeMenuTest, SpecAnswerWithStarReadsLoopingSpecification) {
  exec_state().fail_policy = 1;
  LoopSpec spec;
  script({[&] { term->push_text("2*"); },
          [&] {
            EXPECT_NE(title_row(0).find("\"*\" INDICATES DEFAULT VALUES"), std::string::npos);
            // The CONTINUE line carries the star of the VELKFAIL default.
            EXPECT_NE(screen().find("*   C      Continue (ignore result)"), std::string::npos)
                << screen();
            EXPECT_NE(screen().find("    X      Abort loop"), std::string::npos);
            term->push_text("05xQ\n");
          }});
  EXPECT_EQ(menu_select_spec(kItems, 0, &spec), 1);
  EXPECT_EQ(spec, (LoopSpec{5, -1, 2}));
  EXPECT_EQ(term->bells(), 2);  // the leading 0 and the Q
}

TEST_F(RunModeMenuTest, SpecAnswerWithReturnKeepsSpecAndIgnoresOtherKeys) {
  LoopSpec spec{1, -1, 0};
  answers({"x\n"});
  EXPECT_EQ(menu_select_spec(kItems, 2, &spec), 2);
  EXPECT_EQ(spec, (LoopSpec{1, -1, 0}));
  EXPECT_EQ(term->bells(), 0);
}

}  // namespace
