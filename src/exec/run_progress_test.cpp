// The runner's progress record as the run line reads it: the position over the passes of
// a loop, the estimate from the expected times, the list's tally at the list entry, and
// the failed steps the data log's step hook hands in.
#include "exec/run_progress.h"

#include <gtest/gtest.h>

#include <string>

#include "exec/exec_state.h"
#include "exec/station_fixture.h"
#include "logging/datalog.h"
#include "ui/protect.h"

namespace {

int16_t no_test() {
  return 0;
}

class RunProgressTest : public StationFixture {
 protected:
  void SetUp() override {
    StationFixture::SetUp();
    tests[0] = TestRecord{n1, no_test, "$Revision: 1.0 $"};
    tests[1] = TestRecord{n2, no_test, "$Revision: 1.0 $"};
    ExecState& e = exec_state();
    e.cur_seq = &seq;
    e.state = ST_RUN;
  }
  void TearDown() override {
    test_list_release(exec_state().test_list);
    StationFixture::TearDown();
  }
  // The list text run count times (-1: endless), its clock started now.
  void list(const char* text, int16_t count) {
    ExecState& e = exec_state();
    e.test_list = e.cur_test = test_list_build(text, 2);
    e.loop_spec.count = count;
    e.loops_left = count;
    run_list_begin();
  }
  void advance_s(int s) { clock_->advance_to(clock_->now_ms() + s * 1000); }

  char n1[3] = "T1", n2[3] = "T2";
  TestRecord tests[3] = {};
  SequenceDescriptor seq{2, "CAL", "x.cal", "$Revision: 2.0 $", tests};
};

TEST_F(RunProgressTest, CountsOverThePassesOfALoop) {
  list("1,2", 2);
  ExecState& e = exec_state();
  std::vector<std::string> seen;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass) run_pass_begin();
    for (e.cur_test = e.test_list; e.cur_test; e.cur_test = e.cur_test->next) {
      run_test_begin(e.cur_test->number, "");
      seen.push_back(run_line_now());
      advance_s(61);
      run_test_end(0);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "TEST 1 OF 4   ELAPSED 0:00:00", "TEST 2 OF 4   ELAPSED 0:01:01",
                      "TEST 3 OF 4   ELAPSED 0:02:02", "TEST 4 OF 4   ELAPSED 0:03:03"}));
}

TEST_F(RunProgressTest, AnEndlessLoopCountsItsPasses) {
  list("1-2", -1);
  ExecState& e = exec_state();
  run_pass_begin();
  run_pass_begin();
  e.cur_test = e.test_list->next;
  EXPECT_EQ(run_line_now(), "TEST 2 OF 2, PASS 3   ELAPSED 0:00:00");
}

TEST_F(RunProgressTest, EstimatesWhatIsLeftOfTheRunningTestAndTheOnesToCome) {
  list("1,2", 2);
  ExecState& e = exec_state();
  e.report.expected = {{"T1", 60}, {"T2", 30}};
  run_test_begin(1, "T1");
  advance_s(10);
  // 50 s left of T1, then T2, then both again.
  EXPECT_EQ(run_line_now(), "TEST 1 OF 4   ELAPSED 0:00:10   ABOUT 0:02:50 LEFT");
  e.report.expected.erase("T2");
  EXPECT_EQ(run_line_now(), "TEST 1 OF 4   ELAPSED 0:00:10   AT LEAST 0:01:50 LEFT");
}

TEST_F(RunProgressTest, TheTallyStaysAtTheListEntryOnly) {
  run_progress_install();
  list("1-2", 1);
  ExecState& e = exec_state();
  run_test_begin(1, "T1");
  log_writer().step_hook("P;1;5.0;V;4.0;V;6.0;V;PASSES;");
  log_writer().step_hook("F;2;7.0;V;4.0;V;6.0;V;TOO HIGH;");
  advance_s(5);
  run_test_end(-1);
  e.cur_test = e.test_list->next;
  run_test_begin(2, "T2");
  run_test_end(0);
  // A step logged between tests belongs to none.
  log_writer().step_hook("F;3;7.0;V;4.0;V;6.0;V;OUTSIDE;");
  e.cur_test = nullptr;
  run_list_end(false);
  ASSERT_EQ(e.report.runs.size(), 2u);
  ASSERT_EQ(e.report.runs[0].failed.size(), 1u);
  EXPECT_EQ(e.report.runs[0].failed[0].description, "TOO HIGH");
  EXPECT_EQ(e.report.runs[0].seconds, 5);
  EXPECT_TRUE(e.report.runs[1].failed.empty());
  EXPECT_EQ(run_line_now(), "") << "the run has ended: no test running";
  e.state = ST_TESTS;
  EXPECT_EQ(run_line_now(), "LIST DONE: 2 TESTS RUN, 1 FAILED, 0:00:05");
  e.state = ST_DONE;
  EXPECT_EQ(run_line_now(), "");
  e.state = ST_TESTS;
  list("1", 1);
  EXPECT_EQ(run_line_now(), "") << "a new list starts without the last one's tally";
  log_set_step_hook(nullptr);
}

// A break leaves the running test unfinished with its time so far, and a failed step logged
// after it (the help menu's next run, before its test header) is filed under no run.
TEST_F(RunProgressTest, ABreakLeavesTheTestInterruptedAndTakesNoLaterStep) {
  run_progress_install();
  list("1", 1);
  ExecState& e = exec_state();
  run_test_begin(1, "T1");
  advance_s(7);
  run_test_interrupted();
  log_writer().step_hook("F;1;7.0;V;4.0;V;6.0;V;AFTER THE BREAK;");
  advance_s(60);
  ASSERT_EQ(e.report.runs.size(), 1u);
  EXPECT_FALSE(e.report.runs[0].finished);
  EXPECT_EQ(e.report.runs[0].seconds, 7);
  EXPECT_TRUE(e.report.runs[0].failed.empty());
  log_set_step_hook(nullptr);
}

TEST_F(RunProgressTest, ASummaryOfSeveralPagesGoesOnWithReturnAndEndsWithF3) {
  RunReport& r = exec_state().report;
  for (int i = 0; i < 30; ++i) r.runs.push_back(TestRun{1, "T1", true, 0, 1, {}});
  r.first_start_ms = 0;
  r.last_end_ms = 30000;
  std::vector<std::string> titles;
  std::string f3;
  on_wait_ = [&] {
    titles.push_back(row(7));
    f3 = row(22).substr(21, 8) + "/" + row(23).substr(21, 8);
  };
  operator_types({kEnterKey, plat::RawKey{3, 0}});
  run_summary_show();
  ASSERT_EQ(titles.size(), 2u) << "F3 on page 2 of 3 ended it";
  EXPECT_NE(titles[0].find("30 TESTS RUN: 30 PASSED, 0 FAILED, 0:00:30   PAGE 1 OF 3"),
            std::string::npos)
      << titles[0];
  EXPECT_NE(titles[1].find("PAGE 2 OF 3"), std::string::npos);
  EXPECT_EQ(f3, "  END   /SUMMARY ");
  EXPECT_EQ(row(22).substr(21, 8), std::string(8, ' ')) << "the key's label goes afterwards";
}

}  // namespace
