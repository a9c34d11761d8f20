// The simulated unit's internal calibrations through its command language: autocal
// routines and their constants, the factory save and the unit's non-volatile memory,
// the CRT quantities the operator judges, and the trigger sensitivity the firing test
// counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "dutsim/bench/cal_model.h"
#include "dutsim/dut_test_rig.h"

namespace dutsim {
namespace {

// Starts from unpaced() and lets the given lines override it. A line that does not parse fails the
// test with the parser's message, but EXPECT_TRUE does not stop the test, so the caller still goes
// on with the profile as it then is.
Profile profile(const std::string& lines) {
  Profile p = unpaced();
  std::string error;
  EXPECT_TRUE(parse_profile(lines, &p, &error)) << error;
  return p;
}

// The process id keeps runs in parallel apart and the name keeps the tests of one run apart, so
// each test with a memory file needs a name of its own.
std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("velk_cal_") + std::to_string(::getpid()) + "_" + name))
      .string();
}

TEST(CalAutocal, RoutinesCompleteWithOperationCompleteAndCancelTheErrorsOfTheirPaths) {
  // The first delayed comparator sits 0.6 division high, the trigger pickoff gains 0.25 %
  // too much, the left slot's vertical channel sits 12/1000 division low, and the routine
  // owning 141 lands on 42 whatever the circuit needs.
  Rig r(
      profile("bench.int_delay1_offset = 0.6\nbench.int_pickoff_gain = 0.0025\n"
              "bench.vert_left_offset = -0.012\ncalconst.150 = 8\ncal.autocal.141 = 42\n"));
  r.ask("mcalconstant 140:1,142:2,147:2,150:3,160:4");
  EXPECT_EQ(r.ask("autocal triggers", 2500), " STBYTE 66 ");
  EXPECT_EQ(r.ask("event?"), "EVENT 460\r\n");
  // The trigger paths' constants cancel their errors (none: 0); the other routines'
  // constants stay as they were.
  EXPECT_EQ(r.ask("mcalconstant?140,141,142,147,150,160"),
            "MCALCONSTANT 140:0,141:42,142:600,147:25,150:3,160:4\r\n");
  // The sweeps' routine sets what the unit powered on with, the display paths' what
  // cancels the slot's offset.
  EXPECT_EQ(r.ask("autocal sweeps;autocal disp_path", 2500), " STBYTE 66  STBYTE 66 ");
  EXPECT_EQ(r.ask("mcalconstant?150,160,167"), "MCALCONSTANT 150:8,160:-12,167:0\r\n");
  EXPECT_EQ(r.ask("autocal nothing"), " STBYTE 98 ");
}

TEST(CalAutocal, ARefusingProfileReportsItsEventAndChangesNothing) {
  struct Row {
    const char* line;
    const char* routine;
    const char* event;
  };
  const Row rows[] = {{"cal.refuse_triggers = 236", "triggers", "EVENT 236\r\n"},
                      {"cal.refuse_sweeps = 484", "sweeps", "EVENT 484\r\n"},
                      {"cal.refuse_disp_path = 484", "disp_path", "EVENT 484\r\n"}};
  for (const Row& row : rows) {
    // A new unit for each row keeps one refusal from touching the next. The profile says 5 where
    // the command below writes 1, so a routine that ran in spite of the refusal would show in 140
    // or 150.
    Rig r(profile(std::string(row.line) + "\ncalconst.140 = 5\ncalconst.150 = 5\n"));
    r.ask("mcalconstant 140:1,150:1,160:1");
    EXPECT_EQ(r.ask(std::string("autocal ") + row.routine, 2500), " STBYTE 98 ") << row.line;
    EXPECT_EQ(r.ask("event?"), row.event);
    EXPECT_EQ(r.ask("mcalconstant?140,150,160"), "MCALCONSTANT 140:1,150:1,160:1\r\n");
  }
}

