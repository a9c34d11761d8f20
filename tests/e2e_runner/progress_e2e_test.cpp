// What the operator is shown of a run beyond the fixed texts, through the runner driver
// on a pty: the run line on the rule under the status area through a three-test list,
// the failed step in a failure's message, the sequence's summary before the completion
// menu, and a sequence ended by an abort not called completed.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "runner_fixture.h"

namespace {

const std::string kRule = "|" + std::string(78, '-') + "|";
const std::string kErrB = "RUNNER TEST B FAILED";
const std::string kErrD = "RUNNER TEST D FAILED THE FIRST TIME";

class ProgressE2E : public RunnerE2E {
 protected:
  // The row holding text, or -1.
  int row_with(const std::string& text) {
    for (int r = 0; r < 25; ++r)
      if (screen->text_at(r).find(text) != std::string::npos) return r;
    return -1;
  }
  // Whether row 5 is the rule with a text matching pattern set into it ("<t>" stands for a
  // time H:MM:SS: the simulated unit's time moves as the station talks to it).
  bool run_line_is(const std::string& pattern) {
    const std::string row = screen->text_at(5);
    const std::regex re("\\|-- " +
                        std::regex_replace(pattern, std::regex("<t>"), "[0-9]:[0-9]{2}:[0-9]{2}") +
                        " -+\\|");
    return row.size() == 80 && std::regex_match(row, re);
  }
  // Waits until row 5 shows the text.
  void expect_run_line(const std::string& pattern) {
    ASSERT_TRUE(screen->wait_until([&] { return run_line_is(pattern); }, kTimeoutMs))
        << "waiting for the run line '" << pattern << "'\n"
        << screen->screen_text();
  }
  // The first row holding a text matching pattern (<t> as above), or -1.
  int row_matching(const std::string& pattern) {
    const std::regex re(
        ".*" + std::regex_replace(pattern, std::regex("<t>"), "[0-9]:[0-9]{2}:[0-9]{2}") + ".*");
    for (int r = 0; r < 25; ++r)
      if (std::regex_match(screen->text_at(r), re)) return r;
    return -1;
  }
  // One test that waits for the operator, the whole screen checked around the run line.
  void wait_e_at(int k, const std::string& estimate) {
    // The run line changes as the test begins, before the test draws its screen.
    expect_run_line("TEST " + std::to_string(k) + " OF 3   ELAPSED <t>" + estimate);
    expect_screen("RUNNER TEST E IS WAITING");
    expect_prompt(kReturnPrompt);
    // The fixed texts are where they always are: frame, status fields, title, the body's
    // line, the prompt and the rule above the keys.
    EXPECT_EQ(screen->text_at(0), "+" + std::string(78, '-') + "+");
    EXPECT_EQ(screen->text_at(2).substr(0, 19), "|  DUT NAME : 58604");
    EXPECT_EQ(screen->text_at(3).substr(40, 18), " TEST LIST: 5,5,5 ");
    EXPECT_EQ(screen->text_at(4).substr(40, 19), " TEST NAME: WAIT_E ");
    const std::string title = "RUNNER TEST E IS WAITING";
    EXPECT_EQ(screen->text_at(6),
              "| " + std::string(26, ' ') + title + std::string(26, ' ') + " |");
    EXPECT_TRUE(screen->cell(6, 28).reverse);
    EXPECT_EQ(row_with("PRESS RETURN TO PASS TEST E"), 12);
    EXPECT_EQ(screen->text_at(19).substr(0, 36), "| PRESS CARRIAGE RETURN TO CONTINUE ");
    EXPECT_EQ(screen->text_at(20), kRule);
    screen->send("\r");
  }
};

TEST_F(ProgressE2E, RunLineCountsThroughAThreeTestListAndEstimatesFromTheLog) {
  use_driver();
  start_to_list_entry("1", "1");
  EXPECT_EQ(screen->text_at(5), kRule) << "no run line before a list runs";
  enter_list("5,5,5");
  // No earlier run of WAIT_E in the log: no estimate.
  for (int k = 1; k <= 3; ++k) wait_e_at(k, "");
  // At the list entry the rule tells how the list went.
  next_list_after("WAIT_E");
  expect_run_line("LIST DONE: 3 TESTS RUN, 0 FAILED, <t>");
  // Now the log holds three runs of WAIT_E: the time left is estimated.
  enter_list("5,5,5");
  for (int k = 1; k <= 3; ++k) wait_e_at(k, "   ABOUT <t> LEFT");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  // The data log is as it always was: six runs of the test, nothing more.
  int th = 0;
  for (const std::string& l : dlf_undated()) th += l == "TH;WAIT_E;@";
  EXPECT_EQ(th, 6);
  EXPECT_EQ(dlf_undated().size(), 1u + 6u * 3u + 1u);
}

TEST_F(ProgressE2E, OnTheRealClockTheElapsedTimeMovesOnWhileTheOperatorIsWaitedFor) {
  use_driver();
  options.env["VELKSIM_REALTIME"] = "1";
  start_to_list_entry("1", "1");
  enter_list("5");
  expect_screen("RUNNER TEST E IS WAITING");
  expect_prompt(kReturnPrompt);
  // Nothing else changes on the screen while the station waits for the key.
  const std::string before = screen->text_at(5);
  ASSERT_TRUE(screen->wait_until([&] { return screen->text_at(5) != before; }, kTimeoutMs))
      << screen->screen_text();
  EXPECT_TRUE(run_line_is("TEST 1 OF 1   ELAPSED <t>")) << screen->text_at(5);
  EXPECT_EQ(screen->cursor_row(), 19) << "the cursor stays on the prompt line";
  screen->send("\r");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
}

TEST_F(ProgressE2E, FailureNamesItsStepAndTheSummaryListsEveryTestBeforeTheMenu) {
  use_driver();
  start_to_list_entry("1", "1");
  enter_list("1-4");
  // FAIL_B logged a failed step: its message adds the step, value and limits.
  expect_screen("APPLICATION TEST RETURNED ERROR");
  expect_prompt(kReturnPrompt);
  // The error's text keeps the row it has alone; the step goes under it.
  const int text_row = row_with("RUNNER TEST B FAILED");
  ASSERT_EQ(text_row, 13) << screen->screen_text();
  EXPECT_EQ(row_with("STEP 1: FAIL B STEP"), text_row + 2) << screen->screen_text();
  EXPECT_EQ(row_with("VALUE 5.0 V, LIMITS 4.0 V TO 6.0 V"), text_row + 3);
  EXPECT_TRUE(run_line_is("TEST 2 OF 4   ELAPSED <t>")) << screen->text_at(5);
  screen->send("\r");
  ask_menu("2");
  // FLAKY_D failed without a failed step: its message is the error alone.
  expect_screen(kErrD);
  expect_prompt(kReturnPrompt);
  EXPECT_EQ(row_with(kErrD), 13);
  EXPECT_EQ(row_with("STEP"), -1) << screen->screen_text();
  screen->send("\r");
  ask_menu("2");
  next_list_after("FLAKY_D");
  expect_run_line("LIST DONE: 4 TESTS RUN, 2 FAILED, <t>");
  screen->send_key("F3");

  expect_screen("SEQUENCE SUMMARY");
  expect_prompt(kReturnPrompt);
  EXPECT_EQ(row_matching("4 TESTS RUN: 2 PASSED, 2 FAILED, <t>"), 7) << screen->screen_text();
  const std::vector<std::string> lines = {
      "  1 PASS_A                   PASSED       <t>",
      "  2 FAIL_B                   FAILED       <t>",
      "      STEP 1: FAIL B STEP",
      "      VALUE 5\\.0 V, LIMITS 4\\.0 V TO 6\\.0 V",
      "  3 PASS_C                   PASSED       <t>",
      "  4 FLAKY_D                  FAILED       <t>",
  };
  // One line under the other, in the order the tests ran.
  const int first = row_matching(lines[0]);
  EXPECT_GT(first, 7) << screen->screen_text();
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(row_matching(lines[i]), first + static_cast<int>(i)) << lines[i] << "\n"
                                                                   << screen->screen_text();
  EXPECT_FALSE(on_screen("SEQUENCE COMPLETED"));
  screen->send("\r");
  // Then the completion menu as it always was.
  answer("SEQUENCE COMPLETED", kMenuPrompt, "1\r");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
}

TEST_F(ProgressE2E, ASequenceEndedByAnAbortIsNotCalledCompleted) {
  use_driver();
  options.env["VELKFAIL"] = "ABORT";
  start_to_list_entry("1", "1");
  enter_list("1,2,3");
  expect_screen("ABORTING SEQUENCE");
  expect_prompt(kReturnPrompt);
  EXPECT_TRUE(on_screen(kErrB));
  EXPECT_TRUE(on_screen("STEP 1: FAIL B STEP")) << screen->screen_text();
  screen->send("\r");
  expect_screen("SEQUENCE SUMMARY");
  expect_prompt(kReturnPrompt);
  EXPECT_EQ(row_matching("2 TESTS RUN: 1 PASSED, 1 FAILED, <t>"), 7) << screen->screen_text();
  EXPECT_EQ(row_with("PASS_C"), -1) << "the aborted list's last test never ran";
  screen->send("\r");
  answer("SEQUENCE ABORTED", kMenuPrompt, "");
  expect_screen("5. SELECT NEW SEQUENCE");
  EXPECT_FALSE(on_screen("COMPLETED")) << screen->screen_text();
  screen->send("1\r");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
}

}  // namespace
