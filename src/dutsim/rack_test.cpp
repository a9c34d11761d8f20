// The rack around the simulated unit: one synthesizer, one generator and one reference
// that every family's readings follow, the unit's one pair of cursors, the trimmers on the
// bench from power-on and kept with the unit's memory file.
#include "dutsim/rack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dutsim/dut_test_rig.h"

namespace dutsim {
namespace {

Profile with(const std::string& lines) {
  Profile p = unpaced();
  std::string error;
  EXPECT_TRUE(parse_profile(lines, &p, &error)) << error;
  return p;
}

double after_colon(const std::string& reply) {
  const size_t colon = reply.find(':');
  return colon == std::string::npos ? NAN : std::strtod(reply.c_str() + colon + 1, nullptr);
}

std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("velk_rack_") + std::to_string(::getpid()) + "_" + name))
      .string();
}

// What each procedure reads of the rack, on a unit fresh from power-on with one bench
// value set first.
// cal_ct_freq_acc: the counter's frequency on the main trigger, the standardizer on
// Trigger Freq Resp and the level on the Count In's centre.
double ct_frequency(const std::string& name, double value) {
  Rig r(with(""));
  r.dut.bench_set("std_knob", 1);
  r.dut.bench_set(name, value);
  return after_colon(
      r.ask("trmain source:l,level:0.2;ctmeas frequency;ctfrequency source:maintrig;ctresult?"));
}
// holdoff_by_events: the counter's period with holdoff by 9 events of the external input.
double holdoff_period(const std::string& name, double value) {
  Rig r(with(""));
  r.dut.bench_set(name, value);
  // With one-start on, as the procedure's main steps have it: every event counts.
  return after_colon(r.ask("holdoff type:event,event:9;hoevent onestart:on;ctmeas period;ctresult?"));
}
// trig_sens_main: the top of the main trigger's stable range on the synthesizer's
// amplitude (750 counts of constant 52: 26.25 mV of hysteresis); NaN where it is stable
// nowhere.
double trig_sens_top(const std::string& name, double value) {
  Rig r(with("calconst.52 = 750\n"));
  r.dut.bench_set(name, value);
  r.ask("trmain sens:high;trmain level:0.0");
  return r.dut.bench_get("trmain_top").value_or(NAN);
}

TEST(Rack, OneInstrumentManyReaders) {
  struct Row {
    const char* name;  // set once, by the name a screen or an old script uses
    double value;
    double ct_hz;     // cal_ct_freq_acc's reading
    double period_s;  // holdoff_by_events' period: 10 events at the external input
    double top_v;     // trig_sens_main's stable range's top
  };
  const double kTop75 = (0.075 - 0.02625) / 2, kTop38 = (0.0389 - 0.02625) / 2;
  const Row rows[] = {
      // Power-on: the synthesizer at 50 MHz, 75 mV RMS; the generator's 1 us markers at
      // the external input.
      {"std_knob", 1, 50e6, 1e-5, kTop75},
      // The synthesizer's frequency by each of its names; setting it connects it.
      {"rf_freq", 500e6, 500e6, 2e-8, kTop75},
      {"RF", 100e6, 100e6, 1e-7, kTop75},
      {"EXT_SOURCE_HZ", 100e6, 100e6, 1e-7, kTop75},
      // Its amplitude by either name.
      {"synth_mv", 38.9, 50e6, 1e-5, kTop38},
      {"rf_ampl", 0.0389, 50e6, 1e-5, kTop38},
      // The generator: what the external input counts; the standardizer still has the
      // synthesizer.
      {"TMG", 2e-6, 50e6, 2e-5, kTop75},
      // The synthesizer's output off: no count, no stable trace.
      {"RF", 0, 0, 1e-5, NAN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.value));
    EXPECT_NEAR(ct_frequency(row.name, row.value), row.ct_hz, 1e-3);
    EXPECT_NEAR(holdoff_period(row.name, row.value), row.period_s, row.period_s * 1e-6);
    const double top = trig_sens_top(row.name, row.value);
    if (std::isnan(row.top_v))
      EXPECT_TRUE(std::isnan(top)) << top;
    else
      EXPECT_NEAR(top, row.top_v, 1e-9);
  }
}

