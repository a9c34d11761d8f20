// The counter/timer's part of a whole unit: a 58604 and a 58605 out of adjustment in
// what the CT tests adjust (the timing constants 330, 331, 332 and 338, the external
// inputs' constants), the list's first eight tests, the CT tests and save_factory run as
// one sequence through velktest on the virtual clock, then again on the same unit (its
// saved constants, its trimmers as left): the second run passes with nothing adjusted.
#include "e2e_wholeunit/first_eight.h"
#include "e2e_wholeunit/ct_operator.h"

namespace {

const std::vector<std::string> kCtSegment = first_eight_and(
    {"cal_ct_freq_acc", "cal_ct_min_ti", "cal_ct_sens_ext_r", "ct_2ns_ho", "d1_d2_trig", "ext_ct",
     "m_d_runs", "m_d_trig"});

class CtSegmentE2E : public WholeUnitSequenceE2E {
 protected:
  CtSegmentE2E() {
    families_ = first_eight_families({ct_operator::family()});
  }
  // What the CT tests set in the unit's memory is what it keeps: the timing constants
  // near the errors they correct (the unit's error is tcal_N - 0.8 x constant), the
  // external inputs' constants within a few counts of what their inputs need (the
  // searches' steps are about two counts, and the channel step moves a count).
  void expect_ct_constants_saved() {
    for (const auto& [n, error] :
         {std::pair{332, ct_operator::kHoldoff2ns}, std::pair{331, ct_operator::kMDRuns},
          std::pair{330, ct_operator::kMDTrig}, std::pair{338, ct_operator::kD1D2}})
      EXPECT_NEAR(saved(n).value_or(0), error / 0.8, 0.05 * std::fabs(error)) << n;
    for (const auto& [n, need] :
         {std::pair{97, 3712.4}, std::pair{98, 741.3}, std::pair{107, -2011.3},
          std::pair{108, -2110.6}, std::pair{44, -41.2}, std::pair{99, 3630.5},
          std::pair{100, 727.6}, std::pair{109, -2098.7}, std::pair{110, -1985.4},
          std::pair{45, -95.3}})
      EXPECT_NEAR(saved(n).value_or(0), need, 4.0) << n;
  }
};

TEST_F(CtSegmentE2E, A58604OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(sequence_of({"58604"}, kCtSegment));
  expect_ct_constants_saved();
}

TEST_F(CtSegmentE2E, A58605OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(sequence_of({"58605"}, kCtSegment));
  expect_ct_constants_saved();
}

}  // namespace
