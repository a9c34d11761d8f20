// The simulated counter/timer: its readings follow the bench (synthesizer, standardizer
// knob, trigger levels, reference) and the timing constants; the reference and
// measurement faults.
#include "dutsim/bench/ct_model.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "dutsim/dut_test_rig.h"

namespace dutsim {
namespace {

// Reads the number after the first colon, and strtod stops at the line end. A reply without a
// colon is parsed from its start, because npos + 1 wraps to 0. Text that is no number gives 0, so
// an expected 0 alone does not prove that the counter answered.
double number_after_colon(const std::string& reply) {
  return std::strtod(reply.substr(reply.find(':') + 1).c_str(), nullptr);
}

// Lays the given profile lines over unpaced(). A parse error is reported with its text but does
// not end the test, which then goes on with whatever was parsed.
Profile with(const std::string& lines) {
  Profile p = unpaced();
  std::string error;
  EXPECT_TRUE(parse_profile(lines, &p, &error)) << error;
  return p;
}

constexpr const char* kFreqSetup =
    "trmain source:l,level:0.2;ctmeas frequency;ctfrequency source:maintrig";

TEST(CtModel, FrequencyFollowsTheSynthesizerWhenTheMainTriggerCountsCleanly) {
  struct Row {
    const char* what;
    const char* profile;
    double knob, freq, ampl, turn;
    double reads;
  };
  const Row rows[] = {
      {"as set up", "", 1, 50e6, 0.075, 0, 50e6},
      {"exact decimal kept", "", 1, 50000000.1, 0.075, 0, 50000000.1},
      {"knob on Vert Freq Resp", "", 0, 50e6, 0.075, 0, 0},
      {"500 MHz at 75 mV", "", 1, 500e6, 0.075, 0, 500e6},
      // Short of the 60 mV the path needs above 100 MHz: a third of the way from half of it.
      {"500 MHz at 40 mV", "", 1, 500e6, 0.040, 0, 500e6 / 3},
      {"500 MHz at 30 mV", "", 1, 500e6, 0.030, 0, 0},
      {"level 4 mV off centre", "", 1, 50e6, 0.075, 0.004, 50e6},
      // Past the 5 mV band the comparator misses cycles, none one band further.
      {"level 6 mV off centre", "", 1, 50e6, 0.075, 0.006, 40e6},
      {"level 11 mV off centre", "", 1, 50e6, 0.075, -0.011, 0},
      // The unit's own path: less sensitive, or too slow for 500 MHz.
      {"a path lacking half its sensitivity", "bench.ct_main_sens = 0.5\n", 1, 500e6, 0.075, 0,
       500e6 * (0.075 - 0.045) / 0.045},
      {"a path of 400 MHz bandwidth at 50 MHz", "bench.ct_main_fmax = 400e6\n", 1, 50e6, 0.075, 0,
       50e6},
      {"a path of 400 MHz bandwidth at 500 MHz", "bench.ct_main_fmax = 400e6\n", 1, 500e6, 0.075, 0,
       250e6},
  };
  for (const Row& r : rows) {
    Rig rig(with(r.profile));
    rig.ask(kFreqSetup);
    rig.dut.bench_set("std_knob", r.knob);
    rig.dut.bench_set("rf_freq", r.freq);
    rig.dut.bench_set("rf_ampl", r.ampl);
    rig.dut.bench_turn("main_level", r.turn);
    EXPECT_NEAR(number_after_colon(rig.ask("ctresult?")), r.reads, 1e-3) << r.what;
  }
}

// The ratio is A's counts over B's: an input that misses cycles moves it off 1.
TEST(CtModel, RatioIsTheExternalInputsCountsOneOverTheOther) {
  struct Row {
    const char* what;
    const char* profile;
    double ampl, a_turn, b_turn;
    double reads;
  };
  const Row rows[] = {
      {"both at their Count In", "", 0.075, 0, 0, 1},
      {"A 3 mV off", "", 0.075, 0.003, 0, 0.5},
      {"B 3 mV off", "", 0.075, 0, -0.003, 2},
      {"B off the edge", "", 0.075, 0, 0.01, 0},
      {"A lacking sensitivity at 40 mV", "bench.ct_aext_sens = 0.2\n", 0.040, 0, 0,
       (0.040 - 0.030) / 0.030 / ((0.040 - 0.025) / 0.025)},
  };
  for (const Row& r : rows) {
    Rig rig(with(r.profile));
    rig.ask("traext lev:22.5e-3;trbext lev:22.5e-3;ctmeas ratio;ctratio source:abext");
    rig.dut.bench_set("rf_ampl", r.ampl);
    rig.dut.bench_turn("aext_level", r.a_turn);
    rig.dut.bench_turn("bext_level", r.b_turn);
    EXPECT_NEAR(number_after_colon(rig.ask("ctresult?")), r.reads, 1e-9) << r.what;
  }
}

// The A to B interval: where each input's level crosses the edge moves it, a level off
// the edge reads nothing.
TEST(CtModel, TimeIntervalFollowsTheExternalInputsLevels) {
  Rig rig(with("bench.ct_aext_centre = 0.03\nbench.ct_bext_centre = 0.015\n"));
  rig.ask("ctmeas time;cttime source:abext");
  // Both levels at 0 (power on): on an edge of 1 V/ns A starts 30 ps before its mid point,
  // B stops 15 ps before its own: 15 ps more than the unit's own 2.5 ns.
  EXPECT_NEAR(number_after_colon(rig.ask("ctresult?")), 2.515e-9, 1e-18);
  rig.ask("traext lev:0.03;trbext lev:0.015");
  EXPECT_NEAR(number_after_colon(rig.ask("ctresult?")), 2.5e-9, 1e-18);
  rig.ask("trbext lev:0.045");
  EXPECT_NEAR(number_after_colon(rig.ask("ctresult?")), 2.53e-9, 1e-18);
  rig.ask("trbext lev:0.5");
  EXPECT_EQ(number_after_colon(rig.ask("ctresult?")), 0);
}

TEST(CtModel, OperatorTurnsTheLevelToTheCountInCentre) {
  // The centre is 0.05 V and the level is set to 0.2 V, so the count-in value starts at 0.2 - 0.05
  // = 0.15 V and the counter reads 0. Turning the level by -0.15 V brings it to the centre, and
  // the 50 MHz count appears.
  Rig rig(with("bench.ct_dly1_centre = 0.05\n"));
  rig.ask("tr1delay source:l,level:0.2;ctfrequency source:dly1trig;ctmeas freq");
  rig.dut.bench_set("std_knob", 1);
  EXPECT_EQ(rig.ask("ctresult?"), "CTRESULT FREQUENCY:0.000000000000E+00\r\n");
  EXPECT_NEAR(*rig.dut.bench_get("dly1_count_in"), 0.15, 1e-12);
  rig.dut.bench_turn("dly1_level", -0.15);
  EXPECT_EQ(rig.ask("ctresult?"), "CTRESULT FREQUENCY:5.000000000000E+07\r\n");
  EXPECT_NE(rig.dut.bench_text().find("dly1_count_in 0.0000 V"), std::string::npos);
}

TEST(CtModel, InternalClockErrorIsGoneOnTheExternalReference) {
  Rig rig(with("bench.ct_clock_ppm = 2\n"));
  rig.ask(kFreqSetup);
  rig.dut.bench_set("std_knob", 1);
  // 2 ppm of 50 MHz is 100 Hz, so the internal clock gives 50000100 Hz. The external reference
  // must remove the error altogether, not merely reduce it.
  EXPECT_DOUBLE_EQ(number_after_colon(rig.ask("ctresult?")), 50e6 * (1 + 2e-6));
  rig.ask("ctclock ext10mhz");
  EXPECT_DOUBLE_EQ(number_after_colon(rig.ask("ctresult?")), 50e6);
}

TEST(CtModel, MissingReferenceIsReportedAsEvent351AndTheClockStaysInternal) {
  struct Row {
    const char* option;
    const char* event;
  };
  for (const Row& r : {Row{"ct.reference = missing\n", "EVENT 351"},
                       Row{"ct.reference = unlocked\n", "EVENT 352"}}) {
    Rig rig(with(std::string(r.option) + "bench.ct_clock_ppm = 1\n"));
    // With these classes masked off, the exact status byte expected below can be put down to the
    // failed reference.
    rig.ask("srqmask opcmpl:off,user:off,exwar:off,inwarn:off,idprobe:off,caldue:off");
    rig.ask(kFreqSetup);
    rig.dut.bench_set("std_knob", 1);
    EXPECT_EQ(rig.ask("ctclock ext10mhz"), " STBYTE 98 ") << r.option;
    EXPECT_NE(rig.ask("event?").find(r.event), std::string::npos) << r.option;
    // The 1 ppm error is still in the reading, 50000050 Hz, which shows that the failed command
    // left the counter on its internal clock.
    EXPECT_DOUBLE_EQ(number_after_colon(rig.ask("ctresult?")), 50e6 * (1 + 1e-6));
  }
  // The counterpart: with the reference present, the same command gives no status byte and the
  // bench shows the reference in use.
  Rig connected(unpaced());
  EXPECT_EQ(connected.ask("ctclock ext10mhz"), "");
  EXPECT_EQ(*connected.dut.bench_get("ref_10mhz"), 1);
}

TEST(CtModel, StuckMeasurementNeverCompletes) {
  // The value picks the second measurement. The first and third ctreset complete within 1000; the
  // second stays silent even with a hundred times that wait, so it is stuck and not just slow.
  Rig rig(with("ct.stuck = 2\n"));
  EXPECT_EQ(rig.ask("ctreset", 1000), " STBYTE 66 ");
  EXPECT_EQ(rig.ask("ctreset", 100000), "");
  EXPECT_EQ(rig.ask("ctreset", 1000), " STBYTE 66 ");
}

TEST(CtModel, TimeIntervalRepeatsWithTheUnitsSpreadOnEveryThirdReading) {
  Rig rig(with("bench.ct_ab_delay = 2.5e-9\nbench.ct_ti_spread = 30e-12\n"));
  rig.ask("ctmeas time;cttime source:abext");
  double r[4];
  // The readings must be taken one after another on the same rig, because the spread depends on
  // how many came before: the third is 2.5 ns + 30 ps = 2.53 ns and the fourth is back at 2.5 ns.
  for (double& v : r) v = number_after_colon(rig.ask("ctresult?"));
  EXPECT_DOUBLE_EQ(r[0], 2.5e-9);
  EXPECT_DOUBLE_EQ(r[1], 2.5e-9);
  EXPECT_DOUBLE_EQ(r[2], 2.53e-9);
  EXPECT_DOUBLE_EQ(r[3], 2.5e-9);
}

TEST(CtModel, TimingDelaysFollowTheirConstantsSoAddingTheReadingConverges) {
  struct Row {
    int constant;
    const char* setup;
  };
  // Each setup selects the measurement that shows the error of its constant, so the number and the
  // setup belong together.
  const Row rows[] = {
      {331, "ctm time;win1 delay:400e-9;cttime reference:400e-9"},
      {330,
       "wtm mode:tri;ctm time;win1 delay:400e-9;cttime reference:500e-9;"
       "trmain lev:0.25;tr1d lev:0.25"},
      {338,
       "ctm time;win1 delay:400e-9;win2 delay:400e-9;cttime ave:1;tr1d lev:0.25;"
       "tr2d lev:0.25"},
      {332, "ctm per;ctp sou:aext;hol typ:step2ns;hol ste:0;ctperiod reference:3e-6"},
  };
  for (const Row& r : rows) {
    Rig rig(with("bench.tcal_" + std::to_string(r.constant) + " = 400e-12\n"));
    rig.ask(r.setup);
    // c is the running constant and m the latest reading. The first reading is the full 400 ps;
    // once c holds that amount the next reading falls towards 0, and further passes must not drive
    // it away again.
    double c = 0, m = 0;
    for (int pass = 0; pass < 6; ++pass) {
      m = number_after_colon(rig.ask("ctresult?"));
      if (pass == 0) {
        EXPECT_NEAR(m, 400e-12, 1e-15) << r.constant;
      }
      c += m;
      char cmd[60];
      // %g keeps six significant digits, which for 400 ps rounds far below the 1 ps limit checked
      // after the loop.
      std::snprintf(cmd, sizeof cmd, "mcalconstant %d: %g", r.constant, c);
      rig.ask(cmd);
    }
    // This m was read with the constant written in the fifth pass; the write of the sixth pass is
    // not measured.
    EXPECT_LT(std::abs(m), 1e-12) << r.constant;
  }
}

// The delays the counter measures are the delay windows the unit makes: their gain and
// WIN2's offset show in the readings the timing calibrations take into their constants.
TEST(CtModel, DelaysFollowTheDelayWindows) {
  Rig rig(with("bench.delay_gain = 0.001\nbench.delay_offset = 3e-9\n"));
  rig.ask("ctm time;win1 delay:400e-9;cttime reference:400e-9");
  EXPECT_NEAR(number_after_colon(rig.ask("ctresult?")), 400e-12, 1e-15) << "M->D runs";
  rig.ask("win2 delay:500e-9;tr1d lev:0.25;tr2d lev:0.25;cttime reference:0");
  EXPECT_NEAR(number_after_colon(rig.ask("ctresult?")), 100e-9 * 1.001 + 3e-9, 1e-15) << "D1->D2";
}

TEST(CtModel, TriggerLevelsOffTheWaveformsMidPointMoveTheTriggeredDelay) {
  // The waveform is 0.5 V peak to peak. With both trigger levels at 0 the delay reads 1 ns short;
  // at 0.25 V, half the amplitude, the error is gone.
  Rig rig(with("bench.ct_sig_pp = 0.5\nbench.ct_sig_duty = 40\n"));
  EXPECT_EQ(rig.ask("meas?pp"), "MEAS PP:5.0000E-01\r\n");
  EXPECT_EQ(rig.ask("meas?dut"), "MEAS DUTY:4.0000E+01\r\n");
  rig.ask("wtm mode:tri;ctm time;win1 delay:400e-9;cttime reference:500e-9");
  EXPECT_NEAR(number_after_colon(rig.ask("ctresult?")), -1e-9, 1e-15) << "levels at 0";
  rig.ask("trmain lev: 0.25;tr1d lev: 0.25");
  EXPECT_NEAR(number_after_colon(rig.ask("ctresult?")), 0, 1e-15);
}

TEST(CtModel, HoldoffStepQueryAnswersTheRealisedHoldoff) {
  Rig rig(with("bench.ct_min_holdoff = 3.1e-6\n"));
  // A step of 0 asks for the shortest holdoff, and the unit answers the 3.1 us it can reach. The
  // period measured below must agree with that answer.
  rig.ask("holdoff ste:1e-3;holdoff ste:0");
  EXPECT_EQ(rig.ask("holdoff?ste"), "HOLDOFF STEP:3.100000E-06\r\n");
  rig.ask("ctm per;ctp sou:aext");
  EXPECT_NEAR(number_after_colon(rig.ask("ctresult?")), 3.1e-6, 1e-15);
}

TEST(CtModel, CounterNeverSetUpAnswersAsThePlainCounter) {
  Rig rig(unpaced());
  // The short mantissa is the point here: a counter that was set up answers with twelve decimals,
  // as in the frequency tests above.
  EXPECT_EQ(rig.ask("ctmeas time;ctresult?"), "CTRESULT TIME:2.5E-09\r\n");
}

TEST(CtModel, ExternalComparatorsCountWhereTheirConstantsPutTheLevel) {
  // The input needs gain 3700, offset -2000 and channel 0 on A EXT and the unit holds them, so
  // a level crosses the DAC's 0.4 V exactly there.
  Rig rig(
      with("bench.ext_gain_a = 3700\nbench.ext_offset_a = -2000\nbench.ext_channel_a = 0\n"
           "calconst.97 = 3700\ncalconst.107 = -2000\n"));
  rig.ask("cttotal gating:off,source:abext;ctreset");
  rig.ask("setcvr attn/gnd:11;setcvr attn/gnd:4;setcvr attn/gnd:1;setcvr dac:3686");
  struct Row {
    const char* slope;
    double arm, level;
    const char* totals;
  };
  // A count needs the level to pass 0.4 V in the direction that goes with the slope. The levels
  // lie 1 mV below and 0.1 mV above it, so the rows fix the crossing between 0.3990 and 0.4001 V.
  const Row rows[] = {
      {"plus", 0.5, 0.3990, "TOTAL:1,BTOTAL:0"},    // from above to below the input: counts
      {"plus", 0.5, 0.4001, "TOTAL:0,BTOTAL:0"},    // stays above
      {"minus", -0.5, 0.4001, "TOTAL:1,BTOTAL:0"},  // from below to above
      {"minus", -0.5, 0.3990, "TOTAL:0,BTOTAL:0"},
  };
  for (const Row& r : rows) {
    char cmd[120];
    // The level goes to its arming side before the counter is reset and started, so that this move
    // is not part of the total. Between start and stop just the one level change below takes
    // place.
    std::snprintf(cmd, sizeof cmd, "traext slope:%s;traext lev: %.4f;ctrese;ctto upd:star", r.slope,
                  r.arm);
    rig.ask(cmd);
    std::snprintf(cmd, sizeof cmd, "traext lev: %.4f", r.level);
    rig.ask(cmd);
    EXPECT_EQ(rig.ask("ctto upd:stop;ctresu?"), std::string("CTRESULT ") + r.totals + "\r\n")
        << r.slope << " " << r.level;
  }
  // Half the gain constant doubles the level that meets the input.
  rig.ask("mcalconstant 97:1850;traext slope:plus;traext lev: 0.9;ctrese;ctto upd:star");
  rig.ask("traext lev: 0.7990");
  EXPECT_EQ(rig.ask("ctto upd:stop;ctresu?"), "CTRESULT TOTAL:1,BTOTAL:0\r\n");
  rig.ask("traext lev: 0.9;ctrese;ctto upd:star;traext lev: 0.8010");
  EXPECT_EQ(rig.ask("ctto upd:stop;ctresu?"), "CTRESULT TOTAL:0,BTOTAL:0\r\n");
}

}  // namespace
}  // namespace dutsim
