// The simulated trigger circuits through the unit's command language: where the triggers
// fire on the reference, the line trigger's counts and the holdoff period.
#include <gtest/gtest.h>

#include <string>

#include "dutsim/bench/trigger_model.h"
#include "dutsim/dut_test_rig.h"
#include "dutsim/profile.h"

namespace dutsim {
namespace {

// A line the parser refuses fails the test with the parser's message, but the profile is still
// returned and the test runs on.
Profile unit(const std::string& lines) {
  Profile p = unpaced();
  std::string error;
  EXPECT_TRUE(parse_profile(lines, &p, &error)) << error;
  return p;
}

// The reference at a DAC code on the trigger inputs, x1.
void reference(Rig& r, int code) {
  r.ask("setcvr attn/gnd:15;setcvr attn/gnd:11;setcvr attn/gnd:3;setcvr attn/gnd:0");
  // With no bench errors a code gives -10 V + code * 20 V / 4096, so 3073 gives 5.005 V.
  r.ask("setcvr dac: " + std::to_string(code));
}

// Re-arms with the main level far above, moves the trigger to level and asks its state.
std::string probe(Rig& r, const std::string& header, double level) {
  // Level 20 lies far above the input, so a plus-slope trigger stays ready after the reset and can
  // fire only on the later move to the level under test.
  r.ask("trmain level:20,reset:rdy");
  // A delayed trigger cannot fire before the main one. Both delayed triggers are parked at 20
  // first, then the main one is fired by moving it below the input, so the state read at the end
  // depends on the probed level alone.
  if (header != "trmain") {
    r.ask("tr1d level:20;tr2d level:20");
    r.ask("trmain level:-20");
  }
  r.ask(header + " level:" + std::to_string(level));
  return r.ask(header + "?reset");
}

// The replies fit a threshold of level * (1 + gain error) + offset error. With an offset of 0.3,
// level 4.99 becomes 5.29 and stays ready, while 4.70 becomes 5.00, just under 5.005, and fires.
// With a gain error of 0.1, level 4.7 becomes 5.17 and 4.5 becomes 4.95.
TEST(TriggerSim, InternalTriggersFireBelowTheReferenceOnPlusSlope) {
  struct Case {
    const char* profile;
    const char* header;
    double level;
    const char* reply;
  };
  // Code 3073 is 5.005 V: 5.005 divisions at 1 V/div.
  const Case cases[] = {
      {"", "trmain", 4.99, "TRMAIN RESET:TRIG\r\n"},
      {"", "trmain", 5.02, "TRMAIN RESET:RDY\r\n"},
      {"bench.int_main_offset = 0.3\n", "trmain", 4.99, "TRMAIN RESET:RDY\r\n"},
      {"bench.int_main_offset = 0.3\n", "trmain", 4.70, "TRMAIN RESET:TRIG\r\n"},
      {"bench.int_delay1_gain = 0.1\n", "tr1delay", 4.7, "TR1DELAY RESET:RDY\r\n"},
      {"bench.int_delay1_gain = 0.1\n", "tr1delay", 4.5, "TR1DELAY RESET:TRIG\r\n"},
      {"", "tr2delay", 5.02, "TR2DELAY RESET:RDY\r\n"},
      {"", "tr2delay", 4.99, "TR2DELAY RESET:TRIG\r\n"},
  };
  for (const Case& c : cases) {
    // Each case gets its own unit, so no trigger state or bench error carries over to the next.
    Rig r(unit(c.profile));
    reference(r, 3073);
    EXPECT_EQ(probe(r, c.header, c.level), c.reply) << c.profile << c.header << c.level;
  }
}

// The highest plus-slope level (divisions) at which the trigger still fires on the
// reference, to 1/10000 division.
double highest_firing(Rig& r, const std::string& header) {
  double fires = 3, not_fires = 7;
  while (not_fires - fires > 1e-4) {
    const double mid = (fires + not_fires) / 2;
    (probe(r, header, mid).find("TRIG") != std::string::npos ? fires : not_fires) = mid;
  }
  return fires;
}

TEST(TriggerSim, InternalPathsWorkWithWhatTheirAutocalLeavesOverOfTheirErrors) {
  // One error of the internal trigger paths or of the left slot's vertical channel (which
  // carries L1 to the pickoff) in each row: where the trigger stops firing on the 5.005 V
  // reference before and after the autocal that owns the constant, and the count it sets.
  struct Row {
    const char* line;
    const char* header;
    const char* routine;
    int constant;
    double count;
    double before;  // divisions
  };
  const Row rows[] = {
      {"bench.int_main_offset = 0.3", "trmain", "triggers", 140, 300, 4.705},
      {"bench.int_main_gain = -0.05", "trmain", "triggers", 141, -500, 5.005 / 0.95},
      {"bench.int_delay1_offset = 0.6", "tr1delay", "triggers", 142, 600, 4.405},
      {"bench.int_delay1_gain = 0.1", "tr1delay", "triggers", 143, 1000, 5.005 / 1.1},
      {"bench.int_delay2_offset = -0.25", "tr2delay", "triggers", 144, -250, 5.255},
      {"bench.int_delay2_gain = 0.04", "tr2delay", "triggers", 145, 400, 5.005 / 1.04},
      {"bench.int_pickoff_offset = 0.5", "tr1delay", "triggers", 146, 500, 5.505},
      {"bench.int_pickoff_gain = 0.02", "trmain", "triggers", 147, 200, 5.005 * 1.02},
      {"bench.vert_left_offset = -0.5", "trmain", "disp_path", 160, -500, 4.505},
      {"bench.vert_left_gain = 0.03", "tr2delay", "disp_path", 161, 300, 5.005 * 1.03},
  };
  for (const Row& row : rows) {
    Rig r(unit(std::string(row.line) + "\n"));
    reference(r, 3073);
    EXPECT_NEAR(highest_firing(r, row.header), row.before, 2e-4) << row.line;
    ASSERT_EQ(r.ask(std::string("autocal ") + row.routine, 2500), " STBYTE 66 ") << row.line;
    EXPECT_EQ(r.dut.constants()[row.constant], row.count) << row.line;
    EXPECT_NEAR(highest_firing(r, row.header), 5.005, 2e-4) << row.line;
  }
}

TEST(TriggerSim, TheOtherSlotsAndTheOtherRoutineLeaveTheInternalTriggersAlone) {
  // The center slot's channel and the display path draw, they do not reach the pickoff;
  // the disp_path routine does not touch a trigger path's constant.
  for (const char* line : {"bench.vert_center_offset = 0.5", "bench.vert_display_gain = 0.1"}) {
    Rig r(unit(std::string(line) + "\n"));
    reference(r, 3073);
    EXPECT_NEAR(highest_firing(r, "trmain"), 5.005, 2e-4) << line;
  }
  Rig r(unit("bench.int_main_offset = 0.3\n"));
  reference(r, 3073);
  r.ask("autocal disp_path", 2500);
  EXPECT_NEAR(highest_firing(r, "trmain"), 4.705, 2e-4);
}

TEST(TriggerSim, MinusSlopeFiresAboveAndSensitivityScales) {
  Rig r(unit(""));
  reference(r, 3073);
  r.ask("chl1 sens:2.0");  // 2.5 divisions now
  r.ask("trm slope:minus");
  // On minus slope the trigger fires when the input lies below the threshold, so the level out of
  // reach is now -20 rather than 20.
  r.ask("trmain level:-20,reset:rdy");
  r.ask("trmain level:2.4");
  EXPECT_EQ(r.ask("trmain?reset"), "TRMAIN RESET:RDY\r\n");
  r.ask("trmain level:2.6");
  EXPECT_EQ(r.ask("trmain?reset"), "TRMAIN RESET:TRIG\r\n");
}

TEST(TriggerSim, DelayedTriggerWaitsForTheMainOneAndTheReferenceForItsRelays) {
  Rig r(unit(""));
  reference(r, 3073);
  r.ask("trmain level:20,reset:rdy");
  r.ask("tr1delay level:0");
  EXPECT_EQ(r.ask("tr1delay?reset"), "TR1DELAY RESET:RDY\r\n") << "main not fired yet";
  // Firing the main trigger is enough: the delayed one already stands at level 0, below the
  // reference, and needs no new level command.
  r.ask("trmain level:0");
  EXPECT_EQ(r.ask("tr1delay?reset"), "TR1DELAY RESET:TRIG\r\n");
  r.ask("setcvr attn/gnd:16");
  r.ask("trmain level:20,reset:rdy");
  // Level 1 would fire with 5.005 V still on the input, so staying ready shows that the relay
  // setting took the reference away.
  r.ask("trmain level:1");
  EXPECT_EQ(r.ask("trmain?reset"), "TRMAIN RESET:RDY\r\n") << "the reference is off the inputs";
}

TEST(TriggerSim, ExternalThresholdFollowsItsConstants) {
  using namespace trigger_model;
  // Level 8 is 0.4 V; a gain constant of 1.1 puts it at 0.44 V.
  EXPECT_NEAR(external_threshold(8, 1.0, 0, 0, 0), 0.4, 1e-12);
  EXPECT_NEAR(external_threshold(8, 1.1, 0, 0, 0), 0.44, 1e-12);
  // 22 counts of 1/2200 V are 0.01 V, which cancels the unit's own offset error of 0.01 V.
  EXPECT_NEAR(external_threshold(0, 1.0, 22, 0, 0.01), 0.0, 1e-12);
  EXPECT_NEAR(external_threshold(8, 1.0, 0, -0.05, 0), 0.38, 1e-12);

  // EXT/5 on the main trigger reads constants 94 and 104: 2.0 V / 5 at the comparator.
  Rig r(unit("bench.ext5_main_offset = 0.02\n"));
  r.ask("setcvr attn/gnd:15;setcvr attn/gnd:11;setcvr attn/gnd:3;setcvr attn/gnd:2");
  // Code 3686 is 7.998 V, and attenuator setting 2 passes a quarter of it, about 2.0 V.
  r.ask("setcvr dac: 3686");
  r.ask("trmain source:ext/5");
  EXPECT_EQ(probe(r, "trmain", 7.5), "TRMAIN RESET:TRIG\r\n");  // 0.375 + 0.02 < 0.4
  EXPECT_EQ(probe(r, "trmain", 7.8), "TRMAIN RESET:RDY\r\n");   // 0.39 + 0.02 > 0.4
  EXPECT_DOUBLE_EQ(gain_in_force(0), 1.0) << "an uncalibrated gain works at nominal";
  // 66 / 2200 is 0.03 V, so level 7.8 now puts the threshold at 0.39 + 0.02 - 0.03 = 0.38 V, below
  // the 0.4 V input.
  r.ask("mcalconstant 104:66");  // 0.03 V taken off
  EXPECT_EQ(probe(r, "trmain", 7.8), "TRMAIN RESET:TRIG\r\n");
}

TEST(TriggerSim, LineSwingAndItsEdges) {
  using namespace trigger_model;
  struct Case {
    double gain_c, offset_c, gain_e, offset_e, low, high;
  };
  // A gain constant of 1.1 cancels a gain error of 0.1, and 25 offset counts at 50 per level unit
  // cancel an offset error of 0.5.
  const Case cases[] = {
      {1, 0, 0, 0, -5, 5},
      {1, 0, 0.1, 0, -5.5, 5.5},
      {1.1, 0, 0.1, 0, -5, 5},
      {1, 0, 0, 0.5, -4.5, 5.5},
      {1, 25, 0, 0.5, -5, 5},
  };
  for (const Case& c : cases) {
    const LineSwing s = line_swing(c.gain_c, c.offset_c, c.gain_e, c.offset_e);
    EXPECT_NEAR(s.low, c.low, 1e-9);
    EXPECT_NEAR(s.high, c.high, 1e-9);
  }
  EXPECT_TRUE(line_fires({-5, 5}, 4.99));
  // The extremes themselves do not count as crossed: a level exactly at the peak gives no trigger.
  EXPECT_FALSE(line_fires({-5, 5}, 5.0));
  EXPECT_FALSE(line_fires({-5, 5}, -7));
  EXPECT_EQ(line_events(1.0, 60), 60);
  EXPECT_EQ(line_events(1.0, 50), 50);
  EXPECT_EQ(line_events(0, 50), 0);
}

const char* const kLineSetUp[] = {"CTMEAS TOTAL", "CTTOTAL GATING:OFF,SOURCE:MDTRIG,UPD:STOP;CTRESET",
                                  "TRMAIN SOURCE:Line,COUPLING:DC,SENS:HIGH",
                                  "TR1DELAY SOURCE:Line,COUPLING:DC,SENS:HIGH"};

std::string count(Rig& r, const std::string& header, double level) {
  r.ask(header + " LEV:" + std::to_string(level));
  // The total runs for 1000 ms between start and stop, so a trigger inside the swing counts as
  // many events as the line has hertz.
  r.ask("CTRESE;CTTO UPD:STAR", 1000);
  return r.ask("CTTO UPD:STOP;CTRESU?");
}

TEST(TriggerSim, CounterTotalsLineTriggersInsideTheLineSwing) {
  // The offset of 1 moves the delayed trigger's swing to -4 to 6, while the main trigger keeps -5
  // to 5.
  Rig r(unit("trigger.line_hz = 50\nbench.line_delay_offset = 1\n"));
  for (const char* c : kLineSetUp) r.ask(c);
  // Level 9 is outside the delayed swing and holds D1TOTAL at 0 while the main trigger is
  // measured.
  r.ask("TR1DELAY LEV:9");
  EXPECT_EQ(count(r, "TRMAIN", 4.9), "CTRESULT TOTAL:50,D1TOTAL:0\r\n");
  EXPECT_EQ(count(r, "TRMAIN", 5.1), "CTRESULT TOTAL:0,D1TOTAL:0\r\n");
  EXPECT_EQ(count(r, "TR1DELAY", 5.9), "CTRESULT TOTAL:0,D1TOTAL:50\r\n");
  // A new offset constant counts only once the line path has taken it up.
  r.ask("mcalconstant 112:50");
  // 50 counts are one level unit and would bring the swing back to -5 to 5, but 5.9 still counts
  // because the old constant is in force.
  EXPECT_EQ(count(r, "TR1DELAY", 5.9), "CTRESULT TOTAL:0,D1TOTAL:50\r\n");
  // Leaving the line source and selecting it again is what makes the line path take up the new
  // constant.
  r.ask("trmain source:L1;tr1delay source:L1");
  r.ask("trmain source:line;tr1delay source:line");
  EXPECT_EQ(count(r, "TR1DELAY", 5.9), "CTRESULT TOTAL:0,D1TOTAL:0\r\n");
  EXPECT_EQ(count(r, "TR1DELAY", 4.9), "CTRESULT TOTAL:0,D1TOTAL:50\r\n");
}

TEST(TriggerSim, GarbageProfilesSpoilTheReplies) {
  Rig r(unit("trigger.reset_reply = garbage\ntrigger.counter = garbage\n"));
  EXPECT_EQ(r.ask("trmain?reset"), "TRMAIN ?\r\n");
  for (const char* c : kLineSetUp) r.ask(c);
  EXPECT_EQ(r.ask("CTRESU?"), "CTRESULT TOTAL:?\r\n");
}

const char* const kHoldoffSetUp[] = {
    "TRMAIN source:ext/5;TRMAIN source:L1,level:500E-3,mode:norm,sens:high",
    "HOLDOFF type:event;HOEVENT mode:runs,count:dlytrig,start:maintrig", "CTPERIOD source:aext"};

std::string period(Rig& r, int events, bool one_start = false) {
  r.ask(std::string("HOEVENT onestart:") + (one_start ? "on" : "off") +
        ";HOLDOFF event:" + std::to_string(events));
  const std::string srq = r.ask("SRQMASK opcmpl:on;CTMEAS period;CTPERIOD UPDATE:manual", 1000);
  return srq + r.ask("CTRESULT?;CTMEAS off");
}

TEST(TriggerSim, HoldoffPeriodFollowsTheCountAndTheSource) {
  Rig r(unit(""));
  for (const char* c : kHoldoffSetUp) r.ask(c);
  EXPECT_EQ(period(r, 1160), " STBYTE 66 CTRESULT PERIOD:1.161000E-03\r\n");
  ASSERT_TRUE(r.dut.bench_set("EXT_SOURCE_HZ", 100e6));
  EXPECT_EQ(period(r, 1000, true), " STBYTE 66 CTRESULT PERIOD:1.001000E-05\r\n");
  // Without one-start the 100 MHz events of the start's 50 ns pass uncounted.
  EXPECT_EQ(period(r, 1000), " STBYTE 66 CTRESULT PERIOD:1.006000E-05\r\n");
  ASSERT_TRUE(r.dut.bench_set("EXT_SOURCE_HZ", 0));
  EXPECT_EQ(period(r, 1000), "CTRESULT PERIOD:0.000000E+00\r\n") << "no completion";
  EXPECT_EQ(r.dut.bench_get("HOLDOFF_SMOOTH"), 1.0);

  Rig bad(unit("bench.holdoff_extra_events = 3\nbench.holdoff_chain_fault = 1\n"));
  for (const char* c : kHoldoffSetUp) bad.ask(c);
  EXPECT_EQ(period(bad, 1160), " STBYTE 66 CTRESULT PERIOD:1.164000E-03\r\n");
  EXPECT_EQ(bad.dut.bench_get("HOLDOFF_SMOOTH"), 0.0);

  // A one-start stage that does not hold: one-start on counts as off.
  Rig loose(unit("bench.holdoff_onestart_fault = 1\n"));
  for (const char* c : kHoldoffSetUp) loose.ask(c);
  EXPECT_EQ(period(loose, 1160, true), " STBYTE 66 CTRESULT PERIOD:1.161000E-03\r\n");
  ASSERT_TRUE(loose.dut.bench_set("EXT_SOURCE_HZ", 100e6));
  EXPECT_EQ(period(loose, 1000, true), " STBYTE 66 CTRESULT PERIOD:1.006000E-05\r\n");
}

}  // namespace
}  // namespace dutsim
