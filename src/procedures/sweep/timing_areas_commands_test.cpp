// The whole command sequence of one area of the sweep timing accuracy and one range of the
// delta delay accuracy against the simulated unit, compared with the procedure sheet's
// commands written out here (the station's service-request polls left out).
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "logging/limits.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

using Lines = std::vector<std::string>;

// Runs whole procedures with scripted operators and compares the commands that reached the unit,
// in order, with a list written out by hand. Each test writes its own small limits and list files,
// so the areas and numbers in the expected commands can be worked out from the test alone. The
// scripted steps read the signal's place from the bench and move cursors or windows to fit, then
// the sent commands are compared once the procedure is over. When two lists differ, the first
// differing line is named, with "(end)" where one of them has run out.
std::string first_difference(const Lines& got, const Lines& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "line " + std::to_string(i) + ": sent \"" + (i < got.size() ? got[i] : "(end)") +
         "\", expected \"" + (i < want.size() ? want[i] : "(end)") + "\"";
}

class TimingAreasCommandsTest : public BenchTest {
 protected:
  // The new files count only once the tables already loaded are dropped, hence the two frees at
  // the end. Each stream is a temporary that closes at the end of its statement, so both files are
  // fully written by then.
  void files(const std::string& eis, const std::string& num) {
    std::ofstream(at("orbvelk/58604.EIS"))
        << "# $Header: 58604.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n"
        << eis << "end 0 0 0 0 0 0\n";
    std::ofstream(at("orbvelk/58604.NUM")) << num;
    eis_free();
    num_free();
  }
  void expect_sequence(const Lines& want) { expect_sequence_of(sent_without_srq_queries(), want); }
  // Takes the sent lines as an argument so that a test can compare just a part of them.
  static void expect_sequence_of(const Lines& got, const Lines& want) {
    EXPECT_EQ(got, want) << first_difference(got, want);
  }
  // Sets both generators at once; a 0 for the one not in use keeps a signal from an earlier step
  // from staying on.
  Step connect(const std::string& expect, double tmg, double rf) {
    return Step{expect, [this, tmg, rf] {
                  unit().bench_set("TMG", tmg);
                  unit().bench_set("RF", rf);
                  return std::string("\n");
                }};
  }
};

TEST_F(TimingAreasCommandsTest, SweepTimingAccSetsUpItsAreaAndReadsTheCursorsAndState) {
  start_bench("", "58604", "SWEEP_TIMING_ACC");
  // One area with time 10 ns per division, magnification 1 and 10 ns markers, plus the six
  // classes. Magnification 1 is why the expected setup has the magnifier off.
  files(
      "hacc_u0 0 0 0 0 2.0 1.0\nhacc_u1 0 0 0 0 3.0 1.0\nhacc_u2 0 0 0 0 3.0 1.0\n"
      "hacc_m0 0 0 0 0 3.0 1.0\nhacc_m1 0 0 0 0 4.0 1.0\nhacc_m2 0 0 0 0 5.0 1.0\n"
      "10nMu 110 10e-9 0 0 1 10e-9\n",
      "sweep_timing_acc 10nMu end\n"
      "h_sweeps_CON_x1 hacc_u0 hacc_u1 hacc_u2 hacc_m0 hacc_m1 hacc_m2\n");
  script({type("Select the sweep area to test.", "\n"),
          connect("Use Time Mark Generator with 10ns markers", 10e-9, 0),
          Step{"Enter the number of complete waveform cycles being",
               [this] {
                 clock_->advance_by(2000);
                 const double first = unit().bench_get("MARK_FIRST").value_or(NAN);
                 const double pitch = unit().bench_get("MARK_PITCH").value_or(NAN);
                 // Takes as many whole cycles as fit between the first mark and division 5. With
                 // the first mark at -4 and a pitch of 1, that is (5 + 4) / 1 = 9 cycles, and the
                 // second cursor lands on 5.
                 const int n = static_cast<int>(std::floor((5 - first) / pitch));
                 unit().bench_set("CURSOR1", first);
                 unit().bench_set("CURSOR2", first + n * pitch);
                 // The count typed is the one the cursors were set by; another number would shift
                 // the expected time and fail the step.
                 return std::to_string(n) + "\n";
               }},
          type("PASSED  M = 10ns STEP", "\n"), type("2.Exit Test", "\n"), type("PASSED", "\n")});
  ASSERT_EQ(sweep_timing_acc(), 0) << error_text();
  // Coupling and cursors go out once before the menu. The screen is cleared when the area starts
  // and again at the end, and in between stand the setup, the intensity, the cursor reading and
  // the state query, once each for the area's single portion.
  expect_sequence({"TRMAIN COUPLING:AC", "H1ABS DIV:-4;H2ABS DIV:4;CURSOR HORIZ;abstouch 1,17",
                   "CLEAR ALL",
                   "TRACE1 des:L;TBMAIN time:1.000000e-08,mag:OFF,pos:0.000000;TRMAIN mode:PP",
                   "INT main:80,delay:80", "HDELTA? COORD",
                   "INTEN? main,delay;TBMAIN?pos;TBDELAY?pos", "CLEAR ALL"});
}

