// The sweep family's procedures on a unit out in what each measures, through velktest on
// a pty: the timing areas against the time base's constants, and the other procedures as
// found and adjusted.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "e2e_procedures/sweep_fixture.h"

namespace {

// ---- One time base: sweep_timing_acc on a unit out in one of its time base's constants,
// as found (the area alone fails where the constant is out) and after the procedure that
// adjusts that constant ran first in the same list (the area then passes). The unit's
// reading of n cycles is n periods times what the constant makes of the sweep: a mark due
// at the 8th division lands at 8 + error, so the unit reads (8 + error) / 8 of the time.

constexpr const char* kAreaSelect = "Select the sweep area to test.";

class TimingOutE2E : public SweepE2E,
                     public ::testing::WithParamInterface<std::pair<size_t, bool>> {
 public:
  using ProceduresE2E::act;
  using ProceduresE2E::menu;
  using ProceduresE2E::ret;
  using StationE2E::expect_screen;
  using SweepE2E::adjust;
  using SweepE2E::enter_timing;
  using SweepE2E::linearity;
  using SweepE2E::wait_bench;

  static std::string exact(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
  }
  // The cursors on the first crossing and the last one a whole number of cycles on; the
  // cycles typed and returned.
  int count_cycles(const std::string& step) {
    expect_screen(step);
    expect_screen("Enter the number of complete waveform cycles being");
    expect_prompt(kInput);
    const double first = wait_bench("MARK_FIRST", [](double) { return true; });
    const double pitch = wait_bench("MARK_PITCH", [](double p) { return p > 0; });
    const int n = static_cast<int>(std::floor((5 - first) / pitch));
    act("set CURSOR1 " + exact(first) + "\nset CURSOR2 " + exact(first + n * pitch));
    screen->send(std::to_string(n) + "\r");
    return n;
  }
};

struct AreaPortion {
  const char* step;  // the step title
  double before;     // the unit's reading over the true interval, as found
};
struct TimingOut {
  const char* name;
  const char* profile;
  const char* area;    // its menu number in the 58604's list
  const char* prompt;  // the source the area asks for
  double tmg, rf;
  const char* spec_step;  // the area's first step number, as its records carry it
  std::vector<AreaPortion> portions;
  const char* adjusting;  // the list number of the procedure that adjusts it
  const char* moves;      // the constant it moves
  std::function<void(TimingOutE2E&)> adjust;
};

const std::vector<TimingOut>& timing_out_table() {
  static const std::vector<TimingOut> rows = {
      // X1 gain 40 counts high: 1 ms/div reads 5 % long; sweep_gain brings 22 to 2000.
      {"X1Gain",
       "bench.x1_gain = 2000\ncalconst.22 = 2040\n",
       "9",
       "Use Time Mark Generator with 1ms markers",
       1e-3,
       0,
       "180",
       {{" M = 1ms STEP", 8.4 / 8}},
       "35",
       "constant 22",
       [](TimingOutE2E& o) {
         o.adjust("Adjusting X1 Sweep Gain", 16, "main_timing_error");
         o.ret("Set generator for 0.1mS markers.");
         o.adjust("Adjusting X10 Main Sweep Gain", 17, "main_timing_error");
         o.adjust("Adjusting X10 Delay Sweep Gain", 2, "delay_timing_error");
       }},
      // X10 main gain 40 counts high: the magnified 1 ms/div (100 us on screen) reads 5 %
      // long; sweep_gain's X10 step brings 23 to 2000.
      {"X10MainGain",
       "bench.x10_main_gain = 2000\ncalconst.23 = 2040\n",
       "18",
       "Use Time Mark Generator with 100us markers",
       100e-6,
       0,
       "340",
       {{"CENTER SWEEP PORTION:  M = 1ms,x10 Mag STEP", 8.4 / 8}},
       "35",
       "constant 23",
       [](TimingOutE2E& o) {
         o.adjust("Adjusting X1 Sweep Gain", 16, "main_timing_error");
         o.ret("Set generator for 0.1mS markers.");
         o.adjust("Adjusting X10 Main Sweep Gain", 17, "main_timing_error");
         o.adjust("Adjusting X10 Delay Sweep Gain", 2, "delay_timing_error");
       }},
      // The main 10 ns/div magnified sweep bent 80 counts at its start: its RIGHT portion
      // (position -5, the -50th magnified division) reads 10 % short; a_swp_lin's
      // correction table (constants 63..72) straightens it.
      {"MainLinearity",
       "bench.x10_main_gain = 2000\ncalconst.23 = 2000\nbench.a_lin0 = 80\n",
       "15",
       "Use RF Synthesizer at 500MHz",
       0,
       500e6,
       "310",
       {{"CENTER SWEEP PORTION:  M = 10ns,x10 Mag STEP", 1},
        {"LEFT SWEEP PORTION:  M = 10ns,x10 Mag STEP", 1},
        {"RIGHT SWEEP PORTION:  M = 10ns,x10 Mag STEP", 7.2 / 8}},
       "2",
       "constants 63..72",
       [](TimingOutE2E& o) {
         o.linearity("main_position", "main_timing_error", 17, true);
         o.menu("Is timing within +/- 0.17 divs?", "\r");
       }},
      // The 5 ns/div timing 5 % fast (constant 344 short of what the unit needs): 5 ns/div
      // reads 5 % long; timing_5ns writes 344 and recalibrates the sweeps.
      {"Timing5ns",
       "autocal_ms = 200\nbench.timing_5ns = 5\n",
       "1",
       "Use RF Synthesizer at 200MHz",
       0,
       200e6,
       "100",
       {{" M = 5ns STEP", 1.05}},
       "37",
       "constant 344",
       [](TimingOutE2E& o) {
         o.ret("Place rising edge of marker on -4th graticule.");
         o.enter_timing("Adjust variable timing on time mark generator until");
         o.expect_screen("Checking Sweep Accuracy");
         o.wait_bench("timing_5ns_error", [](double e) { return e == 0; });
         o.enter_timing("Checking Sweep Accuracy");
         o.ret("5nS timing PASSED");
         o.ret("Turn off variable timing.");
         o.ret("5nS timing PASSED");
       }},
  };
  return rows;
}

TEST_P(TimingOutE2E, AreaFailsAsFoundAndPassesOnceItsConstantIsAdjusted) {
  const TimingOut& row = timing_out_table()[GetParam().first];
  const bool adjusted = GetParam().second;
  run_test(row.profile, adjusted ? std::string(row.adjusting) + ",36" : "36");
  if (adjusted) row.adjust(*this);
  menu(kAreaSelect, std::string(row.area) + "\r");
  expect_screen(kReturnPrompt);
  expect_screen(row.prompt);
  act("set TMG " + exact(row.tmg) + "\nset RF " + exact(row.rf));
  screen->send("\r");
  const double period = row.tmg > 0 ? row.tmg : 1 / row.rf;
  std::vector<std::pair<char, std::string>> want;  // verdict, the measured value logged
  for (const AreaPortion& p : row.portions) {
    const int n = count_cycles(p.step);
    const double factor = adjusted ? 1 : p.before;
    // Within the area's class the reading passes only at the interval itself.
    const char v = factor == 1 ? 'P' : 'F';
    char meas[40];
    std::snprintf(meas, sizeof meas, "%1.3e", n * period * factor);
    want.emplace_back(v, meas);
    menu(std::string(v == 'P' ? "PASSED " : "FAILED ") + p.step, v == 'P' ? "\r" : "1\r");
  }
  const bool failed = std::any_of(want.begin(), want.end(), [](auto& w) { return w.first == 'F'; });
  menu(kAreaSelect, "22\r");  // Exit Test
  if (failed) {
    failed_to_end("DUT ERROR-> FAILED TEST");
  } else {
    ret("PASSED");
    finish();
  }
  std::vector<std::string> area;  // the area's records
  bool in = false;
  for (const std::string& r : records()) {
    if (r.rfind("TH;", 0) == 0) in = r == "TH;SWEEP_TIMING_ACC;@";
    if (in && r.rfind("D;", 0) == 0) area.push_back(r);
  }
  ASSERT_EQ(area.size(), want.size()) << row.moves << "\n" << joined(records());
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string head = std::string("D;") + want[i].first + ";" +
                             std::to_string(std::stoi(row.spec_step) + static_cast<int>(i)) + ";" +
                             want[i].second + ";s;";
    EXPECT_EQ(area[i].substr(0, head.size()), head) << row.moves << "\n" << joined(records());
  }
  const std::vector<std::string> r = records();
  EXPECT_EQ(r.back(), failed ? "SF;0:FAIL;@" : "SF;1:PASS;@") << joined(r);
}

