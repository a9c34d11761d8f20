// The sweep timing accuracy test against the simulated unit's sweeps: the operator
// connects the source the test names, puts the cursors on crossings of the marks the bench
// shows and counts the cycles; the unit's timing errors decide the verdicts.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "logging/limits.h"
#include "procedures/sweep/timing_areas_lib.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Drives sweep_timing_acc through scripted operator sessions: each starts a bench, writes a pair
// of limits files and queues steps that answer the prompts in order. The step helpers act on the
// simulated unit between prompts, one connecting a signal source, another placing the cursors and
// typing a cycle count. The tests then compare the return value, the error text, the D records and
// the commands sent. start_bench comes before limits, and script before the call under test.
constexpr const char* kTitle = "SWEEP TIMING ACCURACY TEST";
constexpr const char* kSelect = "Select the sweep area to test.";
constexpr const char* kCycles = "Enter the number of complete waveform cycles being";
constexpr const char* kAdvance = "Advance";

class SweepTimingTest : public BenchTest {
 protected:
  // Limits files holding the given area lines (after the accuracy classes) and the area
  // list of the model's spec-number file.
  void limits(const std::string& area_lines, const std::string& list, const char* model = "58604") {
    // Each temporary ofstream closes at the end of its statement, so both files are complete
    // before the test reads them. model changes only the name of the NUM file; the 58605 test has
    // its area line written to 58604.EIS as well.
    std::ofstream(at("orbvelk/58604.EIS"))
        << "# $Header: 58604.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n"
        << "hacc_u0 0 0 0 0 2.0 1.0\nhacc_u1 0 0 0 0 3.0 1.0\nhacc_u2 0 0 0 0 3.0 1.0\n"
        << "hacc_m0 0 0 0 0 3.0 1.0\nhacc_m1 0 0 0 0 4.0 1.0\nhacc_m2 0 0 0 0 5.0 1.0\n"
        << area_lines << "end 0 0 0 0 0 0\n";
    std::ofstream(at(std::string("orbvelk/") + model + ".NUM"))
        << "sweep_timing_acc " << list << "\n"
        << "h_sweeps_CON_x1 hacc_u0 hacc_u1 hacc_u2 hacc_m0 hacc_m1 hacc_m2\n";
    // Called after both files are written, so that tables read from earlier contents do not serve
    // this test.
    eis_free();
    num_free();
  }
  // The operator puts the cursors on the first and the last crossing on screen and types
  // the cycles between them.
  Step cycles_on_marks(const std::string& expect = kCycles) {
    // The marks are read when the prompt appears, not when the script is built, because they
    // depend on the sweep set up by then. With a first crossing at -4.5 and a pitch of 1 division,
    // floor(9.5) gives 9 cycles and cursors at -4.5 and 4.5, the second one still left of 5.
    return Step{expect, [this] {
                  clock_->advance_by(2000);
                  dutsim::Dut& u = unit();
                  const double first = u.bench_get("MARK_FIRST").value_or(NAN);
                  const double pitch = u.bench_get("MARK_PITCH").value_or(NAN);
                  const int n = static_cast<int>(std::floor((5 - first) / pitch));
                  u.bench_set("CURSOR1", first);
                  u.bench_set("CURSOR2", first + n * pitch);
                  return std::to_string(n) + "\n";
                }};
  }
  // The operator connects the source the test asks for (and disconnects the other one).
  Step source(const std::string& expect, double tmg, double rf) {
    // Both sources are set in each call and 0 stands for the one not connected: (10e-9, 0) is a 10
    // ns marker, (0, 500e6) a 500 MHz synthesizer signal.
    return Step{expect, [this, tmg, rf] {
                  unit().bench_set("TMG", tmg);
                  unit().bench_set("RF", rf);
                  return std::string("\n");
                }};
  }
  // Runs the test on input it must refuse and expects -1, the internal error text and no record.
  // last_sent is the last command the unit may have received, which pins down how far the test got
  // before it stopped.
  void bad_encoding(const std::string& profile, const std::string& areas, const std::string& list,
                    const std::vector<Step>& steps, const char* last_sent) {
    start_bench(profile, "58604", "SWEEP_TIMING_ACC");
    limits(areas, list);
    script(steps);
    EXPECT_EQ(sweep_timing_acc(), -1);
    EXPECT_EQ(error_text(), "TEST INTERNAL ERROR TERMINATED TESTING");
    EXPECT_TRUE(d_records().empty());
    // A null last_sent demands that the unit received nothing at all.
    if (last_sent)
      EXPECT_EQ(sent_.back(), last_sent);
    else
      EXPECT_TRUE(sent_.empty());
  }
  // Searches all recorded screens, so a false result means that the text was on none of them.
  bool seen(const std::string& text) const {
    for (const std::string& s : screens_)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

// The second column becomes the record number, the third is the time per division, the sixth the
// magnification and the last the marker period. A marker period of 0 makes the test ask for the RF
// synthesizer, as 5nMm does.
constexpr const char* kAreas =
    "10nMu 110 10e-9 0 0 1 10e-9\n5nMm 300 5e-9 0 0 10 0\n100nDu 410 100e-9 0 0 1 100e-9\n";

// Three areas are run by pressing Return at each menu, which works only while the default moves on
// by one. The magnified area takes three cursor measurements, for the center, left and right
// portions, so three areas give five records.
TEST_F(SweepTimingTest, UnitInAdjustmentPassesEveryAreaTheLastOneIncluded) {
  start_bench("", "58604", "SWEEP_TIMING_ACC");
  limits(kAreas, "10nMu 5nMm 100nDu end");
  script({type(kSelect, "\n"), source("Use Time Mark Generator with 10ns markers", 10e-9, 0),
          cycles_on_marks(), type("PASSED  M = 10ns STEP", "\n"),
          // The default moves on to the second area.
          type(kSelect, "\n"), source("Use RF Synthesizer at 500MHz", 0, 500e6),
          cycles_on_marks("CENTER SWEEP PORTION:  M = 5ns,x10 Mag STEP"), type(kAdvance, "\n"),
          cycles_on_marks("** EXCLUDE FIRST 4 DIVS ON LEFT X10 MAG STEPS **"),
          type("PASSED LEFT SWEEP PORTION:  M = 5ns,x10 Mag STEP", "\n"),
          cycles_on_marks("RIGHT SWEEP PORTION:  M = 5ns,x10 Mag STEP"), type(kAdvance, "\n"),
          // The last area of the list is measured too.
          type(kSelect, "\n"), source("Use Time Mark Generator with 100ns markers", 100e-9, 0),
          cycles_on_marks(" D = 100ns STEP"), type("PASSED  D = 100ns STEP", "\n"),
          type("4.Exit Test", "\n"), type("PASSED", "\n")});
  ASSERT_EQ(sweep_timing_acc(), 0) << error_text();
  // The expected limits fit 2.0 percent of the reading plus 1.0 percent of ten divisions: for
  // record 110 that is 1.8 ns + 1 ns = 2.8 ns around 90 ns. The magnified area fits class m1, 4.0
  // percent: 0.16 ns + 0.05 ns = 0.21 ns around 4 ns. Its portions count up from the area's
  // number, 300 to 302.
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{
                "P;110;9.000e-08;s;8.7199e-08;s;9.2801e-08;s; M = 10ns,C, DATA:INTENSITY "
                "MAIN:80,DELAY:80;TBMAIN POSITION:0.000000;TBDELAY POSITION:0;",
                "P;300;4.000e-09;s;3.7899e-09;s;4.2101e-09;s; M = 5ns,x10 Mag,C, DATA:INTENSITY "
                "MAIN:100,DELAY:100;TBMAIN POSITION:-0.275000;TBDELAY POSITION:0;",
                "P;301;4.000e-09;s;3.7899e-09;s;4.2101e-09;s; M = 5ns,x10 Mag,L, DATA:INTENSITY "
                "MAIN:100,DELAY:100;TBMAIN POSITION:1.000000;TBDELAY POSITION:0;",
                "P;302;4.000e-09;s;3.7899e-09;s;4.2101e-09;s; M = 5ns,x10 Mag,R, DATA:INTENSITY "
                "MAIN:100,DELAY:100;TBMAIN POSITION:-5.000000;TBDELAY POSITION:0;",
                "P;410;9.000e-07;s;8.7199e-07;s;9.2801e-07;s; D = 100ns,C, DATA:INTENSITY "
                "MAIN:65,DELAY:65;TBMAIN POSITION:-5.000000;TBDELAY POSITION:0.000000;",
            }));
  // One setup for each measured portion. The delayed area runs the main sweep at 200 ns, twice its
  // own 100 ns per division, and switches the display to the delayed view.
  EXPECT_EQ(sent_with("TRACE1"),
            (std::vector<std::string>{
                "TRACE1 des:L;TBMAIN time:1.000000e-08,mag:OFF,pos:0.000000;TRMAIN mode:PP",
                "TRACE1 des:L;TBMAIN time:5.000000e-09,mag:ON,pos:-0.275000;TRMAIN mode:PP",
                "TRACE1 des:L;TBMAIN time:5.000000e-09,mag:ON,pos:1.000000;TRMAIN mode:PP",
                "TRACE1 des:L;TBMAIN time:5.000000e-09,mag:ON,pos:-5.000000;TRMAIN mode:PP",
                "TRACE1 des:L;TRACE2 des:TRACE1 vs WIN1;TBMAIN time:2.000000e-07;TBDELAY "
                "time:1.000000e-07,mag:OFF,pos:0.000000;TBDISPLAY view:delay;TRMAIN mode:PP",
            }));
  EXPECT_EQ(sent_with("INT "),
            (std::vector<std::string>{"INT main:80,delay:80", "INT main:100,delay:100",
                                      "INT main:100,delay:100", "INT main:100,delay:100",
                                      "INT main:65,delay:65"}));
  EXPECT_EQ(sent_.front(), "TRMAIN COUPLING:AC");
  EXPECT_EQ(sent_[1], "H1ABS DIV:-4;H2ABS DIV:4;CURSOR HORIZ;abstouch 1,17");
  // Sent before each showing of the menu: three times for the areas and once more for "Exit Test".
  EXPECT_EQ(sent_with("CLEAR ALL").size(), 4u);
}