TEST(CalCrt, TheDotOfTheTriggersAutocalFollowsConstant130) {
  // The dot is constant 130 plus the bench offset, taken when the triggers routine runs: 80 + 5 =
  // 85, and 100 + 5 = 105 once the routine has run on the new constant.
  Rig r(profile("calconst.130 = 80\nbench.dot_offset = 5\n"));
  r.ask("init", 1000);
  EXPECT_FALSE(r.dut.bench_get("dot"));  // no dot before the routine has run
  r.ask("autocal triggers", 2500);
  EXPECT_EQ(r.dut.bench_get("dot"), 85.0);
  r.ask("mcalconstant 130:100");
  EXPECT_EQ(r.dut.bench_get("dot"), 85.0);  // seen during the last run, not since
  // Constant 130 is already 100 here, so if this other routine refreshed the dot it would read
  // 105.
  r.ask("autocal sweeps", 2500);
  EXPECT_EQ(r.dut.bench_get("dot"), 85.0);
  r.ask("autocal triggers", 2500);
  EXPECT_EQ(r.dut.bench_get("dot"), 105.0);
  EXPECT_NE(r.dut.bench_text().find("dot 105.0 dot visible, no halo"), std::string::npos)
      << r.dut.bench_text();
}

TEST(CalCrt, TheAutosetTraceFollowsConstant337UntilInit) {
  Rig r(profile("calconst.337 = 1.5\n"));
  EXPECT_FALSE(r.dut.bench_get("trace"));
  r.ask("trace1 desc:l1;autoset start:all");
  EXPECT_EQ(r.dut.bench_get("trace"), 1.5);
  // No second autoset is sent: unlike the dot, the trace follows its constant as soon as that
  // changes.
  r.ask("mcalconstant 337:1.95");
  EXPECT_EQ(r.dut.bench_get("trace"), 1.95);
  r.ask("init", 1000);
  EXPECT_FALSE(r.dut.bench_get("trace"));
}

TEST(CalCrt, TheGraticuleDetectorKeepsItsLevelAndShowsTheBeam) {
  // The bench lines are offsets on the constants as built, so the detector needs 2000 + 60 = 2060
  // on 132 and 500 - 15 = 485 on 10. The readings below fit 0.01 per count: 60 too low gives a
  // crossing of -0.6, and 15 too high takes the position from 0.2 to 0.05.
  Rig r(profile("calconst.132 = 2000\ncalconst.6 = 100\ncalconst.10 = 500\ncalconst.9 = 300\n"
                "bench.grat_132 = 60\nbench.grat_10 = -15\n"));
  EXPECT_EQ(r.ask("srqmask opcmpl:on;gratdetect vplus3: 2000", 2500), " STBYTE 66 ");
  EXPECT_EQ(r.ask("event?"), "EVENT 460\r\n");
  EXPECT_DOUBLE_EQ(*r.dut.bench_get("grat_crossing"), -0.6);  // the beam crosses low
  EXPECT_DOUBLE_EQ(*r.dut.bench_get("grat_position"), 0.05);  // too little left of centre
  EXPECT_DOUBLE_EQ(*r.dut.bench_get("grat_spike"), 3.5);
  // Ten counts less take the spike from 3.5 to 2.5 without a new detector run.
  r.ask("mcalconstant 6:90");
  EXPECT_DOUBLE_EQ(*r.dut.bench_get("grat_spike"), 2.5);
  // The level given to the detector is itself kept as constant 132, so no mcalconstant is needed
  // for it.
  r.ask("gratdetect vplus3: 2060", 2500);
  EXPECT_EQ(r.ask("mcalconstant?132"), "MCALCONSTANT 132:2060\r\n");
  EXPECT_DOUBLE_EQ(*r.dut.bench_get("grat_crossing"), 0.0);
  r.ask("gratdetect hx1plus4: 0", 2500);  // the horizontal part shows constant 9
  EXPECT_DOUBLE_EQ(*r.dut.bench_get("grat_position"), 0.2);
  EXPECT_EQ(r.dut.bench_get("grat_runs"), 3.0);
  EXPECT_EQ(r.ask("gratdetect nowhere: 0"), " STBYTE 98 ");
}

