// The run's texts as tables: failed steps read from step texts, the failure message's
// lines, the summary, the run line and the estimate of the time left.
#include "exec/run_report.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Checks the text functions of run_report.h on literal input, without the station fixture or a
// clock. Most tests walk a table of cases and compare whole strings, so a change of spacing or
// wording in the operator's texts shows up here. The step helper builds the failed steps that the
// failure detail and summary tests share. The cases concentrate on the edges: missing limits,
// singular and plural, unfinished runs, a short last page and tests without an expected time.
TEST(RunReport, FailedSteps) {
  struct Case {
    const char* body;
    Lines lines;  // empty: not a failed step
  } cases[] = {
      {"F;3;1.052e+00;V;9.800e-01;V;1.020e+00;V;VERT GAIN CH1;",
       {"STEP 3: VERT GAIN CH1", "VALUE 1.052e+00 V, LIMITS 9.800e-01 V TO 1.020e+00 V"}},
      // blanks around fields, a misc field holding ';'
      {"F; 12 ; 5.0 ; V ; 4.0 ; V ; 6.0 ; V ; SWEEP  ;a;b;c",
       {"STEP 12: SWEEP", "VALUE 5.0 V, LIMITS 4.0 V TO 6.0 V"}},
      {"F;4;7; ; ; ;10;S;ONLY A HIGH LIMIT;",
       {"STEP 4: ONLY A HIGH LIMIT", "VALUE 7, HIGH LIMIT 10 S"}},
      {"F;5;-3;DB;-1;DB; ; ;ONLY A LOW LIMIT;",
       {"STEP 5: ONLY A LOW LIMIT", "VALUE -3 DB, LOW LIMIT -1 DB"}},
      {"F;6;2; ; ; ; ; ; ;", {"STEP 6", "VALUE 2"}},
      {"P;1;5.0;V;4.0;V;6.0;V;PASSED;", {}},
      {"F;1;5.0;V;4.0", {}},  // not ten fields
      {"", {}},
  };
  // An empty lines entry doubles as the expectation that the body is rejected, so has_value is
  // compared with it before the step is used.
  for (const Case& c : cases) {
    const auto step = failed_step_of(c.body);
    ASSERT_EQ(step.has_value(), !c.lines.empty()) << c.body;
    if (step) {
      EXPECT_EQ(failed_step_lines(*step, ""), c.lines) << c.body;
    }
  }
  EXPECT_FALSE(failed_step_of(nullptr));
  // A long description is cut at the body's width.
  const auto longer = failed_step_of(("F;1;1;V;0;V;2;V;" + std::string(60, 'D') + ";").c_str());
  // Stops here when the step was rejected, since the next line dereferences it.
  ASSERT_TRUE(longer);
  // The indent of 20, the 8 characters of "STEP 1: " and 60 of description make 88, cut to 76; the
  // indent counts towards the width.
  EXPECT_EQ(failed_step_lines(*longer, std::string(20, ' '))[0].size(), 76u);
}

// A failed step with both limits set, differing only in number and description: step("2") gives
// "STEP 2: S2".
FailedStep step(const std::string& n) {
  return FailedStep{n, "5.0", "V", "4.0", "V", "6.0", "V", "S" + n};
}

TEST(RunReport, FailureDetail) {
  // No failed step must give no lines at all, not even the leading blank.
  EXPECT_TRUE(failure_detail_lines({}).empty());
  EXPECT_EQ(failure_detail_lines({step("1")}),
            (Lines{"", "STEP 1: S1", "VALUE 5.0 V, LIMITS 4.0 V TO 6.0 V"}));
  // Under the error's two lines on body rows 4 and 5 the error's band has four rows left
  // (it ends at row 9): a second step is counted, never drawn outside the band.
  EXPECT_EQ(failure_detail_lines({step("1"), step("2")}),
            (Lines{"", "STEP 1: S1", "VALUE 5.0 V, LIMITS 4.0 V TO 6.0 V", "AND 1 MORE FAILED STEP"}));
  // The count leaves out the step already shown, so three steps read as 2 more, in the plural; the
  // case before it covers the singular.
  EXPECT_EQ(
      failure_detail_lines({step("1"), step("2"), step("3")}),
      (Lines{"", "STEP 1: S1", "VALUE 5.0 V, LIMITS 4.0 V TO 6.0 V", "AND 2 MORE FAILED STEPS"}));
}

TEST(RunReport, Times) {
  struct Case {
    long s;
    const char* text;
  } cases[] = {{0, "0:00:00"},
               {59, "0:00:59"},
               {61, "0:01:01"},
               {3600, "1:00:00"},
               {36000 + 3599, "10:59:59"},
               {-5, "0:00:00"}};
  // The case of 36000 + 3599 s checks that hours grow to two digits while minutes and seconds stop
  // at 59.
  for (const Case& c : cases) EXPECT_EQ(hms(c.s), c.text) << c.s;
}

