// The rack's counter, synthesizer and time-mark generator as SCPI instruments: each
// setting reaches the rack's one state (what the unit's paths see) only through the
// owner's sync, in the order set; the counter counts what the rack feeds; the faults the
// station's tests ask for.
#include "dutsim/scpi_rack.h"

#include <gtest/gtest.h>

#include "dutsim/dut_test_rig.h"
#include "dutsim/rack.h"

namespace dutsim {
namespace {

// Plays both sides of the link in one thread, with no sockets: lines go straight to the devices,
// and sync() is called by hand where the owner's loop would call it. The rig adopts its rack when
// built, so that rack's state becomes the power-on state. Most checks then compare the rack before
// or after a sync, or what an instrument answers. The last tests cover the faults and the option
// text.
struct RackRig {
  Profile profile = unpaced();
  std::vector<double> constants = std::vector<double>(400, 0.0);
  // Members are built in the order declared, so profile and constants must stand above the rack
  // that is built from them.
  Rack rack{profile, constants};
  RackLink link;
  RackRig() { link.adopt(rack); }
};

TEST(ScpiRack, SynthesizerSettingsReachTheRackAtTheOwnersSync) {
  RackRig r;
  ScpiRackDevice synth(RackInstrument::kSynth, r.link);
  struct Case {
    const char* line;
    double hz, rms;  // the rack after sync
    bool on;
  };
  // The rows build on each other: each gives the whole state expected after it, with what earlier
  // rows set still in force.
  const Case cases[] = {
      {"FREQ 500000000 HZ", 500e6, 0.075, true},
      {"SOUR:FREQ:CW 100 MHZ", 100e6, 0.075, true},
      {"frequency 2.5E+07", 25e6, 0.075, true},
      {"VOLT 0.7 VRMS", 25e6, 0.7, true},
      {"VOLT 38.9 MVRMS", 25e6, 0.0389, true},
      {"VOLT 2 VPP", 25e6, 0.70710678, true},
      {"OUTP OFF", 25e6, 0.70710678, false},
      {"OUTPUT:STATE ON", 25e6, 0.70710678, true},
      // Refused: the rack keeps what it had, the queue says why.
      {"FREQ 5 GHZ", 25e6, 0.70710678, true},
      {"FREQ FAST", 25e6, 0.70710678, true},
      {"VOLT 1 AMP", 25e6, 0.70710678, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(synth.line(c.line), std::nullopt) << c.line;
    r.link.sync(r.rack);
    EXPECT_DOUBLE_EQ(r.rack.synth_setting_hz(), c.hz) << c.line;
    // A tolerance is needed because 2 VPP converts to 0.70710678118..., and the table holds only
    // eight digits of it.
    EXPECT_NEAR(r.rack.synth_setting_rms(), c.rms, 1e-7) << c.line;
    // With the output off the rack gives out 0 Hz, while the setting checked above keeps its 25
    // MHz.
    EXPECT_EQ(r.rack.synth_hz(), c.on ? c.hz : 0.0) << c.line;
  }
  // The three refused rows, oldest first: 5 GHZ is above the range, FAST is not a number, and AMP
  // is not a unit of voltage.
  EXPECT_EQ(synth.line("SYST:ERR?"), "-222,\"Data out of range\"");
  EXPECT_EQ(synth.line("SYST:ERR?"), "-104,\"Data type error\"");
  EXPECT_EQ(synth.line("SYST:ERR?"), "-104,\"Data type error\"");
  EXPECT_EQ(synth.line("SYST:ERR?"), "0,\"No error\"");
  EXPECT_EQ(synth.line("FREQ?;VOLT?;OUTP?"), "+2.500000000E+07;+7.071067812E-01;1");
  EXPECT_EQ(synth.line("*IDN?"), "VELK,SIMULATED RF SYNTHESIZER,0,1.0");
}

TEST(ScpiRack, NothingSetReachesTheRackBeforeTheSync) {
  RackRig r;
  ScpiRackDevice synth(RackInstrument::kSynth, r.link);
  (void)synth.line("FREQ 500 MHZ");
  // Still the power-on frequency: the line changed only the link.
  EXPECT_DOUBLE_EQ(r.rack.synth_hz(), 50e6);
  EXPECT_TRUE(r.link.sync(r.rack));
  EXPECT_DOUBLE_EQ(r.rack.synth_hz(), 500e6);
  EXPECT_FALSE(r.link.sync(r.rack)) << "nothing new to put in";
}

TEST(ScpiRack, TheSourceSetLastFeedsTheUnitAndTheCounterCountsIt) {
  RackRig r;
  ScpiRackDevice synth(RackInstrument::kSynth, r.link), tmg(RackInstrument::kTmg, r.link),
      counter(RackInstrument::kCounter, r.link);
  (void)tmg.line("PULS:PER 1 US");
  (void)synth.line("FREQ 100 MHZ");
  // The link works this out itself from the source set last, without waiting for the rack.
  EXPECT_EQ(counter.line("MEAS:FREQ?"), "+1.000000000E+08") << "counted before the sync";
  r.link.sync(r.rack);
  EXPECT_EQ(r.rack.source(), SignalSource::kSynthesizer);
  EXPECT_EQ(counter.line("MEAS:FREQ?"), "+1.000000000E+08");
  (void)synth.line("FREQ 50 MHZ");
  (void)tmg.line("FREQ 10 KHZ");
  r.link.sync(r.rack);
  // Both sources were set since the last sync. The generator came last, so it feeds the unit.
  EXPECT_EQ(r.rack.source(), SignalSource::kGenerator);
  EXPECT_DOUBLE_EQ(r.rack.marker_period(), 1e-4);
  EXPECT_EQ(counter.line("READ?"), "+1.000000000E+04");
  (void)tmg.line("OUTP OFF");
  r.link.sync(r.rack);
  EXPECT_EQ(r.rack.marker_period(), 0.0);
  EXPECT_EQ(counter.line("MEAS:FREQ?"), "+9.91E+37") << "no signal: nothing counted";
  // The rack's period is now 0, yet the query gives the last one set, as the link keeps it while
  // the output is off.
  EXPECT_EQ(tmg.line("PULS:PER?;OUTP?"), "+1.000000000E-04;0");
}

TEST(ScpiRack, CounterKeepsItsInputSettingsAndResetRestoresThem) {
  RackRig r;
  ScpiRackDevice counter(RackInstrument::kCounter, r.link);
  // None of these settings needs a sync: the counter's own settings live in the link alone.
  for (const char* l : {"INP:COUP DC", "INP:IMP 50", "INP:LEV:AUTO OFF", "AVER:COUN 100"})
    EXPECT_EQ(counter.line(l), std::nullopt) << l;
  EXPECT_EQ(counter.line("INP:COUP?;INP:IMP?;INP:LEV:AUTO?;AVER:COUN?"),
            "DC;+5.000000000E+01;0;+1.000000000E+02");
  EXPECT_EQ(counter.line("SYST:ERR?"), "0,\"No error\"");
  (void)counter.line("INP:IMP 75");
  EXPECT_EQ(counter.line("SYST:ERR?"), "-222,\"Data out of range\"");
  (void)counter.line("*RST");
  // The defaults of RackSettings, as the rack gives no values for these four fields.
  EXPECT_EQ(counter.line("INP:COUP?;INP:IMP?;INP:LEV:AUTO?;AVER:COUN?"),
            "AC;+1.000000000E+06;1;+1.000000000E+00");
}

TEST(ScpiRack, ANewUnitTakesWhatTheInstrumentsAreSetTo) {
  RackRig r;
  ScpiRackDevice synth(RackInstrument::kSynth, r.link);
  (void)synth.line("FREQ 500 MHZ");
  (void)synth.line("VOLT 0.7 VRMS");
  r.link.sync(r.rack);
  Rack next(r.profile, r.constants);
  // A new rack starts from its own 50 MHz; only adopt brings the instruments' 500 MHz to it.
  EXPECT_DOUBLE_EQ(next.synth_hz(), 50e6);
  r.link.adopt(next);
  EXPECT_DOUBLE_EQ(next.synth_hz(), 500e6);
  EXPECT_DOUBLE_EQ(next.synth_volts_rms(), 0.7);
  (void)synth.line("*RST");
  r.link.sync(next);
  // Adopting the second rack did not replace the power-on settings taken from the first.
  EXPECT_DOUBLE_EQ(next.synth_hz(), 50e6) << "the first unit's rack is the power-on state";
  EXPECT_DOUBLE_EQ(next.synth_volts_rms(), 0.075);
}

TEST(ScpiRack, FaultsComeAfterTheSettingsAndReadingsServed) {
  RackRig r;
  // One counted command is allowed. *IDN? and the error query are free, so the first MEAS:FREQ?
  // uses it up and the second brings the silence.
  ScpiRackDevice silent(RackInstrument::kCounter, r.link, {ScpiFault::kSilent, 1});
  EXPECT_TRUE(silent.line("*IDN?"));
  EXPECT_TRUE(silent.line("MEAS:FREQ?"));
  EXPECT_TRUE(silent.line("SYST:ERR?"));
  EXPECT_FALSE(silent.line("MEAS:FREQ?"));
  EXPECT_FALSE(silent.line("SYST:ERR?")) << "silent from then on";
  ScpiRackDevice garbage(RackInstrument::kCounter, r.link, {ScpiFault::kGarbage, 0});
  EXPECT_EQ(garbage.line("*IDN?"), "VELK,SIMULATED COUNTER,0,1.0");
  EXPECT_EQ(garbage.line("MEAS:FREQ?"), "OVERLOAD");
  // The error query does not count towards a fault, but once the fault has begun its answer is
  // garbled as well.
  EXPECT_EQ(garbage.line("SYST:ERR?"), "OVERLOAD");
  ScpiRackDevice flood(RackInstrument::kSynth, r.link, {ScpiFault::kFlood, 0});
  // A setting normally answers nothing, so all that comes back here is the flood.
  const auto a = flood.line("FREQ 1 MHZ");
  ASSERT_TRUE(a);
  EXPECT_GT(a->size(), 64u * 1024) << "more than any answer";
  EXPECT_EQ(a->substr(0, 6), "FLOOD\n");
}

TEST(ScpiRack, OptionsNameAPortAndAFault) {
  struct Case {
    const char* text;
    bool ok;
    int port;
    ScpiFault::Kind kind;
    int after;
  };
  const Case cases[] = {
      {"0", true, 0, ScpiFault::kNone, 0},
      {"5026", true, 5026, ScpiFault::kNone, 0},
      {"0,silent=2", true, 0, ScpiFault::kSilent, 2},
      {"0,garbage=0", true, 0, ScpiFault::kGarbage, 0},
      {"0,flood=3", true, 0, ScpiFault::kFlood, 3},
      {"", false, 0, ScpiFault::kNone, 0},
      {"70000", false, 0, ScpiFault::kNone, 0},
      {"0,loud=1", false, 0, ScpiFault::kNone, 0},
      {"0,silent=", false, 0, ScpiFault::kNone, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no accepted option can give, so a port that was never written would show.
    int port = -1;
    ScpiFault f;
    EXPECT_EQ(parse_scpi_option(c.text, &port, &f), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(port, c.port) << c.text;
    EXPECT_EQ(f.kind, c.kind) << c.text;
    EXPECT_EQ(f.after, c.after) << c.text;
  }
}

}  // namespace
}  // namespace dutsim
