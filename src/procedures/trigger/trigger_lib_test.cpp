// The trigger family's pure parts as tables, and its searches against the simulated unit.
#include "procedures/trigger/trigger_lib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testlib/bench_fixture.h"
#include "ui/errors.h"

namespace {

// The number of probes and the result of a bisection that always gets the same answer.
struct SearchRun {
  int probes;
  float result;
};
// The result is mid, the last level probed, not the centre of the final interval. With constant
// answers one bound never moves, so the last probe lies one final interval width away from it.
SearchRun run(float x, float w, int s, float r, bool fires) {
  Bisection b = Bisection::around(x, w, s, r);
  int n = 0;
  while (b.more()) {
    b.next();
    b.fired(fires);
    ++n;
  }
  return {n, b.mid};
}

TEST(TriggerLib, SearchAlwaysMakesSevenProbesAndEndsNextToItsBounds) {
  struct Case {
    float x, w;
    int s;
    float r;
    bool fires;
    float result;
  };
  // Worked example for x 5 and w 0.5: the interval starts 1.0 wide and halves with each probe.
  // After six probes it is 1/64, still above 0.01; after seven it is 1/128 and the loop stops. The
  // EXT rows scale width and resolution together (0.05 with 0.0005, 0.25 with 0.0025), so they
  // also take seven.
  const Case cases[] = {
      {5, 0.5f, 1, 0.01f, true, 5 + 0.5f - 1.0f / 128},
      {5, 0.5f, 1, 0.01f, false, 5 - 0.5f + 1.0f / 128},
      {-5, 0.5f, 1, 0.01f, true, -5 + 0.5f - 1.0f / 128},
      // Minus slope fires with the level above the input: firing always puts the input
      // below the window.
      {0, 0.5f, -1, 0.01f, true, -0.5f + 1.0f / 128},
      {0, 0.5f, -1, 0.01f, false, 0.5f - 1.0f / 128},
      {0.4f, 0.025f, 1, 0.0005f, true, 0.425f - 0.05f / 128},        // EXT
      {-0.4f, 0.125f, 1, 0.0025f, false, -0.525f + 0.25f / 128},     // EXT/5
  };
  for (const Case& c : cases) {
    const SearchRun r = run(c.x, c.w, c.s, c.r, c.fires);
    EXPECT_EQ(r.probes, 7) << c.x << " " << c.s;
    EXPECT_NEAR(r.result, c.result, 1e-6) << c.x << " " << c.s << " " << c.fires;
  }
}

TEST(TriggerLib, WindowsFromTheNominalLevel) {
  struct Case {
    float v;
    float low, high;
  };
  // At 5 the half width is 0.038 * 5 + 0.44 = 0.63. The -5 row shows that the percentage is taken
  // of the magnitude, so the window does not shrink for negative levels.
  for (const Case& c : {Case{5, 4.37f, 5.63f}, Case{0, -0.44f, 0.44f}, Case{-5, -5.63f, -4.37f}}) {
    const Window w = int_trig_window(c.v);
    EXPECT_NEAR(w.low, c.low, 1e-6);
    EXPECT_NEAR(w.high, c.high, 1e-6);
  }
  struct ExtCase {
    float nominal, m;
    float low, high;
  };
  // The half width at 0.4 is 0.022 and at 0 it is 0.01. Factor m multiplies centre and half width
  // alike: -0.4 with m 5 gives -2 +/- 0.11.
  for (const ExtCase& c : {ExtCase{0.4f, 1, 0.378f, 0.422f}, ExtCase{0, 1, -0.01f, 0.01f},
                           ExtCase{-0.4f, 5, -2.11f, -1.89f}, ExtCase{0, 5, -0.05f, 0.05f}}) {
    const Window w = ext_trig_window(c.nominal, c.m);
    EXPECT_NEAR(w.low, c.low, 1e-6);
    EXPECT_NEAR(w.high, c.high, 1e-6);
  }
  // The value is a float literal because the limits are floats; the double 4.37 could fall just
  // beside the rounded limit.
  EXPECT_EQ(in_window(4.37f, int_trig_window(5)), 'P') << "limits are inclusive";
  EXPECT_EQ(in_window(5.64, int_trig_window(5)), 'F');
}

TEST(TriggerLib, ResetStateReadsRdyAfterTheHeader) {
  struct Case {
    const char* reply;
    const char* header;
    bool reads, fired;
  };
  // Letter case does not matter, and any word other than RDY counts as fired. A reply with nothing
  // after the colon, or with another trigger's header, is refused rather than taken as fired.
  const Case cases[] = {
      {"TRMAIN RESET:RDY", "TRMAIN", true, false},
      {"TRMAIN RESET:TRIG", "TRMAIN", true, true},
      {"TR1DELAY RESET:RDY", "TR1DELAY", true, false},
      {"tr2delay reset:rdy", "TR2DELAY", true, false},
      {"TR1DELAY RESET:ARMED", "TR1DELAY", true, true},
      {"TRMAIN RESET:", "TRMAIN", false, false},
      {"TRMAIN ?", "TRMAIN", false, false},
      {"TRMAIN RESET:RDY", "TR1DELAY", false, false},
      {"", "TRMAIN", false, false},
  };
  for (const Case& c : cases) {
    bool fired = false;
    EXPECT_EQ(reset_state(c.reply, c.header, &fired), c.reads) << c.reply;
    // The fired flag has a meaning only when the reply reads, so it is not compared for refused
    // replies.
    if (c.reads) {
      EXPECT_EQ(fired, c.fired) << c.reply;
    }
  }
}

TEST(TriggerLib, CorrectionsOfTheExternalInputsAndTheLinePath) {
  // The order is +0.4, 0, -0.4, then minus-slope 0. Gain: (0.42 + 0.38) / 0.8 = 1. Offset: (0.01 +
  // 0.02) / 3 = 0.01.
  const float p[4] = {0.42f, 0.01f, -0.38f, 0.02f};
  const ExtCorrection c = ext_correction(p);
  EXPECT_NEAR(c.gain_factor, 1.0, 1e-6);
  EXPECT_NEAR(c.offset_volts, 0.01, 1e-6) << "the offset sum is divided by three";

  struct Line {
    double percent;
    bool lo, hi;
  };
  for (const Line& l : {Line{17, false, false}, Line{17.01, true, false}, Line{32.99, true, false},
                        Line{33, false, false}, Line{67, false, false}, Line{67.01, false, true},
                        Line{82.99, false, true}, Line{83, false, false}}) {
    EXPECT_EQ(line_lo_passes(l.percent), l.lo) << l.percent;
    EXPECT_EQ(line_hi_passes(l.percent), l.hi) << l.percent;
  }
  // (-6.6 + 10) / 20 is 17 %. A tolerance is needed because -6.6 has no exact float form, while 5
  // does.
  EXPECT_NEAR(line_percent(-6.6f), 17, 1e-5);
  EXPECT_DOUBLE_EQ(line_percent(5), 75);

  struct Recal {
    float hi, lo;
    bool converged;
  };
  // The span over 10 is the gain: 5.1 gives 1.02 and still converges, 5.15 gives 1.03 and does
  // not. The last two rows keep the span at 10 and shift the centre by 0.04 and 0.06, either side
  // of the offset limit.
  for (const Recal& r : {Recal{5, -5, true}, Recal{5.1f, -5.1f, true}, Recal{5.15f, -5.15f, false},
                         Recal{5.04f, -4.96f, true}, Recal{5.06f, -4.94f, false}}) {
    EXPECT_EQ(line_correction(r.hi, r.lo).converged, r.converged) << r.hi << " " << r.lo;
  }
}

class TriggerSearchTest : public BenchTest {
 protected:
  // Compares whole lines with letter case, so a query must be spelled exactly as the procedure
  // sends it; "TRMAIN slope: plus" is not counted as "TRMAIN SLOPE: PLUS".
  int count(const std::string& line) const {
    int n = 0;
    for (const std::string& s : sent_) n += s == line;
    return n;
  }
  // DutWrite returns the number of characters written, which is what the asserts compare. The 16
  // therefore holds only for four-digit codes. A failed assert leaves this helper but not the
  // calling test.
  void reference(int code) {
    ASSERT_EQ(DutWrite("setcvr attn/gnd:15;setcvr attn/gnd:11"), 37);
    ASSERT_EQ(DutWrite("setcvr attn/gnd:3;setcvr attn/gnd:0"), 35);
    ASSERT_EQ(DutWrite(("setcvr dac: " + std::to_string(code)).c_str()), 16);
  }
};

TEST_F(TriggerSearchTest, FindsTheLevelOfEachTriggerOnTheReference) {
  start_bench("bench.int_delay2_offset = -0.2\n");
  reference(3073);  // 5.005 V
  struct Case {
    int t;
    float expect;
  };
  // An offset of -0.2 on the second delayed trigger raises the level at which it fires: 5.005 +
  // 0.2 = 5.205.
  for (const Case& c : {Case{0, 5.005f}, Case{1, 5.005f}, Case{2, 5.205f}}) {
    // Cleared for each trigger, so that the counts below cover one search only.
    sent_.clear();
    float level = 5;
    ASSERT_EQ(trig_search(&level, c.t, +1), 0) << error_text();
    EXPECT_NEAR(level, c.expect, 1.0 / 128) << c.t;
    const char* queries[] = {"trmain?reset", "tr1delay?reset", "tr2delay?reset"};
    EXPECT_EQ(count(queries[c.t]), 7);
    // The arming level is the starting level plus 2 divisions, and the main trigger's firing level
    // below is the starting level minus 2. Both stay fixed during the search; they do not follow
    // the probes.
    EXPECT_EQ(count("trmain level:7.000000,reset:rdy"), 7);
    if (c.t > 0) {
      EXPECT_EQ(count("trmain level:3.000000"), 7) << "the main trigger fired first";
    }
  }
}

TEST_F(TriggerSearchTest, AResetReplyThatDoesNotReadIsError100) {
  start_bench("trigger.reset_reply = garbage\n");
  float level = 0;
  EXPECT_EQ(trig_search(&level, 0, +1), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT");
  EXPECT_EQ(level, 0) << "the level is left as it was";
}

TEST_F(TriggerSearchTest, ExternalSearchWritesLevelsIn50mVUnits) {
  start_bench("bench.ext_main_offset = 0.004\n");
  ASSERT_EQ(DutWrite("trmain source:ext"), 17);
  for (const char* c : {"setcvr attn/gnd:15", "setcvr attn/gnd:11", "setcvr attn/gnd:4",
                        "setcvr attn/gnd:1", "setcvr dac: 3686"})
    ASSERT_GT(DutWrite(c), 0);
  float level = 0.4f;
  ASSERT_EQ(ext_trig_search(&level, 0, +1, 0.0005f, 1), 0) << error_text();
  EXPECT_NEAR(level, 0.39961 - 0.004, 0.0005);  // code 3686 is 7.9922 V, /20 at the input
  // 0.4 V is 8 units of 50 mV, and arming adds 2 units, hence 10. The caller still gets the result
  // in volts.
  EXPECT_EQ(count("trmain level:10.000000,reset:rdy"), 7);
  EXPECT_EQ(count("trmain?reset"), 7);
}

TEST_F(TriggerSearchTest, CountSearchFindsTheLineExtremesAndRejectsABadCount) {
  start_bench("bench.line_main_offset = 0.5\n");
  // The search relies on the counter being in totalize mode and on the trigger taking its source
  // from the line, so both are set up before the first call.
  for (const char* c : {"CTMEAS TOTAL", "CTTOTAL GATING:OFF,SOURCE:MDTRIG,UPD:STOP;CTRESET",
                        "TRMAIN SOURCE:Line,COUPLING:DC,SENS:HIGH", "TRMAIN slope: plus"})
    ASSERT_GT(DutWrite(c), 0);
  // This is shared state that the search reads to know which trigger it works on, so it has to be
  // set before count_search runs.
  line_trigger() = {"TRMAIN", 101, 111, "main", "Main", 1};
  float hi = 0, lo = 0;
  ASSERT_EQ(count_search(+1, &hi), 0) << error_text();
  ASSERT_EQ(count_search(-1, &lo), 0) << error_text();
  // Without an offset the extremes are 5 and -5; the offset of 0.5 moves both the same way.
  EXPECT_NEAR(hi, 5.5, 0.025);
  EXPECT_NEAR(lo, -4.5, 0.025);
  EXPECT_EQ(count("CTTO UPD:STOP;CTRESU?"), 20) << "ten probes a search";
}

TEST_F(TriggerSearchTest, CountSearchFailsOnACounterReplyThatDoesNotScan) {
  start_bench("trigger.counter = garbage\n");
  for (const char* c : {"CTMEAS TOTAL", "CTTOTAL GATING:OFF,SOURCE:MDTRIG,UPD:STOP;CTRESET"})
    ASSERT_GT(DutWrite(c), 0);
  line_trigger() = {"TRMAIN", 101, 111, "main", "Main", 1};
  // Starts at a value other than 0, so that a failed search that cleared the level would be
  // noticed.
  float hi = 1;
  EXPECT_EQ(count_search(+1, &hi), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT");
  EXPECT_EQ(hi, 1);
}

class LineRecalTest : public TriggerSearchTest {
 protected:
  void start(const std::string& profile) {
    start_bench(profile);
    for (const char* cmd : {"CTMEAS TOTAL", "CTTOTAL GATING:OFF,SOURCE:MDTRIG,UPD:STOP;CTRESET",
                            "TRMAIN SOURCE:Line,COUPLING:DC,SENS:HIGH"})
      ASSERT_GT(DutWrite(cmd), 0);
    line_trigger() = {"TRMAIN", 101, 111, "main", "Main", 1};
    // Drops the setup lines, so that the tests count only what the recalibration sends.
    sent_.clear();
  }
};

TEST_F(LineRecalTest, ConvergesOnTheLinePathsConstants) {
  start("calconst.101 = 1.0\nbench.line_main_gain = 0.2\nbench.line_main_offset = 0.7\n");
  EXPECT_EQ(line_recal(), 0) << error_text();
  // One plus-slope selection per pass: two passes that correct the constants and a third that
  // finds them converged and writes nothing.
  EXPECT_EQ(count("TRMAIN SLOPE: PLUS"), 3);
  // The two passes that did not converge wrote both constants and re-selected the line.
  EXPECT_EQ(count("trmain source:line;tr1delay source:line"), 2);
  // The constant starts at 1.0 and the simulated path needs 0.2 more, so it settles near 1.2.
  EXPECT_NEAR(unit().constants()[101], 1.2, 0.01);
  // 35 counts cancel the 0.7 level units; what is left reads below 2 counts of offset.
  EXPECT_NEAR(unit().constants()[111], 35, 3.5);
  EXPECT_TRUE(d_records().empty()) << "a recalibration that converged logs nothing";
}

TEST_F(LineRecalTest, StopsAfterElevenPassesWithoutConvergence) {
  // With the constants ignored, no correction has an effect and the offset of 2.0 stays far
  // outside the limit in each pass.
  start("trigger.line_constants = ignored\nbench.line_main_offset = 2.0\n");
  // The operator's answer must be scripted before the call, because the failure message is
  // acknowledged inside line_recal.
  script({type("CANNOT CONVERGE ON MCALCONSTANT VALUES  -  ABORTING RUN", "\n")});
  EXPECT_EQ(line_recal(), -1);
  EXPECT_EQ(error_text(), "CANNOT CONVERGE ON MCALCONSTANT VALUES  -  ABORTING RUN");
  // Matches kLineRecalPasses; changing that limit means changing this count.
  EXPECT_EQ(count("TRMAIN SLOPE: PLUS"), 11);
  // Unlike a converged run, giving up logs the last levels, one record each for high and low.
  EXPECT_EQ(d_records().size(), 2u);
}

}  // namespace
