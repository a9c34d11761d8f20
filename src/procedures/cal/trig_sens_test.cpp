// The trigger-sensitivity calibrations against the simulated unit: the operator sets the
// synthesizer and finds the stable trigger range with the level knob, the station raises
// each sensitivity constant until the trigger stops firing on the test amplitude.
#include <cstdio>
#include <string>
#include <vector>

#include "procedures/cal/cal_lib.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

class TrigSensTest : public BenchTest {
 protected:
  // The operator's part of one sensitivity: the synthesizer, then the top and the bottom
  // of the stable range, found by turning the knob through it in 0.1 mV steps and
  // watching the trace.
  void sensitivity(const std::string& knob, double millivolts) {
    char synth[80];
    std::snprintf(synth, sizeof synth, "Set Frequency Synthesizer amplitude for %g mV", millivolts);
    script({set(synth, "synth_mv", millivolts, "\n"),
            Step{"Getting High Trigger Level", [this, knob] { return find_edge(knob, true); }},
            Step{"Getting Low Trigger Level", [this, knob] { return find_edge(knob, false); }}});
  }
  std::string find_edge(const std::string& knob, bool top) {
    clock_->advance_by(1000);  // the unit has read every command by now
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
    EXPECT_TRUE(found) << knob;
    unit().bench_set(knob, edge);
    return "\n";
  }
  void whole_run(const std::string& knob) {
    sensitivity(knob, 38.9);
    sensitivity(knob, 74.2);
    sensitivity(knob, 116);
    script({type("Trigger Sensitivity Calibration Completed", "\n")});
  }
  // How often the raising loop started: a level command followed by a constant write
  // (past the firing test at the starting constant).
  int raising_loops(const std::string& level_prefix) const {
    int n = 0;
    for (size_t i = 0; i + 1 < sent_.size(); ++i) {
      if (sent_[i].rfind(level_prefix, 0) != 0) continue;
      size_t j = i + 1;
      while (j < sent_.size() && (sent_[j].rfind("srqmask opcmpl:", 0) == 0 ||
                                  sent_[j] == "STBYTE?" || sent_[j] == "EVENT?"))
        ++j;
      n += j < sent_.size() && sent_[j].rfind("mcalconstant 5", 0) == 0;
    }
    return n;
  }
  int count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : sent_) n += l == line;
    return n;
  }
};

TEST_F(TrigSensTest, MainConstantsRaisedUntilTheTriggerStopsFiring) {
  start_bench("");
  whole_run("trmain_level");
  ASSERT_EQ(trig_sens_main(), 0) << error_text();
  // The trigger stops firing on 38.9, 74.2 and 116 mV past 1111, 1579 and 2071 counts.
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{
                "P;52;1120;;750;;1500;;Info Only - Trigger Calconstant 52;;",
                "P;51;1580;;1250;;1900;;Info Only - Trigger Calconstant 51;;",
                "P;50;2080;;1700;;2400;;Info Only - Trigger Calconstant 50;;"}));
  EXPECT_EQ(unit().calconst(52), 1120);
  EXPECT_EQ(unit().calconst(50), 2080);
  EXPECT_EQ(sent_with("mcalconstant 52:").front(), "mcalconstant 52:760.000000");
  EXPECT_EQ(count("trMAIN sens:low"), (1120 - 750 + 1580 - 1000 + 2080 - 1250) / 10);
  EXPECT_EQ(count("autocal triggers"), 1);
  EXPECT_EQ(sent_with("TRMAIN?LEVEL").size(), 6u);
  EXPECT_EQ(count("tbdisplay view: main;tbgateout main"), 3);
  EXPECT_EQ(sent_with("trMAIN level:").front(), "trMAIN level:0.000000");
  // One stable check per sensitivity, eleven levels each.
  EXPECT_EQ(sent_with("trMAIN level:-0.050").size(), 3u);
  EXPECT_EQ(sent_with("trMAIN level:0.050").size(), 3u);
  EXPECT_EQ(raising_loops("trMAIN level:"), 3);
}

