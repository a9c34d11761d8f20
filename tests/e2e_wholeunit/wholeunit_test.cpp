// A unit of each family (58604, 58605) out of adjustment in what tests 1 to 8 of its
// list adjust (the A to D
// converter's trimmers, the main sweep's linearity, the ACVS gain trimmer, the dot and
// trace intensities), those tests and save_factory run as one sequence through velktest,
// then the same sequence again on the same unit: its saved constants (cal.nvram) and its
// trimmers where the operator left them. The second run passes with no trimmer turned
// and no intensity retuned (the sweep's linearity is corrected afresh on every run).
#include <csignal>
#include <iterator>

#include "e2e_wholeunit/wholeunit_fixture.h"

namespace {

// What differs between the families: the list (tests 1 to 8 are the same eight in
// both, then save_factory) and autoset_bright's window. The trace constant 1.5 lies
// outside the 58604's window (its default 1.95 is offered, then tuned down to 1.85),
// inside the 58605's (tuned up from 1.5 to 1.75).
struct Family {
  const char* model;
  const char* list;
  bool default_offered;
  double trace_left;
};
constexpr Family k58604 = {"58604", "1-8,33", true, 1.85};
constexpr Family k58605 = {"58605", "1-8,36", false, 1.75};

// The trimmers (a_d_gain_offset, acvs_gain), then the rest of the unit.
constexpr const char* kTrimmersOff = "bench.R1580 = 5\nbench.R1582 = 2\nbench.R854 = -0.004\n";
constexpr const char* kUnit =
    // a_swp_lin
    "bench.x10_main_gain = 2000\ncalconst.23 = 1990.4\nbench.a_lin0 = 12\nbench.a_lin1 = -5\n"
    "bench.a_lin3 = 7\nbench.a_lin4 = 20\n"
    // autocal_bright, autoset_bright
    "calconst.130 = 60\ncalconst.337 = 1.5\nbench.trace_offset = 0.15\n"
    // autocal_sweeps
    "calconst.150 = 12\ncal.autocal.151 = 3\n";

class WholeUnitFirstEightE2E : public WholeUnitE2E {
 protected:
  struct Seen {
    bool a_d_passed = false;
    std::string lin_keys;
    bool acvs_passed = false;
    int dots_asked = 0;
    bool default_offered = false;
  };
  Seen run_sequence(const std::string& profile, const Family& f) {
    Seen seen;
    run_test("cal.nvram = " + nvram_ + "\n" + profile, f.list, f.model);
    seen.a_d_passed = a_d_gain_offset();
    seen.lin_keys = a_swp_lin();
    seen.acvs_passed = acvs_gain();
    seen.dots_asked = autocal_bright();
    autocal_sweeps();
    autocal_trig();
    autocal_vert();
    seen.default_offered = autoset_bright();
    save_factory();
    return seen;
  }
  static std::vector<std::string> run_records(const Family& f) {
    char trace[80];
    std::snprintf(trace, sizeof trace, "D;P;337;%.6f;;;;;;Info Only - Calconstant 337;",
                  f.trace_left);
    return {"TH;A_D_GAIN_OFFSET;@",
            "D;P;1;0; ;-1; ;1; ;Info Only A to D GAIN;;",
            "D;P;1;0; ;-1; ;1; ;Info Only A to D OFFSET;;",
            "TF;1:PASS;2.0;@",
            "TH;A_SWP_LIN;@",
            "TF;1:PASS;2.0;@",
            "TH;ACVS_GAIN;@",
            "D;P;1;0.000000;V;-0.002;V;0.002;V;Info Only;;",
            "TF;1:PASS;2.2;@",
            "TH;AUTOCAL_BRIGHT;@",
            "D;P;130;90.000000; ; ; ; ; ;Info Only - Calconstant;",
            "TF;1:PASS;2.1;@",
            "TH;AUTOCAL_SWEEPS;@",
            "TF;1:PASS;2.0;@",
            "TH;AUTOCAL_TRIG;@",
            "TF;1:PASS;2.1;@",
            "TH;AUTOCAL_VERT;@",
            "TF;1:PASS;2.0;@",
            "TH;AUTOSET_BRIGHT;@",
            trace,
            "TF;1:PASS;2.2;@",
            "TH;SAVE_FACTORY;@",
            "TF;1:PASS;1.11;@",
            "SF;1:PASS;@"};
  }