std::vector<std::pair<size_t, bool>> timing_out_cases() {
  std::vector<std::pair<size_t, bool>> out;
  for (size_t i = 0; i < timing_out_table().size(); ++i) {
    out.emplace_back(i, false);
    out.emplace_back(i, true);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, TimingOutE2E, ::testing::ValuesIn(timing_out_cases()),
                         [](const ::testing::TestParamInfo<std::pair<size_t, bool>>& info) {
                           return out_case_name(timing_out_table(), info.param);
                         });

// ---- Out in what it measures: the family's other procedures on a unit out in what each
// measures, as found (the operator judges honestly and adjusts nothing, or answers "No")
// and adjusted (INC/DEC on the constant, the trimmer turned, the error typed); the records
// carry the value before and after. sweep_gain's records are information only (what it
// adjusts is judged by sweep_timing_acc, in the table above); hi_spd_adj writes none.

class SweepOutE2E : public SweepE2E, public ::testing::WithParamInterface<std::pair<size_t, bool>> {
 public:
  using ProceduresE2E::finish;
  using ProceduresE2E::menu;
  using ProceduresE2E::ret;
  using ProceduresE2E::set;
  using ProceduresE2E::turn;
  using StationE2E::expect_screen;
  using StationE2E::screen;
  using SweepE2E::adjust;
  using SweepE2E::enter_timing;
  using SweepE2E::failed_to_end;
  using SweepE2E::judge_xy;
  using SweepE2E::linearity;
  using SweepE2E::mag_measure;
  using SweepE2E::probe_skew_steps;
  using SweepE2E::wait_bench;
};

struct SweepOut {
  const char* name;
  const char* list;
  const char* profile;
  const char* moves;  // what the adjustment moves ("": nothing in the procedure reaches it)
  std::function<void(SweepOutE2E&, bool adjust)> operate;
  std::vector<std::string> found, adjusted;
};

// A linearity correction judged from the bench: "Yes" only while the worst timing error
// the constants leave is within 0.17 div.
std::function<void(SweepOutE2E&, bool)> linearity_row(const char* knob, const char* error, int acvs,
                                                      const char* worst) {
  return [=](SweepOutE2E& t, bool adjust) {
    t.linearity(knob, error, acvs, adjust);
    const bool within = t.wait_bench(worst, [](double) { return true; }) <= 0.17;
    EXPECT_EQ(within, adjust) << worst;
    t.menu("Is timing within +/- 0.17 divs?", within ? "\r" : "2\r");
    if (within) {
      t.finish();
    } else {
      t.failed_to_end("DUT ERROR-> FAILED TEST");
    }
  };
}

const std::vector<SweepOut>& sweep_out_table() {
  static const std::vector<SweepOut> rows = {
      {"MainLinearity", "2", kLinearUnit, "constants 64..72",
       linearity_row("main_position", "main_timing_error", 17, "a_linearity"),
       framed("A_SWP_LIN", {}, false), framed("A_SWP_LIN", {}, true)},
      {"Delayed1nsLinearity", "9",
       "bench.x10_delay_gain = 2100\ncalconst.24 = 2100\nbench.b1ns_lin4 = 30\n",
       "constants 74..82",
       linearity_row("delay_position", "delay_timing_error", 2, "b1ns_linearity"),
       framed("B_SWP_LIN_1NS", {}, false), framed("B_SWP_LIN_1NS", {}, true)},
      {"Delayed500psLinearity", "10",
       "bench.x10_delay_gain = 2100\ncalconst.24 = 2100\nbench.b500ps_lin0 = -25\n",
       "constants 84..92",
       linearity_row("delay_position", "delay_timing_error", 2, "b500ps_linearity"),
       framed("B_SWP_LIN_500PS", {}, false), framed("B_SWP_LIN_500PS", {}, true)},
      {"SweepGain", "35",
       "bench.x1_gain = 2000\ncalconst.22 = 2010\nbench.x10_main_gain = 2100\n"
       "calconst.23 = 2090\nbench.x10_delay_gain = 1900\ncalconst.24 = 1880\n",
       "constants 22, 23, 24",
       [](SweepOutE2E& t, bool adjust) {
         t.adjust("Adjusting X1 Sweep Gain", 16, "main_timing_error", adjust);
         t.ret("Set generator for 0.1mS markers.");
         t.adjust("Adjusting X10 Main Sweep Gain", 17, "main_timing_error", adjust);
         t.adjust("Adjusting X10 Delay Sweep Gain", 2, "delay_timing_error", adjust);
         t.finish();
       },
       framed("SWEEP_GAIN",
                    {"D;P;22;2010.000000;;;;;;Info Only - X1 A Sweep calconstant;;",
                     "D;P;23;2090.000000;;;;;;Info Only - X10 A SWEEP calconstant;;",
                     "D;P;24;1880.000000;;;;;;Info Only - X10 B SWEEP calconstant;;"},
                    true),
       framed("SWEEP_GAIN",
                    {"D;P;22;2000.000000;;;;;;Info Only - X1 A Sweep calconstant;;",
                     "D;P;23;2100.000000;;;;;;Info Only - X10 A SWEEP calconstant;;",
                     "D;P;24;1900.000000;;;;;;Info Only - X10 B SWEEP calconstant;;"},
                    true)},
      {"HorizontalGain", "26",
       "bench.hgain_center = 2000\nbench.hgain_right = 2050\ncalconst.26 = 2010\n"
       "calconst.27 = 2058\n",
       "constants 26, 27",
       [](SweepOutE2E& t, bool adjust) {
         t.ret("Adjust the LEFT Signal Standardizer");
         t.ret("Adjust CENTER Signal Standardizer to place bright trace");
         t.judge_xy(adjust ? "\r" : "2\r");  // judged Fail; Yes (the default) or No
         if (adjust)
           t.adjust("Using the increment/decrement keys on the keyboard", 18, "xy_plus4_error");
         t.ret("Turn off the DUT power and move the CENTER Signal");
         t.ret("Adjust RIGHT Signal Standardizer to place bright trace");
         t.judge_xy(adjust ? "\r" : "2\r");
         if (adjust)
           t.adjust("Using the increment/decrement keys on the keyboard", 18, "xy_plus4_error");
         if (adjust) {
           t.finish();
         } else {
           t.failed_to_end("DUT ERROR-> FAILED TEST");
         }
       },
       framed("HOR_GAIN",
                    {"D;F;26;2010; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                     "D;F;27;2058; ; ; ; ; ;INFO ONLY - CAL CONSTANT;"},
                    false),
       framed("HOR_GAIN",
                    {"D;P;26;2000; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                     "D;P;27;2050; ; ; ; ; ;INFO ONLY - CAL CONSTANT;"},
                    true)},
      {"MagRegistration", "27", "bench.mag_reg = 0.6\n", "R1411",
       [](SweepOutE2E& t, bool adjust) {
         t.ret("for 5 div markers centered on screen.");
         t.mag_measure();
         t.expect_screen("Shift: 0.60  Lo Spec: -0.40  Hi Spec: 0.40");
         t.menu("Mag Registration Failed.  Do you want to adjust?", adjust ? "\r" : "2\r");
         if (!adjust) {
           t.failed_to_end("DUT ERROR-> FAILED TEST");
           return;
         }
         t.expect_screen("When the trace is in 10X, adjust front panel horizontal");
         t.turn("R1411", -0.6);
         t.wait_bench("R1411", [](double r) { return r == -0.6; });
         t.screen->send("\r");
         t.mag_measure();
         t.expect_screen("Shift: 0.00  Lo Spec: -0.40  Hi Spec: 0.40");
         t.menu("Mag Registration Passed.  Do you want to adjust?", "\r");
         t.finish();
       },
       framed("HOR_MAG_REG", {"D;F;1;0.60;div;-0.4;div;0.4;div;X10 Mag Registration;;"},
                    false),
       framed("HOR_MAG_REG", {"D;P;1;0.00;div;-0.4;div;0.4;div;X10 Mag Registration;;"},
                    true)},
      // As found the operator types no error (0): constant 344 stays short and the check
      // reads the unit's 1.5 %.
      {"Timing5ns", "37", "autocal_ms = 200\nbench.timing_5ns = 2.5\ncalconst.344 = 1\n",
       "constant 344",
       [](SweepOutE2E& t, bool adjust) {
         t.ret("Place rising edge of marker on -4th graticule.");
         t.enter_timing("Adjust variable timing on time mark generator until",
                        adjust ? nullptr : "0");
         t.expect_screen("Checking Sweep Accuracy");
         t.enter_timing("Checking Sweep Accuracy");
         const char* verdict = adjust ? "5nS timing PASSED" : "5nS timing FAILED";
         t.ret(verdict);
         t.ret("Turn off variable timing.");
         t.ret(verdict);
         if (adjust) {
           t.finish();
         } else {
           t.failed_to_end("DUT ERROR-> FAILED TEST");
         }
       },
       framed(
           "TIMING_5NS",
           {"D;P;2;1.000000;;;;;;5ns_timing;", "D;F;3;1.500;%;-0.875;%;0.875;%;timing check;"},
           false, "2.1"),
       framed(
           "TIMING_5NS",
           {"D;P;2;2.500000;;;;;;5ns_timing;", "D;P;3;0.000;%;-0.875;%;0.875;%;timing check;"},
           true, "2.1")},
      // The probe skew range is the unit's own: nothing the procedure turns reaches it.
      {"ProbeSkewRange",
       "32",
       "bench.probe_skew = 12.5e-9\n",
       "",
       [](SweepOutE2E& t, bool) {
         t.probe_skew_steps();
         t.ret("FAILED PROBE SKEW ADJUSTMENT RANGE");
         t.failed_to_end("DUT ERROR-> FAILED TEST");
       },
       framed("PROBE_SKEW_ADJ_RNG",
                    {"D;F;0;1.250000e-08;s;8.000000e-09;s;1.200000e-08;s;"
                     "PROBE SKEW ADJUSTMENT RANGE;"},
                    false),
       {}},
  };
  return rows;
}

TEST_P(SweepOutE2E, FailsAsFoundAndItsAdjustmentMovesWhatItMeasures) {
  const SweepOut& row = sweep_out_table()[GetParam().first];
  const bool adjust = GetParam().second;
  run_test(row.profile, row.list);
  row.operate(*this, adjust);
  EXPECT_EQ(records(), adjust ? row.adjusted : row.found) << row.moves << "\n" << joined(records());
}

INSTANTIATE_TEST_SUITE_P(Table, SweepOutE2E, ::testing::ValuesIn(out_cases(sweep_out_table())),
                         [](const ::testing::TestParamInfo<std::pair<size_t, bool>>& info) {
                           return out_case_name(sweep_out_table(), info.param);
                         });

}  // namespace
