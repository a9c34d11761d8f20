// The counter/timer external inputs calibration against the simulated unit: the inputs'
// order per menu entry, the constant windows, a unit out of adjustment that converges, a
// converging pass that writes nothing, a unit that never converges, channel corrections
// out of bounds, a totals reply that does not scan; and the pure parts as tables.
#include <ostream>
#include <string>
#include <vector>

#include "procedures/ct/ct_lib.h"
#include "procedures/ct/ct_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

// The constants of a unit in adjustment.
constexpr const char* kInAdjustment =
    "calconst.97 = 3675\ncalconst.98 = 735\ncalconst.99 = 3675\ncalconst.100 = 735\n"
    "calconst.107 = -2050\ncalconst.108 = -2050\ncalconst.109 = -2050\ncalconst.110 = -2050\n"
    "calconst.44 = -67\ncalconst.45 = -67\n";
constexpr const char* kWhich = "to verify/calibrate?";
constexpr const char* kRecalibrate = "Do You wish to recalibrate?";
constexpr const char* kFinished = "Finished counter timer external inputs calibration";

class ExtCtTest : public CtTest {
 protected:
  // The operator looks at an input's levels and declines (or asks for) recalibration.
  void input(const std::string& title, const char* answer = "\n") {
    // A bare return takes the menu's default, and that default follows the levels: after a PASSED
    // title it declines, while after a FAILED one the same return starts the recalibration. A test
    // that wants the other choice has to type "1\n" to recalibrate after a pass or "2\n" to
    // decline after a failure.
    script({ret(title), type(kRecalibrate, answer)});
  }
  // Cuts each record down to its verdict and step number. The search starts at index 2, past the
  // one-letter verdict and its semicolon, so it finds the semicolon behind the step:
  // "P;10;0.3999;Volts..." becomes "P;10". Comparing the results checks order and verdicts without
  // pinning the measured values.
  std::vector<std::string> record_steps() const {
    std::vector<std::string> out;
    for (const std::string& r : d_records()) out.push_back(r.substr(0, r.find(';', 2)));
    return out;
  }
  // An input logs six consecutive steps, so steps(20) gives "P;20" to "P;25" in the form
  // record_steps() returns.
  static std::vector<std::string> steps(int base, char v = 'P') {
    std::vector<std::string> out;
    for (int i = 0; i < 6; ++i) out.push_back(std::string(1, v) + ";" + std::to_string(base + i));
    return out;
  }
};