TEST_F(TrigSensTest, DelayedConstantsAreItsOwn) {
  start_bench("bench.sens_delay_medium = 0.1\n");
  whole_run("tr1delay_level");
  ASSERT_EQ(trig_sens_delay(), 0) << error_text();
  // A medium comparator 10 % stiffer stops at 1440 instead of 1580.
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{
                "P;55;1120;;750;;1500;;Info Only - Trigger Calconstant 55;;",
                "P;54;1440;;1250;;1900;;Info Only - Trigger Calconstant 54;;",
                "P;53;2080;;1700;;2400;;Info Only - Trigger Calconstant 53;;"}));
  EXPECT_EQ(unit().calconst(52), 0);  // the main trigger's constants are not this test's
  EXPECT_EQ(sent_with("TR1DELAY?LEVEL").size(), 6u);
  EXPECT_EQ(count("tbdisplay view: delay;tbgateout delay"), 3);
  EXPECT_EQ(count("abstouch 5,17; abstouch 2,0"), 6);
}

TEST_F(TrigSensTest, AConstantStillFiringPastItsHighLimitFailsWithThatValueAndStopsTheTest) {
  // A high-sensitivity comparator 30 % soft would need 1588 counts: still firing at
  // 1500, the loop takes one step more and the record carries the value that is out.
  start_bench("bench.sens_main_high = -0.3\n");
  sensitivity("trmain_level", 38.9);
  script({type("Calconstant 52 out of spec.", "\n")});
  EXPECT_EQ(trig_sens_main(), -1);
  EXPECT_EQ(error_text(), "Trigger Sensitivity Constant out of spec.");
  EXPECT_EQ(d_records(), std::vector<std::string>{
                             "F;52;1510;;750;;1500;;Info Only - Trigger Calconstant 52;;"});
  EXPECT_NE(screens_.back().find("Value: 1510 Lo spec: 750 Hi spec: 1500"), std::string::npos)
      << screens_.back();
  EXPECT_EQ(sent_with("mcalconstant 52:").back(), "mcalconstant 52:1510.000000");
  EXPECT_EQ(count("autocal triggers"), 0);
  EXPECT_TRUE(sent_with("tr1delay sens:medium").empty());
}

TEST_F(TrigSensTest, ASkewedComparatorMovesMidAndRaisesAgain) {
  // More of the hysteresis above the level moves the stable range down as the constant
  // grows; the unstable-trigger check finds the firing band and raising goes on from it.
  start_bench("bench.sens_skew_main = 0.5\n");
  whole_run("trmain_level");
  ASSERT_EQ(trig_sens_main(), 0) << error_text();
  // The comparator stops firing at the operator's middle earlier than a symmetric one,
  // and the checks find it firing below: the raising loop starts again at least once.
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{
                "P;52;1010;;750;;1500;;Info Only - Trigger Calconstant 52;;",
                "P;51;1540;;1250;;1900;;Info Only - Trigger Calconstant 51;;",
                "P;50;2050;;1700;;2400;;Info Only - Trigger Calconstant 50;;"}));
  EXPECT_GT(raising_loops("trMAIN level:"), 3);
}

TEST_F(TrigSensTest, ATriggerThatNeverFiresFailsAtItsStartingConstant) {
  // No signal on the trigger input: the operator finds no stable range and answers both
  // prompts as they stand; the station must not raise the constant one step and pass it.
  start_bench("");
  script({set("Set Frequency Synthesizer amplitude for 38.9 mV", "synth_mv", 0, "\n"),
          type("Getting High Trigger Level", "\n"), type("Getting Low Trigger Level", "\n"),
          type("Calconstant 52: the trigger never fired.", "\n")});
  EXPECT_EQ(trig_sens_main(), -1);
  EXPECT_EQ(error_text(), "Trigger Sensitivity Constant out of spec.");
  EXPECT_EQ(d_records(), std::vector<std::string>{
                             "F;52;750;;750;;1500;;Info Only - Trigger Calconstant 52;;"});
  EXPECT_NE(screens_.back().find("Value: 750 Lo spec: 750 Hi spec: 1500"), std::string::npos)
      << screens_.back();
  EXPECT_TRUE(sent_with("mcalconstant 52:").empty());
  EXPECT_EQ(count("autocal triggers"), 0);
}

