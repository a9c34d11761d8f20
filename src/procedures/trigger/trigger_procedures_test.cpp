// ext_trig and int_trig_acc_pc in process against the simulated unit: what they send and
// what the re-adjustment writes into the unit's constants.
#include <algorithm>
#include <string>
#include <vector>

#include "procedures/trigger/trigger_lib.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

class TriggerProcedureTest : public BenchTest {
 protected:
  // The index of the first line sent equal to line at or after from, or -1.
  int find(const std::string& line, size_t from = 0) const {
    for (size_t i = from; i < sent_.size(); ++i)
      if (sent_[i] == line) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(TriggerProcedureTest, ExtTrigWritesTheCorrectedConstantsOfTheInputItReadjusts) {
  start_bench("model = 58604\nfirmware = V2.8\ncalconst.93 = 1.0\n"
              "bench.ext_main_gain = 0.05\nbench.ext_main_offset = 0.02\n");
  script({type("Which trigger to you wish to verify/calibrate?", "2\n"),
          type("TRMAIN EXT ACCURACY FAILED", "\n"), type("Do You wish to readjust?", "1\n"),
          type("TRMAIN EXT ACCURACY PASSED", "\n"), type("TRMAIN EXT/5 ACCURACY PASSED", "\n"),
          type("Do You wish to readjust?", "2\n")});
  ASSERT_EQ(ext_trig(), 0) << error_text();
  // The first pass: p(+0.4) and p(-0.4) give the gain, twice p(0) over three the offset.
  const int gain_write = find("mcalconstant?93");
  ASSERT_GE(gain_write, 0);
  EXPECT_EQ(sent_[gain_write + 1], "mcalconstant?103");
  EXPECT_EQ(sent_[gain_write + 2].rfind("mcalconstant 93:0.96", 0), 0u) << sent_[gain_write + 2];
  EXPECT_EQ(sent_[gain_write + 3].rfind("mcalconstant 103:2", 0), 0u) << sent_[gain_write + 3];
  // G = (0.3754 + 0.3996) / 0.8 from the window edge and the -0.4 V point; M = -0.0127 V.
  EXPECT_NEAR(unit().constants()[93], 0.96875, 0.002);
  EXPECT_NEAR(unit().constants()[103], 0.0127 * 2200, 2);
  EXPECT_EQ(find("mcalconstant?94"), -1) << "the passing EXT/5 input is left alone";
  EXPECT_EQ(sent_.back(), "SETCVR ATTN/GND:16");
  // Each input's relays and points, the minus-slope point last.
  const int x1 = find("setcvr attn/gnd:15");
  ASSERT_GE(x1, 0);
  EXPECT_EQ(sent_[x1 + 3], "setcvr attn/gnd:1");
  EXPECT_EQ(sent_[x1 + 4], "setcvr dac: 3686");
  EXPECT_EQ(sent_[x1 + 5], "trm slop:plus;tr1d slop:plus");
  EXPECT_EQ(sent_[x1 + 6], "trmain level:10.000000,reset:rdy");
  EXPECT_GE(find("trm slop:minus;tr1d slop:minus"), x1);
  EXPECT_GE(find("setcvr attn/gnd:2"), find("trmain source:ext/5"));
}

TEST_F(TriggerProcedureTest, IntTrigAccPcSetsEachTriggerUpAndLeavesTheRelaysOff) {
  start_bench("model = 58604\nfirmware = V2.8\n");
  script({type("main triggers PASSED", "\n"), type("delay1 triggers PASSED", "\n"),
          type("delay2 triggers PASSED", "\n"),
          type("The trigger level accuracy test has finished and passed.", "\n")});
  ASSERT_EQ(int_trig_acc_pc(), 0) << error_text();
  const int main = find("setcvr attn/gnd:3;setcvr attn/gnd:0");
  const int d1 = find("win1 delay:0;wtmode mode:trigger");
  const int d2 = find("win2 delay:0;wtmode mode:trigger");
  ASSERT_GE(main, 0);
  ASSERT_GT(d1, main);
  ASSERT_GT(d2, d1);
  EXPECT_EQ(sent_[main + 1], "setcvr dac: 1023");
  // Seven probes of three lines between two levels.
  EXPECT_EQ(find("setcvr dac: 3073", main), find("setcvr dac: 2048", main) + 22);
  EXPECT_EQ(sent_[d1 - 2], "trm slope:plus;tr1d slope:plus;tr2d slope:plus");
  EXPECT_EQ(sent_.back(), "setcvr attn/gnd:16");
  // A delayed trigger's probe re-arms with every level far above the input, then puts the
  // main level below it (so the main trigger fires) before the delayed one moves.
  EXPECT_EQ(sent_[d2 + 2], "trmain level:-3.000000,reset:rdy");
  EXPECT_EQ(sent_[d2 + 3], "tr1d level:-3.000000;tr2d level:-3.000000");
  EXPECT_EQ(sent_[d2 + 4], "trmain level:-7.000000");
  EXPECT_EQ(sent_[d2 + 5], "tr2delay level:-5.000000");
  EXPECT_EQ(std::count(sent_.begin(), sent_.end(), "tr2delay?reset"), 28);
}

}  // namespace
