// The whole command sequence of one run of each trigger procedure against the simulated
// unit, compared with the procedure sheet's lists written out here (the station's
// service-request polls left out; the level searches' probes left out by their command
// words and counted instead).
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "logging/limits.h"
#include "procedures/failing_write_test.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

using Lines = std::vector<std::string>;

// Takes the left list by value and appends to that copy, so a chain of + builds up from left to
// right and leaves the named lists below unchanged for reuse.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Walks both lists to the first index where they differ. If one list is just the start of the
// other, the shorter side reads "(end)", which tells a missing command from a changed one.
std::string first_difference(const Lines& got, const Lines& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "line " + std::to_string(i) + ": sent \"" + (i < got.size() ? got[i] : "(end)") +
         "\", expected \"" + (i < want.size() ? want[i] : "(end)") + "\"";
}

bool starts(const std::string& l, const char* prefix) {
  // Searching backwards from position 0 can match only at the start of the line, so this is a
  // prefix test that doesn't scan the rest.
  return l.rfind(prefix, 0) == 0;
}

// Shared by the tests that compare whole command lists. probes_ is refilled by each call of
// without_level_probes(), so a test reads it after that call.
class TriggerCommandsTest : public BenchTest {
 protected:
  static constexpr const char* kUnit = "model = 58604\nfirmware = V2.8\nenhanced = yes\n";
  void expect_sequence(const Lines& got, const Lines& want) {
    EXPECT_EQ(got, want) << first_difference(got, want);
  }
  // The lines sent without the bisection probes of the internal and external level
  // searches; probes_ counts their reset queries (one per probe).
  Lines without_level_probes() {
    Lines out;
    // Reset here so that a second call doesn't add to the first one's count.
    probes_ = 0;
    for (const std::string& l : sent_without_srq_queries()) {
      // Each probe ends in exactly one reset query, whichever trigger is searched, which makes the
      // query the thing to count. The level writes vary in number: two for a main probe, four for
      // a delayed one. The "tr1d level:" prefix also drops the combined write that moves both
      // delayed levels.
      if (l == "trmain?reset" || l == "tr1delay?reset" || l == "tr2delay?reset") {
        ++probes_;
      } else if (!starts(l, "trmain level:") && !starts(l, "tr1delay level:") &&
                 !starts(l, "tr2delay level:") && !starts(l, "tr1d level:")) {
        out.push_back(l);
      }
    }
    return out;
  }
  int probes_ = 0;
};

// Runs all three triggers to a pass. The expected list shows that the slopes go back to plus
// before each trigger's set-up and that the relay command comes once, at the very end.
TEST_F(TriggerCommandsTest, IntTrigAccPcSetsUpEachTriggerAndStepsTheReference) {
  start_bench(kUnit);
  script({type("main triggers PASSED", "\n"), type("delay1 triggers PASSED", "\n"),
          type("delay2 triggers PASSED", "\n"), type("Trigger Level Accuracy PASSED", "\n")});
  ASSERT_EQ(int_trig_acc_pc(), 0) << error_text();
  const Lines plus = {"trm slope:plus;tr1d slope:plus;tr2d slope:plus"};
  // Codes for -5, 0 and +5 divisions, then the minus-slope point. The last command has no space
  // after "dac:" because the procedure sends it from a separate constant.
  const Lines levels = {"setcvr dac: 1023", "setcvr dac: 2048", "setcvr dac: 3073",
                        "trm slope:minus;tr1d slope:minus;tr2d slope:minus", "setcvr dac:2048"};
  expect_sequence(
      without_level_probes(),
      Lines{"calstatus?"} + plus +
          Lines{"intensity main:10,delay:10", "trace1 desc:l1;chl1 sens:1.0,impedance:1e6",
                "trmain mode: norm,sens:high;", "setcvr attn/gnd:15;setcvr attn/gnd:11",
                "setcvr attn/gnd:3;setcvr attn/gnd:0"} +
          levels + plus +
          Lines{"tbmain time: 0.5;trace2 desc:trace1vswin1", "win1 delay:0;wtmode mode:trigger"} +
          levels + plus +
          Lines{"tbmain time: 0.5;trace2 desc:trace1vswin2", "win2 delay:0;wtmode mode:trigger"} +
          levels + Lines{"setcvr attn/gnd:16"});
  // The search starts 1.0 division wide and stops at 0.01 or less: six halvings leave 0.0156, the
  // seventh leaves 0.0078.
  EXPECT_EQ(probes_, 3 * 4 * 7);  // seven probes for each of the four levels of a trigger
}

