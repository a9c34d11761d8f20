// The delta delay accuracy test against the simulated unit's delay windows: the operator
// connects the source the test names and aligns the cycles in the two windows with the
// delay knob as the bench shows them; the unit's delay errors decide the verdicts.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "logging/limits.h"
#include "procedures/sweep/timing_areas_lib.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Drives delta_delay_acc against the simulated unit with a scripted operator and checks its return
// value, error text, records, commands and screens. Each test starts the bench, writes the limits
// files for the same model, queues the operator's steps in the order the prompts will appear, and
// then runs the procedure once. The steps act on the unit while the procedure waits, so a delay
// error set on the bench reaches the records through the knob correction. Passing and failing runs
// come first, then the errors that end the test, in the order the procedure can meet them.
constexpr const char* kSelect = "Select the delay range to test.";
constexpr const char* kView = "Position rising edge of delayed sweeps near center screen.";
constexpr const char* kAlign = "Align cycles using the HORIZONTAL DELAY knob";

class DeltaDelayTest : public BenchTest {
 protected:
  // Limits and spec-number files of the model with the given range lines and list.
  void limits(const std::string& range_lines, const std::string& list, const char* model = "58604",
              const std::string& slow_class = "dd_acc_slow 0 0 0 0 1.0 0.5\n") {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before anything reads it. In a range line the first number is the first record's number and
    // the second is the interval t. In the class lines the last two numbers are the percent p and
    // the tenths of a division d.
    std::ofstream(at(std::string("orbvelk/") + model + ".EIS"))
        << "# $Header: " << model << ".EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n"
        << "dd_start 0 0 0 0 5.0 0\ndd_acc_fast 0 0 0 0 0.5 0.5\n"
        << slow_class << range_lines << "end 0 0 0 0 0 0\n";
    std::ofstream(at(std::string("orbvelk/") + model + ".NUM"))
        << "delta_delay_acc " << list << "\n"
        << "h_delta_delay dd_start dd_acc_fast dd_acc_slow\n";
    eis_free();
    num_free();
  }
  Step source(const std::string& expect, double tmg, double rf) {
    // Captures by value because the step runs after source() has returned. The signals are applied
    // before Enter is answered, so they are present when the procedure goes on.
    return Step{expect, [this, tmg, rf] {
                  unit().bench_set("TMG", tmg);
                  unit().bench_set("RF", rf);
                  return std::string("\n");
                }};
  }
  // The operator turns the delay knob until WIN2's cycles line up with WIN1's.
  Step align() {
    return Step{kAlign, [this] {
                  clock_->advance_by(2000);
                  // A missing alignment value becomes NAN rather than 0, which would pass for
                  // perfect alignment.
                  const double lag = unit().bench_get("DLY_ALIGN").value_or(NAN);
                  // Turning by the negated lag cancels it, so a WIN2 that runs 3.2 ns late ends up
                  // set 3.2 ns early and the measured delta is short by that much.
                  unit().bench_turn("WIN2_DELAY", -lag);
                  return std::string("\n");
                }};
  }
  // A whole range: its source, the view, then ten intervals, each advanced with keys[i].
  void range(const std::string& signal, double tmg, double rf,
             const std::vector<std::string>& keys) {
    // script() adds to the steps already queued, so range() can be called once per range. Steps
    // must be queued in prompt order.
    script({type(kSelect, "\n"), source(signal, tmg, rf), type(kView, "\n")});
    for (const std::string& k : keys) script({align(), type("Delay Interval", k)});
  }
  // Searches the recorded screens, since an interval's message may have been replaced by the time
  // the procedure returns.
  bool seen(const std::string& text) const {
    for (const std::string& s : screens_)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

// Two ranges in one run show that records are numbered from each range's own start (500 and 530)
// and that the set-up follows the newly chosen range. Exit is item 3 because it comes after the
// two ranges.
TEST_F(DeltaDelayTest, UnitInAdjustmentPassesTenIntervalsOfEveryRange) {
  start_bench("", "58604", "DELTA_DELAY_ACC");
  limits("ddr_50n 500 50e-9 0 0 0 0\nddr_1m 530 1e-3 0 0 0 0\n", "ddr_50n ddr_1m end");
  range("Use RF Synthesizer at 20MHz", 0, 20e6, std::vector<std::string>(10, "\n"));
  // The last range of the list is measured too.
  range("Use Time Mark Generator with 1ms markers", 1e-3, 0, std::vector<std::string>(10, "\n"));
  script({type("3.Exit Test", "\n"), type("PASSED", "\n")});
  ASSERT_EQ(delta_delay_acc(), 0) << error_text();
  const std::vector<std::string> records = d_records();
  ASSERT_EQ(records.size(), 20u);
  // Interval 0 expects -50 ns. Its tolerance is 50 ns x 0.5 / 100 + 50 ns x 0.5 / 10 = 0.25 + 2.5
  // = 2.75 ns, giving -52.75 to -47.25 ns.
  EXPECT_EQ(records[0], "P;500;-5.0000e-08;s;-5.2750e-08;s;-4.7250e-08;s; 50ns range;");
  // Interval 1: an expected delta of 0, the tolerance t d / 10 only.
  EXPECT_EQ(records[1], "P;501;0.0000e+00;s;-2.5000e-09;s;2.5000e-09;s; 50ns range;");
  // Interval 9 expects 8 x 50 = 400 ns, with a tolerance of 2 + 2.5 = 4.5 ns.
  EXPECT_EQ(records[9], "P;509;4.0000e-07;s;3.9550e-07;s;4.0450e-07;s; 50ns range;");
  EXPECT_EQ(records[10], "P;530;-1.0000e-03;s;-1.0550e-03;s;-9.4500e-04;s; 1ms range;");
  EXPECT_EQ(records[19], "P;539;8.0000e-03;s;7.9100e-03;s;8.0900e-03;s; 1ms range;");
  EXPECT_TRUE(seen("Checking 0.0s Delay Interval"));
  EXPECT_TRUE(seen("Checking -50ns Delay Interval"));
  EXPECT_TRUE(seen("PASSED 400ns Delay Interval"));
  // The start position 5.0 puts a at 50 ns x 5 / 10 = 25 ns. WIN1 stays at a + t = 75 ns while
  // WIN2 moves from 25 ns at interval 0 to 25 + 9 x 50 = 475 ns at interval 9.
  EXPECT_EQ(sent_with("WIN1 delay:").front(),
            "WIN1 delay:7.500000e-08;WIN2 delay:2.500000e-08;ABS 4,17");
  EXPECT_EQ(sent_with("WIN1 delay:")[9],
            "WIN1 delay:7.500000e-08;WIN2 delay:4.750000e-07;ABS 4,17");
  const std::vector<std::string> setup = {
      "TRMAIN coupling:ac;TRACE1 des:L;TRACE2 des:trace1 vs win1;TRACE3 des:trace1 vs win2",
      "INT main:65,delay:65",  // 50 ns read as a single-precision number lies above 5e-8
      "TBMAIN time:5.000000e-08,mag:off;TBDELAY time:5.000000e-09,mag:off",
      "TBDISPLAY view:delay,mux:auto",
      "TRMAIN mode:auto,slope:plus",
      "ABS 2,17"};
  EXPECT_EQ(std::vector<std::string>(sent_.begin(), sent_.begin() + 6), setup);
  EXPECT_EQ(sent_with("TBMAIN").back(),
            "TBMAIN time:1.000000e-03,mag:off;TBDELAY time:1.000000e-04,mag:off");
  EXPECT_EQ(sent_with("TBDISPLAY").back(), "TBDISPLAY view:delay,mux:alt");
}

TEST_F(DeltaDelayTest, AnOffsetBetweenTheWindowsFailsTheShortIntervals) {
  // WIN2 runs 3.2 ns late: the intervals whose tolerance is below that fail.
  start_bench("bench.delay_offset = 3.2e-9\n", "58604", "DELTA_DELAY_ACC");
  limits("ddr_50n 500 50e-9 0 0 0 0\n", "ddr_50n end");
  std::vector<std::string> keys(10, "\n");
  // Intervals 0 to 3 have tolerances of 2.75, 2.5, 2.75 and 3.0 ns, all below the 3.2 ns offset.
  // Key 1 leaves the failed interval without repeating it, so there is still one record per
  // interval.
  for (int i = 0; i < 4; ++i) keys[i] = "1\n";  // Repeat is the default after F
  range("Use RF Synthesizer at 20MHz", 0, 20e6, keys);
  script({type("2.Exit Test", "\n")});
  EXPECT_EQ(delta_delay_acc(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  const std::vector<std::string> records = d_records();
  ASSERT_EQ(records.size(), 10u);
  EXPECT_EQ(records[1], "F;501;-3.2000e-09;s;-2.5000e-09;s;2.5000e-09;s; 50ns range;");
  EXPECT_EQ(records[3], "F;503;9.6800e-08;s;9.7000e-08;s;1.0300e-07;s; 50ns range;");
  // The first interval to pass: 150 ns gives a tolerance of 0.75 + 2.5 = 3.25 ns, just above the
  // offset.
  EXPECT_EQ(records[4], "P;504;1.4680e-07;s;1.4675e-07;s;1.5325e-07;s; 50ns range;");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(records[i][0], i < 4 ? 'F' : 'P') << records[i];
  EXPECT_TRUE(seen("FAILED 0.0s Delay Interval"));
}

TEST_F(DeltaDelayTest, A58605AtOneMillisecondGetsIntensity38AndTheAlternateDisplay) {
  start_bench("model = 58605\n", "58605", "DELTA_DELAY_ACC");
  limits("ddr_1m 530 1e-3 0 0 0 0\n", "ddr_1m end", "58605");
  range("Use Time Mark Generator with 1ms markers", 1e-3, 0, std::vector<std::string>(10, "\n"));
  script({type("2.Exit Test", "\n"), type("PASSED", "\n")});
  ASSERT_EQ(delta_delay_acc(), 0) << error_text();
  // Comparing the whole list also shows that the intensity is sent once for the range, not once
  // per interval.
  EXPECT_EQ(sent_with("INT "), std::vector<std::string>{"INT main:38,delay:38"});
}

TEST_F(DeltaDelayTest, ASpecNumberWithoutItsNumberEndsTheTestBeforeTheMenu) {
  start_bench("", "58604", "DELTA_DELAY_ACC");
  // "ddr_x" has no digits after its four leading characters, so delay_spec_decode fails while the
  // menu is being built. No operator step is queued and no command may reach the unit.
  limits("ddr_x 500 50e-9 0 0 0 0\n", "ddr_x end");
  EXPECT_EQ(delta_delay_acc(), -1);
  EXPECT_EQ(error_text(), "TEST INTERNAL ERROR TERMINATED DELAY TESTING");
  EXPECT_TRUE(sent_.empty());
  // Left on the screen: the menu build's title, the sweep timing test's first line over
  // this test's own second line.
  EXPECT_TRUE(on_screen("SWEEP TIMING ACCURACY TEST")) << screen();
  EXPECT_TRUE(on_screen("Preparing testing menu.....")) << screen();
  EXPECT_FALSE(on_screen("DELTA DELAY ACCURACY TEST")) << screen();
}

TEST_F(DeltaDelayTest, AnIntervalTheClassesDoNotCoverEndsTheTestBeforeItsSetUp) {
  start_bench("", "58604", "DELTA_DELAY_ACC");
  // "ddr_1s" decodes, so the menu appears and the range can be chosen. Its 1.0 s interval is above
  // the 0.501 s limit and is refused before any intensity or window command.
  limits("ddr_1s 560 1.0 0 0 0 0\n", "ddr_1s end");
  script({type(kSelect, "\n")});
  EXPECT_EQ(delta_delay_acc(), -1);
  EXPECT_EQ(error_text(), "TEST INTERNAL ERROR TERMINATED DELAY TESTING");
  EXPECT_TRUE(d_records().empty());
  EXPECT_TRUE(sent_with("INT ").empty());
  EXPECT_TRUE(sent_with("WIN").empty());
}

TEST_F(DeltaDelayTest, AToleranceAbove999EndsTheTestWithoutARecord) {
  start_bench("", "58604", "DELTA_DELAY_ACC");
  // At 0.5 s the slow class applies, and d = 2e4 makes the tolerance 0.5 x 1 / 100 + 0.5 x 2e4 /
  // 10 = 1000.005, above the 999.99 limit.
  limits("ddr_500m 550 500e-3 0 0 0 0\n", "ddr_500m end", "58604", "dd_acc_slow 0 0 0 0 1.0 2e4\n");
  script({type(kSelect, "\n"), source("Use Time Mark Generator with 500ms markers", 0.5, 0),
          type(kView, "\n"), type(kAlign, "\n")});
  EXPECT_EQ(delta_delay_acc(), -1);
  EXPECT_EQ(error_text(), "TEST INTERNAL ERROR TERMINATED DELAY TESTING");
  EXPECT_TRUE(d_records().empty());
  EXPECT_EQ(sent_with("TBMAIN").back(),
            "TBMAIN time:5.000000e-01,mag:off;TBDELAY time:5.000000e-02,mag:off");
  // At 99.999 ms and above the trigger is no longer automatic, so this range also covers the
  // normal mode with minus slope.
  EXPECT_EQ(sent_with("TRMAIN mode").back(), "TRMAIN mode:norm,slope:minus");
}

TEST_F(DeltaDelayTest, AWindowReplyThatDoesNotScanEndsTheTest) {
  start_bench("garbage = win1\n", "58604", "DELTA_DELAY_ACC");
  limits("ddr_50n 500 50e-9 0 0 0 0\n", "ddr_50n end");
  script({type(kSelect, "\n"), source("Use RF Synthesizer at 20MHz", 0, 20e6), type(kView, "\n"),
          type(kAlign, "\n")});
  EXPECT_EQ(delta_delay_acc(), -1);
  EXPECT_EQ(error_text(), "TEST INTERNAL ERROR TERMINATED DELAY TESTING");
  EXPECT_TRUE(d_records().empty());
  // WIN? being the last command shows that the procedure stops at the unreadable reply and sends
  // nothing more.
  EXPECT_EQ(sent_.back(), "WIN?");
}

}  // namespace