// The bare return at the first menu runs all four inputs. The EXT/5 title comes up twice because
// the TRAEXT and TRBEXT sides share it; the step bases tell the two apart in the records.
TEST_F(ExtCtTest, AllInputsInTheirOrderWithEachChannelStepAfterItsInputs) {
  start_bench(std::string(kUnit) + kInAdjustment);
  script({ret(kWhich)});
  input("TRMAIN EXT Level Accuracy PASSED");
  input("TRMAIN EXT/5 Level Accuracy PASSED");
  input("TR1DELAY EXT Level Accuracy PASSED");
  input("TRMAIN EXT/5 Level Accuracy PASSED");
  script({ret(kFinished)});
  ASSERT_EQ(ext_ct(), 0) << error_text();

  std::vector<std::string> want;
  for (int base : {10, 20, 30, 40})
    for (const std::string& s : steps(base)) want.push_back(s);
  EXPECT_EQ(record_steps(), want);
  const std::vector<std::string> r = d_records();
  ASSERT_EQ(r.size(), 24u);
  // An index splits into block and point: record 7 is the second of the block at 20, so step 21,
  // and record 16 is 2 * 6 + 4, so step 34. For a negative level the first limit is still the
  // numerically lower one, -0.438 before -0.362.
  EXPECT_EQ(r[0], "P;10;0.3999;Volts;0.362;Volts;0.438;Volts;TRAEXT EXT;;");
  EXPECT_EQ(r[7], "P;21;-2;Volts;-2.19;Volts;-1.81;Volts;TRAEXT EXT/5;;");
  EXPECT_EQ(r[16], "P;34;-0.3999;Volts;-0.438;Volts;-0.362;Volts;TRBEXT EXT;;");

  // The relays and the writes in the order of the inputs and channel steps.
  std::vector<std::string> order;
  // A search by rfind from position 0 is a prefix test. It is case sensitive, which keeps the
  // lowercase mcalconstant? queries out of the list and lets the uppercase writes in.
  for (const std::string& l : sent_)
    if (l.rfind("SETCVR ATTN", 0) == 0 || l.rfind("MCALCONSTANT", 0) == 0 ||
        l.rfind("TRAEXT LEVEL:0", 0) == 0)
      order.push_back(l);
  // Recalibration was declined, so constants 97 to 100 are not written and the MCALCONSTANT lines
  // come from the two channel steps alone. Each follows the second input of its side. The offsets
  // go out although they stay at -2050, while 44 and 45 move from -67 to -66.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "SETCVR ATTN/GND:11; SETCVR ATTN/GND:4; SETCVR ATTN/GND:1", "TRAEXT LEVEL:0",
                       "SETCVR ATTN/GND:3; SETCVR ATTN/GND:2", "TRAEXT LEVEL:0",
                       "MCALCONSTANT 107:-2050", "MCALCONSTANT 108:-2050", "MCALCONSTANT 44:-66",
                       "SETCVR ATTN/GND:4; SETCVR ATTN/GND:1",
                       "SETCVR ATTN/GND:3; SETCVR ATTN/GND:2", "MCALCONSTANT 109:-2050",
                       "MCALCONSTANT 110:-2050", "MCALCONSTANT 45:-66", "SETCVR ATTN/GND:16"}));
  // The display: the middle point in mV, the EXT/5 points in V.
  bool seen = false;
  // More than one screen can carry this title in a full run, so the break keeps the check to the
  // first stored one. The flag is needed because the expectations inside the loop would be skipped
  // silently if no title matched.
  for (const std::string& s : screens_) {
    if (s.find("TRMAIN EXT/5 Level Accuracy PASSED") == std::string::npos) continue;
    seen = true;
    // The displayed window is tighter than the logged one: 1.89 to 2.11 V here against 1.81 to
    // 2.19 V in the record of the same point. A level between them fails on the screen and is
    // still logged as P.
    EXPECT_NE(s.find("   2V level:   2.002V Specs Lo:   1.89V Hi:   2.11V PASS"), std::string::npos)
        << s;
    EXPECT_NE(s.find("   0mV level:  -2.441mV Specs Lo: -50.00mV Hi:  50.00mV PASS"),
              std::string::npos)
        << s;
    break;
  }
  EXPECT_TRUE(seen);
}

TEST_F(ExtCtTest, BExtAloneStartsWithBExtWhoseDacCodesAndChannelBExt5Uses) {
  start_bench(std::string(kUnit) + kInAdjustment);
  script({type(kWhich, "3\n")});
  input("TR1DELAY EXT Level Accuracy PASSED");
  input("TRMAIN EXT/5 Level Accuracy PASSED");
  script({ret(kFinished)});
  ASSERT_EQ(ext_ct(), 0) << error_text();
  std::vector<std::string> want = steps(30);
  for (const std::string& s : steps(40)) want.push_back(s);
  EXPECT_EQ(record_steps(), want);
  EXPECT_EQ(sent_with("MCALCONSTANT"),
            (std::vector<std::string>{"MCALCONSTANT 109:-2050", "MCALCONSTANT 110:-2050",
                                      "MCALCONSTANT 45:-66"}));
  // Each input reads its gain, offset and channel constants, 99, 109 and 45 and then 100, 110 and
  // 45. The channel step reads 109, 110 and 45 once more before it writes them.
  EXPECT_EQ(sent_with("mcalconstant?"),
            (std::vector<std::string>{"mcalconstant?99", "mcalconstant?109", "mcalconstant?45",
                                      "mcalconstant?100", "mcalconstant?110", "mcalconstant?45",
                                      "mcalconstant?109", "mcalconstant?110", "mcalconstant?45"}));
  // Once a slope for each of the two inputs.
  EXPECT_EQ(count_sent("SETCVR DAC:3686"), 4);
  EXPECT_EQ(count_sent("SETCVR DAC:410"), 4);
  EXPECT_EQ(count_sent("TRAEXT LEVEL:0"), 0);
}