// Answer 1 at the first menu takes the run through all four inputs. Each passes and the
// readjustment is declined with 2, so the expected list holds no constant writes.
TEST_F(TriggerCommandsTest, ExtTrigChecksTheFourInputsWithTheirSetUpsAndRelays) {
  start_bench(kUnit);
  script({type("Which trigger to you wish to verify/calibrate?", "1\n")});
  for (const char* title : {"TRMAIN EXT ACCURACY PASSED", "TRMAIN EXT/5 ACCURACY PASSED",
                            "TR1DELAY EXT ACCURACY PASSED", "TR1DELAY EXT/5 ACCURACY PASSED"})
    script({type(title, "\n"), type("Do You wish to readjust?", "2\n")});
  ASSERT_EQ(ext_trig(), 0) << error_text();
  // One input's four points after its relays: codes 1638 above and below 2048 with 2048 between
  // them on plus slope, then 2048 again on minus slope. This is the order in which ext_correction
  // takes its levels.
  auto points = [](const Lines& relays) {
    return relays + Lines{"setcvr dac: 3686", "trm slop:plus;tr1d slop:plus",
                          "setcvr dac: 2048", "trm slop:plus;tr1d slop:plus",
                          "setcvr dac: 410",  "trm slop:plus;tr1d slop:plus",
                          "setcvr dac: 2048", "trm slop:minus;tr1d slop:minus"};
  };
  // Both relay lists serve twice, since the main and the delayed trigger use the same relays for
  // the same kind of input.
  const Lines ext1 = {"setcvr attn/gnd:15", "setcvr attn/gnd:11", "setcvr attn/gnd:4",
                      "setcvr attn/gnd:1"};
  const Lines ext5 = {"setcvr attn/gnd:3", "setcvr attn/gnd:2"};
  expect_sequence(without_level_probes(),
                  Lines{"calstatus?", "TRMAIN COUPLING:DC,SENSITIVITY:HIGH,MODE:NORM",
                        "TR1DELAY COUPLING:DC,SENSITIVITY:HIGH", "TRACE1 DESC:L1,VPOS:1",
                        "TRACE2 DESC:TRACE1VSWIN1,VPOS:-1", "WIN1 DELAY:0;WTMODE MODE:TRIGGER",
                        "trmain source:ext"} +
                      points(ext1) + Lines{"trmain source:ext/5"} + points(ext5) +
                      Lines{"tbmain time:0.5;trmain slope:plus,source:ext",
                            "tbdelay time:0.2;tr1delay source:ext"} +
                      points(ext1) + Lines{"trmain source:ext/5;tr1delay source:ext/5"} +
                      points(ext5) + Lines{"SETCVR ATTN/GND:16"});
  // Four inputs with four points each make 16 searches. This is a lower bound on the total, not an
  // exact count as in the internal test.
  EXPECT_GT(probes_, 16 * 4);
}