// With the main sweep 5 percent slow, ten 10 ns cycles read 100 ns / 1.05 = 95.24 ns, below the
// 96.998 ns limit. A bare Return after the first failure must repeat, and the second one is left
// by typing 1.
TEST_F(SweepTimingTest, SlowSweepFailsRepeatIsTheDefaultAndTheTestFails) {
  start_bench("bench.timing_main = 0.05\n", "58604", "SWEEP_TIMING_ACC");
  limits(kAreas, "10nMu 5nMm 100nDu end");
  script({type(kSelect, "\n"), source("Use Time Mark Generator with 10ns markers", 10e-9, 0),
          cycles_on_marks(), type("FAILED  M = 10ns STEP", "\n"),  // Repeat
          cycles_on_marks(), type("meas=95.24ns, lospec=96.998ns, hispec=103.00ns", "1\n"),
          type(kSelect, "4\n")});
  const int bells = term_->bells();
  EXPECT_EQ(sweep_timing_acc(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  // Two beeps for each failed measurement.
  EXPECT_EQ(term_->bells() - bells, 4);
  // The measurement that was repeated leaves no record; the one the operator advanced from does.
  EXPECT_EQ(d_records(),
            std::vector<std::string>{"F;110;9.524e-08;s;9.6998e-08;s;1.0300e-07;s; M = 10ns,C, "
                                     "DATA:INTENSITY MAIN:80,DELAY:80;TBMAIN "
                                     "POSITION:0.000000;TBDELAY POSITION:0;"});
  // The portion was set up again for the repeated measurement.
  EXPECT_EQ(sent_with("TRACE1").size(), 2u);
}

// Here the NUM file carries the 58605 name. The menu and the record must show the text made from
// 5nMu, never the raw name.
TEST_F(SweepTimingTest, TheAreaTextReplacesTheSpecNumberAndA58605GetsIntensity38) {
  start_bench("model = 58605\n", "58605", "SWEEP_TIMING_ACC");
  limits("5nMu 100 5e-9 0 0 1 0\n", "5nMu end", "58605");
  script({type(kSelect, "\n"), source("Use RF Synthesizer at 200MHz", 0, 200e6), cycles_on_marks(),
          type("PASSED  M = 5ns STEP", "\n"), type("2.Exit Test", "2\n"), type("PASSED", "\n")});
  ASSERT_EQ(sweep_timing_acc(), 0) << error_text();
  EXPECT_TRUE(seen("1. M = 5ns"));
  EXPECT_FALSE(seen("5nMu"));
  EXPECT_NE(screens_[2].find(" M = 5ns STEP"), std::string::npos) << screens_[2];
  // Asserted rather than expected, since the next check indexes the first record and would read
  // past an empty list.
  ASSERT_EQ(d_records().size(), 1u);
  EXPECT_NE(d_records()[0].find(";s; M = 5ns,C, DATA:INTENSITY MAIN:38,DELAY:38;"),
            std::string::npos)
      << d_records()[0];
  EXPECT_EQ(sent_with("TRACE1"),
            std::vector<std::string>{
                "TRACE1 des:L;TBMAIN time:5.000000e-09,mag:OFF,pos:-2.000000;TRMAIN mode:PP"});
}

// The script is empty and nothing may be sent: the name is refused while the menu is still being
// built.
TEST_F(SweepTimingTest, AMagnifierLetterOtherThanMOrUEndsTheTestBeforeTheMenu) {
  bad_encoding("", "5nMx 300 5e-9 0 0 10 0\n", "5nMx end", {}, nullptr);
  // Left on the screen: the menu build's title.
  EXPECT_TRUE(on_screen("SWEEP TIMING ACCURACY TEST")) << screen();
  EXPECT_TRUE(on_screen("Preparing test menu....")) << screen();
  // "Preparing testing menu" is the wording delta_delay_acc shows, so this tells the two tests'
  // menu screens apart.
  EXPECT_FALSE(on_screen("Preparing testing menu")) << screen();
}

// The 2 ns area gets as far as the typed cycle count. The last command is still the intensity
// setting, so the missing class ends the test before the cursors are queried.
TEST_F(SweepTimingTest, ASpeedOutsideTheClassTableEndsTheTest) {
  bad_encoding(
      "", "2nMu 100 2e-9 0 0 1 0\n", "2nMu end",
      {type(kSelect, "\n"), source("Use RF Synthesizer at 500MHz", 0, 500e6), type(kCycles, "9\n")},
      "INT main:80,delay:80");
}

// 60000 cycles of 1 s make an interval of 60000 s. Even the smallest class, 2.0 percent, gives a
// tolerance of 1200, over the 999 allowed, and the cursors are not queried.
TEST_F(SweepTimingTest, AToleranceAbove999EndsTheTest) {
  bad_encoding("", "1000mMu 220 1.0 0 0 1 1.0\n", "1000mMu end",
               {type(kSelect, "\n"), source("Use Time Mark Generator with 1s markers", 1.0, 0),
                type(kCycles, "60000\n")},
               "INT main:65,delay:65");
}

// The sixth column is 0. The script answers the menu and nothing else, so a signal prompt would
// find no step.
TEST_F(SweepTimingTest, AMagnificationBelowOneEndsTheTestBeforeTheSignalPrompt) {
  bad_encoding("", "10nMu 110 10e-9 0 0 0 10e-9\n", "10nMu end", {type(kSelect, "\n")},
               "CLEAR ALL");
}

// The input is valid here and the unit's reply is not. The query itself is the last command, so
// nothing is sent after the failed scan.
TEST_F(SweepTimingTest, ACursorReplyThatDoesNotScanEndsTheTest) {
  bad_encoding("garbage = hdelta\n", "10nMu 110 10e-9 0 0 1 10e-9\n", "10nMu end",
               {type(kSelect, "\n"), source("Use Time Mark Generator with 10ns markers", 10e-9, 0),
                type(kCycles, "8\n")},
               "HDELTA? COORD");
}

}  // namespace
