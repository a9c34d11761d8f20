// The whole command sequence of one run of the internal calibrations and tunings against
// the simulated unit, compared with the procedure sheet's lists written out here (the
// station's service-request polls left out): the trigger sensitivities' set-up tables,
// the graticule detector, the brightness tunings and the factory save.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "procedures/failing_write_test.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"
#include "ui/protect.h"

namespace {

using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string first_difference(const Lines& got, const Lines& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "line " + std::to_string(i) + ": sent \"" + (i < got.size() ? got[i] : "(end)") +
         "\", expected \"" + (i < want.size() ? want[i] : "(end)") + "\"";
}

class CalCommandsTest : public BenchTest {
 protected:
  Lines sent() const { return sent_without_srq_queries(); }
  void expect_sequence(const Lines& got, const Lines& want) {
    EXPECT_EQ(got, want) << first_difference(got, want);
  }
  // The operator answers every menu with its first entry ("OK", " Both").
  Step first(const std::string& expect) { return type(expect, "1\n"); }
};

// The trigger sensitivities' set-up command table, by index.
const char* const kSensSetup[] = {
    "init",
    "mcalconstant 50:1250,51:1000,52:750",
    "mcalconstant 53:1250,54:1000,55:750",
    "trace1 desc:l1,vpo:1;trace2 desc:trace1vswin1,vpo:-1",
    "win1 delay:0;wtmode mode:trigger",
    "chl1 sens:50e-3,coup:dc,offs:0,bwhi:4e8,impedance:50",
    "tbdisplay view:both,mux:alt",
    "tbmain time:50e-9,mag:off,pos:0",
    "tbdelay time:50e-9,mag:off,pos:0",
    "trmain mode:norm,coup:dc,sens:high,slope:plus,level:0",
    "tr1delay coup:dc,sens:high,slope:plus,level:0",
    "abstouch 0,0;abstouch 5,17",
    "abstouch 2,0",
    "trmain source:ext/5;tr1delay source:ext/5",
    "trmain source:l1",
    "ctfrequency source:aext,update:manual",
    "ctfrequency source:dly2trig,update:manual",
    "trace3 desc:trace1vswin2",
    "tr2delay source:l2",
    "ctmeas frequency;srqmask opcmpl:off",
};

TEST_F(CalCommandsTest, TriggerSensitivitiesSendTheirSetUpIndexesInOrder) {
  struct Row {
    const char* name;
    int16_t (*entry)();
    const char* knob;
    std::vector<int> indexes;
  };
  const Row rows[] = {
      {"trig_sens_main", trig_sens_main, "trmain_level", {1, 3, 5, 6, 7, 9, 13, 16, 17, 18, 19}},
      {"trig_sens_delay",
       trig_sens_delay,
       "tr1delay_level",
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 19}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    start_bench("enhanced = yes\n");
    // The first sensitivity is enough to see the set-up: F1 once its level is asked for.
    script({type("Set Frequency Synthesizer amplitude for 38.9 mV", "\x03")});
    EXPECT_THROW((void)r.entry(), BreakUnwind);
    Lines want = {"calstatus?"};
    for (int i : r.indexes) want.push_back(kSensSetup[i]);
    expect_sequence(sent(), want);
  }
}

TEST_F(CalCommandsTest, AutocalBrightRunsTheTriggersAutocalAgainAfterEachChange) {
  start_bench("calconst.130 = 100\nenhanced = yes\n");
  script({type("Was intensity level during cal OK?", "3\n"),
          type("Was intensity level during cal OK?", "4\n"), first("Was intensity level")});
  ASSERT_EQ(autocal_bright(), 0) << error_text();
  const Lines autocal = {"srqmask opcmpl:on", "autocal triggers", "srqmask opcmpl:off"};
  expect_sequence(sent(), Lines{"calstatus?", "mcalconstant?130"} + autocal +
                              Lines{"mcalconstant 130:110.000000"} + autocal +
                              Lines{"mcalconstant 130:100.000000"} + autocal);
  EXPECT_EQ(d_records(), Lines{"P;130;100.000000; ; ; ; ; ;Info Only - Calconstant;"});
}

TEST_F(CalCommandsTest, AutosetBrightChecksItsRangeThenTunes) {
  start_bench("calconst.337 = 1.5\n");
  script({type("Shall I set it to its default level?", "1\n"),
          type("Is trace intensity level OK?", "2\n"), first("Is trace intensity level OK?")});
  ASSERT_EQ(autoset_bright(), 0) << error_text();
  expect_sequence(sent(), {"mcalconstant?337", "mcalconstant 337:1.950000", "trace1 desc:l1",
                           "mcalconstant?337", "autoset start:all", "mcalconstant 337:2.050000"});
  EXPECT_EQ(d_records(), Lines{"P;337;2.050000;;;;;;Info Only - Calconstant 337;"});
}

TEST_F(CalCommandsTest, SaveFactorySavesBetweenItsMaskChanges) {
  start_bench("");
  script({type("Calibration Constants Saved in EEROM", "\n")});
  ASSERT_EQ(save_factory(), 0) << error_text();
  expect_sequence(sent(), {"srqmask opcmpl:on", "savefactory", "srqmask opcmpl:off"});
}

TEST_F(CalCommandsTest, GratPrepVerticalPartRunsTheDetectorForEachPhase) {
  start_bench(
      "calconst.132 = 2000\ncalconst.133 = 1000\ncalconst.6 = 100\ncalconst.9 = 300\n"
      "calconst.10 = 500\n");
  script({type("Which calibration step(s) do you wish to run?", "2\n")});
  for (int i = 0; i < 5; ++i) script({first("Calibrating gratdetect")});
  ASSERT_EQ(grat_prep(), 0) << error_text();
  expect_sequence(sent(),
                  {"trace1 desc:sto1;display vectors", "mcalconstant?132", "mcalconstant?133",
                   "mcalconstant?10", "mcalconstant?6", "mcalconstant 6:90.000000",
                   // vplus3: level, position, amplitude
                   "srqmask opcmpl:on;gratdetect vplus3: 2000",
                   "srqmask opcmpl:on;gratdetect vplus3: 2000", "mcalconstant 10:500.000000",
                   "srqmask opcmpl:on;gratdetect vplus3: 2000", "mcalconstant 6:90.000000",
                   // vminus3: level, amplitude
                   "srqmask opcmpl:on;gratdetect vminus3: 1000",
                   "srqmask opcmpl:on;gratdetect vminus3: 1000", "mcalconstant 6:90.000000"});
}

TEST_F(CalCommandsTest, GratPrepEveryAnswerMovesItsLevelOrConstantItsOwnWay) {
  // Each phase of the first step answered with every judgement in turn, then "OK"; the
  // levels and constants as the detector commands and the constant writes show them.
  struct Row {
    const char* model;
    const char* part;  // the menu answer: 2 vertical only, 3 horizontal only
    int later;         // the judgements of the later steps, all "OK"
    Lines levels;
    std::string position;  // the position constant's writes' prefix
    Lines positions;
    Lines amplitudes;
  };
  const std::string v = "srqmask opcmpl:on;gratdetect vplus3: ";
  const std::string h = "srqmask opcmpl:on;gratdetect hx1plus4: ";
  const Row rows[] = {
      {"58604A",
       "2\n",
       2,
       {v + "2000", v + "1925", v + "1900", v + "1925", v + "2000"},
       "mcalconstant 10:",
       {"mcalconstant 10:520.000000", "mcalconstant 10:530.000000", "mcalconstant 10:520.000000",
        "mcalconstant 10:500.000000", "mcalconstant 10:500.000000"},
       // Lowered by 10 (the model begins "58604"), then steps of 5 and 2 (not exactly 58604).
       {"mcalconstant 6:90.000000", "mcalconstant 6:85.000000", "mcalconstant 6:83.000000",
        "mcalconstant 6:85.000000", "mcalconstant 6:90.000000", "mcalconstant 6:90.000000"}},
      {"58604",
       "3\n",
       14,
       {h + "1500", h + "1575", h + "1600", h + "1575", h + "1500"},
       "mcalconstant 9:",
       {"mcalconstant 9:280.000000", "mcalconstant 9:270.000000", "mcalconstant 9:280.000000",
        "mcalconstant 9:300.000000", "mcalconstant 9:300.000000"},
       {"mcalconstant 6:90.000000", "mcalconstant 6:80.000000", "mcalconstant 6:75.000000",
        "mcalconstant 6:80.000000", "mcalconstant 6:90.000000", "mcalconstant 6:90.000000"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model);
    TearDown();
    SetUp();
    std::ofstream(at(std::string("orbvelk/") + r.model + ".EIS"))
        << "# $Header: " << r.model << ".EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n";
    start_bench(std::string("model = ") + r.model +
                    "\ncalconst.132 = 2000\ncalconst.133 = 1000\ncalconst.115 = 1500\n"
                    "calconst.116 = 1400\ncalconst.117 = 1300\ncalconst.118 = 1200\n"
                    "calconst.121 = 1100\ncalconst.122 = 900\ncalconst.123 = 800\n"
                    "calconst.124 = 700\ncalconst.6 = 100\ncalconst.9 = 300\ncalconst.10 = 500\n",
                r.model);
    script({type("Which calibration step(s) do you wish to run?", r.part)});
    for (int phase = 0; phase < 3; ++phase)
      for (const char* answer : {"2\n", "3\n", "4\n", "5\n", "1\n"})
        script({type("Calibrating gratdetect", answer)});
    for (int i = 0; i < r.later; ++i) script({first("Calibrating gratdetect")});
    ASSERT_EQ(grat_prep(), 0) << error_text();
    const Lines runs = sent_with(r.levels.front().substr(0, r.levels.front().rfind(' ') + 1));
    ASSERT_GE(runs.size(), 5u);
    EXPECT_EQ(Lines(runs.begin(), runs.begin() + 5), r.levels);
    EXPECT_EQ(sent_with(r.position), r.positions);
    const Lines amplitudes = sent_with("mcalconstant 6:");
    ASSERT_GE(amplitudes.size(), 6u);
    EXPECT_EQ(Lines(amplitudes.begin(), amplitudes.begin() + 6), r.amplitudes);
  }
}

TEST_F(CalCommandsTest, EnhancedAccuracyRestoresTheMaskItFoundOnEveryOutcome) {
  struct Row {
    const char* name;
    int16_t (*entry)();
    const char* profile;
    int16_t result;
  };
  // autocal_trig through the common service, the trigger sensitivities through their own
  // variant of it.
  const Row rows[] = {{"autocal_trig", autocal_trig, "", 0},
                      {"autocal_trig", autocal_trig, "plugin = no\n", -1},
                      {"trig_sens_delay", trig_sens_delay, "plugin = no\n", -1},
                      {"trig_sens_main", trig_sens_main, "warmup_ms = 900000\n", -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + r.profile);
    TearDown();
    SetUp();
    start_bench(r.profile);
    if (r.result == 0) script({type("Autocal triggers calibration completed.", "\n")});
    EXPECT_EQ(r.entry(), r.result) << error_text();
    const Lines sent = sent_without_srq_queries();
    ASSERT_GE(sent.size(), 4u);
    // The mask query's reply goes back unchanged as a command after the self calibration.
    expect_sequence(Lines(sent.begin(), sent.begin() + 4),
                    {"calstatus?", "srqmask?opcmpl", "srqmask opcmpl:on;selfcal force", sent[3]});
    EXPECT_EQ(sent[3].rfind("SRQMASK OPCMPL", 0), 0u) << sent[3];
    if (r.result == -1) {
      EXPECT_EQ(sent.size(), 4u) << "nothing after a failed self calibration";
    }
  }
}

// The operator finds the top (or the bottom) of the stable range by turning the knob
// through it and watching the trace.
class TrigSensCommandsTest : public CalCommandsTest {
 protected:
  std::string find_edge(const std::string& knob, bool top) {
    clock_->advance_by(1000);
    const std::string trace = knob.substr(0, knob.find('_')) + "_trace";
    double edge = 0;
    bool found = false;
    for (int n = 0; n <= 2000; ++n) {
      const double level = -0.1 + n * 0.0001;
      unit().bench_set(knob, level);
      if (unit().bench_get(trace) == 1.0 && (top || !found)) {
        edge = level;
        found = true;
      }
    }
    unit().bench_set(knob, edge);
    return "\n";
  }
};

TEST_F(TrigSensCommandsTest, EachRaisingStepWritesReselectsAndTestsTheFiring) {
  struct Row {
    const char* name;
    int16_t (*entry)();
    const char* knob;
    std::string t;  // as the commands spell the trigger
    const char* view;
    const char* press;
    const char* first_write;
  };
  const Row rows[] = {
      {"trig_sens_main", trig_sens_main, "trmain_level", "MAIN",
       "tbdisplay view: main;tbgateout main", "abstouch 5,17; abstouch 0,0",
       "mcalconstant 52:760.000000"},
      {"trig_sens_delay", trig_sens_delay, "tr1delay_level", "1DELAY",
       "tbdisplay view: delay;tbgateout delay", "abstouch 5,17; abstouch 2,0",
       "mcalconstant 55:760.000000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    start_bench("enhanced = yes\n");
    const std::string knob = r.knob;
    script({set("Set Frequency Synthesizer amplitude for 38.9 mV", "synth_mv", 38.9, "\n"),
            Step{"Getting High Trigger Level", [this, knob] { return find_edge(knob, true); }},
            Step{"Getting Low Trigger Level", [this, knob] { return find_edge(knob, false); }},
            type("Set Frequency Synthesizer amplitude for 74.2 mV", "\x03")});
    EXPECT_THROW((void)r.entry(), BreakUnwind);
    const Lines sent = sent_without_srq_queries();
    // From the sensitivity's selection to the first firing test.
    auto at = std::find(sent.begin(), sent.end(), "tr1delay sens:high;trmain sens:high");
    ASSERT_NE(at, sent.end());
    const size_t i = static_cast<size_t>(at - sent.begin());
    ASSERT_GE(sent.size(), i + 16);
    const std::string k = std::string(r.first_write).substr(13, 2);
    const Lines head(sent.begin() + static_cast<long>(i), sent.begin() + static_cast<long>(i) + 16);
    const std::string t = r.t;
    std::string upper = t;  // the level query spells the header in capitals
    // The level at the stable range's middle, one firing test at the starting constant
    // (a trigger that never fires there fails), then the first raising step.
    expect_sequence(
        head, {"tr1delay sens:high;trmain sens:high", r.view, "mcalconstant?" + k, r.press,
               "TR" + upper + "?LEVEL", r.press, "TR" + upper + "?LEVEL", head[7],
               "srqmask opcmpl:on;ctreset", "srqmask opcmpl:off;ctresult?", r.first_write,
               "tr" + t + "?sens", "tr" + t + " sens:low", "tr" + t + " sens:high", head[14],
               "srqmask opcmpl:on;ctreset"});
    // The middle of the stable range, and the sensitivity as the unit gave it back.
    EXPECT_EQ(head[7].rfind("tr" + t + " level:", 0), 0u) << head[7];
    EXPECT_EQ(head[14].rfind("TR" + upper + " SENS", 0), 0u) << head[14];
  }
}

class CalWriteFailureTest : public FailingWriteTest {};

TEST_F(CalWriteFailureTest, AutocalSweepsStopsAtARefusedInit) {
  start_failing("", "init");
  operator_answers({{"Autocal sweeps calibration completed.", "\n"}});
  EXPECT_EQ(autocal_sweeps(), -1);
  EXPECT_TRUE(failed());
  EXPECT_EQ(sent_from_failure(), Lines{"init"}) << "nothing after the refused write";
  EXPECT_EQ(error_text(), "DUT I/O ERROR-> WRITE FAILED");
}

}  // namespace
