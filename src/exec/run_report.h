// What the operator is shown of a run beyond the fixed texts: the running list's
// position, elapsed time and estimate on the run line, the failed steps a failure's
// message adds, and the summary before the completion menu. The texts are built by pure
// functions; RunReport is the record the runner fills.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A failed step as the test logged it (fields without their surrounding blanks).
struct FailedStep {
  std::string number, value, unit, low, low_unit, high, high_unit, description;
};

// The step of a step text's body when its verdict is F; nullopt otherwise.
std::optional<FailedStep> failed_step_of(const char* body);
// "STEP 3: VERT GAIN CH1" and "VALUE 1.05 V, LIMITS 0.98 V TO 1.02 V" (a limit the step
// has none of is left out), each after indent and cut to 76 characters.
std::vector<std::string> failed_step_lines(const FailedStep& step, const std::string& indent);
// The failed steps of a failure's message, at most five lines to go under the error's
// two: a blank line, then two steps, or the first and "AND n MORE FAILED STEPS";
// nothing without a failed step.
std::vector<std::string> failure_detail_lines(const std::vector<FailedStep>& steps);

// "H:MM:SS".
std::string hms(long seconds);

// One test as it ran: finished is false when a break or a failure of the executive cut
// it off.
struct TestRun {
  int number = 0;
  std::string name;
  bool finished = false;
  int16_t result = 0;
  long seconds = 0;
  std::vector<FailedStep> failed;
};

// "3 TESTS RUN: 2 PASSED, 1 FAILED, 0:04:12" (INTERRUPTED counted when there are).
std::string summary_heading(const std::vector<TestRun>& runs, long seconds);
// One line per test run ("  2 FAIL_B               FAILED        0:00:03") with its
// failed steps under it (at most three, then "AND n MORE FAILED STEPS").
std::vector<std::string> summary_lines(const std::vector<TestRun>& runs);
// Pages of at most rows lines.
std::vector<std::vector<std::string>> pages_of(const std::vector<std::string>& lines, int rows);

// Where a running list stands: test at of of (counted over all passes of a finite loop),
// and for an endless loop the pass.
struct ListPosition {
  int at = 0;
  int of = 0;
  int pass = 1;
  bool endless = false;
};
// The expected seconds left, and whether it is a lower bound (a test to come has no
// earlier run in the logs).
struct TimeLeft {
  long seconds = 0;
  bool at_least = false;
};
// "TEST 2 OF 3   ELAPSED 0:01:05   ABOUT 0:03:00 LEFT" (AT LEAST ... LEFT; no estimate:
// nothing after the elapsed time; endless: "TEST 2 OF 3, PASS 4").
std::string run_line_text(const ListPosition& pos, long elapsed, std::optional<TimeLeft> left);
// The time left when the tests named in to_come (the running one first, in_test seconds
// into it) take what expected says; nullopt when none of them has an expected time.
std::optional<TimeLeft> time_left(const std::vector<std::string>& to_come, long in_test,
                                  const std::map<std::string, long>& expected);
// The median of each test's durations.
std::map<std::string, long> expected_times(const std::map<std::string, std::vector<int>>& d);

// The runner's record of the sequence: every test run since the run mode was chosen, the
// running list's start and expected times, and how the sequence ended.
struct RunReport {
  std::vector<TestRun> runs;
  bool in_test = false;         // runs.back() is the test now running
  bool aborted = false;         // the runner's abort ended the sequence
  int64_t first_start_ms = -1;  // the sequence's first test began
  int64_t last_end_ms = -1;
  int64_t list_start_ms = 0;
  size_t list_first_run = 0;  // runs[list_first_run] is the running list's first
  int pass = 1;               // pass through the running list
  int64_t test_start_ms = 0;
  std::map<std::string, long> expected;
  std::string list_done;  // the run line left at the list entry after a list
};
