// The spec-number-driven timing measurements' operator texts on the screen, each written
// out here as the operator reads it: the menus, the signal prompts, the cycle and delay
// instructions and the verdict lines.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "logging/limits.h"
#include "procedures/screen_texts_test.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Plays whole operator sessions of sweep_timing_acc and delta_delay_acc and compares the screens
// with texts spelled out in the tests. Each test writes its limits files, registers the screens to
// check when a given command is sent, queues the operator's steps and then runs the procedure. The
// steps also act on the simulated unit, connecting sources and moving cursors or delays, so that
// the measurements pass and the session reaches its final screen.
class TimingAreasTextsTest : public ScreenTextsTest<BenchTest> {
 protected:
  // Writes the two files and then frees both tables, in that order, so the next lookup reads the
  // new contents. The end line of the EIS file is added here; the NUM text is taken as it is.
  void files(const std::string& eis, const std::string& num) {
    std::ofstream(at("orbvelk/58604.EIS"))
        << "# $Header: 58604.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n"
        << eis << "end 0 0 0 0 0 0\n";
    std::ofstream(at("orbvelk/58604.NUM")) << num;
    eis_free();
    num_free();
  }
  // Triggered by the first text, the step checks the whole list before it connects the source. The
  // arguments are captured by value because the step runs after connect has returned.
  Step connect(const std::vector<std::string>& texts, double tmg, double rf) {
    return Step{texts.front(), [this, texts, tmg, rf] {
                  (void)shows(texts).keys();
                  unit().bench_set("TMG", tmg);
                  unit().bench_set("RF", rf);
                  return std::string("\n");
                }};
  }
};

// A single unmagnified area is enough to meet each kind of screen once: menu build, menu, signal
// prompt, cycle instructions, verdict and closing screen.
TEST_F(TimingAreasTextsTest, SweepTimingAccGuidesTheOperatorThroughAnArea) {
  start_bench("", "58604", "SWEEP_TIMING_ACC");
  files(
      "hacc_u0 0 0 0 0 2.0 1.0\nhacc_u1 0 0 0 0 3.0 1.0\nhacc_u2 0 0 0 0 3.0 1.0\n"
      "hacc_m0 0 0 0 0 3.0 1.0\nhacc_m1 0 0 0 0 4.0 1.0\nhacc_m2 0 0 0 0 5.0 1.0\n"
      "10nMu 110 10e-9 0 0 1 10e-9\n",
      "sweep_timing_acc 10nMu end\n"
      "h_sweeps_CON_x1 hacc_u0 hacc_u1 hacc_u2 hacc_m0 hacc_m1 hacc_m2\n");
  // This screen waits for no key, so no scripted step could catch it; it is checked at the moment
  // the command goes out.
  shows_when_sent("TRMAIN COUPLING:AC", 1,
                  {"SWEEP TIMING ACCURACY TEST", "Preparing test menu...."});
  script({shows({"Select the sweep area to test.", "SWEEP TIMING ACCURACY TEST", " M = 10ns",
                 "Exit Test"}),
          connect({"Use Time Mark Generator with 10ns markers", " M = 10ns STEP"}, 10e-9, 0),
          Step{"Enter the number of complete waveform cycles being",
               [this] {
                 for (const char* t : {"Adjust DUT MAIN or DLY'D intensity if necessary.",
                                       "Adjust the cursors to crossings of the waveform on",
                                       "the center horizontal graticule line.",
                                       "measured and press carriage return.", " M = 10ns STEP"})
                   EXPECT_TRUE(on_screen(t)) << t;
                 // The exclusion note belongs to magnified sweeps, so its absence is part of the
                 // expected screen.
                 EXPECT_FALSE(on_screen("EXCLUDE FIRST 4 DIVS")) << "an unmagnified step";
                 clock_->advance_by(2000);
                 const double first = unit().bench_get("MARK_FIRST").value_or(NAN);
                 const double pitch = unit().bench_get("MARK_PITCH").value_or(NAN);
                 // Whole cycles that fit between the first crossing and division 5. Nine of them
                 // at 10 ns give the 90.00 ns of the verdict line below.
                 const int n = static_cast<int>(std::floor((5 - first) / pitch));
                 unit().bench_set("CURSOR1", first);
                 unit().bench_set("CURSOR2", first + n * pitch);
                 return std::to_string(n) + "\n";
               }},
          shows({"PASSED  M = 10ns STEP", "meas=90.00ns, lospec=87.199ns, hispec=92.801ns",
                 "Advance", "Repeat"}),
          type("2.Exit Test", "\n"), shows({"SWEEP TIMING ACCURACY TEST", "PASSED"})});
  ASSERT_EQ(sweep_timing_acc(), 0) << error_text();
}

TEST_F(TimingAreasTextsTest, DeltaDelayAccGuidesTheOperatorThroughARange) {
  start_bench("", "58604", "DELTA_DELAY_ACC");
  files(
      "dd_start 0 0 0 0 5.0 0\ndd_acc_fast 0 0 0 0 0.5 0.5\ndd_acc_slow 0 0 0 0 1.0 0.5\n"
      "ddr_1m 530 1e-3 0 0 0 0\n",
      "delta_delay_acc ddr_1m end\nh_delta_delay dd_start dd_acc_fast dd_acc_slow\n");
  shows_when_sent(
      "TRMAIN coupling:ac;TRACE1 des:L;TRACE2 des:trace1 vs win1;TRACE3 des:trace1 vs win2", 1,
      // The menu is built under the sweep timing test's title, as the procedure sheet has it.
      {"SWEEP TIMING ACCURACY TEST", "Preparing testing menu....."});
  // The interval is window 2 minus window 1: 0.5 ms - 1.5 ms = -1.0 ms, the value the title must
  // show.
  shows_when_sent("WIN1 delay:1.500000e-03;WIN2 delay:5.000000e-04;ABS 4,17", 1,
                  {"Checking Delta Delay Accuracy:", "Checking -1.0ms Delay Interval"});
  script({shows({"Select the delay range to test.", "DELTA DELAY ACCURACY TEST", " 1ms range",
                 "Exit Test"}),
          connect({"Use Time Mark Generator with 1ms markers", " 1ms range Delay Range Step"}, 1e-3,
                  0),
          shows_block({"Adjust DLY'D intensity to view delayed sweeps.",
                       "Adjust Signal Standardizer for 4 to 6 div amplitude.", "",
                       "Position rising edge of delayed sweeps near center screen."})});
  // The range is measured at ten delay intervals, each needing an alignment and an answer to its
  // verdict. Steps queued by separate script calls are used up in the order of the calls.
  for (int i = 0; i < 10; ++i) {
    script({Step{"Align cycles using the HORIZONTAL DELAY knob", [this] {
                   clock_->advance_by(2000);
                   // Turning by the negative of the offset the bench reports brings the two
                   // delayed sweeps into line.
                   unit().bench_turn("WIN2_DELAY", -unit().bench_get("DLY_ALIGN").value_or(NAN));
                   return std::string("\n");
                 }}});
    // The first verdict is read in full, with the limit values left open. The other nine are
    // answered on the text they have in common.
    if (i == 0)
      script({shows({"PASSED -1.0ms Delay Interval",
                     "meas=-1.000ms, lospec=", ", hispec=", "Advance", "Repeat"})});
    else
      script({type("Delay Interval", "\n")});
  }
  script({type("2.Exit Test", "\n"), shows({"DELTA DELAY ACCURACY TEST", "PASSED"})});
  ASSERT_EQ(delta_delay_acc(), 0) << error_text();
}

}  // namespace
