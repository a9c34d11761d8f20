// The whole command sequence of one run of each sweep, horizontal and timing procedure
// against the simulated unit, compared with the procedure sheet's lists written out here
// (the station's service-request polls left out). The operator takes every default and
// presses no INC/DEC key, so each adjustment writes its starting value once.
#include <string>
#include <vector>

#include "procedures/sweep/sweep_bench_test.h"
#include "testlib/test_entries.h"

namespace {

using Lines = std::vector<std::string>;

// Takes the left list by value and appends to that copy, so the operands stay as they were. A bare
// braced list cannot be an operand, which is why callers spell out Lines{...}.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string first_difference(const Lines& got, const Lines& want) {
  // The loop also stops at the end of the shorter list, so the message below has to test each
  // index before reading it.
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "line " + std::to_string(i) + ": sent \"" + (i < got.size() ? got[i] : "(end)") +
         "\", expected \"" + (i < want.size() ? want[i] : "(end)") + "\"";
}

// The touch panel presses by number.
const char* const kTouch[] = {"",
                              "abstouch 1,17",
                              "abstouch 1,18",
                              "abstouch 2,18",
                              "abstouch 3,18",
                              "abstouch 4,18",
                              "abstouch 2,17",
                              "abstouch 3,17",
                              "abstouch 4,17",
                              "abstouch 5,17",
                              "abstouch 5,18"};

class SweepCommandsTest : public SweepBenchTest {
 protected:
  // Compares order, spelling, letter case and count exactly. A mismatch does not stop the test, so
  // the record checks after it still run.
  void expect_sequence(const Lines& want) {
    const Lines got = sent_without_srq_queries();
    EXPECT_EQ(got, want) << first_difference(got, want);
  }
  // Answers a prompt with a bare Return, which takes the default wherever the procedure offers a
  // choice.
  Step ret(const std::string& expect) { return type(expect, "\n"); }
};

TEST_F(SweepCommandsTest, HiSpdAdjSetsUpTheDelayedView) {
  start_bench("model = 58604\n");
  // Each step waits for the last line of its prompt, first the linearity check and then the R1410
  // adjustment.
  script({ret("to determine timing linearity."), ret("in the manual.")});
  ASSERT_EQ(hi_spd_adj(), 0) << error_text();
  expect_sequence({"trace1 desc:l", "trace2 desc:trace1vswin1", "tbmain time:10e-9,magnifier:off",
                   "tbdelay time:10e-9,mag:on,pos:2", "tbdisplay view:delay", kTouch[6]});
}

TEST_F(SweepCommandsTest, SweepGainAdjustsItsThreeGainsInOrder) {
  // The three constants start at different values, so a gain that read or wrote another one's
  // constant would show up in the commands and in the records.
  start_bench("model = 58604\ncalconst.22 = 2000\ncalconst.23 = 2100\ncalconst.24 = 1900\n");
  script({ret("Adjusting X1 Sweep Gain"), ret("Set generator for 0.1mS markers."),
          ret("Adjusting X10 Main Sweep Gain"), ret("Adjusting X10 Delay Sweep Gain")});
  ASSERT_EQ(sweep_gain(), 0) << error_text();
  // Each gain reads its constant, hands that value to setacvs and writes it back with six
  // decimals. With no key pressed, 2100 goes out again as 2100.000000.
  expect_sequence({"tbmain time:1e-3", "trmain mode:auto,coup:ac,level:1.0", "trace1 desc:l",
                   kTouch[6], "mcalconstant?22", "setacvs 16: 2000", "mcalconstant 22:2000.000000",
                   "TBMAIN MAGNIFIER:ON", "mcalconstant?23", "setacvs 17: 2100",
                   "mcalconstant 23:2100.000000", "int main:0;trace2 description:trace1vswin1",
                   "TBDELAY TIME:1e-3,MAGNIFIER:ON", "mcalconstant?24", "setacvs 2: 1900",
                   "mcalconstant 24:1900.000000"});
  EXPECT_EQ(d_records(), (Lines{"P;22;2000.000000;;;;;;Info Only - X1 A Sweep calconstant;;",
                                "P;23;2100.000000;;;;;;Info Only - X10 A SWEEP calconstant;;",
                                "P;24;1900.000000;;;;;;Info Only - X10 B SWEEP calconstant;;"}));
}

