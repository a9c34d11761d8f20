// The whole command sequence of one run of each counter/timer procedure against the
// simulated unit, compared line by line with the procedure sheet's lists written out
// here (the station's service-request polls left out; the searches of ext_ct, hundreds
// of level probes, left out by their command words and counted instead).
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "logging/limits.h"
#include "procedures/ct/ct_lib.h"
#include "procedures/ct/ct_test_fixture.h"
#include "procedures/failing_write_test.h"
#include "testlib/test_entries.h"

namespace {

using Lines = std::vector<std::string>;

// Taking a by value means the shared lists such as kRefCheck are copied, not altered, when a test
// chains them into one expected sequence.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One CT measurement of the verification tests, then its result query.
Lines ct_measurement(const std::string& what) {
  // The completion mask goes on before the measurement is selected and off before the result is
  // read. A test lists one of these for each reading it expects.
  return {"SRQMASK OPCMPL: ON", "CTMEAS " + what, "CTRESET", "SRQMASK OPCMPL: OFF", "CTRESULT?"};
}
// What kExtRefCheck comes out as when the reference is connected. The set-ups that hold it
// mid-list are split in two in the tests and joined around this line.
const Lines kRefCheck = {"CTCLOCK EXT10MHZ"};
// Sent by ct_finish, once, after the last step's reading.
const Lines kCtEnd = {"CTCLOCK INTERNAL", "CTMEAS OFF", "CLEAR ALL"};

class CtCommandsTest : public CtTest {
 protected:
  Lines sent() const { return sent_without_srq_queries(); }
  // The first difference of two sequences, for a message that shows where they part.
  static std::string first_difference(const Lines& got, const Lines& want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return "line " + std::to_string(i) + ": sent \"" + (i < got.size() ? got[i] : "(end)") +
           "\", expected \"" + (i < want.size() ? want[i] : "(end)") + "\"";
  }
  void expect_sequence(const Lines& got, const Lines& want) {
    // The message is built only when the lists differ, so first_difference has a difference to
    // report.
    EXPECT_EQ(got, want) << first_difference(got, want);
  }
};

TEST_F(CtCommandsTest, CalCtFreqAccSendsItsFourSetUpsInOrder) {
  const Lines before0a = {"TBMAIN TIME: 20.0e-9",
                          "TRACE1 DESCRIPTION: L",
                          "TRACE2 DESCRIPTION: TRACE1VSWIN1",
                          "TRMAIN MODE: AUTO",
                          "TRMAIN COUPLING: DC",
                          "TRMAIN SOURCE: L",
                          "TRMAIN SLOPE: PLUS",
                          "TRMAIN SENSITIVITY: HIGH",
                          "TRMAIN LEVEL: 0.2",
                          "TBDELAY TIME: 20.0e-9",
                          "TR1DELAY COUPLING: DC",
                          "TR1DELAY SOURCE: L",
                          "TR1DELAY SLOPE: PLUS",
                          "TR1DELAY SENSITIVITY: HIGH",
                          "TR1DELAY LEVEL: 0.2",
                          "CTMEAS FREQUENCY",
                          "CTFREQUENCY SOURCE: MAINTRIG",
                          "CTFREQUENCY GATING: OFF",
                          "CTFREQUENCY UPDATE: AUTO",
                          "CTFREQUENCY AVERAGES: 0"};
  const Lines before0b = {"TRACE3 DESCRIPTION: COUNTIN",
                          "TRACE1 VPOSITION: 1.0",
                          "TRACE2 VPOSITION: 4.0",
                          "TRACE3 VPOSITION: -2.0",
                          "WTMODE MODE: TRIGGER",
                          "SELECT TRACE1",
                          "ABSTOUCH 6,20",
                          "ABSTOUCH 5,17"};
  const Lines after0 = {"TRMAIN MODE: NORM", "CTFREQUENCY AVERAGES: 1.0e8",
                        "CTFREQUENCY UPDATE: MANUAL", "CTMEAS OFF"};
  // Serves steps 2 and 4, as the DELAY1 set-up does not depend on the frequency.
  const Lines before1 = {"TRACE2 VPOSITION: 0.0",   "CTFREQUENCY SOURCE: DLY1TRIG",
                         "CTFREQUENCY AVERAGES: 0", "CTFREQUENCY UPDATE: AUTO",
                         "SELECT TRACE2",           "ABSTOUCH 5,17"};
  const Lines after1 = {"CTFREQUENCY AVERAGES: 1.0e8", "CTFREQUENCY UPDATE: MANUAL", "CTMEAS OFF"};
  const Lines before2 = {"TRACE2 VPOSITION: 4.0",   "TBMAIN TIME: 10.0e-9",
                         "TRMAIN MODE: AUTO",       "CTFREQUENCY SOURCE: MAINTRIG",
                         "CTFREQUENCY AVERAGES: 0", "CTFREQUENCY UPDATE: AUTO",
                         "SELECT TRACE1",           "ABSTOUCH 5,17"};
  const Lines after2 = {"TRMAIN MODE: NORM", "CTFREQUENCY AVERAGES: 1.0e10",
                        "CTFREQUENCY UPDATE: MANUAL", "CTMEAS OFF"};
  const Lines after3 = {"CTFREQUENCY AVERAGES: 1.0e10", "CTFREQUENCY UPDATE: MANUAL", "CTMEAS OFF"};

  start_bench(kUnit);
  // The knob moves as the prompts ask: to 1 for the trigger response in step 1, back to 0 before
  // the amplitude check of step 3, then to 1 again. Step 1 has no synthesizer entry, as its set-up
  // passes no note. The MAIN and DELAY1 texts at 500 MHz are both matched by their shared closing
  // line, so the order of the entries tells them apart.
  script({knob("Set the Test knob to Trigger Freq Resp.", "std_knob", 1),
          ret("COUNTER TIMER measurement PASSED"), ret("Adjust the DELAY1 trigger level"),
          ret("COUNTER TIMER measurement PASSED"),
          knob("set the Test knob to Vert or Horiz Freq Resp.", "std_knob", 0),
          knob("adjust the amplitude of the RF Synthesizer to 75.0 mV RMS", "rf_freq", 500e6),
          knob("should be 500 MHz.", "std_knob", 1), ret("COUNTER TIMER measurement PASSED"),
          ret("should be 500 MHz."), ret("COUNTER TIMER measurement PASSED")});
  ASSERT_EQ(cal_ct_freq_acc(), 0) << error_text();
  const Lines frequency = ct_measurement("FREQUENCY");
  // Each step is its before list, its after list and a reading. Nothing stands between before and
  // after because the operator's turns change the bench and send no command.
  expect_sequence(sent(), before0a + kRefCheck + before0b + after0 + frequency + before1 + after1 +
                              frequency + before2 + after2 + frequency + before1 + after3 +
                              frequency + kCtEnd);
}

TEST_F(CtCommandsTest, CalCtMinTiSendsItsSetUpOnceAndMeasuresThreeTimes) {
  // Ends with CTMEAS OFF, and the reference check follows the whole list instead of sitting in its
  // middle as in the other two verification tests.
  const Lines setup = {"TBMAIN TIME: 10.0e-9",
                       "TRACE1 DESCRIPTION: AEXT",
                       "TRACE2 DESCRIPTION: BEXT",
                       "TRACE3 DESCRIPTION: TRACE1VSWIN1",
                       "TRMAIN MODE: NORM",
                       "TRMAIN COUPLING: DC",
                       "TRMAIN SOURCE: EXT",
                       "TRMAIN SLOPE: PLUS",
                       "TRMAIN SENSITIVITY: HIGH",
                       "TBDELAY TIME: 10.0e-9",
                       "TR1DELAY COUPLING: DC",
                       "TR1DELAY SOURCE: EXT",
                       "TR1DELAY SLOPE: PLUS",
                       "TR1DELAY SENSITIVITY: HIGH",
                       "CTMEAS TIME",
                       "CTTIME AVERAGES: 1.0e8",
                       "CTTIME SOURCE: ABEXT",
                       "CTTIME UPDATE: MANUAL",
                       "TRACE1 VPOSITION: 1.0",
                       "TRACE2 VPOSITION: -1.0",
                       "TRACE3 VPOSITION: 4.0",
                       "WTMODE MODE: TRIGGER",
                       "SELECT TRACE1",
                       "CTMEAS OFF"};
  start_bench(kUnit);
  script({ret("COUNTER TIMER measurement PASSED")});
  ASSERT_EQ(cal_ct_min_ti(), 0) << error_text();
  const Lines time = ct_measurement("TIME");
  expect_sequence(sent(), setup + kRefCheck + time + time + time + kCtEnd);
}

TEST_F(CtCommandsTest, CalCtSensExtRSendsBothStepsSetUpsAndTheRatioLists) {
  const Lines setup0a = {
      "TBMAIN TIME: 5.0e-9",        "TRACE1 DESCRIPTION: AEXT", "TRACE2 DESCRIPTION: BEXT",
      "TRMAIN MODE: NORM",          "TRMAIN COUPLING: DC",      "TRMAIN SOURCE: EXT",
      "TRMAIN SLOPE: PLUS",         "TRMAIN SENSITIVITY: HIGH", "TBDELAY TIME: 5.0e-9",
      "TR1DELAY COUPLING: DC",      "TR1DELAY SOURCE: EXT",     "TR1DELAY SLOPE: PLUS",
      "TR1DELAY SENSITIVITY: HIGH", "CTMEAS FREQUENCY",         "CTFREQUENCY SOURCE: AEXT",
      "CTFREQUENCY GATING: OFF",    "CTFREQUENCY UPDATE: AUTO", "CTFREQUENCY AVERAGES: 0",
      "TRAEXT SLOPE: PLUS",         "TRAEXT LEVEL: 22.5e-3",    "TRBEXT SLOPE: PLUS",
      "TRBEXT LEVEL: 22.5e-3",      "TBMAIN POSITION: -3.5",    "TRACE1 VPOSITION: 2.0",
      "TRACE2 VPOSITION: 0.0"};
  const Lines setup0b = {"WTMODE MODE: TRIGGER", "ABSTOUCH 6,20", "SELECT TRACE1", "ABSTOUCH 1,17",
                         "ABSTOUCH 5,17",        "ABSTOUCH 8,14", "ABSTOUCH 8,14", "ABSTOUCH 8,14"};
  const Lines setup1 = {"CTMEAS FREQUENCY", "SELECT TRACE1", "ABSTOUCH 1,17", "ABSTOUCH 5,17",
                        "ABSTOUCH 8,14",    "ABSTOUCH 8,14", "ABSTOUCH 8,14"};
  const Lines ratio = {"CTMEAS RATIO",        "CTRATIO AVERAGES: 0",  "CTRATIO SOURCE: ABEXT",
                       "CTRATIO GATING: OFF", "CTRATIO UPDATE: AUTO", "ABSTOUCH 8,14"};
  const Lines ratio_end = {"CTRATIO AVERAGES: 1.0e8", "CTRATIO UPDATE: MANUAL", "CTMEAS OFF"};
  const Lines ratio_end500 = {"CTMEAS OFF", "CTRATIO AVERAGES: 1.0e10"};

  start_bench(std::string(kUnit) + "bench.ct_aext_centre = 0.03\nbench.ct_bext_centre = 0.015\n");
  // Written out as a Step because one prompt has to change two bench values, the frequency and the
  // amplitude, where knob sets a single one.
  script({Step{"adjust the amplitude to 75.0 mV RMS.",
               [this] {
                 unit().bench_set("rf_freq", 50e6);
                 unit().bench_set("rf_ampl", 0.075);
                 return std::string("\n");
               }},
          centre("Adjust the CT EXT A trigger level for a symmetrical", "aext"),
          centre("Adjust the CT EXT B trigger level for a symmetrical", "bext"),
          ret("COUNTER TIMER measurement PASSED"),
          Step{"adjust the amplitude to 700 mV RMS.",
               [this] {
                 unit().bench_set("rf_freq", 500e6);
                 unit().bench_set("rf_ampl", 0.7);
                 return std::string("\n");
               }},
          ret("Adjust the CT EXT A trigger level"), ret("Adjust the CT EXT B trigger level"),
          ret("COUNTER TIMER measurement PASSED")});
  ASSERT_EQ(cal_ct_sens_ext_r(), 0) << error_text();
  const Lines measure = ct_measurement("RATIO");
  // ratio_end500 appears in the second step alone, after ratio_end, so CTMEAS OFF is sent twice
  // there and 1.0e10 replaces 1.0e8.
  expect_sequence(sent(), setup0a + kRefCheck + setup0b + ratio + ratio_end + measure + setup1 +
                              ratio + ratio_end + ratio_end500 + measure + kCtEnd);
}

// ---- the timing calibrations: the command table and its scripts ----

// The command table by index, as the procedure sheet lists it.
const char* const kTable[] = {
    "init",
    "trace1 des:l1",
    "trace2 des:trace1 vs win1",
    "trace3 des:trace1 vs win2",
    "tbm time:5e-9",
    "tbm time:100e-9",
    "trm sen:high",
    "trm mode:auto",
    "trm lev:10",
    "trm lev:0",
    "hol ste:4e-6",
    "trm coup:dc",
    "hol ste:0",
    "hol typ:step2ns",
    "",
    "ctm per",
    "ctp upd:man",
    "ctti upd:man",
    "ctti ave:10e4",
    "ctp sou:aext ",
    "ctreset",
    "ctresult?",
    "mcalconstant330:0",
    "mcalconstant331:0",
    "mcalconstant332:0",
    "mcalconstant338:0",
    "chl1 sen:500e-3",
    "chl1 offs:500e-3",
    "chl1 sen:200e-3",
    "chl1 coup:ac",
    "chl1 imp:50",
    "wtm mode:tri",
    "meas?pp",
    "meas?dut",
    "msli pp,dut",
    "tr1d sen:high",
    "tr1d coup:dc",
    "tr1d lev:",
    "tr2d sen:high",
    "tr2d coup:dc",
    "tr2d lev:",
    "autom star",
    "win1 delay:400e-9",
    "win2 delay:400e-9",
    "tbd time:5e-9",
    "trae lev:1.0",
    "ctm time",
    "srqmask opcmpl:off",
    "srqmask opcmpl:on",
    "cttime reference:400e-9",
    "ctperiod reference:3.5e-6",
    "chl1 sens:20e-3",
    "cttime reference:500e-9",
};
// Compares the real table with the copy above entry by entry, since the scripts name commands by
// index: an entry inserted or dropped would shift the commands of each script that points past it.
TEST(TimingCommandTable, EveryIndexHoldsItsCommand) {
  for (int i = 0; i < static_cast<int>(std::size(kTable)); ++i) {
    SCOPED_TRACE(i);
    const char* c = timing_command(i);
    if (*kTable[i] == '\0') {
      EXPECT_TRUE(c == nullptr || *c == '\0') << c;  // index 14 holds none
    } else {
      ASSERT_NE(c, nullptr);
      EXPECT_STREQ(c, kTable[i]);
    }
  }
  // One below and one above the valid range. The table has 53 entries, 0 to 52, so index 53 must
  // give nullptr; this also catches an entry added at the end.
  EXPECT_EQ(timing_command(-1), nullptr);
  EXPECT_EQ(timing_command(static_cast<int>(std::size(kTable))), nullptr);
}

// Turns a script's indexes into the lines it should send: 12, 13, 50 gives "hol ste:0", "hol
// typ:step2ns" and "ctperiod reference:3.5e-6". The text comes from kTable, not from
// timing_command, so the expected lines do not depend on the table under test. The indexes are not
// range checked.
Lines script_lines(std::initializer_list<int> indexes) {
  Lines out;
  for (int i : indexes) out.push_back(kTable[i]);
  return out;
}
// One reading of the timing calibrations. Here the completion mask stays on until the result has
// been queried, where ct_measurement turns it off first.
const Lines kTimingMeasure = {"srqmask opcmpl:on", "ctreset", "ctresult?", "srqmask opcmpl:off"};
const Lines kPreset = {"srqmask opcmpl:on",  "msli pp,dut", "autom star",
                       "srqmask opcmpl:off", "meas?pp",     "meas?dut"};
// The step goes to 1e-3 and then to 0, is read back, and the value read becomes the period
// reference. realised is the number as the procedure prints it, so "3e-06" ends the list with
// "ctperiod reference:3e-06".
Lines holdoff_reference(const char* realised) {
  return {"holdoff ste:1e-3", "holdoff ste:0", "holdoff?ste",
          std::string("ctperiod reference:") + realised};
}

class TimingCommandsTest : public CtCommandsTest {
 protected:
  // Writes the limit files for the four calibrations, then starts the bench with any extra
  // settings. Each ofstream is a temporary, so its file is flushed and closed at the end of the
  // statement, before the bench starts.
  void start_timing(const std::string& lines = "") {
    num_free();
    std::ofstream(at("orbvelk/58604.EIS"))
        << "# $Header: 58604.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n"
        << "tcal_2ns_ho   -50e-12   50e-12   -200e-12  200e-12   -200e-12  200e-12\n"
        << "tcal_m_d_runs -100e-12  100e-12  -500e-12  500e-12   -500e-12  500e-12\n"
        << "tcal_m_d_trig -100e-12  100e-12  -500e-12  500e-12   -500e-12  500e-12\n"
        << "tcal_d1_d2    -100e-12  100e-12  -500e-12  500e-12   -500e-12  500e-12\n";
    // Maps the spec name a procedure passes to a row of the limits: ct_2ns_ho leads to
    // tcal_2ns_ho, written above with -50e-12 and 50e-12 as its first pair.
    std::ofstream(at("orbvelk/58604.NUM"))
        << "# $Header: 58604.NUM,v 1.4 26/12/01 09:30:00 stationlab Exp $\n"
        << "ct_2ns_ho           tcal_2ns_ho\nm_d_runs            tcal_m_d_runs\n"
        << "m_d_trig            tcal_m_d_trig\nd1_d2_trig          tcal_d1_d2\n";
    start_bench(std::string(kUnit) + lines);
  }
};

TEST_F(TimingCommandsTest, EachTimingCalibrationSendsItsScriptsInOrder) {
  struct Row {
    const char* name;
    int16_t (*entry)();
    const char* first_screen;
    const char* check;
    Lines want;
  };
  const Lines s1 = script_lines({1, 4, 7, 6, 8, 45, 16, 19, 15});
  const Lines s2 = script_lines({12, 13, 50});
  const Lines s3 = script_lines({1, 6, 26, 27, 30, 5, 9, 7});
  const Lines s4 = script_lines({2, 42, 44, 18, 17, 46, 49});
  // s5 and s7 hold the same indexes but stand for two scripts. They differ from s3 by the channel
  // sensitivity, 200e-3 in place of 500e-3, and by the DC coupling at index 11.
  const Lines s5 = script_lines({1, 6, 28, 27, 30, 5, 9, 11, 7});
  const Lines s6 = script_lines({2, 42, 31, 44, 18, 17, 46, 51, 52});
  const Lines s7 = script_lines({1, 6, 28, 27, 30, 5, 9, 11, 7});
  const Lines s8 = script_lines({2, 3, 42, 43, 31, 44, 18, 17, 46, 51});
  // The holdoff the simulated unit realises at step 0. The ct_2ns_ho row expects the reference
  // twice: once from the procedure's own call to holdoff_reference and once more from timing_cal.
  const Lines ho = holdoff_reference("3e-06");
  // In the first row "abstouch 5,18" is the touch of key 10, and the reading after it is the
  // minimum holdoff, taken before script 2 changes the holdoff settings.
  const Row rows[] = {
      {"ct_2ns_ho", ct_2ns_ho, "", "2ns Holdoff meas: 0.0ps",
       s1 + Lines{"abstouch 5,18"} + kTimingMeasure + s2 + ho + ho + kTimingMeasure},
      {"m_d_runs", m_d_runs, "Adjust main intensity to see waveform if necessary.",
       "TIME M->D meas: 0.0ps", s3 + s4 + kTimingMeasure},
      {"m_d_trig", m_d_trig, "", "TIME M->D meas: 0.0ps",
       s5 + kPreset + s6 + Lines{"trmain lev: 0", "tr1d lev: 0"} + kTimingMeasure},
      {"d1_d2_trig", d1_d2_trig, "", "TIME D1->D2 meas: 0.0ps",
       s7 + kPreset + s8 + Lines{"trm lev: 0", "tr1d lev: 0", "tr2d lev: 0"} + kTimingMeasure},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // One test body runs four procedures, so the fixture is taken down and set up again by hand;
    // each row then starts a fresh bench and is compared with its own commands only.
    TearDown();
    SetUp();
    start_timing("bench.ct_sig_pp = 0.4\nbench.ct_sig_duty = 50\n");
    if (*r.first_screen) script({ret(r.first_screen)});
    script({ret(r.check)});  // in adjustment: the default "No"
    ASSERT_EQ(r.entry(), 0) << error_text();
    expect_sequence(sent(), r.want);
  }
}

// ---- the external inputs ----

constexpr const char* kInAdjustment =
    "calconst.97 = 3675\ncalconst.98 = 735\ncalconst.99 = 3675\ncalconst.100 = 735\n"
    "calconst.107 = -2050\ncalconst.108 = -2050\ncalconst.109 = -2050\ncalconst.110 = -2050\n"
    "calconst.44 = -67\ncalconst.45 = -67\n";

// What level_cal sends around its searches on one input, declined at its first look.
Lines level_cal(const std::string& scope, const std::string& source, const std::string& ct) {
  // Nine lines for an input: its source, then for each slope the slope command and three DAC
  // settings. Four inputs with two slopes and three settings make the 24 levels counted in the
  // test below.
  Lines out = {scope + " SOURCE: " + source};
  for (const char* slope : {"PLUS", "MINUS"})
    out =
        out + Lines{ct + " SLOPE:" + slope, "SETCVR DAC:3686", "SETCVR DAC:410", "SETCVR DAC:2048"};
  return out;
}

TEST_F(CtCommandsTest, ExtCtSendsEachInputsSourcesRelaysAndChecksInOrder) {
  start_bench(std::string(kUnit) + kInAdjustment);
  // The script answers a title and a recalibrate question for each of the four inputs. TRMAIN
  // EXT/5 comes up twice because B EXT/5 is checked on the main trigger too, while B EXT uses
  // TR1DELAY.
  script({ret("to verify/calibrate?")});
  for (const char* title :
       {"TRMAIN EXT Level Accuracy PASSED", "TRMAIN EXT/5 Level Accuracy PASSED",
        "TR1DELAY EXT Level Accuracy PASSED", "TRMAIN EXT/5 Level Accuracy PASSED"})
    script({ret(title), ret("Do You wish to recalibrate?")});
  script({ret("Finished counter timer external inputs calibration")});
  ASSERT_EQ(ext_ct(), 0) << error_text();

  // The searches' probes, counted apart: each of the 24 levels is searched with a coarse
  // and a fine phase, each probe arming, starting and reading the totalizer.
  Lines got;
  int starts = 0, reads = 0;
  for (const std::string& l : sent()) {
    if (l == "CTRESE;CTTO UPD:STAR") {
      ++starts;
    } else if (l == "CTTO UPD:STOP;CTRESU?") {
      ++reads;
    } else if (l.rfind("TRAEXT LEV: ", 0) != 0 && l.rfind("TRBEXT LEV: ", 0) != 0) {
      // TRAEXT LEVEL:0 also reaches this point: the prefix tested is "TRAEXT LEV: " with a blank
      // after the colon, which the level resets do not have.
      got.push_back(l);
    }
  }
  // Two phases for each of the 24 levels need at least 48 reads.
  EXPECT_GE(reads, 24 * 2);
  EXPECT_EQ(starts, reads + 24);  // the fine phase starts once more before its walk

  // The four inputs share one pattern: sources and relays, three constants read, then level_cal.
  // After each pair the channel's constants are written: 107 and 108 keep -2050, while 44 goes
  // from the -67 the bench started with to -66, and 45 does the same for channel B.
  const Lines want =
      Lines{"TRMAIN COUPLING:DC,SENSITIVITY:HIGH,MODE:NORM",
            "TR1DELAY COUPLING:DC,SENSITIVITY:HIGH", "CTTOTAL GATING:OFF,SOURCE:ABEXT;CTRESET",
            // A EXT
            "TRMAIN SOURCE:EXT,LEVEL:0; TR1DELAY SOURCE:EXT,LEVEL:0",
            "SETCVR ATTN/GND:11; SETCVR ATTN/GND:4; SETCVR ATTN/GND:1", "mcalconstant?97",
            "mcalconstant?107", "mcalconstant?44"} +
      level_cal("TRMAIN", "EXT", "TRAEXT") +
      Lines{"TRAEXT LEVEL:0",
            // A EXT/5
            "TRMAIN SOURCE:EXT/5,LEVEL:0", "TR1DELAY SOURCE:EXT/5,LEVEL:0; TRBEXT LEVEL:0",
            "SETCVR ATTN/GND:3; SETCVR ATTN/GND:2", "mcalconstant?98", "mcalconstant?108",
            "mcalconstant?44"} +
      level_cal("TRMAIN", "EXT/5", "TRAEXT") +
      Lines{"TRAEXT LEVEL:0",
            // channel A
            "mcalconstant?107", "mcalconstant?108", "mcalconstant?44", "MCALCONSTANT 107:-2050",
            "MCALCONSTANT 108:-2050", "MCALCONSTANT 44:-66",
            // B EXT
            "TRMAIN SOURCE:EXT,LEVEL:0; TR1DELAY SOURCE:EXT,LEVEL:0",
            "SETCVR ATTN/GND:4; SETCVR ATTN/GND:1", "mcalconstant?99", "mcalconstant?109",
            "mcalconstant?45"} +
      level_cal("TR1DELAY", "EXT", "TRBEXT") +
      Lines{// B EXT/5
            "TRMAIN SOURCE:EXT/5,LEVEL:0; TR1DELAY SOURCE:EXT/5,LEVEL:0",
            "SETCVR ATTN/GND:3; SETCVR ATTN/GND:2", "mcalconstant?100", "mcalconstant?110",
            "mcalconstant?45"} +
      level_cal("TRMAIN", "EXT/5", "TRBEXT") +
      Lines{// channel B
            "mcalconstant?109",       "mcalconstant?110",       "mcalconstant?45",
            "MCALCONSTANT 109:-2050", "MCALCONSTANT 110:-2050", "MCALCONSTANT 45:-66",
            "SETCVR ATTN/GND:16"};
  expect_sequence(got, want);
}

class CtWriteFailureTest : public FailingWriteTest {};

TEST_F(CtWriteFailureTest, ARefusedReferenceCheckStopsTheTest) {
  start_failing("model = 58604\nfirmware = V2.8\n", "CTCLOCK EXT10MHZ");
  EXPECT_EQ(cal_ct_min_ti(), -1);
  EXPECT_TRUE(failed());
  EXPECT_EQ(error_text(), "DUT I/O ERROR-> WRITE FAILED");
  // The comparison covers everything from the failure on, so even the return to the internal
  // clock, which follows when the reference is not connected, must not be sent here.
  EXPECT_EQ(sent_from_failure(), Lines{"CTCLOCK EXT10MHZ"}) << "nothing after the refused write";
}

}  // namespace
