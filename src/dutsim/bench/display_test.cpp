// The simulated unit's display system, driven through its command language and judged
// through its bench values.
#include <gtest/gtest.h>

#include <string>

#include "dutsim/dut_test_rig.h"
#include "dutsim/profile.h"

namespace dutsim {
namespace {

// Adds the test's lines to the unpaced profile. A line that does not parse fails the test but lets
// it run on.
Profile display_profile(const std::string& lines) {
  Profile p = unpaced();
  std::string error;
  EXPECT_TRUE(parse_profile(lines, &p, &error)) << error;
  return p;
}

// A missing value fails here by name, and -999 stands in so that the comparison that follows does
// not read an empty optional.
double get(Rig& r, const char* name) {
  auto v = r.dut.bench_get(name);
  EXPECT_TRUE(v) << name;
  return v.value_or(-999);
}

TEST(DisplayBench, VerticalGainFollowsConstant21AndTheAcvsPerSlot) {
  Rig r(
      display_profile("calconst.21 = 400\nbench.vg_left_code = 410\nbench.vg_center_code = 415\n"));
  EXPECT_FALSE(r.dut.bench_get("TRACE3"));  // no slot on the screen yet
  struct Row {
    const char* line;
    double trace3;
  };
  // The rows are one sequence on one rig, so their order matters: the ACVS value of 415 set in the
  // third row still rules in the fourth, where the left slot gives (415 - 410) * 0.002 = 0.010.
  const Row rows[] = {
      {"TRACE1 DESC:L", -0.020},
      {"TRACE1 DESC:C", -0.030},
      {"setacvs 19: 415", 0.0},
      {"TRACE1 DESC:L", 0.010},
      {"mcalconstant 21:412", 0.004},  // the constant takes over from
                                       // the ACVS value
      {"TRACE1 DESC:C", -0.006},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(r.ask(row.line), "") << row.line;
    EXPECT_NEAR(get(r, "TRACE3"), row.trace3, 1e-9) << row.line;
  }
}

TEST(DisplayBench, ThePlusThirdTraceFollowsWhatTheDisplayPathsAutocalLeavesOver) {
  // One error of a slot's vertical channel or of the display path in each row: the plus
  // third trace of the slot on the screen off its line before and after "autocal
  // disp_path", and the count the routine sets.
  struct Row {
    const char* line;
    const char* slot;
    int constant;
    double count;
    double before;
  };
  const Row rows[] = {
      {"bench.vert_left_offset = 0.05", "TRACE1 DESC:L", 160, 50, 0.05},
      {"bench.vert_left_gain = -0.02", "TRACE1 DESC:L", 161, -200, -0.06},
      {"bench.vert_center_offset = -0.08", "TRACE1 DESC:C", 162, -80, -0.08},
      {"bench.vert_center_gain = 0.03", "TRACE1 DESC:C", 163, 300, 0.09},
      {"bench.vert_display_offset = 0.07", "TRACE1 DESC:C", 166, 70, 0.07},
      {"bench.vert_display_gain = 0.025", "TRACE1 DESC:L", 167, 250, 0.075},
  };
  for (const Row& row : rows) {
    Rig r(display_profile(std::string("calconst.21 = 400\n") + row.line + "\n"));
    r.ask(row.slot);
    EXPECT_NEAR(get(r, "TRACE3"), row.before, 1e-9) << row.line;
    ASSERT_EQ(r.ask("autocal disp_path", 2500), " STBYTE 66 ") << row.line;
    EXPECT_EQ(r.dut.constants()[row.constant], row.count) << row.line;
    EXPECT_NEAR(get(r, "TRACE3"), 0.0, 1e-9) << row.line;
  }
  // The right slot's channel is not on the screen here; the gain code still moves the trace.
  Rig r(display_profile("calconst.21 = 400\nbench.vert_right_offset = 0.5\n"));
  r.ask("TRACE1 DESC:L");
  EXPECT_NEAR(get(r, "TRACE3"), 0.0, 1e-9);
  r.ask("setacvs 19: 410");
  EXPECT_NEAR(get(r, "TRACE3"), 0.02, 1e-9);
}

TEST(DisplayBench, GraticuleLightWritingRateAndShield) {
  Rig r(
      display_profile("calconst.3 = 150\nbench.grat_code = 2500\nbench.shield = 0\n"
                      "calconst.138 = 80\nbench.wr_threshold = 85\n"));
  EXPECT_NEAR(get(r, "GRAT_ENVELOPE"), 1.0 + (2400 - 2500) * 0.001, 1e-9);
  r.ask("SETACVS 20:2600");
  EXPECT_NEAR(get(r, "GRAT_ENVELOPE"), 1.1, 1e-9);
  r.ask("MCALCONSTANT 3:156");
  // 156 * 16 is 2496, four counts under the right code. It also shows that writing the constant
  // ends the hold of the ACVS value 2600.
  EXPECT_NEAR(get(r, "GRAT_ENVELOPE"), 1.0 - 4 * 0.001, 1e-9);
  EXPECT_EQ(get(r, "SHIELD"), 0);
  EXPECT_EQ(get(r, "EDGE_VISIBLE"), 0);
  r.ask("mcalconstant 138:90.000000");
  // The rising edge appears once constant 138 has passed the threshold of 85, from 80 to 90.
  EXPECT_EQ(get(r, "EDGE_VISIBLE"), 1);
}

TEST(DisplayBench, IntensityKnobsAndAtodChannels) {
  Rig r(display_profile("bench.mcp_ad10 = 3100\nbench.mcp_ad9 = 2950\nbench.mcp_intensity = 40\n"));
  EXPECT_EQ(r.ask("INTENSITY? MAIN"), "INTENSITY MAIN:50\r\n");
  r.ask("intensity main:45.5, character:0");
  EXPECT_EQ(r.ask("Intensity?character"), "INTENSITY CHARACTER:0\r\n");
  // The knob and the command share one value, so a turn at the bench shows in the next query.
  ASSERT_TRUE(r.dut.bench_set("CHAR_INTENSITY", 72));
  EXPECT_EQ(r.ask("INTENSITY? CHARACTER"), "INTENSITY CHARACTER:72\r\n");
  EXPECT_EQ(r.ask("factoryatod 2570;atodresult?"), "ATODRESULT 3100\r\n");  // channel 10
  EXPECT_EQ(r.ask("factoryatod 2314;atodresult?"), "ATODRESULT 2950\r\n");  // channel 9
  EXPECT_EQ(r.ask("factoryatod 2058;atodresult?"), "ATODRESULT 1862\r\n");  // 1972 - 5.5 * 20
  r.ask("init", 1000);  // until its operation complete
  // Both knobs return to their power-on values, whatever was set before.
  EXPECT_EQ(r.ask("intensity? main,character"), "INTENSITY MAIN:50,CHARACTER:40\r\n");
}

// Constant 131 is the character intensity's ceiling, 334 and 335 the beam's cutoffs on
// the MCP current senses: what mcp_ro_limit and mcp_cutoff write first (110, 4098) lifts
// them out of the way of what they then read.
TEST(DisplayBench, CeilingAndCutoffsHoldTheIntensityAndTheSenses) {
  Rig r(
      display_profile("calconst.131 = 50\ncalconst.334 = 300\ncalconst.335 = 4098\n"
                      "bench.mcp_ad10 = 412\nbench.mcp_ad9 = 388\n"));
  ASSERT_TRUE(r.dut.bench_set("CHAR_INTENSITY", 72));
  EXPECT_EQ(r.ask("Intensity?character"), "INTENSITY CHARACTER:50\r\n");
  r.ask("mcalconstant 131:110");
  ASSERT_TRUE(r.dut.bench_set("CHAR_INTENSITY", 72));
  EXPECT_EQ(r.ask("Intensity?character"), "INTENSITY CHARACTER:72\r\n");
  r.ask("intensity character:120");
  EXPECT_EQ(r.ask("Intensity?character"), "INTENSITY CHARACTER:110\r\n");
  r.ask("mcalconstant 131:72");
  EXPECT_EQ(r.ask("Intensity?character"), "INTENSITY CHARACTER:72\r\n");
  ASSERT_TRUE(r.dut.bench_turn("CHAR_INTENSITY", 10));
  EXPECT_EQ(r.dut.bench_get("CHAR_INTENSITY"), 72);

  EXPECT_EQ(r.ask("factoryatod 2570;atodresult?"), "ATODRESULT 300\r\n");  // held at 334
  EXPECT_EQ(r.ask("factoryatod 2314;atodresult?"), "ATODRESULT 388\r\n");
  r.ask("mcalconstant 334:4098,335:4098");
  EXPECT_EQ(r.ask("factoryatod 2570;atodresult?"), "ATODRESULT 412\r\n");
  r.ask("mcalconstant 335:350");
  EXPECT_EQ(r.ask("factoryatod 2314;atodresult?"), "ATODRESULT 350\r\n");
}

TEST(DisplayBench, CursorDeltasCountInTheUnitsDivisions) {
  Rig r(display_profile("bench.cursor_h_gain = 1.005\n"));
  r.ask("CURSOR HORIZONTAL;H2ABS DIV: 4.0;H1ABS DIV: -4.0");
  EXPECT_EQ(r.ask("HDELTA? DIV"), "HDELTA DIV:8.000\r\n");  // as set, off the graticule
  // Set by command, the cursors sit where the unit's divisions put them, so H2 appears at about
  // 3.980 on the screen.
  EXPECT_NEAR(get(r, "H2"), 4 / 1.005, 1e-9);
  ASSERT_TRUE(r.dut.bench_set("H2", 4));
  ASSERT_TRUE(r.dut.bench_set("H1", -4));
  // Placed by eye at 4 and -4, the cursors span 8 * 1.005 = 8.040 of the unit's divisions.
  EXPECT_EQ(r.ask("HDELTA? DIV"), "HDELTA DIV:8.040\r\n");
  EXPECT_EQ(r.ask("VDELTA? DIV"), "VDELTA DIV:0.000\r\n");
}

// Builds one line that selects the destination and sends the points in pairs. Each pair brings its
// own leading comma, and n1 + n2 must be 500 for the 1000 points that the vector display needs.
std::string curve(const char* input, int n1, const char* pair1, int n2, const char* pair2) {
  std::string s = std::string("wfmpre nr.pt:400;input ") + input + ";curve";
  for (int i = 0; i < n1; ++i) s += pair1;
  for (int i = 0; i < n2; ++i) s += pair2;
  return s;
}

TEST(DisplayBench, StoredVectorsShowTheirSeparationWhichTheTrimmersMove) {
  Rig r(display_profile("bench.crt_sep = 0.3\n"));
  const std::string vertical = curve("sto1", 250, ",-300,300", 250, ",300,-300");
  // 33 characters of commands and 500 pairs of 9 characters; the check fixes the length of the
  // line that the unit has to take in one piece.
  ASSERT_EQ(vertical.size(), 4533u);
  EXPECT_EQ(r.ask(vertical), "");
  EXPECT_EQ(r.ask(curve("sto2", 500, ",300,-300", 0, "")), "");
  // Both curves are stored, but the vector display is not on yet.
  EXPECT_FALSE(r.dut.bench_get("TRACE_SEP"));
  r.ask("display vector;trace1 desc:sto1vssto2");
  EXPECT_NEAR(get(r, "TRACE_SEP"), 0.3, 1e-9);
  // 0.3 - 0.2 - 0.1 * 1 = 0: the second trimmer moves the picture a tenth as much as the first.
  r.dut.bench_turn("R183", -0.2);
  r.dut.bench_turn("R184", -1);
  EXPECT_NEAR(get(r, "TRACE_SEP"), 0.0, 1e-9);
  // A wrong curve is no vector pair on the screen.
  r.ask(curve("sto2", 500, ",-300,300", 0, ""));
  EXPECT_FALSE(r.dut.bench_get("TRACE_SEP"));
}

TEST(DisplayBench, SpotShiftSwitchesAreNotConstants) {
  Rig r(display_profile("bench.spot_v = 0.2\nbench.spot_h = -0.1\n"));
  EXPECT_FALSE(r.dut.bench_get("SPOT_SHIFT"));
  // Switch 1000 is already at 0, so this write does not count as a toggle; 2000 brings the spots
  // onto the screen.
  EXPECT_EQ(r.ask("mcalconstant 1000:0,2000:150"), "");
  EXPECT_NEAR(get(r, "SPOT_SHIFT"), 0.3, 1e-9);
  // Three rounds of on and off make the six toggles expected below.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.ask("mcalconstant 1000: 4095"), "");
    EXPECT_EQ(r.ask("mcalconstant 1000:0"), "");
  }
  EXPECT_EQ(get(r, "SPOT_TOGGLES"), 6);
  // Each trimmer cancels the shift of its own axis, 0.2 and -0.1.
  r.dut.bench_turn("R600", -0.2);
  r.dut.bench_turn("R1527", 0.1);
  EXPECT_NEAR(get(r, "SPOT_SHIFT"), 0.0, 1e-9);
  // Other numbers beside a switch are constants; numbers past 447 are refused.
  EXPECT_EQ(r.ask("mcalconstant 1000:0,5:7"), "");
  EXPECT_EQ(r.dut.constants()[5], 7);
  EXPECT_NE(r.ask("mcalconstant 1000:0,3000:1"), "");
}

// A unit back on the bench: its trimmers where the profile says they were left.
TEST(DisplayBench, TrimmersStartWhereTheProfileLeftThem) {
  Rig r(display_profile(
      "bench.crt_sep = 0.3\nbench.R183 = -0.3\nbench.spot_v = 0.2\nbench.spot_h = -0.1\n"
      "bench.R600 = -0.2\nbench.R1527 = 0.1\n"));
  EXPECT_NEAR(get(r, "R183"), -0.3, 1e-9);
  EXPECT_EQ(r.ask(curve("sto1", 250, ",-300,300", 250, ",300,-300")), "");
  EXPECT_EQ(r.ask(curve("sto2", 500, ",300,-300", 0, "")), "");
  r.ask("display vector;trace1 desc:sto1vssto2");
  EXPECT_NEAR(get(r, "TRACE_SEP"), 0.0, 1e-9);
  EXPECT_EQ(r.ask("mcalconstant 1000:0,2000:150"), "");
  EXPECT_NEAR(get(r, "SPOT_SHIFT"), 0.0, 1e-9);
  // The turn starts from the profile's -0.2, not from 0: the trimmer ends at -0.15 and leaves
  // 0.05.
  r.dut.bench_turn("R600", 0.05);
  EXPECT_NEAR(get(r, "SPOT_SHIFT"), 0.05, 1e-9);
}

TEST(DisplayBench, IntensityWarningBelowTheLimitWhenAsked) {
  Rig r(display_profile("bench.mcp_limit = 60\n"));
  r.ask("srqmask opcmpl:off,user:off,exwar:off,inwarn:off,idprobe:off,caldue:off");
  // 55 is below the limit of 60, so here the mask alone keeps the unit quiet.
  EXPECT_EQ(r.ask("mcalconstant 336:55.00;abstouch 7,20"), "");  // not asked for
  r.ask("intensity main:45.5;srqmask inwarn:on");
  EXPECT_EQ(r.ask("mcalconstant 336:65.00;abstouch 7,20"), "");
  // The mask is now on and 59.90 is just under the limit; 65 in the line before was over it.
  EXPECT_EQ(r.ask("mcalconstant 336:59.90;abstouch 7,20"), " STBYTE 101 ");
  EXPECT_EQ(r.ask("EVENT?"), "EVENT 659\r\n");
}

TEST(DisplayBench, TheMcpProtectionTripsAboveTheThresholdsOfConstants334And335) {
  // Channel 10 stands at 412 counts, channel 9 at 388 with the fast trace; constant 336
  // is above the tube's limit, so only the protection can warn.
  struct Row {
    const char* constants;
    bool warns;
  };
  const Row rows[] = {
      {"mcalconstant 334:4098,335:4098", false},  // lifted, as mcp_cutoff measures
      {"mcalconstant 334:412,335:388", false},    // at the currents mcp_cutoff read
      {"mcalconstant 334:411,335:388", true},     // the standing current above its threshold
      {"mcalconstant 334:412,335:387", true},     // the fast trace's above its threshold
      {"mcalconstant 334:0,335:0", false},        // never calibrated: no protection
  };
  for (const Row& row : rows) {
    Rig r(display_profile("bench.mcp_ad10 = 412\nbench.mcp_ad9 = 388\ncalconst.336 = 65\n"));
    r.ask(row.constants);
    r.ask("srqmask inwarn:on");
    EXPECT_EQ(r.ask("abstouch 7,20"), row.warns ? " STBYTE 101 " : "") << row.constants;
  }
}

TEST(DisplayBench, TheCharacterIntensityGoesNoHigherThanConstant131) {
  Rig r(display_profile("calconst.131 = 72\n"));
  r.ask("intensity character:100");
  EXPECT_EQ(r.ask("intensity? character"), "INTENSITY CHARACTER:72\r\n");
  EXPECT_EQ(get(r, "CHAR_INTENSITY"), 72);  // the knob meets the ceiling
  r.ask("mcalconstant 131:110");            // as mcp_ro_limit opens it
  r.dut.bench_set("CHAR_INTENSITY", 100);
  EXPECT_EQ(r.ask("intensity? character"), "INTENSITY CHARACTER:100\r\n");
  r.ask("mcalconstant 131:0");
  r.dut.bench_set("CHAR_INTENSITY", 120);
  EXPECT_EQ(r.ask("intensity? character"), "INTENSITY CHARACTER:120\r\n");
  r.ask("mcalconstant 131:60");
  EXPECT_EQ(r.ask("intensity? character"), "INTENSITY CHARACTER:60\r\n");
  r.ask("intensity character:25");
  EXPECT_EQ(r.ask("intensity? character"), "INTENSITY CHARACTER:25\r\n");
}

TEST(DisplayBench, AStormingUnitWarnsUntilTheMaskGoesOff) {
  Rig r(display_profile("display.inwarn = storm\n"));
  // The mask has to go off first: the unit starts with the warning on, and a storm begins on the
  // change from off to on.
  r.ask("srqmask inwarn:off");
  r.ask("srqmask inwarn:on", 0);
  // One warning every 200 ms, the first after a full period, makes five in this stretch.
  EXPECT_EQ(r.run_until(r.now + 1000),
            " STBYTE 101  STBYTE 101  STBYTE 101  STBYTE 101  STBYTE 101 ");
  r.ask("srqmask inwarn:off", 0);
  // The wake-up still pending finds the mask off and schedules no other.
  EXPECT_EQ(r.run_until(r.now + 1000), "");
}

}  // namespace
}  // namespace dutsim