TEST_F(SweepCommandsTest, HorGainShowsBothPassesDisplaysAndClearsAtTheEnd) {
  start_bench("model = 58604\ncalconst.26 = 2000\ncalconst.27 = 2050\n");
  // Return at the judging menu picks Pass, its first entry, whatever the trace shows. After a pass
  // the default answer to the adjustment question is No.
  script({ret("for 6 division display."), ret("trace over the minus fourth graticule line."),
          ret("plus fourth graticule line then the test PASSES."),
          ret("HORIZONTAL GAIN verification PASSED."), ret("power and allow completion"),
          ret("Adjust RIGHT Signal Standardizer to place bright trace"),
          ret("plus fourth graticule line then the test PASSES."),
          ret("HORIZONTAL GAIN verification PASSED.")});
  ASSERT_EQ(hor_gain(), 0) << error_text();
  // Since neither channel is adjusted, each constant is only read: there is no setacvs and no
  // mcalconstant write between the displays.
  expect_sequence({"trace1 desc:l", "TRACE1 DESC:LvsC", "mcalconstant?26", "TRACE1 DESC:LvsR",
                   "mcalconstant?27", "Clear all"});
  EXPECT_EQ(d_records(), (Lines{"P;26;2000; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                                "P;27;2050; ; ; ; ; ;INFO ONLY - CAL CONSTANT;"}));
}

TEST_F(SweepCommandsTest, HorMagRegMeasuresMagnifiedThenUnmagnified) {
  start_bench("model = 58604\n");
  // No knob or cursor is moved by hand here, so the registration passes and the last Return
  // declines the adjustment.
  script({ret("for 5 div markers centered on screen."),
          ret("Position peak of second marker to center graticule"),
          ret("screen to the peak of the marker at center screen."),
          ret("screen to the peak of the marker at center screen."),
          ret("Do you want to adjust?")});
  ASSERT_EQ(hor_mag_reg(), 0) << error_text();
  // The list ends with the second cursor reading because the closing "tbmain magnifier:off;clear
  // trace1" is sent only after an adjustment.
  expect_sequence({"tbmain time:1e-3;intensity main:50;trace1 desc:l",
                   "trmain mode:auto,coup:ac,level:1", kTouch[6], "tbmain magnifier:on",
                   "cursor horizontal;h1abs div:0.0;h2abs div:5.0", kTouch[1], "h1abs?div",
                   "tbmain magnifier:off", "h1abs?div"});
}

TEST_F(SweepCommandsTest, Timing5nsWritesItsConstantAndRecalibratesTheSweeps) {
  start_bench("model = 58604\ncalconst.344 = 2\n");
  // A timing error of 0 leaves constant 344 at its starting 2, which is then written back as
  // 2.000000.
  script({ret("Place rising edge of marker on -4th graticule."),
          type("Enter the timing error.", "0\n"), type("Checking Sweep Accuracy", "0\n"),
          ret("5nS timing PASSED"), ret("Turn off variable timing."), ret("5nS timing PASSED")});
  ASSERT_EQ(timing_5ns(), 0) << error_text();
  Lines got = sent_without_srq_queries();
  // Index 10 is read next, so at least 11 commands must have been sent; the assertion ends the
  // test before an access past the end.
  ASSERT_GE(got.size(), 11u);
  // The intensities read before the autocal go back to the unit unchanged.
  const std::string intensities = got[10];
  // A result of 0 from rfind at position 0 means the line starts with INTENSITY. The expected list
  // below borrows this line from the sent commands, so its form has to be checked here.
  EXPECT_EQ(intensities.rfind("INTENSITY", 0), 0u) << intensities;
  expect_sequence({"trace1 desc:l;trmain mode:norm", "tbmain time:5e-9,magnifier:off,position:-4.0",
                   "trmain level: 1", kTouch[6], "mcalconstant?344", "mcalconstant 344:2.000000",
                   "intensity?", "srqmask opcmpl:on", "autocal sweeps", "srqmask opcmpl:off",
                   intensities, "tbmain time:5e-9,magnifier:off,position:-4.0;trmain mode:norm"});
}

TEST_F(SweepCommandsTest, ProbeSkewAdjRngSetsTheSkewAndReadsTheCursors) {
  start_bench("model = 58604\n");
  use_station_files();
  // The limits files must be in place first, as the procedure reads them before its setup. The
  // last step waits for the name alone, which appears in both the PASSED and the FAILED title, so
  // the script runs through with either verdict.
  script({ret("Adjust MAIN intensity if necessary."),
          set_knob("Adjust DUT right knob to set Skew = 100%", "skew", 100, "\n"),
          ret("Adjust DUT HORIZONTAL POSITION to place rising edge on"),
          ret("Adjust DUT left knob to position left cursor"),
          set_knob("Adjust DUT right knob to set Skew = 0%", "skew", 0, "\n"),
          ret("Adjust DUT right knob to position right cursor"),
          ret("PROBE SKEW ADJUSTMENT RANGE")});
  (void)probe_skew_adj_rng();  // the verdict is the cursors', not what is looked at here
  expect_sequence({"trace1 desc:l;tbmain time:5e-9,mag:off,position:-2",
                   "tbmain mag:on;abstouch 4,16;abstouch 1,10", "abstouch 4,16;abstouch 2,17",
                   "CURSOR horizontal;H1ABS div:-0.5;abstouch 1,17", "abstouch 4,16;abstouch 1,10",
                   "abstouch 4,16;abstouch 1,17", "hdelta?coord"});
}

// The linearity correction's commands of one run; pos is the unit's end-of-sweep reply,
// which makes points 3 and 4.
Lines linearity(const std::string& sweep, int acvs, int base, const Lines& delayed_setup,
                const int (&pos)[5], const int (&corr)[5], const char* const (&points)[5],
                const char* const (&at)[5]) {
  // These three commands are common to all the sweeps; what differs comes in through the
  // parameters.
  Lines out = {"intensity main:100,delay:100", "trace1 desc:l,vposition:0",
               "tbmain time:10e-9,magnifier:on,position:0"};
  // The delayed setup is empty for the main sweep, so its list goes straight on to the touch key.
  // The sweep name completes the command: "main" gives "tbmain position:0".
  out = out + delayed_setup +
        Lines{kTouch[6], "tb" + sweep + " position:0", kTouch[6], "tb" + sweep + " ? position",
              "mcalconstant?" + std::to_string(base)};
  // One command sets two constants, clearing the correction and storing the point's position. The
  // first for a_swp_lin is "mcalconstant 64:0,63:-50.000000".
  for (int i = 0; i < 5; ++i)
    out.push_back("mcalconstant " + std::to_string(corr[i]) + ":0," + std::to_string(pos[i]) + ":" +
                  points[i]);
  out = out + Lines{"tbmain position:0;tbdelay position:0", kTouch[9], kTouch[3],
                    "setacvs " + std::to_string(acvs) + ": 2000"};
  // All five corrections are zeroed again after the base gain step and before the first point is
  // adjusted.
  for (int c : corr) out.push_back("mcalconstant " + std::to_string(c) + ":0");
  // Each point moves the sweep to a tenth of its stored value, so -27 is viewed at -2.7. The
  // setacvs count starts at 2000, yet with no key pressed the correction written is 0.
  for (int i = 0; i < 5; ++i)
    out = out + Lines{"tb" + sweep + " position:" + at[i],
                      "mcalconstant?" + std::to_string(corr[i]),
                      kTouch[9],
                      kTouch[3],
                      "setacvs " + std::to_string(acvs) + ": 2000",
                      "mcalconstant " + std::to_string(corr[i]) + ":0"};
  // The closing touch key makes 53 commands for the main sweep and 56 for a delayed one, which has
  // three more setup commands.
  return out + Lines{kTouch[6]};
}

TEST_F(SweepCommandsTest, SweepLinearityCorrectionsSendTheirSetsCommands) {
  // The first three points are fixed. The last is 41 for the knob setting used below, and the
  // fourth is half of it, 20.5. Each entry of at is the matching point divided by ten.
  const char* const points[5] = {"-50.000000", "-27.000000", "0.000000", "20.500000", "41.000000"};
  const char* const at[5] = {"-5.000000", "-2.700000", "0.000000", "2.050000", "4.100000"};
  // One procedure and what its expected list needs. The knob is the simulated control the operator
  // turns, while sweep is the name inside the commands. The initializers below are positional, so
  // the field order matters.
  struct Row {
    const char* name;
    int16_t (*entry)();
    const char* knob;
    std::string sweep;
    int acvs, base;
    Lines delayed;
    int pos[5], corr[5];
  };
  // In every row a correction constant is the number just after its position constant, such as 63
  // and 64. The two delayed rows share acvs 2 and base 24 and differ in time per division and in
  // their constants.
  const Row rows[] = {
      {"a_swp_lin",
       a_swp_lin,
       "main_position",
       "main",
       17,
       23,
       {},
       {63, 65, 67, 69, 71},
       {64, 66, 68, 70, 72}},
      {"b_swp_lin_1ns",
       b_swp_lin_1ns,
       "delay_position",
       "delay",
       2,
       24,
       {"trace2 desc:trace1vswin1,vposition:0;intens main:0", "tbdelay magnifier:on,position:0",
        "tbdelay time:10e-9"},
       {73, 75, 77, 79, 81},
       {74, 76, 78, 80, 82}},
      {"b_swp_lin_500ps",
       b_swp_lin_500ps,
       "delay_position",
       "delay",
       2,
       24,
       {"trace2 desc:trace1vswin1,vposition:0;intens main:0", "tbdelay magnifier:on,position:0",
        "tbdelay time:5e-9"},
       {83, 85, 87, 89, 91},
       {84, 86, 88, 90, 92}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The fixture is rebuilt for each row, so that commands and script steps of one procedure do
    // not run into the next. The first pass replaces the set-up made by the test framework, which
    // also tears down the last one.
    TearDown();
    SetUp();
    // Both base constants are 2000, so the expected setacvs value holds for the main and the
    // delayed rows alike.
    start_bench("model = 58604\ncalconst.23 = 2000\ncalconst.24 = 2000\n");
    script({ret("Note! When it is necessary to align a marker with a"),
            ret("6 division display on  DUT."),
            set_knob("Position end of useable trace to -4th graticule.", r.knob, 4.5, "\n"),
            ret("Adjusting default correction factors.")});
    // The title says 20 divisions for the point stored as 20.500000.
    for (const char* title : {"Adjust timing at -50 divisions", "Adjust timing at -27 divisions",
                              "Adjust timing at 0 divisions", "Adjust timing at 20 divisions",
                              "Adjust timing at 41 divisions"})
      script({ret(title)});
    script({ret("Is timing within +/- 0.17 divs?")});
    // A procedure that fails ends the whole test here, leaving later rows unrun, whereas a wrong
    // sequence is reported under its row's name and the loop goes on.
    ASSERT_EQ(r.entry(), 0) << error_text();
    expect_sequence(linearity(r.sweep, r.acvs, r.base, r.delayed, r.pos, r.corr, points, at));
  }
}

}  // namespace
