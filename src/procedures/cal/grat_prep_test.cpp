// The graticule detector calibration against the simulated unit: the operator judges the
// beam's crossing, its position and the centre spike from what the unit's CRT shows.
#include <fstream>
#include <string>
#include <vector>

#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Runs the graticule detector calibration on the simulated unit with an operator who judges what
// the unit really shows. Each scripted step reads the question on the screen, takes the matching
// bench value and turns it into a menu number, so the procedure's corrections feed back into the
// next answer. The tests then compare the detector commands, the constant writes and the constants
// left in the unit. Since the answers are worked out as the run goes on, a test has to script just
// the number of questions.
constexpr double kEps = 1e-6;

class GratPrepTest : public BenchTest {
 protected:
  // The operator's eye at any of the procedure's questions: the menu answer (1-based).
  std::string answer() {
    // The question on the screen decides which value is judged. An empty answer leaves a bare
    // Return, which the menus take as OK.
    const std::string s = screen();
    auto shows = [&](const char* text) { return s.find(text) != std::string::npos; };
    const double cross = unit().bench_get("grat_crossing").value_or(0);
    const double pos = unit().bench_get("grat_position").value_or(0);
    const double spike = unit().bench_get("grat_spike").value_or(0);
    // The outer limits are tested before the inner ones, otherwise the "very" answers could not be
    // reached. A crossing of -0.6 gives "5", very low; -0.3 gives "4", too low; anything within
    // 0.125 either way is right.
    if (shows("( + or - 3rd grat)"))  // HIGH/LOW
      return cross > 0.5 ? "2" : cross > 0.125 ? "3" : cross < -0.5 ? "5" : cross < -0.125 ? "4" : "";
    // Here a negative crossing is to the left, and left comes first in this menu, so the signs are
    // the reverse of the question above: -0.3 gives "3", too far left.
    if (shows("( + or - 4th grat)"))  // LEFT/RIGHT
      return cross < -0.5 ? "2" : cross < -0.125 ? "3" : cross > 0.5 ? "5" : cross > 0.125 ? "4" : "";
    // 0.1 to 0.3 divisions left is right. A beam at 0.05 gives "4", too far right, and one at 0.4
    // gives "3". kEps keeps a value that sits on a limit inside it despite rounding.
    if (shows("left of center vertical"))  // LEFT/RIGHT, pos divisions left
      return pos > 0.5 + kEps   ? "2"
             : pos > 0.3 + kEps ? "3"
             : pos < -0.1 - kEps ? "5"
             : pos < 0.1 - kEps ? "4"
                                : "";
    // A larger value is lower on the screen, so 0.4 gives "4", too low, and 0.05 gives "3", too
    // high.
    if (shows("below of center graticule"))  // HIGH/LOW, pos divisions below
      return pos < -0.1 - kEps   ? "2"
             : pos < 0.1 - kEps ? "3"
             : pos > 0.5 + kEps ? "5"
             : pos > 0.3 + kEps ? "4"
                                : "";
    // 3 to 4 divisions is right, both ends included: 3.0 passes, 2.9 gives "4".
    if (shows("Is center spike"))
      return spike > 5 + kEps   ? "2"
             : spike > 4 + kEps ? "3"
             : spike < 2 - kEps ? "5"
             : spike < 3 - kEps ? "4"
                                : "";
    ADD_FAILURE() << "no question on the screen:\n" << s;
    return "";
  }
  // The title is common to all the detector questions, and the answer is worked out when the step
  // runs, not when it is scripted.
  Step judge() {
    return Step{"Calibrating gratdetect", [this] { return answer() + "\n"; }};
  }
  void judgements(int n) {
    for (int i = 0; i < n; ++i) script({judge()});
  }
  std::vector<std::string> detector_runs() const {
    return sent_with("srqmask opcmpl:on;gratdetect");
  }
  static constexpr const char* kLevels =
      "calconst.132 = 2000\ncalconst.133 = 1000\ncalconst.115 = 1500\ncalconst.116 = 1400\n"
      "calconst.117 = 1300\ncalconst.118 = 1200\ncalconst.121 = 1100\ncalconst.122 = 900\n"
      "calconst.123 = 800\ncalconst.124 = 700\ncalconst.6 = 100\ncalconst.9 = 300\n"
      "calconst.10 = 500\n";
};