TEST(CalSave, SavedConstantsSurviveANewUnitOnTheSameMemoryAndUnsavedOnesDoNot) {
  const std::string nvram = temp_path("nvram");
  // A file left by an earlier process with the same id would otherwise be loaded as this unit's
  // memory.
  std::filesystem::remove(nvram);
  const Profile p = profile("cal.nvram = " + nvram + "\ncalconst.130 = 80\ncalconst.337 = 1\n");
  {
    Rig r(p);
    r.ask("mcalconstant 130:100");
    EXPECT_EQ(r.ask("srqmask opcmpl:on;savefactory", 1500), " STBYTE 66 ");
    EXPECT_EQ(r.ask("event?"), "EVENT 486\r\n");
    r.ask("mcalconstant 337:2");  // after the save: lost at the next power-on
  }
  // The first unit is gone by now, so its constants can only come back through the file. The file
  // wins over the profile: 130 reads the saved 100, not 80.
  Rig again(p);
  EXPECT_EQ(again.ask("mcalconstant?130,337,136,137"),
            "MCALCONSTANT 130:100,337:1,136:201,137:2345\r\n");
  std::filesystem::remove(nvram);
}

TEST(CalSave, GraticuleLevelsTunedAndSavedStayRightAtTheNextPowerOn) {
  // What the detector needs follows the unit as built, not the memory it powers on with.
  const std::string nvram = temp_path("nvram_grat");
  std::filesystem::remove(nvram);
  const Profile p = profile("cal.nvram = " + nvram + "\ncalconst.132 = 2000\ncalconst.10 = 500\n"
                            "bench.grat_132 = 60\nbench.grat_10 = -15\n");
  {
    Rig r(p);
    r.ask("mcalconstant 10:485");
    r.ask("gratdetect vplus3: 2060", 2500);
    EXPECT_DOUBLE_EQ(*r.dut.bench_get("grat_crossing"), 0.0);
    EXPECT_DOUBLE_EQ(*r.dut.bench_get("grat_position"), 0.2);
    EXPECT_EQ(r.ask("srqmask opcmpl:on;savefactory", 1500), " STBYTE 66 ");
  }
  // The needed levels are still 2060 and 485. Were the offsets added to the saved constants, this
  // unit would need 2120 and 470, and the same command would read a crossing of -0.6 and a
  // position of 0.05.
  Rig again(p);
  EXPECT_EQ(again.ask("mcalconstant?132,10"), "MCALCONSTANT 132:2060,10:485\r\n");
  again.ask("gratdetect vplus3: 2060", 2500);
  EXPECT_DOUBLE_EQ(*again.dut.bench_get("grat_crossing"), 0.0);
  EXPECT_DOUBLE_EQ(*again.dut.bench_get("grat_position"), 0.2);
  std::filesystem::remove(nvram);
}

TEST(CalSave, AFailingOrSilentSaveLeavesTheMemoryAsItWas) {
  const std::string nvram = temp_path("nvram_fail");
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // unit reads it.
  std::ofstream(nvram) << "130:55\n";
  struct Row {
    const char* mode;
    const char* srq;
  };
  for (const Row& row : {Row{"fail", " STBYTE 98 "}, Row{"silent", ""}}) {
    Rig r(profile("cal.nvram = " + nvram + "\ncal.savefactory = " + row.mode + "\n"));
    EXPECT_EQ(r.ask("mcalconstant?130"), "MCALCONSTANT 130:55\r\n");
    // 99 exists only in the running unit. A save that wrote it in spite of its mode would show in
    // the next unit on this file: the second row's, or the one after the loop.
    r.ask("mcalconstant 130:99");
    EXPECT_EQ(r.ask("savefactory", 3000), row.srq) << row.mode;
    if (row.srq[0]) {
      EXPECT_EQ(r.ask("event?"), "EVENT 201\r\n");
    }
  }
  Rig after(profile("cal.nvram = " + nvram + "\n"));
  EXPECT_EQ(after.ask("mcalconstant?130"), "MCALCONSTANT 130:55\r\n");
  std::filesystem::remove(nvram);
}