// An empty answer to the recalibration question takes the menu's preselected entry, which is No
// after a pass, so each trigger is verified once and no constants are touched.
TEST_F(TriggerCommandsTest, LineTrigSetsUpBothTriggersAndCountsOnTheLine) {
  start_bench(kUnit);
  script({type("Hi level:", "\n"), type("Main Line Triggers passed.  Do you want to recal?", "\n"),
          type("Hi level:", "\n"),
          type("Delayed Line Triggers passed.  Do you want to recal?", "\n")});
  ASSERT_EQ(line_trig(), 0) << error_text();
  Lines got;
  int counts = 0;
  for (const std::string& l : sent_without_srq_queries()) {
    // Each count ends with one stop-and-read query, so these stand for the probes. The level,
    // start and stop lines are then left out of the compared list.
    if (l == "CTTO UPD:STOP;CTRESU?") ++counts;
    if (l.find(" LEV:") == std::string::npos && l != "CTRESE;CTTO UPD:STAR" &&
        l != "CTTO UPD:STOP;CTRESU?")
      got.push_back(l);
  }
  // Sent for both triggers, each time after the trigger's own set-up. The main trigger has no
  // lines of its own, so there it follows the trace set-up directly.
  const Lines counter = {"CTMEAS TOTAL",
                         "CTTOTAL GATING:OFF,SOURCE:MDTRIG,UPD:STOP;CTRESET",
                         "TRMAIN SOURCE:Line,COUPLING:DC,SENS:HIGH",
                         "TRMAIN MODE:NORM",
                         "TBMAIN TIME:2E-3,MAG:OFF,POS:0",
                         "TBDISPLAY VIEW:BOTH,MUX:ALT"};
  expect_sequence(
      got, Lines{"INTENSITY Main:25,DELAY:25", "TRACE1 DES:L1,VPO:2", "CHL1 COUPLING:OFF"} +
               counter + Lines{"TRMAIN slope: plus", "TRMAIN slope: minus"} +
               Lines{"TRACE1 DES:L1,VPO:2", "CHL1 COUPLING:OFF", "TRACE2 DES:TRACE1 VS WIN1,VPO:-2",
                     "WTMODE MODE:TRIGGER", "WIN1 DELAY:0", "TBDELAY TIME:1E-3,MAG:OFF,POS:0",
                     "TR1DELAY SOURCE:Line,COUPLING:DC,SENS:HIGH"} +
               counter + Lines{"TR1DELAY slope: plus", "TR1DELAY slope: minus"});
  // Each search halves 20 V down to 0.025: ten counts, two searches per trigger.
  EXPECT_EQ(counts, 4 * 10);
}

// The limit files are written before the bench starts. The counts 1160 and 1000 in them are the
// ones expected in the HOLDOFF event commands further down.
TEST_F(TriggerCommandsTest, HoldoffByEventsSetsUpThenRunsItsThreeSteps) {
  std::ofstream(at("orbvelk/58604.EIS"))
      << "# $Header: 58604.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n"
      << "one_start_off  0 1160  1.161e-3 2e-6   1.161e-3 2e-6\n"
      << "one_start_on   0 1000  1.001e-5 2e-8   1.001e-5 2e-8\n";
  std::ofstream(at("orbvelk/58604.NUM"))
      << "# $Header: 58604.NUM,v 1.4 26/12/01 09:30:00 stationlab Exp $\n"
      << "holdoff_by_events   one_start_off one_start_on\n";
  num_free();
  start_bench(kUnit);
  // The answers must stand in the order the prompts appear. The set() entry also changes the
  // simulated external source to 100 MHz, which the One Start ON step needs in place before it
  // measures.
  script({type("Please set the Time Mark Generator for 1us markers", "\n"),
          type("PASSED One Start OFF Step", "\n"),
          type("Please set the Time Mark Generator for 1us markers", "\n"),
          type("center vertical graticule using the DUT right knob.", "\n"),
          type("on each increment.", "\n"), type("0.4 divisions?", "1\n"),
          type("PASSED COUNTER CHAIN INTEGRITY STEP", "\n"),
          set("Please set the RF Synthesizer to 100MHz.", "EXT_SOURCE_HZ", 100e6, "\n"),
          type("PASSED One Start ON Step", "\n"), type("PASSED", "\n")});
  ASSERT_EQ(holdoff_by_events(), 0) << error_text();
  // The commands of one period measurement. They are expected in the first and the last step; the
  // counter chain step between them sends two ABS lines instead.
  const Lines period = {"SRQMASK opcmpl:on;CTMEAS period;CTPERIOD UPDATE:manual",
                        "SRQMASK opcmpl:off", "CTRESULT?;CTMEAS off"};
  expect_sequence(sent_without_srq_queries(),
                  Lines{"CTCLOCK ext10MHz ", "TRACE1 des:L1,vpos:-1", "CHL1 imp:50,sens:500E-3",
                        "TRMAIN source:ext/5;TRMAIN source:L1,level:500E-3,mode:norm,sens:high",
                        "TR1DELAY source:ext,level:0,sens:high", "TRAEXT level:1.5",
                        "HOLDOFF type:event;HOEVENT mode:runs,count:dlytrig,start:maintrig",
                        "CTPERIOD source:aext", "TBMAIN time:5E-9,pos:4.4",
                        "HOEVENT onestart:off;HOLDOFF event:1160"} +
                      period +
                      Lines{"TBMAIN time:100E-9,pos:-2.3",
                            "HOEVENT onestart:off;HOLDOFF event:1160", "ABS 2,17", "ABS 5,18",
                            "TBMAIN time:5E-9,pos:4.4", "HOEVENT onestart:on;HOLDOFF event:1000"} +
                      period);
}

}  // namespace