TEST(Rack, TheOldNamesAreTheSameInstrument) {
  Rig r(with(""));
  ASSERT_TRUE(r.dut.bench_set("RF", 20e6));
  EXPECT_EQ(r.dut.bench_get("rf_freq"), 20e6);
  EXPECT_EQ(r.dut.bench_get("EXT_SOURCE_HZ"), 20e6);
  ASSERT_TRUE(r.dut.bench_turn("synth_mv", 5));
  EXPECT_NEAR(*r.dut.bench_get("rf_ampl"), 0.080, 1e-12);
  ASSERT_TRUE(r.dut.bench_set("TMG", 1e-6));
  EXPECT_EQ(r.dut.bench_get("EXT_SOURCE_HZ"), 1e6);
  EXPECT_EQ(r.dut.bench_get("RF"), 20e6);  // still on, no longer at the input
  // Nothing at the external input: the holdoff measurement never ends.
  ASSERT_TRUE(r.dut.bench_set("EXT_SOURCE_HZ", 0));
  EXPECT_EQ(r.dut.bench_get("TMG"), 0);
  EXPECT_EQ(r.dut.bench_get("RF"), 0);
  const std::string text = r.dut.bench_text();
  for (const char* line : {"rf_freq 0.000 Hz", "TMG 0 s", "EXT_SOURCE_HZ 0 Hz"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// ext_trig's external inputs see the calibration voltage reference the DMM reads.
TEST(Rack, TheReferenceTheDmmReadsIsWhatTheTriggerInputsSee) {
  Rig r(with("bench.R330 = 0.5\n"));
  r.ask("setcvr attn/gnd:15;setcvr attn/gnd:11;setcvr attn/gnd:3;setcvr dac:1024");
  const double dmm = r.dut.bench().dmm_volts();
  EXPECT_NEAR(dmm, -5 + 0.5, 1e-9);
  EXPECT_NEAR(*r.dut.bench_get("TRIG_INPUT"), dmm, 1e-12);
  ASSERT_TRUE(r.dut.bench_turn("R330", -0.5));
  EXPECT_NEAR(*r.dut.bench_get("TRIG_INPUT"), -5, 1e-9);
}

// probe_skew_adj_rng after sweep_timing_acc left the generator connected: the cursors the
// operator puts on the edge are the ones the unit measures between.
TEST(Rack, OnePairOfCursorsWhateverIsConnected) {
  Rig r(with(""));
  // sweep_timing_acc: the cursors on two crossings of the markers.
  r.ask(
      "TRMAIN COUPLING:AC;H1ABS DIV:-4;H2ABS DIV:4;CURSOR HORIZ;abstouch 1,17;"
      "TBMAIN time:1e-8,mag:off");
  ASSERT_TRUE(r.dut.bench_set("TMG", 10e-9));
  ASSERT_TRUE(r.dut.bench_set("CURSOR1", -3.5));
  ASSERT_TRUE(r.dut.bench_set("CURSOR2", 3.5));
  EXPECT_EQ(r.ask("HDELTA? COORD"), "HDELTA COORD:7.000000E-08\r\n");
  // probe_skew_adj_rng, the generator still connected.
  r.ask("trace1 desc:l;tbmain time:5e-9,mag:off,position:-2");
  r.ask("tbmain mag:on;abstouch 4,16;abstouch 1,10");
  r.ask("CURSOR horizontal;H1ABS div:-0.5;abstouch 1,17");
  EXPECT_EQ(r.dut.bench_get("cursor1"), -0.5);
  ASSERT_TRUE(r.dut.bench_set("cursor1", 0.25));
  ASSERT_TRUE(r.dut.bench_set("cursor2", 20.25));
  // 20 divisions of the magnified 5 ns/div sweep.
  EXPECT_EQ(r.ask("HDELTA? COORD"), "HDELTA COORD:1.000000E-08\r\n");
  EXPECT_EQ(r.ask("H1ABS? DIV"), "H1ABS DIV:0.25\r\n");
  EXPECT_EQ(r.dut.bench_get("H2"), 20.25);  // the screen's cursor is the same one
  EXPECT_EQ(r.ask("HDELTA? DIV"), "HDELTA DIV:20.000\r\n");
  ASSERT_TRUE(r.dut.bench_set("TMG", 0));
  EXPECT_EQ(r.ask("HDELTA? COORD"), "HDELTA COORD:1.000000E-08\r\n");
}

TEST(Rack, EveryTrimmerAndKnobIsOnTheBenchFromPowerOn) {
  Rig r(with(""));
  const std::string text = r.dut.bench_text();
  for (const char* t : Trimmers::kNames) {
    SCOPED_TRACE(t);
    EXPECT_NE(text.find(std::string("\n") + t + " 0.000000 trimmer"), std::string::npos) << text;
    EXPECT_EQ(r.dut.bench_get(t), 0.0);
    ASSERT_TRUE(r.dut.bench_turn(t, 0.25));
    EXPECT_EQ(r.dut.bench_get(t), 0.25);
  }
  // trig_sens's synthesizer amplitude and level knobs.
  for (const char* line : {"\nsynth_mv 75.0 mV", "\ntrmain_level 0.0000 V", "\ntr1delay_level"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The trimmers move what they move from the first turn on.
  const double peak = *r.dut.bench_get("marker_peak");
  ASSERT_TRUE(r.dut.bench_turn("R1411", 0.5));
  EXPECT_NEAR(*r.dut.bench_get("marker_peak"), peak + 0.5, 1e-12);
}

TEST(Rack, AReadingIsNeverTurned) {
  Rig r(with(""));
  r.ask("trace1 desc:lvsc");
  const double xy = *r.dut.bench_get("xy_plus4_error");
  for (const char* reading : {"xy_plus4_error", "marker_peak", "TRIG_INPUT", "EXT_SOURCE_HZ",
                              "HOLDOFF_SMOOTH", "main_count_in", "R9999"}) {
    SCOPED_TRACE(reading);
    EXPECT_FALSE(r.dut.bench_turn(reading, 0.1));
  }
  EXPECT_EQ(r.dut.bench_get("xy_plus4_error"), xy);
  EXPECT_FALSE(r.dut.bench_get("R9999"));
  EXPECT_EQ(r.dut.bench_text().find("R9999"), std::string::npos);
}

TEST(Rack, TrimmersStayTurnedWithTheUnitsMemoryFile) {
  const std::string nvram = temp_path("nvram");
  std::filesystem::remove(nvram + ".trimmers");
  const std::string unit = "bench.R330 = 0.007\nbench.R600 = 0.1\n";
  const Profile p = with(unit + "cal.nvram = " + nvram + "\n");
  {
    Rig r(p);
    ASSERT_TRUE(r.dut.bench_turn("R330", -0.007));
    ASSERT_TRUE(r.dut.bench_set("R1411", 0.25));
  }
  // A new unit on the same memory (a new connection, a new run): as it was left.
  Rig again(p);
  EXPECT_NEAR(*again.dut.bench_get("R330"), 0, 1e-12);
  EXPECT_EQ(again.dut.bench_get("R1411"), 0.25);
  EXPECT_EQ(again.dut.bench_get("R600"), 0.1);  // never turned: as the profile has it
  again.ask("setcvr attn/gnd:3;setcvr dac:0");
  EXPECT_NEAR(again.dut.bench().dmm_volts(), -10, 1e-9);
  // A factory save writes the constants and leaves the trimmers' file alone.
  EXPECT_EQ(again.ask("srqmask opcmpl:on;savefactory", 1500), " STBYTE 66 ");
  Rig third(p);
  EXPECT_EQ(third.dut.bench_get("R1411"), 0.25);
  // Without a memory file nothing is kept: the unit is as its profile says.
  Rig plain(with(unit));
  EXPECT_EQ(plain.dut.bench_get("R330"), 0.007);
  std::filesystem::remove(nvram);
  std::filesystem::remove(nvram + ".trimmers");
}

}  // namespace
}  // namespace dutsim