TEST_F(TrigSensTest, ALevelReplyThatDoesNotScanStopsTheTestWithNothingLogged) {
  start_bench("garbage = trmain\n");
  script({set("Set Frequency Synthesizer amplitude for 38.9 mV", "synth_mv", 38.9, "\n"),
          type("Getting High Trigger Level", "\n")});
  EXPECT_EQ(trig_sens_main(), -1);
  EXPECT_EQ(get_error_number(), 100);
  EXPECT_TRUE(d_records().empty());
  EXPECT_TRUE(sent_with("mcalconstant 52:").empty());
}

TEST_F(TrigSensTest, EnhancedAccuracyWithoutThePlugInHasTheTestsOwnText) {
  start_bench("plugin = no\n");
  EXPECT_EQ(trig_sens_delay(), -1);
  EXPECT_EQ(error_text(), "Enhanced Accuarcy requires an 58K plug in.");
  EXPECT_TRUE(sent_with("mcalconstant").empty());
}

TEST_F(TrigSensTest, EnhancedAccuracyBeforeWarmUpHasTheTestsOwnText) {
  start_bench("warmup_ms = 900000\n");
  EXPECT_EQ(trig_sens_main(), -1);
  EXPECT_EQ(error_text(), "Enhanced Accuracy NOT available until after warmup");
  EXPECT_TRUE(sent_with("mcalconstant").empty());
}

// The firing test reads the counter after its operation-complete request, 467 or 468,
// or after 5 s without one; any other event is a counter failure.
TEST_F(TrigSensTest, TheFiringTestTakesEvents467And468OrATimeOutAndRefusesOthers) {
  struct Row {
    const char* profile;
    int16_t result;
    int64_t from_ms, to_ms;  // the counter read this long after the test began
  };
  const Row rows[] = {{"counter_event = 467\n", 0, 300, 1000},
                      {"counter_event = 468\n", 0, 300, 1000},
                      {"counter_ms = 60000\n", 0, 5000, 6000},
                      {"counter_event = 450\n", -1, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.profile);
    TearDown();
    SetUp();
    start_bench(r.profile);
    const int64_t before = clock_->now_ms();
    int64_t read_at = 0;
    on_command({"srqmask opcmpl:off;ctresult?", 1, [&] { read_at = clock_->now_ms(); }});
    bool fires = true;
    EXPECT_EQ(firing_test(&fires), r.result);
    if (r.result == -1) {
      EXPECT_EQ(error_text(), "DUT Counter/Timer Failed");
      EXPECT_EQ(read_at, 0);
      continue;
    }
    EXPECT_GE(read_at - before, r.from_ms);
    EXPECT_LT(read_at - before, r.to_ms);
  }
}

TEST(TrigSensLimits, RaisingStopsWhenTheTriggerStopsOrAtTheHighLimit) {
  struct Row {
    bool fires;
    int value;
    bool stops;
  };
  const CalWindow w = sensitivity_window(52);
  for (const Row& r : {Row{true, 1490, false}, Row{true, 1500, false}, Row{false, 760, true},
                       Row{false, 1500, true}, Row{true, 1510, true}})
    EXPECT_EQ(raising_stops(r.fires, r.value, w), r.stops) << r.value;
  struct Window {
    int constant;
    double low, high;
  };
  for (const Window& x : {Window{50, 1700, 2400}, Window{53, 1700, 2400}, Window{51, 1250, 1900},
                          Window{54, 1250, 1900}, Window{52, 750, 1500}, Window{55, 750, 1500}}) {
    EXPECT_EQ(sensitivity_window(x.constant).low, x.low) << x.constant;
    EXPECT_EQ(sensitivity_window(x.constant).high, x.high) << x.constant;
  }
}

}  // namespace