TEST(CalModel, TheComparatorFiresWhileItsHysteresisFitsTheSwing) {
  struct Row {
    double level, amplitude, offset, hysteresis, skew;
    bool fires;
  };
  // The level may stray from the offset by half of what the hysteresis leaves of the swing: (0.04
  // - 0.039) / 2 = 0.0005 fires and 0.0006 does not. Skew moves that range towards negative
  // levels: with 0.005 to spare, 0.7 loses level 0, while 0.5 still fires at -0.006.
  const Row rows[] = {
      {0, 0.04, 0, 0.039, 0, true},      {0, 0.04, 0, 0.041, 0, false},
      {0.0005, 0.04, 0, 0.039, 0, true}, {0.0006, 0.04, 0, 0.039, 0, false},
      {0.01, 0.04, 0.01, 0.03, 0, true}, {0, 0.04, 0, 0.03, 0.7, false},
      {-0.006, 0.04, 0, 0.03, 0.5, true}};
  for (const Row& r : rows)
    EXPECT_EQ(calmodel::trigger_fires(r.level, r.amplitude, r.offset, r.hysteresis, r.skew),
              r.fires)
        << r.level << " " << r.hysteresis << " " << r.skew;
  // The period behind this rate is 1 / 248756.2 Hz, about 4.02 us, for a time of 50 ns.
  EXPECT_NEAR(calmodel::gate_rate(5e-8), 248756.2, 0.1);
}

TEST(CalSensitivity, TheCounterCountsTheGateWhileTheTriggerFires) {
  Rig r(profile("calconst.52 = 750\n"));
  const std::string setup =
      "tbmain time:50e-9;ctfrequency source:dly2trig,update:manual;ctmeas frequency;"
      "tbdisplay view: main;tbgateout main";
  r.dut.bench_set("rf_freq", 0);  // the synthesizer's output off
  r.ask(setup + ";trmain sens:high;trmain level:0.0");
  EXPECT_EQ(r.ask("ctresult?"), "CTRESULT FREQUENCY:0.000000E+00\r\n");  // no signal yet
  r.dut.bench_set("synth_mv", 38.9);
  EXPECT_EQ(r.ask("ctresult?"), "CTRESULT FREQUENCY:2.487562E+05\r\n");
  EXPECT_EQ(r.dut.bench_get("trmain_trace"), 1.0);
  // The stable range a person finds with the knob: +/- (38.9 - 26.25) / 2 mV.
  EXPECT_NEAR(*r.dut.bench_get("trmain_top"), 0.006325, 1e-9);
  EXPECT_NEAR(*r.dut.bench_get("trmain_bottom"), -0.006325, 1e-9);
  // A new constant counts only once the sensitivity is selected again.
  r.ask("mcalconstant 52:1200");
  EXPECT_EQ(r.ask("ctresult?"), "CTRESULT FREQUENCY:2.487562E+05\r\n");
  r.ask("trmain sens:low;trmain sens:high");
  EXPECT_EQ(r.ask("ctresult?"), "CTRESULT FREQUENCY:0.000000E+00\r\n");
  EXPECT_FALSE(r.dut.bench_get("trmain_top"));
  // The operator's level knob is what the unit reports.
  r.dut.bench_set("trmain_level", 0.0125);
  EXPECT_EQ(r.ask("TRMAIN?LEVEL"), "TRMAIN LEVEL:0.0125\r\n");
  r.ask("trmain level:-0.25");
  EXPECT_EQ(r.dut.bench_get("trmain_level"), -0.25);
}

TEST(CalSensitivity, TheDelayedTriggerHasItsOwnConstantsAndGate) {
  Rig r(profile("calconst.55 = 1500\ncalconst.52 = 750\nbench.sens_delay_high = -0.5\n"));
  r.ask("tbdelay time:50e-9;ctfrequency source:aext,update:manual;ctmeas frequency;"
        "tbgateout delay;tr1delay sens:high;trmain sens:high");
  r.dut.bench_set("synth_mv", 38.9);
  // 1500 counts of a comparator half as stiff as nominal still fire on 38.9 mV.
  EXPECT_EQ(r.ask("ctresult?"), "CTRESULT FREQUENCY:2.487562E+05\r\n");
  // Only constant 55 changes while 52 stays at 750, so the count can stop only if the delayed
  // trigger uses its own constant.
  r.ask("mcalconstant 55:2300;tr1d sens:low;tr1d sens:high");
  EXPECT_EQ(r.ask("ctresult?"), "CTRESULT FREQUENCY:0.000000E+00\r\n");
}

}  // namespace
}  // namespace dutsim