namespace {

// The constant numbers of the calibration-constant reads and writes, in order, each
// run of one number counted once.
std::vector<int> constants_touched(const Lines& sent) {
  // Both prefixes are 13 characters long, so rest starts at the number for a read and a write
  // alike. atoi stops at the colon: a write such as "mcalconstant 102:1.0,112:0.5" yields 102
  // alone, and 112 shows up through its own read.
  std::vector<int> out;
  for (const std::string& l : sent) {
    const char* rest = nullptr;
    if (starts(l, "mcalconstant?"))
      rest = l.c_str() + 13;
    else if (starts(l, "mcalconstant "))
      rest = l.c_str() + 13;
    if (!rest) continue;
    const int n = std::atoi(rest);
    // Only neighbouring repeats are merged: 95, 95, 105, 95 becomes 95, 105, 95.
    if (out.empty() || out.back() != n) out.push_back(n);
  }
  return out;
}

// Answer 3 limits the run to the delayed inputs. The simulated gain and offset errors make EXT
// fail first and pass after readjustment.
TEST_F(TriggerCommandsTest, ExtTrigReadjustsTheDelayedInputsWithTheirOwnConstants) {
  start_bench(std::string(kUnit) + "bench.ext_delay_gain = 0.05\nbench.ext_delay_offset = 0.02\n");
  script({type("Which trigger to you wish to verify/calibrate?", "3\n"),
          type("TR1DELAY EXT ACCURACY FAILED", "\n"), type("Do You wish to readjust?", "1\n"),
          type("TR1DELAY EXT ACCURACY PASSED", "\n"),
          // The EXT/5 input passes; readjusted all the same, it takes its own constants.
          type("TR1DELAY EXT/5 ACCURACY PASSED", "\n"), type("Do You wish to readjust?", "1\n"),
          type("TR1DELAY EXT/5 ACCURACY PASSED", "\n")});
  ASSERT_EQ(ext_trig(), 0) << error_text();
  std::vector<int> touched = constants_touched(sent_without_srq_queries());
  // Each pass reads the gain and the offset constant and writes both back.
  EXPECT_EQ(touched.front(), 95);
  // Keeps the first appearance of each number, so the comparison checks the order as well as the
  // set: EXT's pair 95 and 105 comes before EXT/5's pair 96 and 106, however many passes each
  // took.
  std::vector<int> kinds;
  for (int n : touched)
    if (std::find(kinds.begin(), kinds.end(), n) == kinds.end()) kinds.push_back(n);
  EXPECT_EQ(kinds, (std::vector<int>{95, 105, 96, 106}));
}

// Eight passes of at most 16 mV remove no more than 0.128 V of the 0.3 V error, so the input can't
// come into limits however the passes go.
TEST_F(TriggerCommandsTest, ExtTrigReadjustsAnInputThatDoesNotConvergeEightTimes) {
  // 0.3 V off: each pass takes at most 16 mV off; after its eighth pass the input fails.
  start_bench(std::string(kUnit) + "calconst.93 = 1.0\nbench.ext_main_offset = 0.3\n");
  script({type("Which trigger to you wish to verify/calibrate?", "2\n"),
          type("TRMAIN EXT ACCURACY FAILED", "\n"), type("Do You wish to readjust?", "1\n"),
          type("TRMAIN EXT ACCURACY FAILED", "\n")});
  EXPECT_EQ(ext_trig(), -1);
  EXPECT_EQ(error_text(), "TRMAIN EXT ACCURACY FAILED SPECS");
  Lines writes;
  for (const std::string& l : sent_without_srq_queries())
    if (starts(l, "mcalconstant 93:") || starts(l, "mcalconstant 103:")) writes.push_back(l);
  // Gain constant 93 and offset constant 103 are written by separate commands here, two per pass.
  // Exactly 16 shows that the loop ran its full eight passes and then stopped.
  EXPECT_EQ(writes.size(), 2u * 8u);
}

// The main trigger passes and is left alone. The delayed one fails, so the empty answer now takes
// the preselected Yes, and the third "Hi level:" prompt belongs to the verification after
// recalibration.
TEST_F(TriggerCommandsTest, LineTrigRecalibratesTheDelayedPathWithItsOwnConstants) {
  start_bench(
      "model = 58604\nfirmware = V2.8\ncalconst.102 = 1.0\nbench.line_delay_gain = 0.2\n"
      "bench.line_delay_offset = 0.7\n");
  script({type("Hi level:", "\n"), type("Main Line Triggers passed.  Do you want to recal?", "\n"),
          type("Hi level:", "\n"),
          type("Delayed Line Triggers failed.  Do you want to recal?", "\n"),
          type("Hi level:", "\n")});
  ASSERT_EQ(line_trig(), 0) << error_text();
  const Lines sent = sent_without_srq_queries();
  const std::vector<int> touched = constants_touched(sent);
  ASSERT_FALSE(touched.empty());
  // Constants 101 and 111 belong to the main trigger; finding either would mean the delayed pass
  // was still working with the main trigger's data.
  for (int n : touched) EXPECT_TRUE(n == 102 || n == 112) << n;
  Lines writes;
  for (const std::string& l : sent)
    if (starts(l, "mcalconstant 102:")) writes.push_back(l);
  ASSERT_FALSE(writes.empty());
  // Gain and offset travel in one command, so the unit never holds a new gain with an old offset
  // between two writes.
  EXPECT_NE(writes.front().find(",112:"), std::string::npos) << writes.front();
  // The line path takes the new constants up through both sources.
  const auto w = std::find(sent.begin(), sent.end(), writes.front());
  // Guards the two reads past w, and stops the test if the write was the last or last but one line
  // sent.
  ASSERT_LT(w + 2, sent.end());
  EXPECT_EQ(*(w + 1), "trmain source:L1;tr1delay source:L1");
  EXPECT_EQ(*(w + 2), "trmain source:line;tr1delay source:line");
}

// Adds nothing to its base; it gives the failing-write case a suite name of its own.
class TriggerWriteFailureTest : public FailingWriteTest {};

TEST_F(TriggerWriteFailureTest, HoldoffByEventsStopsAtARefusedMeasurement) {
  std::ofstream(at("orbvelk/58604.EIS"))
      << "# $Header: 58604.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n"
      << "one_start_off  0 1160  1.161e-3 2e-6   1.161e-3 2e-6\n"
      << "one_start_on   0 1000  1.001e-5 2e-8   1.001e-5 2e-8\n";
  std::ofstream(at("orbvelk/58604.NUM"))
      << "# $Header: 58604.NUM,v 1.4 26/12/01 09:30:00 stationlab Exp $\n"
      << "holdoff_by_events   one_start_off one_start_on\n";
  num_free();
  // The second argument names the command to refuse. The One Start OFF step is the first to send
  // it, so a single operator answer is enough to get there.
  start_failing("model = 58604\nfirmware = V2.8\n",
                "SRQMASK opcmpl:on;CTMEAS period;CTPERIOD UPDATE:manual");
  operator_answers({{"Please set the Time Mark Generator for 1us markers", "\n"}});
  EXPECT_EQ(holdoff_by_events(), -1);
  EXPECT_TRUE(failed());
  // The test ends there (its "CTMEAS off" finds the line down and never reaches it).
  EXPECT_EQ(sent_from_failure(), Lines{"SRQMASK opcmpl:on;CTMEAS period;CTPERIOD UPDATE:manual"});
  // The write error must reach the caller as it is, not be replaced by a limit failure.
  EXPECT_EQ(error_text(), "DUT I/O ERROR-> WRITE FAILED");
}

}  // namespace
