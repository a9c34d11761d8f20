// The operator-judged tunings against the simulated unit: the operator judges the dot of
// the "triggers" autocal and the autoset trace from what the unit's CRT shows.
#include <fstream>
#include <string>
#include <vector>

#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Tests two brightness tunings, autocal_bright() on constant 130 and autoset_bright() on constant
// 337, with an operator who answers from the simulated brightness. Each judgement reads the bench
// anew, so a correction made by the procedure changes the next answer until the reading falls in
// the accepted band. The tests then check the writes to the constant and the one record logged at
// the end.
class TuningTest : public BenchTest {
 protected:
  // The operator's eye: the menu answer (1-based) for the dot's brightness.
  Step judge_dot() {
    return Step{"Was intensity level during cal OK?", [this] {
                  const double b = unit().bench_get("dot").value_or(0);
                  // Accepts 90 to 110, with the outer limits tested first: 72 gives "3", while 65
                  // gives "2".
                  return std::string(b < 70 ? "2" : b < 90 ? "3" : b > 130 ? "5" : b > 110 ? "4" : "")
                         + "\n";
                }};
  }
  // ... and for the autoset trace's intensity.
  Step judge_trace() {
    return Step{"Is trace intensity level OK?", [this] {
                  clock_->advance_by(1000);  // the unit has read every command by now
                  const double i = unit().bench_get("trace").value_or(0);
                  // Accepts 1.875 to 2.025; 1.85 is slightly dim and gives "3", 1.5 gives "2".
                  return std::string(i < 1.7     ? "2"
                                     : i < 1.875 ? "3"
                                     : i > 2.2   ? "5"
                                     : i > 2.025 ? "4"
                                                 : "") +
                         "\n";
                }};
  }
  int autocal_runs() const {
    int n = 0;
    // The comparison adds 1 for a line that equals the command exactly, so longer commands
    // containing it do not count.
    for (const std::string& l : sent_) n += l == "autocal triggers";
    return n;
  }
};

TEST_F(TuningTest, ADotRightAtOnceIsLoggedAsItIs) {
  start_bench("calconst.130 = 100\nenhanced = yes\n");
  script({judge_dot()});
  ASSERT_EQ(autocal_bright(), 0) << error_text();
  EXPECT_EQ(autocal_runs(), 1);
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"P;130;100.000000; ; ; ; ; ;Info Only - Calconstant;"});
  EXPECT_NE(screens_[0].find("not have had a \"halo\". Was intensity level during cal OK?"),
            std::string::npos)
      << screens_[0];
  // An accepted dot must leave the constant unwritten, although its value is still logged.
  EXPECT_TRUE(sent_with("mcalconstant 130").empty());
}

TEST_F(TuningTest, TooDimTwiceThenOkRunsTheAutocalThreeTimesAndLogs130Plus20) {
  start_bench("calconst.130 = 72\n");
  // 72 and 82 are both below 90 and add 10 each; 92 is accepted, which makes three judgements but
  // only two writes.
  script({judge_dot(), judge_dot(), judge_dot()});
  ASSERT_EQ(autocal_bright(), 0) << error_text();
  // The bench settings do not ask for enhanced accuracy here, so the procedure itself must have
  // turned it on.
  EXPECT_TRUE(unit().enhanced());
  EXPECT_EQ(autocal_runs(), 3);
  EXPECT_EQ(sent_with("mcalconstant 130"),
            (std::vector<std::string>{"mcalconstant 130:82.000000", "mcalconstant 130:92.000000"}));
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"P;130;92.000000; ; ; ; ; ;Info Only - Calconstant;"});
}

TEST_F(TuningTest, EveryAnswerMovesTheDotItsOwnWay) {
  // A CRT that shows the dot brighter than its constant says: too bright, then right.
  start_bench("calconst.130 = 150\nbench.dot_offset = -5\n");
  // The dot reads 5 under the constant: 145 takes off 20, 125 and 115 take off 10 each, and 105 is
  // accepted.
  script({judge_dot(), judge_dot(), judge_dot(), judge_dot()});
  ASSERT_EQ(autocal_bright(), 0) << error_text();
  EXPECT_EQ(sent_with("mcalconstant 130"),
            (std::vector<std::string>{"mcalconstant 130:130.000000", "mcalconstant 130:120.000000",
                                      "mcalconstant 130:110.000000"}));
  EXPECT_EQ(unit().bench_get("dot"), 105.0);
}

