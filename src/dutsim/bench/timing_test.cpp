// The time-mark generator, the RF synthesizer and the timing the spec-number-driven
// measurements read back from the simulated unit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dutsim/bench/timing_model.h"
#include "dutsim/dut_test_rig.h"

namespace dutsim {
namespace {

Profile unit(const std::string& bench_lines = "") {
  Profile p = unpaced();
  std::string error;
  EXPECT_TRUE(parse_profile(bench_lines, &p, &error)) << error;
  return p;
}

double bench(Rig& r, const char* name) {
  const auto v = r.dut.bench_get(name);
  EXPECT_TRUE(v.has_value()) << name;
  return v.value_or(NAN);
}

TEST(TimingModel, SpeedKeys) {
  const std::pair<double, const char*> rows[] = {
      {5e-9, "5n"}, {10e-9, "10n"}, {100e-9, "100n"}, {1e-6, "1u"},    {4.97e-3, "4.97m"},
      {1e-3, "1m"}, {0.1, "100m"},  {1.0, "1"},       {5e-10, "500p"}, {2e-8, "20n"}};
  for (const auto& [t, key] : rows) EXPECT_EQ(speed_key(t), key) << t;
}

TEST(TimingModel, MarksFollowTheErrorsOfTheSweepOnScreen) {
  const TimingErrors e = timing_errors({{"timing_main", 0.02},
                                        {"timing_delayed", -0.01},
                                        {"timing_x10", 0.01},
                                        {"timing_5n", 0.03},
                                        {"delay_gain", 0.001},
                                        {"delay_offset", 2e-9}});
  EXPECT_DOUBLE_EQ(e.delay_gain, 0.001);
  EXPECT_DOUBLE_EQ(e.delay_offset, 2e-9);
  struct Row {
    double time;
    bool magnified, delayed_view;
    double tmg, rf;
    double pitch;  // divisions between crossings
  };
  const Row rows[] = {
      {10e-9, false, false, 10e-9, 0, 1 / 1.02},  // main, 10 ns markers
      {10e-9, true, false, 0, 500e6, 2 / 1.03},   // x10: 1 ns a division, 2 ns cycle
      {5e-9, false, false, 0, 200e6, 1 / 1.05},   // the 5 ns setting's own error
      {1e-3, false, true, 1e-3, 0, 1 / 0.99},     // the delayed sweep
      {1e-3, false, false, 0, 0, 0},              // nothing connected: no marks
  };
  for (const Row& r : rows) {
    TimingState s;
    Timebase& tb = r.delayed_view ? s.delayed : s.main;
    tb.time = r.time;
    tb.magnified = r.magnified;
    s.view_delayed = r.delayed_view;
    s.tmg = r.tmg;
    s.rf = r.rf;
    const Marks m = marks(s, e);
    EXPECT_NEAR(m.pitch, r.pitch, 1e-9) << r.time;
    if (r.pitch > 0) {
      EXPECT_GE(m.first, -5.0);
      EXPECT_LT(m.first, -5.0 + m.pitch);
    }
  }
}

TEST(TimingModel, DelayWindowsAlignOnTheSignalsEdges) {
  TimingState s;
  s.rf = 20e6;  // 50 ns cycle
  s.win1 = 75e-9;
  s.win2 = 425e-9;  // seven cycles after WIN1
  EXPECT_NEAR(delay_misalignment(s, TimingErrors{}), 0, 1e-18);
  TimingErrors e;
  e.delay_offset = 3e-9;
  EXPECT_NEAR(delay_misalignment(s, e), 3e-9, 1e-15);
  e.delay_gain = 0.01;  // 3.5 ns more over 350 ns: 6.5 ns of delay, in setting seconds
  EXPECT_NEAR(delay_misalignment(s, e), 6.5e-9 / 1.01, 1e-15);
  s.win2 -= 6.5e-9 / 1.01;
  EXPECT_NEAR(delay_misalignment(s, e), 0, 1e-15);
  // The nearest edge: a lag of more than half a cycle is a lead on the next edge.
  e = TimingErrors{};
  s.win2 = 425e-9 + 30e-9;
  EXPECT_NEAR(delay_misalignment(s, e), -20e-9, 1e-15);
}

TEST(TimingFamily, CursorsReadTheMarksOfTheConnectedSource) {
  Rig r(unit("bench.timing_main = 0.02\n"));
  r.send("H1ABS DIV:-4;H2ABS DIV:4;CURSOR HORIZ;abstouch 1,17");
  r.send("TRACE1 des:L;TBMAIN time:1.000000e-08,mag:OFF,pos:0.000000;TRMAIN mode:PP");
  r.run_until(100);
  // The unit's one pair of cursors, with or without a source connected: 8 divisions at
  // 10 ns, and where the operator moves them.
  ASSERT_TRUE(r.dut.bench_set("TMG", 0));
  EXPECT_EQ(r.ask("HDELTA? COORD"), "HDELTA COORD:8.000000E-08\r\n");
  ASSERT_TRUE(r.dut.bench_set("CURSOR1", -3));
  EXPECT_EQ(r.ask("HDELTA? COORD"), "HDELTA COORD:7.000000E-08\r\n");
  ASSERT_TRUE(r.dut.bench_set("TMG", 10e-9));
  EXPECT_EQ(r.ask("HDELTA? COORD"), "HDELTA COORD:7.000000E-08\r\n");
  // The operator puts the cursors on crossings eight cycles apart: the unit, running 2 %
  // slow, reads 8 x 10 ns / 1.02.
  const double first = bench(r, "MARK_FIRST"), pitch = bench(r, "MARK_PITCH");
  EXPECT_NEAR(pitch, 1 / 1.02, 1e-6);
  ASSERT_TRUE(r.dut.bench_set("CURSOR1", first));
  ASSERT_TRUE(r.dut.bench_set("CURSOR2", first + 8 * pitch));
  double delta = 0;
  ASSERT_EQ(std::sscanf(r.ask("HDELTA? COORD").c_str(), "HDELTA COORD:%lf", &delta), 1);
  EXPECT_NEAR(delta, 80e-9 / 1.02, 1e-13);
  EXPECT_NE(r.dut.bench_text().find("MARK_PITCH 0.980392 div"), std::string::npos)
      << r.dut.bench_text();
  // A new set-up moves the cursors back where the station puts them.
  r.send("H1ABS DIV:-4;H2ABS DIV:4");
  r.run_until(r.now + 100);
  EXPECT_DOUBLE_EQ(bench(r, "CURSOR2"), 4);
}

TEST(TimingFamily, TheDelayedSweepAndTheMagnifierOnScreen) {
  Rig r(unit("bench.timing_delayed = -0.01\nbench.timing_x10 = 0.02\n"));
  r.send(
      "TRACE1 des:L;TRACE2 des:TRACE1 vs WIN1;TBMAIN time:2.000000e-07;"
      "TBDELAY time:1.000000e-07,mag:ON,pos:-0.275000;TBDISPLAY view:delay;TRMAIN mode:PP;"
      "H1ABS DIV:-4;H2ABS DIV:4");
  r.run_until(100);
  ASSERT_TRUE(r.dut.bench_set("TMG", 10e-9));
  EXPECT_NEAR(bench(r, "MARK_PITCH"), 1 / 1.01, 1e-6);
  EXPECT_EQ(r.ask("HDELTA? COORD"), "HDELTA COORD:8.000000E-08\r\n");
  EXPECT_NE(r.dut.bench_text().find("SWEEP 1e-08 s/div delayed sweep, magnifier on, position "
                                    "-0.275 div"),
            std::string::npos)
      << r.dut.bench_text();
}

// One time base: the marks land where the sweep family's gain, linearity and 5 ns timing
// constants put them, and a constant written moves them.
TEST(TimingFamily, MarksFollowTheTimeBasesConstants) {
  struct Row {
    const char* profile;
    const char* setup;    // the sweep on screen, 10 ns marks at 10 ns/div on screen
    double marker;        // s
    double pitch_before;  // divisions between crossings as found
    const char* adjust;   // what the adjustment writes
    double pitch_after;
  };
  const Row rows[] = {
      // X1 gain 10 counts high: a mark due at the 8th division lands at 8.1.
      {"bench.x1_gain = 2000\ncalconst.22 = 2010\n", "tbmain time:10e-9,mag:off", 10e-9, 8.1 / 8,
       "mcalconstant 22:2000", 1},
      // X10 main gain 40 counts high (100 ns/div magnified: 10 ns/div on screen).
      {"bench.x10_main_gain = 2000\ncalconst.23 = 2040\n", "tbmain time:100e-9,mag:on", 10e-9,
       8.4 / 8, "mcalconstant 23:2000", 1},
      // X10 delayed gain 20 counts low, on the delayed sweep.
      {"bench.x10_delay_gain = 2000\ncalconst.24 = 1980\n",
       "tbmain time:200e-9;tbdelay time:100e-9,mag:on;tbdisplay view:delay", 10e-9, 7.8 / 8,
       "mcalconstant 24:2000", 1},
      // The main 10 ns/div magnified sweep bent 20 counts at its start (position -5: the
      // -50th magnified division), straightened by its correction table.
      {"bench.x10_main_gain = 2000\ncalconst.23 = 2000\nbench.a_lin0 = 20\n",
       "tbmain time:10e-9,mag:on,pos:-5", 1e-9, 7.8 / 8,
       "mcalconstant 64:20,63:-50,65:-27,67:0,69:20.5,71:41", 1},
      // The 5 ns/div timing 2 % fast until "autocal sweeps" takes constant 344.
      {"bench.timing_5ns = 2\n", "tbmain time:5e-9,mag:off", 5e-9, 1.02,
       "mcalconstant 344:2;autocal sweeps", 1},
  };
  for (const Row& row : rows) {
    Rig r(unit(row.profile));
    r.send(row.setup);
    r.run_until(r.now + 100);
    ASSERT_TRUE(r.dut.bench_set("TMG", row.marker));
    EXPECT_NEAR(bench(r, "MARK_PITCH"), row.pitch_before, 1e-9) << row.profile;
    // The cursors on crossings eight cycles apart read the unit's time, not the marks'.
    const double first = bench(r, "MARK_FIRST");
    ASSERT_TRUE(r.dut.bench_set("CURSOR1", first));
    ASSERT_TRUE(r.dut.bench_set("CURSOR2", first + 8 * row.pitch_before));
    EXPECT_NEAR(bench(r, "HDELTA"), 8 * row.marker * row.pitch_before, 1e-15) << row.profile;
    r.send(row.adjust);
    r.run_until(r.now + 3000);
    EXPECT_NEAR(bench(r, "MARK_PITCH"), row.pitch_after, 1e-9) << row.adjust;
  }
}

// The position knob is the time base's own: turning it moves the marks' phase.
TEST(TimingFamily, ThePositionKnobIsTheTimeBases) {
  Rig r(unit("bench.TMG = 10e-9\n"));
  r.send("tbmain time:10e-9,mag:off,pos:0");
  r.run_until(r.now + 100);
  const double first = bench(r, "MARK_FIRST");
  ASSERT_TRUE(r.dut.bench_set("main_position", 1));
  EXPECT_NE(bench(r, "MARK_FIRST"), first);
  EXPECT_NE(r.dut.bench_text().find("position 1.000 div"), std::string::npos) << r.dut.bench_text();
}

TEST(TimingFamily, WindowsReadBackAsTheOperatorAlignedThem) {
  Rig r(unit("bench.delay_offset = 3e-9\n"));
  EXPECT_EQ(r.ask("WIN1 delay:7.500000e-08;WIN2 delay:4.250000e-07;ABS 4,17;WIN?"),
            "WIN1 DELAY:7.500000E-08;WIN2 DELAY:4.250000E-07\r\n");
  ASSERT_TRUE(r.dut.bench_set("RF", 20e6));
  const double lag = bench(r, "DLY_ALIGN");
  EXPECT_NEAR(lag, 3e-9, 1e-15);
  ASSERT_TRUE(r.dut.bench_turn("WIN2_DELAY", -lag));
  EXPECT_EQ(r.ask("WIN?"), "WIN1 DELAY:7.500000E-08;WIN2 DELAY:4.220000E-07\r\n");
  // "WIN1?" alone is the plain setting.
  EXPECT_EQ(r.ask("WIN1?delay"), "WIN1 DELAY:7.500000E-08\r\n");
}

// WIN2's offset is the D1->D2 delay constant 338 corrects: what d1_d2_trig writes there
// moves the windows' alignment.
TEST(TimingFamily, Constant338CorrectsWin2sOffset) {
  Rig r(unit("bench.delay_offset = 1e-9\nbench.tcal_338 = 2e-9\n"));
  r.ask("WIN1 delay:7.500000e-08;WIN2 delay:4.250000e-07");
  ASSERT_TRUE(r.dut.bench_set("RF", 20e6));
  EXPECT_NEAR(bench(r, "DLY_ALIGN"), 3e-9, 1e-15);
  // 338 at 3.75 ns: 2 ns - 0.8 x 3.75 ns = -1 ns, cancelling the window's own 1 ns.
  r.ask("mcalconstant 338:3.75e-9");
  EXPECT_NEAR(bench(r, "DLY_ALIGN"), 0, 1e-15);
}

TEST(TimingFamily, QueriesOfOneLineAnswerInOneLine) {
  Rig r(unit());
  r.send("INT main:80,delay:80;TBMAIN time:1e-8,pos:-2.000000;TBDELAY time:1e-8");
  EXPECT_EQ(r.ask("INTEN? main,delay;TBMAIN?pos;TBDELAY?pos"),
            "INTENSITY MAIN:80,DELAY:80;TBMAIN POSITION:-2.000000;TBDELAY POSITION:0\r\n");
  EXPECT_EQ(r.ask("longform off;INTEN? main;TBMAIN?pos"), "MAIN:80;POSITION:-2.000000\r\n");
}

TEST(TimingFamily, AProfileConnectsASource) {
  Rig r(unit("bench.TMG = 1e-6\n"));
  r.send("TBMAIN time:1e-6");
  r.run_until(100);
  EXPECT_DOUBLE_EQ(bench(r, "TMG"), 1e-6);
  EXPECT_NEAR(bench(r, "MARK_PITCH"), 1.0, 1e-9);
}

TEST(TimingFamily, InitPutsTheUnitsSideBack) {
  Rig r(unit());
  r.send("TBMAIN time:5e-9;H1ABS DIV:2;WIN2 delay:1e-6");
  r.run_until(100);
  ASSERT_TRUE(r.dut.bench_set("RF", 200e6));
  r.send("init");
  r.run_until(2000);
  EXPECT_DOUBLE_EQ(bench(r, "CURSOR1"), 0);  // the unit's cursors at power-on
  EXPECT_DOUBLE_EQ(bench(r, "WIN2_DELAY"), 0);
  // The bench's instruments stay as the operator set them.
  EXPECT_DOUBLE_EQ(bench(r, "RF"), 200e6);
}

}  // namespace
}  // namespace dutsim
