// Whole sequences through the runner driver's test-only table: lists with ranges and
// repetitions, the loop actions, the results and the verdict, breaks into a running test
// and the help menu's answers, the completion menu; the data log checked line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner_fixture.h"

namespace {

const std::string kSh = "SH;58604;B012345;runner.cal;3.4;RUNNER;1.7;PC;;TESTER;@";

std::vector<std::string> passing(const std::string& name, const std::string& step) {
  return {"TH;" + name + ";@", "D;P;1;5.0;V;4.0;V;6.0;V;" + step + ";", "TF;1:PASS;9.1;@"};
}
void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

TEST_F(RunnerE2E, CleanRunOfListsWithRepetitionsAndADescendingRange) {
  use_driver();
  start_to_list_entry("1", "1");
  EXPECT_TRUE(on_screen("DUT NAME : 58604")) << screen->screen_text();
  EXPECT_TRUE(on_screen("SEQUENCE : RUNNER"));
  EXPECT_TRUE(on_screen("SERIAL # : B012345"));
  // The test names are shown upper-cased.
  EXPECT_TRUE(on_screen("1.PASS_A"));
  EXPECT_TRUE(on_screen("7.ODD_G"));
  enter_list("3,3,1");
  // In selected-tests mode a finished list asks for the next one.
  next_list_after("PASS_A");
  EXPECT_TRUE(on_screen("TEST LIST: 3,3,1")) << screen->screen_text();
  enter_list("7-6");
  next_list_after("QUERY_F");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();

  std::vector<std::string> want = {kSh};
  append(want, passing("PASS_C", "PASS C STEP"));
  append(want, passing("PASS_C", "PASS C STEP"));
  append(want, passing("PASS_A", "PASS A STEP"));
  append(want, {"TH;ODD_G;@", "TF;1:PASS;9.1;@"});
  append(want, passing("QUERY_F", "DUT SAID MCALCONSTANT 136:201"));
  want.push_back("SF;1:PASS;@");
  EXPECT_EQ(joined(dlf_undated()), joined(want));
}

const std::string kErrB = "RUNNER TEST B FAILED";
const std::string kErrD = "RUNNER TEST D FAILED THE FIRST TIME";

TEST_F(RunnerE2E, FailingTestAsksAndAReRunThatPassesStillFailsTheSequence) {
  use_driver();
  start_to_list_entry("1", "1");
  enter_list("4");
  error_shown("APPLICATION TEST RETURNED ERROR", kErrD);
  expect_screen("WHAT DO YOU WANT TO DO NEXT?");
  expect_prompt(kMenuPrompt);
  EXPECT_TRUE(on_screen("1. RE-RUN TEST"));
  EXPECT_TRUE(on_screen("3. ABORT SEQUENCE"));
  // " RUN NEXT TEST" is the default, shown marked.
  std::string row;
  for (int r = 6; r < 20 && row.empty(); ++r) {
    std::string t = screen->text_at(r);
    auto at = t.find("2. RUN NEXT TEST");
    if (at != std::string::npos) {
      EXPECT_TRUE(screen->cell(r, static_cast<int>(at)).reverse);
      row = t;
    }
  }
  EXPECT_FALSE(row.empty()) << screen->screen_text();
  screen->send("1\r");
  next_list_after("FLAKY_D");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  std::vector<std::string> want = {kSh, "TH;FLAKY_D;@", "TF;0:" + kErrD + ";9.1;@"};
  append(want, passing("FLAKY_D", "FLAKY D PASSED"));
  want.push_back("SF;0:FAIL;@");
  EXPECT_EQ(joined(dlf_undated()), joined(want));
}

TEST_F(RunnerE2E, ContinueOnFailureGoesOnWithoutAMessage) {
  use_driver();
  options.env["VELKFAIL"] = "CONTINUE";
  start_to_list_entry("1", "1");
  enter_list("2,1");
  next_list_after("PASS_A");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  EXPECT_EQ(screen->raw_output().find("APPLICATION TEST RETURNED ERROR"), std::string::npos);
  EXPECT_EQ(screen->raw_output().find("WHAT DO YOU WANT"), std::string::npos);
  std::vector<std::string> want = {kSh, "TH;FAIL_B;@", "D;F;1;5.0;V;4.0;V;6.0;V;FAIL B STEP;",
                                   "TF;0:" + kErrB + ";9.1;@"};
  append(want, passing("PASS_A", "PASS A STEP"));
  want.push_back("SF;0:FAIL;@");
  EXPECT_EQ(joined(dlf_undated()), joined(want));
}

TEST_F(RunnerE2E, AbortOnFailureShowsTheErrorAndEndsTheSequence) {
  use_driver();
  options.env["VELKFAIL"] = "ABORT";
  start_to_list_entry("1", "1");
  enter_list("2,1");
  error_shown("ABORTING SEQUENCE", kErrB);
  // Aborted: the completion menu, not the next list, under a title that says so.
  completion_menu("SEQUENCE ABORTED", "");
  // The menu's lines may be drawn a moment after its title.
  for (const char* item : {"2. RE-RUN SEQUENCE", "3. TEST ANOTHER 58604", "4. SELECT NEW DEVICE",
                           "5. SELECT NEW SEQUENCE"})
    expect_screen(item);
  EXPECT_FALSE(on_screen("SEQUENCE COMPLETED"));
  screen->send("1\r");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  EXPECT_EQ(joined(dlf_undated()),
            joined({kSh, "TH;FAIL_B;@", "D;F;1;5.0;V;4.0;V;6.0;V;FAIL B STEP;",
                    "TF;0:" + kErrB + ";9.1;@", "SF;0:FAIL;@"}));
}

TEST_F(RunnerE2E, AbortOnPassEndsAtTheFirstPassingTest) {
  use_driver();
  start_to_list_entry("1", "1");
  enter_list("2,1,3", "*");
  answer("\"*\" INDICATES DEFAULT VALUES", kLoopPrompt, "xp\r");
  // The failing test does not trigger: its error is shown and the list goes on.
  error_shown("APPLICATION TEST RETURNED ERROR", kErrB);
  expect_screen("ABORTING SEQUENCE");
  answer("TEST PASSED", kReturnPrompt, "");
  EXPECT_TRUE(on_screen("LOOPING  : INFINITE, ABORT ON PASS")) << screen->screen_text();
  screen->send("\r");
  completion_menu("SEQUENCE ABORTED", "1\r");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  std::vector<std::string> want = {kSh, "TH;FAIL_B;@", "D;F;1;5.0;V;4.0;V;6.0;V;FAIL B STEP;",
                                   "TF;0:" + kErrB + ";9.1;@"};
  append(want, passing("PASS_A", "PASS A STEP"));
  want.push_back("SF;0:FAIL;@");
  EXPECT_EQ(joined(dlf_undated()), joined(want));
}

TEST_F(RunnerE2E, CountOfThreeRunsTheListThreeTimes) {
  use_driver();
  start_to_list_entry("1", "1");
  enter_list("1,3", "*");
  answer("\"*\" INDICATES DEFAULT VALUES", kLoopPrompt, "3\r");
  expect_screen("LOOPING  : 3, ASK ON FAIL");
  next_list_after("PASS_C");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  std::vector<std::string> want = {kSh};
  for (int i = 0; i < 3; ++i) {
    append(want, passing("PASS_A", "PASS A STEP"));
    append(want, passing("PASS_C", "PASS C STEP"));
  }
  want.push_back("SF;1:PASS;@");
  EXPECT_EQ(joined(dlf_undated()), joined(want));
}

TEST_F(RunnerE2E, InfiniteLoopEndsWithF1AndTheTopMenu) {
  use_driver();
  start_to_list_entry("1", "1");
  enter_list("1", "*");
  answer("\"*\" INDICATES DEFAULT VALUES", kLoopPrompt, "\r");
  expect_screen("LOOPING  : INFINITE, ASK ON FAIL");
  auto headers = [&] {
    int n = 0;
    for (const auto& l : dlf()) n += l.rfind("TH;", 0) == 0;
    return n;
  };
  ASSERT_TRUE(screen->wait_until([&] { return headers() >= 3; }, kTimeoutMs));
  // An F1 that arrives while a record is being written (break protection) is dropped,
  // so the operator presses it until the help menu opens.
  bool help = false;
  for (int i = 0; i < 20 && !help; ++i) {
    screen->send_key("F1");
    help = screen->wait_for("THESE ARE THE HELP SELECTIONS:", 1000);
  }
  ASSERT_TRUE(help) << screen->screen_text();
  help_choice("3\r");
  expect_dut_menu();
  std::vector<std::string> lines = dlf_undated();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), kSh);
  EXPECT_EQ(lines.back(), "SF;2:OPERATOR INTERRUPT;@") << joined(lines);
  // Every test started was closed, the interrupted one (if any) with code 2.
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    EXPECT_TRUE(l == "TH;PASS_A;@" || l == "D;P;1;5.0;V;4.0;V;6.0;V;PASS A STEP;" ||
                l == "TF;1:PASS;9.1;@" || l == "TF;2:OPERATOR INTERRUPT;9.1;@")
        << l;
  }
  screen->send_key("F1");
  leave_from_help_menu();
}

}  // namespace