TEST_F(TuningTest, AutosetInItsWindowIsTunedWithoutTheRangeQuestion) {
  start_bench("calconst.337 = 1.85\n");
  // 1.85 needs no range question but is still too dim to the eye; one correction of 0.05 brings it
  // to 1.90.
  script({judge_trace(), judge_trace()});
  ASSERT_EQ(autoset_bright(), 0) << error_text();
  EXPECT_NE(screens_[0].find("Current intensity: 1.85. Is trace intensity level OK?"),
            std::string::npos)
      << screens_[0];
  EXPECT_NE(screens_[1].find("Current intensity: 1.90."), std::string::npos) << screens_[1];
  EXPECT_EQ(d_records(), std::vector<std::string>{"P;337;1.900000;;;;;;Info Only - Calconstant 337;"});
  EXPECT_EQ(sent_with("trace1"), std::vector<std::string>{"trace1 desc:l1"});
  EXPECT_EQ(sent_with("autoset"), std::vector<std::string>{"autoset start:all"});
}

TEST_F(TuningTest, Autoset58604OutOfItsWindowIsSetToTheMiddleFirst) {
  start_bench("calconst.337 = 1.5\n");
  // The default of 1.95 lies inside the operator's accepted band, so a single judgement ends the
  // tuning.
  script({type("Shall I set it to its default level?", "\n"), judge_trace()});
  ASSERT_EQ(autoset_bright(), 0) << error_text();
  EXPECT_EQ(sent_with("mcalconstant 337"), std::vector<std::string>{"mcalconstant 337:1.950000"});
  EXPECT_EQ(d_records(), std::vector<std::string>{"P;337;1.950000;;;;;;Info Only - Calconstant 337;"});
}

TEST_F(TuningTest, Autoset58604AUsesItsWiderWindow) {
  // 1.5 lies in 0.8 .. 2.1: no range question; the dim trace is brought up by eye.
  std::ofstream(at("orbvelk/58604A.EIS"))
      << "# $Header: 58604A.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n";
  // The temporary stream above is closed at the end of its statement, so the header is on disk
  // before the bench starts.
  start_bench("model = 58604A\ncalconst.337 = 1.5\n", "58604A");
  // Seven judgements for six writes: 1.5 and 1.6 add 0.1 each, 1.7 to 1.85 add 0.05 each, and 1.9
  // is accepted.
  for (int i = 0; i < 7; ++i) script({judge_trace()});
  ASSERT_EQ(autoset_bright(), 0) << error_text();
  EXPECT_EQ(sent_with("mcalconstant 337"),
            (std::vector<std::string>{"mcalconstant 337:1.600000", "mcalconstant 337:1.700000",
                                      "mcalconstant 337:1.750000", "mcalconstant 337:1.800000",
                                      "mcalconstant 337:1.850000", "mcalconstant 337:1.900000"}));
  EXPECT_EQ(d_records(), std::vector<std::string>{"P;337;1.900000;;;;;;Info Only - Calconstant 337;"});
}

TEST_F(TuningTest, DecliningTheDefaultKeepsTheConstant) {
  start_bench("calconst.337 = 2.3\nbench.trace_offset = -0.35\n");
  // The offset makes 2.3 look like 1.95, so the operator accepts the trace and the constant is
  // logged unchanged although it is outside the window.
  script({type("Shall I set it to its default level?", "2\n"), judge_trace()});
  ASSERT_EQ(autoset_bright(), 0) << error_text();
  EXPECT_TRUE(sent_with("mcalconstant 337").empty());
  EXPECT_EQ(d_records(), std::vector<std::string>{"P;337;2.300000;;;;;;Info Only - Calconstant 337;"});
}

}  // namespace