TEST_F(GratPrepTest, VerticalOnlyRunsItsTwoStepsAndTunesWhatIsOff) {
  // vplus3 needs 2060: very low (+75), too high (-25), right at 2050. The beam sits
  // 0.05 div left: too far right (-10). The spike, lowered by 10, is too low (+5).
  start_bench(std::string(kLevels) + "bench.grat_132 = 60\nbench.grat_10 = -15\n");
  script({type("Which calibration step(s) do you wish to run?", "2\n")});
  // vplus3 takes seven: three for the crossing, two for the position and two for the spike.
  // vminus3 takes two, crossing and spike. Each question follows one detector run, hence the nine
  // commands below.
  judgements(9);
  ASSERT_EQ(grat_prep(), 0) << error_text();
  EXPECT_EQ(sent_.front(), "trace1 desc:sto1;display vectors");
  EXPECT_EQ(detector_runs(),
            (std::vector<std::string>{
                "srqmask opcmpl:on;gratdetect vplus3: 2000", "srqmask opcmpl:on;gratdetect vplus3: 2075",
                "srqmask opcmpl:on;gratdetect vplus3: 2050", "srqmask opcmpl:on;gratdetect vplus3: 2050",
                "srqmask opcmpl:on;gratdetect vplus3: 2050", "srqmask opcmpl:on;gratdetect vplus3: 2050",
                "srqmask opcmpl:on;gratdetect vplus3: 2050", "srqmask opcmpl:on;gratdetect vminus3: 1000",
                "srqmask opcmpl:on;gratdetect vminus3: 1000"}));
  // Constant 6 starts at 100, is lowered by 10 and raised by 5 after the one "too low" answer. The
  // second step starts from 95 and does not lower it again.
  EXPECT_EQ(sent_with("mcalconstant 6"),
            (std::vector<std::string>{"mcalconstant 6:90.000000", "mcalconstant 6:95.000000",
                                      "mcalconstant 6:95.000000", "mcalconstant 6:95.000000"}));
  EXPECT_EQ(sent_with("mcalconstant 10"),
            (std::vector<std::string>{"mcalconstant 10:490.000000", "mcalconstant 10:490.000000"}));
  EXPECT_EQ(unit().calconst(132), 2050);
  EXPECT_EQ(unit().calconst(10), 490);
  EXPECT_EQ(unit().calconst(6), 95);
  // Constant 9 positions the beam for the horizontal steps, so a vertical run must leave it alone.
  EXPECT_TRUE(sent_with("mcalconstant 9").empty());
  EXPECT_TRUE(d_records().empty());
  EXPECT_NE(screens_[1].find("Calibrating gratdetect vplus3, step 1 of 2"), std::string::npos)
      << screens_[1];
  EXPECT_NE(screens_.back().find("Calibrating gratdetect vminus3, step 2 of 2"), std::string::npos)
      << screens_.back();
}

TEST_F(GratPrepTest, HorizontalOnlyRunsItsEightStepsOnA58605) {
  // Lowered by 5 on a 58605, the spike shows 3.0 divisions: right at once.
  start_bench(std::string("model = 58605\n") + kLevels + "bench.grat_9 = 20\n", "58605");
  script({type("Which calibration step(s) do you wish to run?", "3\n")});
  judgements(4 + 7 * 2);  // step 1: the position 0.4 below is too low (+10), then right
  ASSERT_EQ(grat_prep(), 0) << error_text();
  std::vector<std::string> names;
  for (const std::string& l : detector_runs()) {
    // 11 is the length of "gratdetect " with its space. The level stays in the name, so a level
    // changed during a step would show up as an extra entry.
    const std::string name = l.substr(l.find("gratdetect ") + 11);
    if (names.empty() || names.back() != name) names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"hx1plus4: 1500", "hx1minus4: 1400", "hx10aplus4: 1300",
                                             "hx10aminus4: 1200", "hgcplus4: 1100", "hgcminus4: 900",
                                             "hgrplus4: 800", "hgrminus4: 700"}));
  // The one "too low" answer moves constant 9 from 300 to 310, and the spike constant goes from
  // 100 to 95 with no further correction.
  EXPECT_EQ(sent_with("mcalconstant 9").front(), "mcalconstant 9:310.000000");
  EXPECT_EQ(unit().calconst(6), 95);
  EXPECT_TRUE(sent_with("gratdetect v").empty());
  EXPECT_NE(screens_.back().find("Calibrating gratdetect hgrminus4, step 8 of 8"), std::string::npos);
}

TEST_F(GratPrepTest, A58604ALowersTheSpikeLikeA58604AndStepsItLikeA58605) {
  // The model name begins "58604": the spike constant goes down by 10. It is not exactly
  // "58604": each amplitude answer moves it by 2 (too low), not by 5.
  std::ofstream(at("orbvelk/58604A.EIS"))
      << "# $Header: 58604A.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n";
  start_bench(std::string("model = 58604A\nfirmware = V1.1\n") + kLevels, "58604A");
  script({type("Which calibration step(s) do you wish to run?", "2\n")});
  // One crossing, one position and four spike questions (at 90, 92, 94 and 96), then two for
  // vminus3.
  judgements(8);
  ASSERT_EQ(grat_prep(), 0) << error_text();
  EXPECT_EQ(sent_with("mcalconstant 6"),
            (std::vector<std::string>{"mcalconstant 6:90.000000", "mcalconstant 6:92.000000",
                                      "mcalconstant 6:94.000000", "mcalconstant 6:96.000000",
                                      "mcalconstant 6:96.000000", "mcalconstant 6:96.000000"}));
  EXPECT_EQ(unit().calconst(6), 96);
}

TEST_F(GratPrepTest, NoneSendsOnlyTheSetUp) {
  start_bench(kLevels);
  script({type("Which calibration step(s) do you wish to run?", "4\n")});
  ASSERT_EQ(grat_prep(), 0) << error_text();
  // No judgement is scripted: choosing "None" must end the run before any detector command or
  // constant write.
  EXPECT_EQ(sent_, std::vector<std::string>{"trace1 desc:sto1;display vectors"});
}

}  // namespace