TEST(RunReport, Summary) {
  TestRun a{1, "PASS_A", true, 0, 3, {}};
  TestRun b{2, "FAIL_B", true, -1, 201, {step("1")}};
  TestRun g{7, "ODD_G", true, 2, 0, {}};  // completed: not a failure
  TestRun e{5, "WAIT_E", false, 0, 0, {}};
  // ODD_G ended with result 2 and counts among the 2 passed. The seconds come from the caller and
  // are not summed from the runs.
  EXPECT_EQ(summary_heading({a, b, g}, 204), "3 TESTS RUN: 2 PASSED, 1 FAILED, 0:03:24");
  EXPECT_EQ(summary_heading({a}, 3), "1 TEST RUN: 1 PASSED, 0 FAILED, 0:00:03");
  // The INTERRUPTED part appears only when such a run exists; the two headings above have none.
  EXPECT_EQ(summary_heading({a, e}, 3), "2 TESTS RUN: 1 PASSED, 0 FAILED, 1 INTERRUPTED, 0:00:03");
  // Only the failed test brings extra lines, indented by six blanks under its own line.
  EXPECT_EQ(summary_lines({a, b, e}),
            (Lines{"  1 PASS_A                   PASSED       0:00:03",
                   "  2 FAIL_B                   FAILED       0:03:21", "      STEP 1: S1",
                   "      VALUE 5.0 V, LIMITS 4.0 V TO 6.0 V",
                   "  5 WAIT_E                   INTERRUPTED  0:00:00"}));
  TestRun many{3, "MANY", true, -1, 1, {step("1"), step("2"), step("3"), step("4")}};
  const Lines l = summary_lines({many});
  // One line for the test, two for each of the three steps shown and one for the rest: 1 + 3 * 2 +
  // 1 = 8.
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l.back(), "      AND 1 MORE FAILED STEP");
}

TEST(RunReport, Pages) {
  Lines lines;
  for (int i = 0; i < 23; ++i) lines.push_back(std::to_string(i));
  const auto pages = pages_of(lines, 11);
  // The size is asserted before the pages are indexed, because an expectation that merely reports
  // would let pages[2] be read out of range.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].size(), 11u);
  EXPECT_EQ(pages[1].front(), "11");
  EXPECT_EQ(pages[2], (Lines{"22"}));
  // With no lines there is not even an empty page.
  EXPECT_TRUE(pages_of({}, 11).empty());
}

TEST(RunReport, RunLine) {
  struct Case {
    ListPosition pos;
    long elapsed;
    std::optional<TimeLeft> left;
    const char* text;
  } cases[] = {
      {{17, 41, 1, false},
       754,
       TimeLeft{1200, false},
       "TEST 17 OF 41   ELAPSED 0:12:34   ABOUT 0:20:00 LEFT"},
      {{2, 3, 1, false},
       5,
       TimeLeft{60, true},
       "TEST 2 OF 3   ELAPSED 0:00:05   AT LEAST 0:01:00 LEFT"},
      {{1, 3, 1, false}, 0, std::nullopt, "TEST 1 OF 3   ELAPSED 0:00:00"},
      {{2, 5, 4, true}, 3600, std::nullopt, "TEST 2 OF 5, PASS 4   ELAPSED 1:00:00"},
  };
  // The pass of a finite loop is left out, as the position already counts over all passes; the
  // endless case shows PASS 4 instead.
  for (const Case& c : cases) EXPECT_EQ(run_line_text(c.pos, c.elapsed, c.left), c.text);
}

TEST(RunReport, TimeLeft) {
  const std::map<std::string, long> expected = {{"A", 100}, {"B", 30}};
  struct Case {
    std::vector<std::string> to_come;
    long in_test;
    std::optional<long> seconds;
    bool at_least;
  } cases[] = {
      {{"A", "B", "B"}, 0, 160, false},     {{"A", "B"}, 40, 90, false},  // 40 s into A
      {{"A", "B"}, 500, 30, false},  // A ran over its time: nothing left of it
      {{"C", "B"}, 10, 30, true},    // C never ran before
      {{"C", "D"}, 0, std::nullopt, false}, {{}, 0, std::nullopt, false},
  };
  // With A at 100 s and B at 30 s, 40 s into A leaves 60 + 30 = 90. In the case of C then B, the
  // 10 s spent belong to C, so B keeps its full 30 and the result is a lower bound.
  for (const Case& c : cases) {
    const auto left = time_left(c.to_come, c.in_test, expected);
    // Two absent values must also agree: neither an empty list nor one of unknown tests may give
    // an estimate of 0.
    ASSERT_EQ(left.has_value(), c.seconds.has_value());
    if (left) {
      EXPECT_EQ(left->seconds, *c.seconds);
      EXPECT_EQ(left->at_least, c.at_least);
    }
  }
  // The durations arrive unsorted: 300, 100, 120 sort to 100, 120, 300 with 120 in the middle. C
  // has no durations and gets no entry, so time_left treats it as unknown.
  EXPECT_EQ(expected_times({{"A", {300, 100, 120}}, {"B", {7}}, {"C", {}}}),
            (std::map<std::string, long>{{"A", 120}, {"B", 7}}));
}

}  // namespace