  // The first run on the unit out of adjustment, then the second on the same unit.
  void calibrate_then_pass(const Family& f) {
    const Seen first = run_sequence(std::string(kUnit) + kTrimmersOff, f);
    EXPECT_FALSE(first.a_d_passed);
    EXPECT_NE(first.lin_keys, "");
    EXPECT_FALSE(first.acvs_passed);
    EXPECT_EQ(first.dots_asked, 3);  // 60 very dim, 80 dim, 90 right
    EXPECT_EQ(first.default_offered, f.default_offered);
    finish();
    EXPECT_EQ(records(), run_records(f));
    // What the tests set is in the unit's memory, not what the profile started it with.
    EXPECT_NEAR(saved(130).value_or(0), 90, 1e-6);
    EXPECT_NEAR(saved(337).value_or(0), f.trace_left, 1e-6);
    const std::string left = trimmers_as_left({"R1580", "R1582", "R854"});

    // The same unit: the profile it came with, its trimmers where they were left, its
    // memory as saved. Nothing on it is adjusted again.
    const Seen second = run_sequence(kUnit + left, f);
    EXPECT_TRUE(second.a_d_passed);
    // a_swp_lin loads the default correction factors before each adjustment, so the
    // linearity is corrected again, with the same keys, on the same sweep.
    EXPECT_EQ(second.lin_keys, first.lin_keys);
    EXPECT_TRUE(second.acvs_passed);
    EXPECT_EQ(second.dots_asked, 1);
    EXPECT_FALSE(second.default_offered);
    finish();
    std::vector<std::string> both = run_records(f);
    for (const std::string& r : run_records(f)) both.push_back(r);
    EXPECT_EQ(records(), both);

    const Outcome r = report();
    EXPECT_EQ(r.status, 0) << r.err;
    // Two runs, each with its nine tests passing.
    size_t runs = 0, passing = 0;
    for (size_t at = 0; (at = r.out.find("Sequence Pass/Fail: PASS", at)) != std::string::npos; ++at)
      ++runs;
    for (size_t at = 0; (at = r.out.find("Test Exit Status: 1:PASS", at)) != std::string::npos; ++at)
      ++passing;
    EXPECT_EQ(runs, 2u) << r.out;
    EXPECT_EQ(passing, 18u) << r.out;
    EXPECT_EQ(r.out.find("FAIL\n"), std::string::npos) << r.out;
  }
};

TEST_F(WholeUnitFirstEightE2E, A58604OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(k58604);
}

TEST_F(WholeUnitFirstEightE2E, A58605OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(k58605);
}

// velktest killed while autocal_bright asks about the dot, in the middle of the first
// run; a new run on the same unit (trimmers as turned, memory never saved) starts at its
// first screen and runs the whole sequence, and the data log holds only whole records:
// the killed run's up to the header of the test it was in, then the new run's.
TEST_F(WholeUnitFirstEightE2E, KilledMidRunThenANewRunStartsCleanly) {
  run_test("cal.nvram = " + nvram_ + "\n" + kUnit + kTrimmersOff, k58604.list, k58604.model);
  EXPECT_FALSE(a_d_gain_offset());
  EXPECT_NE(a_swp_lin(), "");
  EXPECT_FALSE(acvs_gain());
  wait_bench_change("dot", std::nullopt);
  expect_screen("Was intensity level during cal OK?");
  expect_prompt(kMenuPrompt);
  const std::string left = trimmers_as_left({"R1580", "R1582", "R854"});
  screen->kill(SIGKILL);
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 128 + SIGKILL);
  EXPECT_FALSE(saved(130));  // nothing was saved

  // The memory was never written: the dot and the trace are tuned again.
  const Seen again = run_sequence(kUnit + left, k58604);
  EXPECT_TRUE(again.a_d_passed);
  EXPECT_TRUE(again.acvs_passed);
  EXPECT_EQ(again.dots_asked, 3);
  EXPECT_TRUE(again.default_offered);
  finish();

  std::vector<std::string> want = run_records(k58604);
  want.resize(9);
  want.push_back("TH;AUTOCAL_BRIGHT;@");
  for (const std::string& r : run_records(k58604)) want.push_back(r);
  EXPECT_EQ(records(), want);
  // Every line whole: ended by its newline, one of the log's record kinds, and the two
  // runs' headers.
  std::ifstream in(root / "orbvelk" / "B012345.DLF", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  static const std::regex kRecord("(SH|TH|TF|D|SF);[^\r\n]*");
  int headers = 0;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    EXPECT_TRUE(std::regex_match(l, kRecord)) << l;
    headers += l.rfind("SH;", 0) == 0;
  }
  EXPECT_EQ(headers, 2);
  EXPECT_EQ(saved(130).value_or(0), 90);
}

// The floor bench/sequence measures the whole sequence against: the utility test alone,
// left at its menu, what the executive costs around a test that does nothing.
TEST_F(WholeUnitFirstEightE2E, TheUtilityAloneLeftAtItsMenu) {
  run_test("", "40");
  menu("Select which UTILITY you want to use.", "3\r");
  finish();
  EXPECT_EQ(records(), (std::vector<std::string>{"TH;UTILITY;@", "TF;1:PASS;2.0;@", "SF;1:PASS;@"}));
}

}  // namespace