// Constant 97 on either side of its window's ends, each on a fresh unit and rig.
struct WindowEdge {
  const char* line;  // calconst.97 =
  bool offered;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// WindowEdge. Without it a failing case would be printed as raw bytes.
void PrintTo(const WindowEdge& r, std::ostream* os) {
  *os << "calconst.97 = " << r.line;
}
class ExtCtWindowEdge : public ExtCtTest, public ::testing::WithParamInterface<WindowEdge> {};

TEST_P(ExtCtWindowEdge, ConstantOutsideItsWindowIsOfferedItsMidpoint) {
  const WindowEdge& r = GetParam();
  // kInAdjustment already sets constant 97 to 3675, so this line has to come after it: the cases
  // outside the window depend on the later setting taking effect.
  start_bench(std::string(kUnit) + kInAdjustment + "calconst.97 = " + r.line + "\n");
  script({type(kWhich, "2\n")});
  // The extra screen is scripted only for a value outside the window; inside it the run goes
  // straight on to the levels.
  if (r.offered)
    script({ret(std::string("calconstant 97 value:") + r.line +
                " low limit:3550 high limit:3800")});  // "Yes", the default
  input("TRMAIN EXT Level Accuracy PASSED");
  input("TRMAIN EXT/5 Level Accuracy PASSED");
  script({ret(kFinished)});
  EXPECT_EQ(ext_ct(), 0) << error_text();
  // The offered value is the middle of the window, (3550 + 3800) / 2 = 3675. This write is
  // lowercase with six decimals, unlike the uppercase whole-number writes of the calibration
  // passes, so the count cannot pick those up.
  EXPECT_EQ(count_sent("mcalconstant 97:3675.000000"), r.offered ? 1 : 0);
}

// Both ends belong to the window: 3550 and 3800 pass without an offer, and one count beyond either
// of them brings it up.
INSTANTIATE_TEST_SUITE_P(Edges, ExtCtWindowEdge,
                         ::testing::Values(WindowEdge{"3549", true}, WindowEdge{"3550", false},
                                           WindowEdge{"3800", false}, WindowEdge{"3801", true}));

TEST_F(ExtCtTest, UnitOutOfAdjustmentConvergesAndItsConstantsFollow) {
  start_bench(std::string(kUnit) + kInAdjustment +
              "bench.ext_gain_a = 3712.4\nbench.ext_offset_a = -2011.3\n"
              "bench.ext_channel_a = -41.2\nbench.ext_gain_a5 = 741.3\n"
              "bench.ext_offset_a5 = -2110.6\n");
  // The same bare return that declines after a pass accepts here, because the levels failed. After
  // the recalibration the levels are shown again without a second question, so a PASSED title is
  // followed directly by the next input.
  script({type(kWhich, "2\n"), ret("TRMAIN EXT Level Accuracy FAILED"), type(kRecalibrate, "\n"),
          ret("TRMAIN EXT Level Accuracy PASSED"), ret("TRMAIN EXT/5 Level Accuracy FAILED"),
          type(kRecalibrate, "\n"), ret("TRMAIN EXT/5 Level Accuracy PASSED"), ret(kFinished)});
  ASSERT_EQ(ext_ct(), 0) << error_text();
  // Only one set of six records per input is expected, all with P, so the failed look before the
  // recalibration must leave no record behind.
  std::vector<std::string> want = steps(10);
  for (const std::string& s : steps(20)) want.push_back(s);
  EXPECT_EQ(record_steps(), want);
  // One pass each brings the constants onto what the inputs need; the channel step then
  // moves only the channel constant by a count.
  EXPECT_EQ(sent_with("MCALCONSTANT"),
            (std::vector<std::string>{"MCALCONSTANT 97:3712,107:-2010", "MCALCONSTANT 44:-39",
                                      "MCALCONSTANT 98:741,108:-2110", "MCALCONSTANT 107:-2010",
                                      "MCALCONSTANT 108:-2110", "MCALCONSTANT 44:-38"}));
  EXPECT_EQ(d_records()[0], "P;10;0.3999;Volts;0.362;Volts;0.438;Volts;TRAEXT EXT;;");
  EXPECT_EQ(d_records()[6], "P;20;2.002;Volts;1.81;Volts;2.19;Volts;TRAEXT EXT/5;;");
  // Reading the constants back from the simulated unit shows that the writes took effect there,
  // which the list of sent lines alone would not prove.
  EXPECT_EQ(unit().constants()[97], 3712);
  EXPECT_EQ(unit().constants()[108], -2110);
}

TEST_F(ExtCtTest, ConvergedFirstPassWritesNoConstants) {
  start_bench(std::string(kUnit) + kInAdjustment);
  // The levels pass, so the default would decline; the typed "1\n" forces a recalibration on a
  // unit that needs none.
  script({type(kWhich, "2\n"), ret("TRMAIN EXT Level Accuracy PASSED"), type(kRecalibrate, "1\n"),
          ret("TRMAIN EXT Level Accuracy PASSED"), ret("TRMAIN EXT/5 Level Accuracy PASSED"),
          type(kRecalibrate, "1\n"), ret("TRMAIN EXT/5 Level Accuracy PASSED"), ret(kFinished)});
  ASSERT_EQ(ext_ct(), 0) << error_text();
  EXPECT_EQ(d_records().size(), 12u);
  // Only the channel step writes.
  EXPECT_EQ(sent_with("MCALCONSTANT"),
            (std::vector<std::string>{"MCALCONSTANT 107:-2050", "MCALCONSTANT 108:-2050",
                                      "MCALCONSTANT 44:-66"}));
}

TEST_F(ExtCtTest, UnitThatNeverConvergesStopsAfterElevenPasses) {
  // The gain the input needs lies far outside what its constant reaches.
  start_bench(std::string(kUnit) + kInAdjustment + "bench.ext_gain_a = 3900\nct.ext_stuck = 97\n");
  script({type(kWhich, "2\n"), ret("TRMAIN EXT Level Accuracy FAILED"), type(kRecalibrate, "\n")});
  EXPECT_EQ(ext_ct(), -1);
  EXPECT_EQ(error_text(), "Cannot converge on mcalconstant values  -  aborting run");
  EXPECT_TRUE(on_screen("Fix the problem and start over"));
  // The run gives up inside the recalibration, before the levels of the input are logged.
  EXPECT_TRUE(d_records().empty());
  // Eleven writes for eleven passes mean that the last pass also writes its constant before the
  // run stops.
  EXPECT_EQ(sent_with("MCALCONSTANT 97:").size(), 11u);
  EXPECT_EQ(count_sent("TRMAIN SOURCE: EXT"), 11);
}

TEST_F(ExtCtTest, ChannelCorrectionsAboveAHundredStopBeforeAnyChannelWrite) {
  // Offsets 100 counts off: the levels fail the display and pass the log, and the operator
  // declines the recalibration.
  start_bench(std::string(kUnit) + kInAdjustment +
              "bench.ext_offset_a = -1950.2\nbench.ext_offset_a5 = -1950.2\n");
  // The second title is scripted without a verdict, so the script does not depend on whether the
  // EXT/5 levels pass or fail the display.
  script({type(kWhich, "2\n"), ret("TRMAIN EXT Level Accuracy FAILED"), type(kRecalibrate, "2\n"),
          ret("TRMAIN EXT/5 Level Accuracy"), type(kRecalibrate, "2\n")});
  EXPECT_EQ(ext_ct(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  EXPECT_TRUE(on_screen("Adjustment to CT EXT offsets out of bounds"));
  // Both inputs have logged their six steps by then: the channel corrections are worked out only
  // after the second input of a side, so the stop comes after the records but ahead of the writes.
  EXPECT_EQ(d_records().size(), 12u);
  EXPECT_TRUE(sent_with("MCALCONSTANT").empty());
}

TEST_F(ExtCtTest, TotalsReplyThatDoesNotScanFails) {
  start_bench(std::string(kUnit) + kInAdjustment + "garbage = ctresult\n");
  // Nothing is scripted beyond the menu because the first totals reply already ends the run,
  // before a level screen appears.
  script({type(kWhich, "2\n")});
  EXPECT_EQ(ext_ct(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT");
  EXPECT_TRUE(d_records().empty());
  EXPECT_TRUE(sent_with("MCALCONSTANT").empty());
}

TEST(ExtCtParts, DisplayAndLogLimitsOfTheMiddlePoint) {
  struct Row {
    double level;
    char display, log;
  };
  // The display takes up to 10 mV either way and the log up to 38 mV, both ends included: -0.010
  // still shows P and 0.038 is still logged as P. At 0.011 the two verdicts differ, and at 0.0381
  // both fail.
  for (const Row& r : {Row{0.009, 'P', 'P'}, Row{0.011, 'F', 'P'}, Row{-0.010, 'P', 'P'},
                       Row{0.038, 'F', 'P'}, Row{0.0381, 'F', 'F'}}) {
    char line[100], record[200];
    EXPECT_EQ(display_line(line, sizeof line, kPointMiddle, true, r.level), r.display) << r.level;
    EXPECT_EQ(level_record(record, sizeof record, 12, kPointMiddle, ExtBlock{}, r.level), r.log)
        << r.level;
  }
  char line[100];
  display_line(line, sizeof line, kPointMiddle, true, 0.009);
  EXPECT_STREQ(line, "   0mV level:   9.000mV Specs Lo: -10.00mV Hi:  10.00mV PASS");
  display_line(line, sizeof line, kPointMiddle, true, 0.011);
  EXPECT_STREQ(line, "   0mV level:  11.000mV Specs Lo: -10.00mV Hi:  10.00mV FAIL");
  // With the flag false the line is for an EXT/5 input, so the low point is the -2 V level in
  // volts. -2.2 lies below the lower limit of -2.11 and fails.
  display_line(line, sizeof line, kPointLow, false, -2.2);
  EXPECT_STREQ(line, "  -2V level:  -2.200V Specs Lo:  -2.11V Hi:  -1.89V FAIL");
  char record[200];
  level_record(record, sizeof record, 12, kPointMiddle, ExtBlock{}, 0.011);
  EXPECT_STREQ(record, "P;12;0.011;Volts;-0.038;Volts;0.038;Volts;TRAEXT EXT;;");
}

TEST(ExtCtParts, ConvergenceNeedsHBelowOneOnlyOnExtInputs) {
  struct Row {
    Corrections c;
    bool ext, ext5;
  };
  // Gain may be off by 0.001, so 1.001 passes and 1.0011 does not. The offset must stay below one
  // count in magnitude, so exactly 1.0 fails. The first row has h at 1.0, which stops an EXT input
  // but is ignored for EXT/5.
  const Row rows[] = {
      {{1.0005, 0.9, 1.0}, false, true},     {{0.9995, -0.9, 0.99}, true, true},
      {{1.0011, 0, 0}, false, false},        {{1, 1.0, 0}, false, false},
      {{1.001, -0.999, -0.999}, true, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(converged(r.c, true), r.ext) << r.c.g << " " << r.c.o << " " << r.c.h;
    EXPECT_EQ(converged(r.c, false), r.ext5) << r.c.g << " " << r.c.o << " " << r.c.h;
  }
}

TEST(ExtCtParts, ConstantWindowsAndTheLineThroughThreeLevels) {
  struct Row {
    int n;
    double low, high, mid;
  };
  for (const Row& r :
       {Row{97, 3550, 3800, 3675}, Row{99, 3550, 3800, 3675}, Row{98, 700, 770, 735},
        Row{100, 700, 770, 735}, Row{107, -2200, -1900, -2050}, Row{110, -2200, -1900, -2050},
        Row{44, -135, 0, -67.5}, Row{45, -135, 0, -67.5}}) {
    const ConstWindow w = const_window(r.n);
    // Exact comparison is fine here because the limits are whole numbers and a midpoint ends in .0
    // or .5, which a double holds without rounding.
    EXPECT_EQ(w.low, r.low) << r.n;
    EXPECT_EQ(w.high, r.high) << r.n;
    EXPECT_EQ(w.mid, r.mid) << r.n;
  }
  const double n = 0.4;
  // The slope is the measured span over the nominal one, (0.41 + 0.39) / 0.8 = 1. The mean takes
  // in all three levels, (0.41 - 0.39 + 0.01) / 3 = 0.01.
  const LevelFit f = fit_levels(0.41, -0.39, 0.01, n, -n);
  EXPECT_NEAR(f.slope, 1.0, 1e-12);
  EXPECT_NEAR(f.intercept, 0.01, 1e-12);
  EXPECT_NEAR(f.mean, 0.01, 1e-12);
  const LevelFit g = fit_levels(0.44, -0.44, 0, n, -n);
  EXPECT_NEAR(g.slope, 1.1, 1e-12);
  // The first fit's offset of 0.01 times 3700 gives o = 37 counts. The second fit differs only in
  // its middle level, by 0.002, and a third of that reaches the mean, so h is about 2.47 counts.
  const Corrections c = corrections(f, fit_levels(0.41, -0.39, 0.012, n, -n), 3700);
  EXPECT_NEAR(c.o, 37, 1e-9);
  EXPECT_NEAR(c.h, 0.002 / 3 * 3700, 1e-9);
  // The expected sums come to 16 / 4 = 4, 4 / 4 = 1 and 4 / 2 = 2. Three different results catch a
  // swapped field or a wrong sign.
  const ChannelCorrections p = channel_corrections(4, 2, 1, -1);
  EXPECT_DOUBLE_EQ(p.p1, (12 + 2 + 1 + 1) / 4.0);
  EXPECT_DOUBLE_EQ(p.p2, (4 - 2 + 3 - 1) / 4.0);
  EXPECT_DOUBLE_EQ(p.p3, (4 - 2 + 1 + 1) / 2.0);
  // The half goes to the more negative count. Adding 0.5 and taking the floor would give -2049 and
  // fail this check.
  EXPECT_EQ(whole_count(-2049.5), -2050);
  EXPECT_EQ(whole_count(-2049.4), -2049);
}

TEST(ExtCtParts, SearchBoundsAndTotals) {
  // A step past the bound is held at the bound, in either direction: 0.5 + 0.05 stays 0.5. Inside
  // it the full step is taken, as in -1.0 - 0.25 = -1.25.
  EXPECT_DOUBLE_EQ(arm_level(0.5, 0.05, 0.5, 1), 0.5);
  EXPECT_DOUBLE_EQ(arm_level(-0.5, 0.05, 0.5, -1), -0.5);
  EXPECT_DOUBLE_EQ(arm_level(0.2, 0.05, 0.5, 1), 0.25);
  EXPECT_DOUBLE_EQ(arm_level(-1.0, 0.25, 2.5, -1), -1.25);
  struct Row {
    const char* reply;
    const char* header;
    bool ok;
    long count;
  };
  // The header picks which total of the reply counts: TRAEXT and TRMAIN take the first, TRBEXT
  // takes BTOTAL and TR1DELAY takes D1TOTAL. A reply with a single total is refused even when that
  // total is the wanted one.
  for (const Row& r : {Row{"CTRESULT TOTAL:3,BTOTAL:0", "TRAEXT", true, 3},
                       Row{"CTRESULT TOTAL:3,BTOTAL:0", "TRBEXT", true, 0},
                       Row{"CTRESULT TOTAL:0,BTOTAL:7", "TRBEXT", true, 7},
                       Row{"CTRESULT TOTAL:2,D1TOTAL:5", "TR1DELAY", true, 5},
                       Row{"CTRESULT TOTAL:2,D1TOTAL:5", "TRMAIN", true, 2},
                       Row{"CTRESULT TOTAL:3", "TRAEXT", false, 0},
                       Row{"CTRESULT FREQUENCY:5.0E+07", "TRAEXT", false, 0}}) {
    // The count starts at -1 so that a success which leaves it unset shows up, even in the row
    // that expects 0. After a refusal its value is not checked.
    long count = -1;
    EXPECT_EQ(totals_count(r.reply, r.header, &count), r.ok) << r.reply << " " << r.header;
    if (r.ok) {
      EXPECT_EQ(count, r.count) << r.reply << " " << r.header;
    }
  }
}

}  // namespace
