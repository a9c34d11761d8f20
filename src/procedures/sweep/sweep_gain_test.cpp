// The sweep gain adjustments against the simulated unit's X1, X10 main and X10 delayed
// gains: the operator presses INC/DEC until the markers sit on the +/-4th graticules.
#include <string>
#include <vector>

#include "procedures/sweep/sweep_bench_test.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"

namespace {

class SweepGainTest : public SweepBenchTest {};

TEST_F(SweepGainTest, EachGainIsAdjustedAndStoredAsItsConstant) {
  start_bench(
      "model = 58604\nbench.x1_gain = 2000\ncalconst.22 = 2010.7\nbench.x10_main_gain = 2100\n"
      "calconst.23 = 2090\nbench.x10_delay_gain = 1900\ncalconst.24 = 1900\n");
  script({adjust("Adjusting X1 Sweep Gain", "main_timing_error"),
          type("Set generator for 0.1mS markers.", "\n"),
          adjust("Adjusting X10 Main Sweep Gain", "main_timing_error"),
          adjust("Adjusting X10 Delay Sweep Gain", "delay_timing_error")});
  ASSERT_EQ(sweep_gain(), 0) << error_text();
  EXPECT_EQ(d_records(), (std::vector<std::string>{
                             "P;22;2000.000000;;;;;;Info Only - X1 A Sweep calconstant;;",
                             "P;23;2100.000000;;;;;;Info Only - X10 A SWEEP calconstant;;",
                             "P;24;1900.000000;;;;;;Info Only - X10 B SWEEP calconstant;;"}));
  EXPECT_EQ(constant(22), 2000);
  EXPECT_EQ(constant(23), 2100);
  EXPECT_EQ(constant(24), 1900);
  EXPECT_NEAR(look("delay_timing_error"), 0, 1e-9);
  // The adjustment starts from the integer part of the constant and each gain has its own
  // ACVS value.
  EXPECT_EQ(sent_with("setacvs 16: ").front(), "setacvs 16: 2010");
  EXPECT_EQ(sent_with("setacvs 17: ").front(), "setacvs 17: 2090");
  EXPECT_EQ(sent_with("setacvs 2: ").back(), "setacvs 2: 1900");
  EXPECT_NE(screens_[0].find("PRESS <RETURN> TO CONTINUE"), std::string::npos) << screens_[0];
}

}  // namespace
