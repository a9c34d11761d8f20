// The sweep linearity correction against the simulated unit: its own errors at the points
// along the sweep, the end of its usable trace, and the operator pressing INC/DEC until
// the mark sits on the 8th division.
#include <string>
#include <vector>

#include "procedures/sweep/sweep_bench_test.h"
#include "procedures/sweep/sweep_lib.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"

namespace {

class SweepLinearityTest : public SweepBenchTest {
 protected:
  static constexpr const char* kAdjustBody =
      "Use INC/DEC keys to adjust timing until it is correct";
  // The operator from the note to the final question: the end of the usable trace to the
  // -4th graticule with the position knob, then every adjustment done.
  void operator_adjusts(const char* position_knob, double end_position, const char* error) {
    script({type("Note! When it is necessary to align a marker with a", "\n"),
            type("6 division display on  DUT.", "\n"),
            set_knob("Position end of useable trace to -4th graticule.", position_knob,
                     end_position, "\n"),
            adjust("Adjusting default correction factors.", error)});
    for (const char* title : {"Adjust timing at -50 divisions", "Adjust timing at -27 divisions",
                              "Adjust timing at 0 divisions", "Adjust timing at 20 divisions",
                              "Adjust timing at 41 divisions"})
      script({adjust(title, error)});
  }
  void delayed_sweep(int16_t (*test)(), const char* lin, const char* speed, int first);
};

TEST_F(SweepLinearityTest, MainSweepEndAt4Point5GivesPoints20Point5And41) {
  start_bench(
      "model = 58604\nbench.x10_main_gain = 2000\ncalconst.23 = 1990.4\nbench.a_lin0 = 12\n"
      "bench.a_lin1 = -5\nbench.a_lin3 = 7\nbench.a_lin4 = 20\n");
  operator_adjusts("main_position", 4.5, "main_timing_error");
  script({type("Is timing within +/- 0.17 divs?", "\n")});
  ASSERT_EQ(a_swp_lin(), 0) << error_text();

  EXPECT_LT(look("a_linearity"), 0.01);
  // Positions as stored; corrections over the base 1990.4 from 2012, 1995, 2000, 2007, 2020.
  const double want[][2] = {{-50, 21}, {-27, 4}, {0, 9}, {20.5, 16}, {41, 29}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(constant(63 + 2 * i), want[i][0]) << i;
    EXPECT_DOUBLE_EQ(constant(64 + 2 * i), want[i][1]) << i;
  }
  EXPECT_EQ(sent_with("mcalconstant 72:0"),
            std::vector<std::string>{"mcalconstant 72:0,71:41.000000"});
  EXPECT_EQ(sent_with("tbmain position:"),
            (std::vector<std::string>{"tbmain position:0", "tbmain position:0;tbdelay position:0",
                                      "tbmain position:-5.000000", "tbmain position:-2.700000",
                                      "tbmain position:0.000000", "tbmain position:2.050000",
                                      "tbmain position:4.100000"}));
  // The center's adjustment went into every point before each was adjusted on its own.
  EXPECT_EQ(sent_with("mcalconstant 64:"),
            (std::vector<std::string>{"mcalconstant 64:0,63:-50.000000", "mcalconstant 64:9",
                                      "mcalconstant 64:21"}));
  EXPECT_TRUE(d_records().empty());
}

// A delayed sweep whose points -50 and the end are off by -8 and 6 counts, its base
// right: the corrections are those counts, at the delayed table's constants.
void SweepLinearityTest::delayed_sweep(int16_t (*test)(), const char* lin, const char* speed,
                                       int first) {
  start_bench(std::string("model = 58604\nbench.x10_delay_gain = 2100\ncalconst.24 = 2100\n") +
              "bench." + lin + "0 = -8\nbench." + lin + "4 = 6\n");
  operator_adjusts("delay_position", 4.5, "delay_timing_error");
  script({type("Is timing within +/- 0.17 divs?", "\n")});
  ASSERT_EQ(test(), 0) << error_text();
  EXPECT_EQ(sent_with("tbdelay time:"), std::vector<std::string>{speed});
  const double want[][2] = {{-50, -8}, {-27, 0}, {0, 0}, {20.5, 0}, {41, 6}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(constant(first + 2 * i), want[i][0]) << i;
    EXPECT_DOUBLE_EQ(constant(first + 1 + 2 * i), want[i][1]) << i;
  }
  EXPECT_TRUE(sent_with("setacvs 17").empty());
  EXPECT_EQ(sent_with("trace2 "),
            std::vector<std::string>{"trace2 desc:trace1vswin1,vposition:0;intens main:0"});
}

TEST_F(SweepLinearityTest, Delayed1nsUsesItsOwnTableAndTheDelayedBase) {
  delayed_sweep(b_swp_lin_1ns, "b1ns_lin", "tbdelay time:10e-9", 73);
}

TEST_F(SweepLinearityTest, Delayed500psUsesItsOwnTableAndTheDelayedBase) {
  delayed_sweep(b_swp_lin_500ps, "b500ps_lin", "tbdelay time:5e-9", 83);
}

TEST_F(SweepLinearityTest, OperatorWhoSeesTheTimingOutEndsTheTestFailed) {
  start_bench("model = 58604\nbench.x10_main_gain = 2000\ncalconst.23 = 2000\nbench.a_lin4 = 40\n");
  script({type("Note! When it is necessary to align a marker with a", "\n"),
          type("6 division display on  DUT.", "\n"),
          set_knob("Position end of useable trace to -4th graticule.", "main_position", 4.5, "\n"),
          type(kAdjustBody, "\n")});
  for (int i = 0; i < 5; ++i) script({type(kAdjustBody, "\n")});  // nothing adjusted
  script({type("Is timing within +/- 0.17 divs?", "2\n")});
  EXPECT_EQ(a_swp_lin(), -1);
  EXPECT_EQ(get_error_number(), 101);
  EXPECT_GT(look("a_linearity"), 0.17);
  EXPECT_TRUE(d_records().empty());
}

TEST_F(SweepLinearityTest, PositionReplyThatDoesNotScanIsError100) {
  start_bench("model = 58604\ngarbage = tbdelay\n");
  script({type("Note! When it is necessary to align a marker with a", "\n"),
          type("6 division display on  DUT.", "\n"),
          type("Position end of useable trace to -4th graticule.", "\n")});
  EXPECT_EQ(b_swp_lin_500ps(), -1);
  EXPECT_EQ(get_error_number(), 100);
  EXPECT_TRUE(sent_with("mcalconstant").empty());
}

}  // namespace
