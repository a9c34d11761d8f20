// The simulated unit's time bases, horizontal gains, registration, 5 ns timing, skew and
// cursors, driven through its command language and read from its bench.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "dutsim/dut_test_rig.h"
#include "dutsim/profile.h"

namespace dutsim {
namespace {

Profile sweep_profile(const std::string& lines) {
  Profile p = unpaced();
  std::string error;
  EXPECT_TRUE(parse_profile(lines, &p, &error)) << error;
  return p;
}

double get(Rig& r, const char* name) {
  r.run_until(r.now + 100);
  const std::optional<double> v = r.dut.bench_get(name);
  EXPECT_TRUE(v.has_value()) << name;
  return v.value_or(NAN);
}

TEST(SweepBench, QueriesAnswerWithPositionsCursorsAndTheirDelta) {
  Rig r(sweep_profile(""));
  r.send("tbmain time:5e-9,mag:on,pos:-2");
  r.run_until(r.now + 100);
  r.dut.bench_set("main_position", 4.5);
  EXPECT_EQ(r.ask("tbmain ? position"), "TBMAIN POSITION:4.5\r\n");
  r.send("tbd pos:-1.25");
  EXPECT_EQ(r.ask("tbdelay ? position"), "TBDELAY POSITION:-1.25\r\n");
  r.send("cursor horizontal;h1abs div:-0.5;h2abs div:5.0");
  EXPECT_EQ(r.ask("h1abs?div"), "H1ABS DIV:-0.5\r\n");
  EXPECT_EQ(r.ask("h2abs?div"), "H2ABS DIV:5\r\n");
  r.dut.bench_set("cursor2", 19.5);
  EXPECT_EQ(r.ask("h2abs?div"), "H2ABS DIV:19.5\r\n");
  // 20 divisions of 0.5 ns (5 ns/div magnified ten times).
  EXPECT_EQ(r.ask("hdelta?coord"), "HDELTA COORD:1.000000E-08\r\n");
  r.send("tbmain mag:off");
  EXPECT_EQ(r.ask("hdelta?coord"), "HDELTA COORD:1.000000E-07\r\n");
  // Other queries of these headers are the plain settings'.
  EXPECT_EQ(r.ask("tbmain?time"), "TBMAIN TIME:5E-9\r\n");
}

TEST(SweepBench, GainsFollowConstantsAndTheAcvsValueBeingAdjusted) {
  Rig r(
      sweep_profile("bench.x1_gain = 2000\nbench.x10_main_gain = 2100\n"
                    "bench.x10_delay_gain = 1900\ncalconst.22 = 2010\ncalconst.23 = 2100\n"
                    "calconst.24 = 1880\n"));
  struct Row {
    const char* commands;
    const char* name;
    double error;
  };
  const Row rows[] = {
      {"tbmain time:1e-3,magnifier:off", "main_timing_error", 0.10},
      {"tbmain magnifier:on", "main_timing_error", 0.0},
      {"setacvs 17: 2090", "main_timing_error", -0.10},
      {"", "acvs_adjusting", 17},
      {"tbmain magnifier:off", "main_timing_error", 0.10},  // ACVS 17 is the X10 gain only
      {"tbmain magnifier:on;mcalconstant 23:2095", "main_timing_error", -0.05},
      {"tbdelay time:1e-3,magnifier:on", "delay_timing_error", -0.20},
      {"setacvs 2: 1903", "delay_timing_error", 0.03},
      {"mcalconstant 100:0", "acvs_adjusting", 0},
      {"", "delay_timing_error", -0.20},
      {"init", "delay_timing_error", 0.10},  // unmagnified after init: the X1 gain
  };
  for (const Row& row : rows) {
    r.send(row.commands);
    EXPECT_NEAR(get(r, row.name), row.error, 1e-9) << row.commands;
  }
}

TEST(SweepBench, LinearityIsStraightenedByCorrectionsAtTheUnitsPoints) {
  // The end of the usable trace at 4.1 divisions: points -50, -27, 0, 20.5, 41.
  Rig r(
      sweep_profile("bench.x10_main_gain = 2000\nbench.a_lin0 = 12\nbench.a_lin1 = -5\n"
                    "bench.a_lin3 = 7\nbench.a_lin4 = 20\ncalconst.23 = 2000\n"));
  r.send("tbmain time:10e-9,magnifier:on,position:4.5");
  EXPECT_NEAR(get(r, "main_trace_end"), -4.0, 1e-9);
  // Without corrections the worst point is the end.
  EXPECT_NEAR(get(r, "a_linearity"), 0.20, 1e-9);
  r.send("mcalconstant 63:-50,64:12,65:-27,66:-5,67:0,68:0,69:20.5,70:7,71:41,72:20");
  EXPECT_NEAR(get(r, "a_linearity"), 0.0, 1e-9);
  r.send("tbmain position:2.05");
  EXPECT_NEAR(get(r, "main_timing_error"), 0.0, 1e-9);
  // Points stored at the wrong places leave the sweep bent.
  r.send("mcalconstant 69:27,71:50");
  EXPECT_GT(get(r, "a_linearity"), 0.02);
  // The delayed sweeps have their own tables and the delayed base.
  Rig d(
      sweep_profile("bench.x10_delay_gain = 2000\nbench.b500ps_lin2 = -9\ncalconst.24 = 2000\n"
                    "bench.b500ps_end = 4.5\n"));
  d.send("tbdelay time:5e-9,magnifier:on,position:0");
  EXPECT_NEAR(get(d, "delay_timing_error"), 0.09, 1e-9);
  EXPECT_NEAR(get(d, "b1ns_linearity"), 0.0, 1e-9);
  d.send("mcalconstant 83:-50,85:-27,87:0,89:22.5,91:45,88:-9");
  EXPECT_NEAR(get(d, "delay_timing_error"), 0.0, 1e-9);
  d.dut.bench_set("delay_position", 4.9);
  EXPECT_NEAR(get(d, "delay_trace_end"), -4.0, 1e-9);
}

TEST(SweepBench, XyGainRegistrationSkewAnd5nsTiming) {
  Rig r(
      sweep_profile("bench.hgain_center = 2000\nbench.hgain_right = 2050\ncalconst.26 = 2004\n"
                    "calconst.27 = 2050\nbench.mag_reg = 0.3\nbench.timing_5ns = 2.5\n"
                    "bench.probe_skew = 9e-9\ncalconst.344 = 1\n"));
  r.send("TRACE1 DESC:LvsC");
  EXPECT_NEAR(get(r, "xy_plus4_error"), 0.04, 1e-9);
  r.send("setacvs 18: 2000");
  EXPECT_NEAR(get(r, "xy_plus4_error"), 0.0, 1e-9);
  r.send("TRACE1 DESC:LvsR");
  EXPECT_NEAR(get(r, "xy_plus4_error"), -0.5, 1e-9);
  r.send("mcalconstant 26:2000");
  EXPECT_NEAR(get(r, "xy_plus4_error"), 0.0, 1e-9);

  // The marker centered magnified lands 0.3 div off unmagnified until R1411 takes it back.
  r.send("tbmain time:1e-3,magnifier:on,position:0");
  EXPECT_NEAR(get(r, "marker_peak"), 0.0, 1e-9);
  EXPECT_EQ(get(r, "main_magnifier"), 10);
  r.send("tbmain magnifier:off");
  EXPECT_EQ(get(r, "main_magnifier"), 1);
  EXPECT_NEAR(get(r, "marker_peak"), 0.3, 1e-9);
  r.dut.bench_turn("R1411", -0.3);
  EXPECT_NEAR(get(r, "marker_peak"), 0.0, 1e-9);

  // The skew moves the edge by the unit's range: 18 divisions of 0.5 ns, on this 5 ns/div
  // sweep running 1.5 % fast (constant 344 short of what it needs) 1.5 % more.
  r.send("tbmain time:5e-9,mag:on,position:0");
  EXPECT_NEAR(get(r, "edge_mid"), 0.0, 1e-9);
  r.dut.bench_set("skew", 0);
  EXPECT_NEAR(get(r, "edge_mid"), 18.0 * 1.015, 1e-9);

  // Constant 344 takes effect with the next sweep calibration only.
  EXPECT_NEAR(get(r, "timing_5ns_error"), 1.5, 1e-9);
  r.send("mcalconstant 344:2.5");
  EXPECT_NEAR(get(r, "timing_5ns_error"), 1.5, 1e-9);
  r.send("autocal triggers");
  EXPECT_NEAR(get(r, "timing_5ns_error"), 1.5, 1e-9);
  r.send("autocal sweeps");
  EXPECT_NEAR(get(r, "timing_5ns_error"), 0.0, 1e-9);
  EXPECT_NEAR(get(r, "edge_mid"), 18.0, 1e-9);
  EXPECT_NE(r.dut.bench_text().find("\ntiming_5ns_error 0.000 % (5 ns/div timing, fast is plus)"),
            std::string::npos)
      << r.dut.bench_text();
}

// A unit powered on again on the memory its factory save wrote: the 5 ns timing is the
// saved constant 344's, not the one it was built with; R1411 stays where it was turned.
TEST(SweepBench, PowerOnTakesThe5nsTimingFromMemoryAndR1411FromTheBench) {
  const std::string nvram = (std::filesystem::temp_directory_path() /
                             ("velk_sweep_" + std::to_string(::getpid()) + "_nvram"))
                                .string();
  std::ofstream(nvram) << "344:2.5\n";
  Rig r(sweep_profile("cal.nvram = " + nvram +
                      "\ncalconst.344 = 1\nbench.timing_5ns = 2.5\nbench.mag_reg = 0.6\n"
                      "bench.R1411 = -0.6\n"));
  r.send("tbmain time:1e-3,magnifier:off,position:0");
  EXPECT_NEAR(get(r, "timing_5ns_error"), 0.0, 1e-9);
  EXPECT_NEAR(get(r, "R1411"), -0.6, 1e-9);
  EXPECT_NEAR(get(r, "marker_peak"), 0.0, 1e-9);
  std::filesystem::remove(nvram);
}

}  // namespace
}  // namespace dutsim
