// A unit of each family (58604, 58605) out of adjustment in what its list's tests adjust,
// those tests and save_factory run as one sequence through velktest on the virtual
// clock, then the same sequence again on the same unit: its saved constants (cal.nvram)
// and its trimmers where the operator left them. The second run passes with no trimmer
// turned and nothing retuned; velkrpt shows both runs. A run killed in the middle leaves
// whole records and a new run starts cleanly.
#include "e2e_wholeunit/cal_operator.h"
#include "e2e_wholeunit/dmm_operator.h"
#include "e2e_wholeunit/sweep_operator.h"
#include "e2e_wholeunit/utility_operator.h"

namespace {

// Tests 1 to 8 are the same eight in both families, then save_factory.
const std::vector<std::string> kFirstEight = {
    "a_d_gain_offset", "a_swp_lin",      "acvs_gain",    "autocal_bright", "autocal_sweeps",
    "autocal_trig",    "autocal_vert",   "autoset_bright", "save_factory"};

class WholeUnitFirstEightE2E : public WholeUnitSequenceE2E {
 protected:
  WholeUnitFirstEightE2E() {
    families_ = {dmm_operator::family(), sweep_operator::family(), cal_operator::family(),
                 utility_operator::family()};
  }
};

TEST_F(WholeUnitFirstEightE2E, A58604OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(sequence_of({"58604"}, kFirstEight));
}

TEST_F(WholeUnitFirstEightE2E, A58605OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(sequence_of({"58605"}, kFirstEight));
}

TEST_F(WholeUnitFirstEightE2E, KilledMidRunThenANewRunStartsCleanly) {
  killed_then_run_again(sequence_of({"58604"}, kFirstEight), "autocal_bright");
}

// The floor bench/sequence measures the whole sequence against: the utility test alone,
// left at its menu, what the executive costs around a test that does nothing.
TEST_F(WholeUnitFirstEightE2E, TheUtilityAloneLeftAtItsMenu) {
  const Sequence utility = sequence_of({"58604"}, {"utility"});
  const std::vector<std::string> want = run(utility, "", Pass::kAsFound);
  finish();
  EXPECT_EQ(records(), want);
}

}  // namespace
