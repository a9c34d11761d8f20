// A unit of each family (58604, 58605) out of adjustment in what its list's tests adjust,
// those tests and save_factory run as one sequence through velktest on the virtual
// clock, then the same sequence again on the same unit: its saved constants (cal.nvram)
// and its trimmers where the operator left them. The second run passes with no trimmer
// turned and nothing retuned; velkrpt shows both runs. A run killed in the middle leaves
// whole records and a new run starts cleanly.
#include <csignal>
#include <iterator>

#include "e2e_wholeunit/cal_operator.h"
#include "e2e_wholeunit/dmm_operator.h"
#include "e2e_wholeunit/sweep_operator.h"
#include "e2e_wholeunit/utility_operator.h"

namespace {

std::vector<Family> families() {
  return {dmm_operator::family(), sweep_operator::family(), cal_operator::family(),
          utility_operator::family()};
}

// A list of tests as the operator enters it, and the table entries it runs, in order.
struct Sequence {
  Unit unit;
  const char* list;
  std::vector<std::string> names;
};
// Tests 1 to 8 are the same eight in both families, then save_factory.
const std::vector<std::string> kFirstEight = {
    "a_d_gain_offset", "a_swp_lin",      "acvs_gain",    "autocal_bright", "autocal_sweeps",
    "autocal_trig",    "autocal_vert",   "autoset_bright", "save_factory"};
const Sequence k58604FirstEight = {{"58604"}, "1-8,33", kFirstEight};
const Sequence k58605FirstEight = {{"58605"}, "1-8,36", kFirstEight};

class WholeUnitSequenceE2E : public WholeUnitE2E {
 protected:
  // Runs the sequence on the unit as the profile lines describe it, the operator
  // answering each test with its pass chosen by pass_of; the records it must write,
  // from the SH on.
  std::vector<std::string> run(const Sequence& s, const std::string& profile,
                               const std::function<Pass(const Step&)>& pass_of) {
    run_test(profile, s.list, s.unit.model);
    std::vector<std::string> want = operate(steps_in_order(families(), s.names), s.unit, pass_of);
    want.push_back("SF;1:PASS;@");
    return want;
  }
  std::vector<std::string> run(const Sequence& s, const std::string& profile, Pass p) {
    return run(s, profile, [p](const Step&) { return p; });
  }

  // The first run on the unit out of adjustment, then the second on the same unit.
  void calibrate_then_pass(const Sequence& s) {
    std::vector<std::string> want = run(s, out_of_adjustment(families(), s.unit), Pass::kAsFound);
    finish();
    EXPECT_EQ(records(), want);
    // What the tests set is in the unit's memory, not what the profile started it with.
    EXPECT_NEAR(saved(130).value_or(0), 90, 1e-6);
    EXPECT_NEAR(saved(337).value_or(0), s.unit.m58605() ? 1.75 : 1.85, 1e-6);

    // The same unit: the profile it came with, its trimmers where they were left, its
    // memory as saved. Nothing on it is adjusted again.
    const std::vector<std::string> second = run(s, as_left(families(), s.unit), Pass::kAsLeft);
    finish();
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(records(), want);

    const Outcome r = report();
    EXPECT_EQ(r.status, 0) << r.err;
    // Two runs, each with every test passing.
    size_t runs = 0, passing = 0;
    for (size_t at = 0; (at = r.out.find("Sequence Pass/Fail: PASS", at)) != std::string::npos; ++at)
      ++runs;
    for (size_t at = 0; (at = r.out.find("Test Exit Status: 1:PASS", at)) != std::string::npos; ++at)
      ++passing;
    EXPECT_EQ(runs, 2u) << r.out;
    EXPECT_EQ(passing, 2 * s.names.size()) << r.out;
    EXPECT_EQ(r.out.find("FAIL\n"), std::string::npos) << r.out;
  }

  // velktest killed once the test named has written its header, in the middle of the
  // first run; a new run on the same unit (trimmers as turned, memory never saved)
  // starts at its first screen and runs the whole sequence, and the data log holds only
  // whole records: the killed run's up to the header of the test it was in, then the
  // new run's.
  void killed_then_run_again(const Sequence& s, const std::string& killed_in) {
    const std::vector<Step> steps = steps_in_order(families(), s.names);
    size_t at = 0;
    while (at < steps.size() && steps[at].name != killed_in) ++at;
    ASSERT_LT(at, steps.size());
    const std::vector<Step> before(steps.begin(), steps.begin() + static_cast<long>(at));

    run_test(out_of_adjustment(families(), s.unit), s.list, s.unit.model);
    std::vector<std::string> want = operate(before, s.unit, Pass::kAsFound);
    std::string header = "TH;" + killed_in + ";";
    for (char& c : header) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(screen->wait_until(
        [&] { return !records().empty() && records().back().rfind(header, 0) == 0; },
        kTimeoutMs))
        << screen->screen_text();
    want.push_back(header + "@");
    const std::string left = as_left(families(), s.unit);
    screen->kill(SIGKILL);
    EXPECT_EQ(screen->wait_exit(kTimeoutMs), 128 + SIGKILL);
    EXPECT_FALSE(saved(130));  // nothing was saved

    // What the killed run adjusted on the bench stays adjusted; what it set in the
    // unit's memory was never saved and is adjusted again.
    const std::vector<std::string> again = run(s, left, [&](const Step& step) {
      const bool done = std::find_if(before.begin(), before.end(), [&](const Step& b) {
                          return b.name == step.name;
                        }) != before.end();
      return done && step.kept_on_bench ? Pass::kAsLeft : Pass::kAsFound;
    });
    finish();
    want.insert(want.end(), again.begin(), again.end());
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
};

TEST_F(WholeUnitSequenceE2E, A58604OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(k58604FirstEight);
}

TEST_F(WholeUnitSequenceE2E, A58605OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(k58605FirstEight);
}

TEST_F(WholeUnitSequenceE2E, KilledMidRunThenANewRunStartsCleanly) {
  killed_then_run_again(k58604FirstEight, "autocal_bright");
}

// The floor bench/sequence measures the whole sequence against: the utility test alone,
// left at its menu, what the executive costs around a test that does nothing.
TEST_F(WholeUnitSequenceE2E, TheUtilityAloneLeftAtItsMenu) {
  const Sequence utility = {{"58604"}, "40", {"utility"}};
  const std::vector<std::string> want = run(utility, "", Pass::kAsFound);
  finish();
  EXPECT_EQ(records(), want);
}

}  // namespace
