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

}  // namespace