TEST_F(TimingAreasCommandsTest, DeltaDelayAccSetsUpItsRangeAndStepsTheWindows) {
  start_bench("", "58604", "DELTA_DELAY_ACC");
  files(
      "dd_start 0 0 0 0 5.0 0\ndd_acc_fast 0 0 0 0 0.5 0.5\ndd_acc_slow 0 0 0 0 1.0 0.5\n"
      "ddr_1m 530 1e-3 0 0 0 0\n",
      "delta_delay_acc ddr_1m end\nh_delta_delay dd_start dd_acc_fast dd_acc_slow\n");
  script({type("Select the delay range to test.", "\n"),
          connect("Use Time Mark Generator with 1ms markers", 1e-3, 0),
          type("Position rising edge of delayed sweeps near center screen.", "\n")});
  // Ten windows are stepped through, and each needs two answers: one to the alignment prompt and
  // one to the interval shown after it.
  for (int i = 0; i < 10; ++i)
    script({Step{"Align cycles using the HORIZONTAL DELAY knob",
                 [this] {
                   clock_->advance_by(2000);
                   // Turns the second window's delay back by the misalignment the bench reports,
                   // so the cycles line up before Return.
                   unit().bench_turn("WIN2_DELAY", -unit().bench_get("DLY_ALIGN").value_or(NAN));
                   return std::string("\n");
                 }},
            type("Delay Interval", "\n")});
  script({type("2.Exit Test", "\n"), type("PASSED", "\n")});
  ASSERT_EQ(delta_delay_acc(), 0) << error_text();
  // These six go out once for the range. The delayed sweep runs ten times faster than the main one
  // here, 0.1 ms against 1 ms per division.
  Lines want = {
      "TRMAIN coupling:ac;TRACE1 des:L;TRACE2 des:trace1 vs win1;TRACE3 des:trace1 vs win2",
      "INT main:65,delay:65",
      "TBMAIN time:1.000000e-03,mag:off;TBDELAY time:1.000000e-04,mag:off",
      "TBDISPLAY view:delay,mux:alt",
      "TRMAIN mode:auto,slope:plus",
      "ABS 2,17"};
  // a = t p0 / 10 = 0.5 ms: WIN1 at a + t, WIN2 at a + i t.
  const char* const win2[] = {"5.000000e-04", "1.500000e-03", "2.500000e-03", "3.500000e-03",
                              "4.500000e-03", "5.500000e-03", "6.500000e-03", "7.500000e-03",
                              "8.500000e-03", "9.500000e-03"};
  // WIN1 stays at 0.5 + 1 = 1.5 ms while WIN2 goes from 0.5 ms to 0.5 + 9 = 9.5 ms. The first
  // interval is therefore negative and the second is zero. Each step sets both delays and then
  // reads the windows.
  for (const char* w : win2) {
    want.push_back(std::string("WIN1 delay:1.500000e-03;WIN2 delay:") + w + ";ABS 4,17");
    want.push_back("WIN?");
  }
  expect_sequence(want);
}

TEST_F(TimingAreasCommandsTest, DeltaDelayAccMagnifiesTheDelayedSweepOfAShortRange) {
  start_bench("", "58604", "DELTA_DELAY_ACC");
  files(
      "dd_start 0 0 0 0 5.0 0\ndd_acc_fast 0 0 0 0 0.5 0.5\ndd_acc_slow 0 0 0 0 1.0 0.5\n"
      "ddr_10n 560 10e-9 0 0 0 0\n",
      "delta_delay_acc ddr_10n end\nh_delta_delay dd_start dd_acc_fast dd_acc_slow\n");
  // A period of 10 ns is asked for as a synthesizer frequency, 1 / 10 ns = 100 MHz, so here the
  // marker generator is the one set to 0.
  script({type("Select the delay range to test.", "\n"),
          connect("Use RF Synthesizer at 100MHz", 0, 100e6),
          type("Position rising edge of delayed sweeps near center screen.", "\n")});
  for (int i = 0; i < 10; ++i)
    script({Step{"Align cycles using the HORIZONTAL DELAY knob",
                 [this] {
                   clock_->advance_by(2000);
                   unit().bench_turn("WIN2_DELAY", -unit().bench_get("DLY_ALIGN").value_or(NAN));
                   return std::string("\n");
                 }},
            type("Delay Interval", "\n")});
  // Waits for the test's title and not for PASSED, because either verdict may close this run.
  script({type("2.Exit Test", "\n"), type("DELTA DELAY ACCURACY TEST", "\n")});
  (void)delta_delay_acc();  // the verdict is the unit's windows', not looked at here
  const Lines got = sent_without_srq_queries();
  // The slice below takes six lines from the start; with fewer sent, its end would lie past the
  // list, so the test has to stop here.
  ASSERT_GE(got.size(), 6u);
  // Below 50 ns the delayed sweep runs at the range's own speed, magnified.
  expect_sequence_of(
      Lines(got.begin(), got.begin() + 6),
      {"TRMAIN coupling:ac;TRACE1 des:L;TRACE2 des:trace1 vs win1;TRACE3 des:trace1 vs "
       "win2",
       "INT main:80,delay:80", "TBMAIN time:1.000000e-08,mag:off;TBDELAY time:1.000000e-08,mag:on",
       "TBDISPLAY view:delay,mux:auto", "TRMAIN mode:auto,slope:plus", "ABS 2,17"});
}

}  // namespace
