// The progress lines: the run line on the rule of row 5 follows its source at every
// refresh, the phase line on row 20 lasts until the operator is waited for, and both
// leave the fixed areas as they are.
#include "ui/progress.h"

#include <string>

#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_test_fixture.h"

namespace {

const std::string kRule(78, '-');

class ProgressTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen_setup();
  }
};

TEST_F(ProgressTest, RuleWithText) {
  EXPECT_EQ(progress_rule(""), kRule);
  EXPECT_EQ(progress_rule("TEST 1 OF 3"), "-- TEST 1 OF 3 " + std::string(63, '-'));
  const std::string cut = progress_rule(std::string(100, 'x'));
  EXPECT_EQ(cut, "-- " + std::string(72, 'x') + " --");
}

TEST_F(ProgressTest, RunLineFollowsItsSourceAndLeavesTheAreasAlone) {
  std::string text = "TEST 1 OF 3";
  progress_run_source([&] { return text; });
  title_set("A TITLE", "SECOND LINE");
  status_set(7, "PASS_A");
  EXPECT_EQ(text_at(5, 1, 78), progress_rule("TEST 1 OF 3"));
  EXPECT_EQ(row(4).substr(41, 17), "TEST NAME: PASS_A");
  EXPECT_EQ(text_at(6, 2, 76), std::string(34, ' ') + "A TITLE" + std::string(35, ' '));
  EXPECT_EQ(text_at(5, 0, 1) + text_at(5, 79, 1), "||");

  // The next refresh of any area shows the source's new text.
  text = "TEST 2 OF 3";
  body_show_line("BODY");
  EXPECT_EQ(text_at(5, 1, 78), progress_rule("TEST 2 OF 3"));
  EXPECT_EQ(text_at(20, 1, 78), kRule);

  // No text: the rule again, once.
  text.clear();
  prompt_show("PROMPT:");
  EXPECT_EQ(text_at(5, 1, 78), kRule);
  const int cursor_col = screen_image().cursor_col;

  // Setting a source keeps the cursor where the last refresh left it.
  text = "TEST 3 OF 3";
  progress_run_source([&] { return text; });
  EXPECT_EQ(text_at(5, 1, 78), progress_rule("TEST 3 OF 3"));
  EXPECT_EQ(screen_image().cursor_row, 19);
  EXPECT_EQ(screen_image().cursor_col, cursor_col);

  // The end of the screen leaves it blank.
  screen_end();
  EXPECT_EQ(row(5), std::string(80, ' '));
}

TEST_F(ProgressTest, PhaseLineUntilTheOperatorIsAskedAgain) {
  progress_phase("READING", 12, 21);
  EXPECT_EQ(text_at(20, 1, 78), progress_rule("WORKING: READING 12 OF 21"));
  progress_phase("SEARCHING");
  const std::string first = text_at(20, 1, 78);
  progress_phase("SEARCHING");
  EXPECT_NE(text_at(20, 1, 78), first) << "a phase without a count still shows it moves";
  EXPECT_EQ(first.substr(0, 22), "-- WORKING: SEARCHING ");
  EXPECT_EQ(text_at(19, 1, 78), std::string(78, ' '));

  int seen_at_wait = 0;
  on_wait_ = [&] { seen_at_wait += text_at(20, 1, 78) == kRule; };
  operator_types({plat::RawKey{0, 'x'}});
  EXPECT_EQ(key_read(), 'x');
  EXPECT_EQ(seen_at_wait, 1) << "the line goes before the station waits for the key";
  EXPECT_EQ(text_at(20, 1, 78), kRule);

  progress_phase("READING", 1, 2);
  progress_phase_end();
  EXPECT_EQ(text_at(20, 1, 78), kRule);
}

}  // namespace
