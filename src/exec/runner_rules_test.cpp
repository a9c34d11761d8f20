// The runner's and the completion menu's rules: loop action, results, verdict, passes,
// list texts by mode, the completion menu's items and answers.
#include "exec/runner_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/exec_state.h"

namespace {

// Checks the run and completion rules with tables and short call sequences. The menu test feeds
// each item's position from done_menu_build into done_next_state, so the two must agree on
// numbering. The results test carries one array through several records, so its calls depend on
// their order.
TEST(RunnerRules, LoopActionByTriggerAndAction) {
  struct {
    LoopSpec spec;
    int16_t r;
    LoopAction expected;
  } cases[] = {
      {{1, -1, 0}, -1, LoopAction::kAsk},      {{1, -1, 0}, 0, LoopAction::kNone},
      {{1, -1, 1}, -1, LoopAction::kContinue}, {{1, -1, 2}, -1, LoopAction::kAbort},
      {{1, 0, 2}, 0, LoopAction::kAbort},      {{1, 0, 2}, -1, LoopAction::kNone},
      {{-1, 0, 0}, 0, LoopAction::kAsk},       {{3, 0, 1}, 0, LoopAction::kContinue},
      // PASS matches 0 only: a test returning 1 completed but does not trigger.
      {{1, 0, 2}, 1, LoopAction::kNone},       {{1, -1, 2}, 1, LoopAction::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loop_action_for(c.spec, c.r), c.expected)
        << c.spec.count << "/" << c.spec.result << "/" << c.spec.action << " r=" << c.r;
  }
}

TEST(RunnerRules, ResultsKeepTheFirstNonZeroResultAndGiveTheVerdict) {
  // A zero byte stands for nothing recorded as well as for a zero result, so a fresh record gives
  // 1.
  uint8_t results[4] = {};
  EXPECT_EQ(sequence_status(results, 4), 1);
  result_record(results, 1, -1);  // fails ...
  result_record(results, 1, 0);   // ... then passes on a re-run: still failed
  result_record(results, 2, 0);
  // Only the low byte 0x34 is kept, and being non-zero it blocks the -1 that follows.
  result_record(results, 3, 0x1234);
  result_record(results, 3, -1);
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0xFF);
  EXPECT_EQ(results[2], 0);
  EXPECT_EQ(results[3], 0x34);
  EXPECT_EQ(sequence_status(results, 4), 5);
  // Only the chosen sequence's bytes count.
  EXPECT_EQ(sequence_status(results, 1), 1);
  EXPECT_EQ(sequence_status(nullptr, 0), 1);
}

TEST(RunnerRules, PassesThroughTheList) {
  int16_t loops = 3;
  std::vector<int16_t> seen;
  while (list_pass_done(&loops)) seen.push_back(loops);
  // The third call takes loops from 1 to 0 and returns false, so 0 isn't pushed: three passes are
  // two repeats.
  EXPECT_EQ(seen, (std::vector<int16_t>{2, 1}));
  EXPECT_EQ(loops, 0);
  // A negative count has to survive the calls unchanged, or an endless run would end.
  int16_t forever = -1;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(list_pass_done(&forever));
  EXPECT_EQ(forever, -1);
}

TEST(RunnerRules, ListTextOfFullAndPartialRuns) {
  // Mode 0 ignores first, so 7 still gives 1-41; in mode 1 a start at the last test gives one
  // number, not 41-41.
  struct {
    int16_t mode;
    int first, count;
    const char* expected;
  } cases[] = {{0, 1, 41, "1-41"}, {0, 7, 41, "1-41"}, {1, 7, 41, "7-41"},
               {1, 41, 41, "41"},  {1, 1, 45, "1-45"}, {1, 1, 1, "1"}};
  for (const auto& c : cases) {
    char buf[16];
    mode_list_text(c.mode, c.first, c.count, buf, sizeof buf);
    EXPECT_STREQ(buf, c.expected) << c.mode << " " << c.first << "/" << c.count;
  }
}

TEST(RunnerRules, CompletionMenuItemsAndAnswers) {
  // The numbers in next are states by value: 6 ST_EXIT, 2 ST_MODE, 0 ST_DUT, 1 ST_SEQUENCE. Answer
  // 3 leads to 0 with four devices, but to 1 with one device and two sequences.
  struct {
    int duts, seqs;
    std::vector<std::string> items;
    std::vector<int16_t> next;  // by answer
  } cases[] = {
      {1, 1, {" LEAVE <GOOD BYE>", " RE-RUN SEQUENCE", " TEST ANOTHER 58604"}, {6, 2, 0}},
      {4, 1,
       {" LEAVE <GOOD BYE>", " RE-RUN SEQUENCE", " TEST ANOTHER 58604", " SELECT NEW DEVICE"},
       {6, 2, 0, 0}},
      {1, 2,
       {" LEAVE <GOOD BYE>", " RE-RUN SEQUENCE", " TEST ANOTHER 58604",
        " SELECT NEW SEQUENCE"},
       {6, 2, 0, 1}},
      {4, 3,
       {" LEAVE <GOOD BYE>", " RE-RUN SEQUENCE", " TEST ANOTHER 58604", " SELECT NEW DEVICE",
        " SELECT NEW SEQUENCE"},
       {6, 2, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    // Room for five items at most plus the closing nullptr.
    const char* items[6];
    char another[40];
    int n = done_menu_build("58604", c.duts, c.seqs, items, another, sizeof another);
    ASSERT_EQ(n, static_cast<int>(c.items.size()));
    EXPECT_EQ(items[n], nullptr);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(items[i], c.items[i]) << c.duts << "/" << c.seqs << " item " << i;
      // Neither 0 nor 1, so a call that left skip alone would fail the check.
      int16_t skip = 7;
      EXPECT_EQ(done_next_state(static_cast<int16_t>(i), c.duts, &skip), c.next[i]);
      // Only TEST ANOTHER keeps the DUT model and the sequence.
      EXPECT_EQ(skip, i == 2 ? 1 : 0) << i;
    }
  }
}

}  // namespace
