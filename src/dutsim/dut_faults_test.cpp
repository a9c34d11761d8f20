// The faults a profile can switch on, as the model shows them.
#include <gtest/gtest.h>

#include "dutsim/dut.h"
#include "dutsim/dut_test_rig.h"

namespace dutsim {
namespace {

// Turns on faults in a profile and compares what the unit sends, or the state of its lines, with
// exact expected values. Most tests start from unpaced(), set a field or parse profile text, and
// talk to the unit through a Rig; the last asks a Dut directly. Each unit is new, but within a
// test replies and events add up, so the order of the queries matters.
TEST(DutFaults, SilentUnitSendsNothingAtAll) {
  Profile p = unpaced();
  p.silence = true;
  Rig r(p);
  EXPECT_EQ(r.ask("STBYTE?"), "");
  EXPECT_EQ(r.ask("bogus"), "");
  r.dut.set_break(true, r.now);
  r.dut.set_break(false, r.now + 50);
  EXPECT_EQ(r.run_until(r.now + 500), "");
}

TEST(DutFaults, UnitWithoutDeviceClearIgnoresTheBreakOnly) {
  Profile p = unpaced();
  p.no_dcl = true;
  Rig r(p);
  r.dut.set_break(true, 0);
  r.dut.set_break(false, 50);
  EXPECT_EQ(r.run_until(500), "");
  // The normal answer shows that only the BREAK was ignored.
  EXPECT_EQ(r.ask("STBYTE?"), "STBYTE 0\r\n");
}

TEST(DutFaults, RepliesSpoiledForOneHeaderOrAll) {
  struct Case {
    const char* key;
    const char* header;
    const char* query;
    std::string expected;
  };
  const std::string pad = "," + std::string(300, '#');
  // Rows with a header other than the one asked check that the reply stays whole. The garbage text
  // needs its length, 5 + 8 + 2 = 15, because it begins with a zero byte.
  const Case cases[] = {
      {"no_lf", "stbyte", "STBYTE?", "STBYTE 0\r"},
      {"no_lf", "stbyte", "EVENT?", "EVENT 0\r\n"},
      {"no_lf", "all", "EVENT?", "EVENT 0\r"},
      {"garbage", "all", "STBYTE?", std::string("\0\xff\x1b~#STBYTE 0\r\n", 15)},
      {"garbage", "version", "STBYTE?", "STBYTE 0\r\n"},
      {"long_line", "mcalconstant", "mcalconstant?5", "MCALCONSTANT 5:0" + pad + "\r\n"},
  };
  for (const Case& c : cases) {
    Profile p = unpaced();
    std::string err;
    ASSERT_TRUE(parse_profile(std::string(c.key) + " = " + c.header, &p, &err)) << err;
    Rig r(p);
    EXPECT_EQ(r.ask(c.query), c.expected) << c.key << " " << c.header << " " << c.query;
  }
}

TEST(DutFaults, OverrunLosesAByteOfTheNthReplyAndIsReportedWithIt) {
  Profile p = unpaced();
  p.overrun_reply = 2;
  Rig r(p);
  EXPECT_EQ(r.ask("STBYTE?"), "STBYTE 0\r\n");
  EXPECT_EQ(r.dut.take_overruns(), 0);
  r.send("STBYTE?");
  EXPECT_EQ(r.dut.take_overruns(), 0);  // nothing reported before the bytes arrive
  // The reply has ten bytes and the sixth, the E, is lost.
  EXPECT_EQ(r.run_until(r.now + 100), "STBYT 0\r\n");
  EXPECT_EQ(r.dut.take_overruns(), 1);
  EXPECT_EQ(r.dut.take_overruns(), 0);
  EXPECT_EQ(r.ask("STBYTE?"), "STBYTE 0\r\n");
}

TEST(DutFaults, SpuriousSrqsAndStormsComeAtTheirTime) {
  Profile p = unpaced();
  std::string err;
  ASSERT_TRUE(parse_profile("spurious_srq = 500 659\nsrq_storm = 1000 20\n", &p, &err)) << err;
  Rig r(p);
  EXPECT_EQ(r.run_until(499), "");
  EXPECT_EQ(r.run_until(600), " STBYTE 65 ");
  // Reading 659 removes it, so the EVENT? after the storm finds 401.
  EXPECT_EQ(r.ask("EVENT?", 100), "EVENT 659\r\n");
  std::string storm;
  for (int i = 0; i < 20; ++i) storm += " STBYTE 65 ";
  EXPECT_EQ(r.run_until(1100), storm);
  EXPECT_EQ(r.ask("EVENT?"), "EVENT 401\r\n");
}

TEST(DutFaults, CtsWindowsAndTheDrop) {
  Profile p;
  std::string err;
  ASSERT_TRUE(parse_profile("cts_off = 100 300\ncts_off = 500 600\ndrop_at_ms = 900", &p, &err));
  Dut d(p, 1000);  // profile times count from the unit's start
  EXPECT_TRUE(d.cts(1099));
  EXPECT_FALSE(d.cts(1100));
  EXPECT_FALSE(d.cts(1299));
  // The end of a window is already on: 100 to 300 covers 1100 to 1299.
  EXPECT_TRUE(d.cts(1300));
  EXPECT_EQ(d.cts_change_after(1000), 1100);
  // The change must lie after the given time, so asking at 1100 gives the window's end.
  EXPECT_EQ(d.cts_change_after(1100), 1300);
  EXPECT_EQ(d.cts_change_after(1300), 1500);
  EXPECT_EQ(d.cts_change_after(1600), kNeverMs);
  EXPECT_FALSE(d.dropped(1899));
  EXPECT_TRUE(d.dropped(1900));
}

}  // namespace
}  // namespace dutsim
