// The sweep, horizontal and timing tests on a whole unit: a 58604 and a 58605 out of
// adjustment in their sweep gains and linearity, plug-in channel gains, magnifier
// registration and 5 ns timing run the lists' first eight tests, these and save_factory
// as one sequence through velktest; then the same sequence on the same unit passes with
// nothing adjusted but the linearity tables, which load their defaults on every run.
#include "e2e_wholeunit/first_eight.h"

namespace {

const std::vector<std::string> kSweepSegment = first_eight_and(
    {"b_swp_lin_1ns", "b_swp_lin_500ps", "delta_delay_acc", "hi_spd_adj", "hor_gain",
     "hor_mag_reg", "probe_skew_adj_rng", "sweep_gain", "sweep_timing_acc", "timing_5ns"});

class SweepSegmentE2E : public WholeUnitSequenceE2E {
 protected:
  SweepSegmentE2E() {
    families_ = first_eight_families();
  }
};

TEST_F(SweepSegmentE2E, A58604OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(sequence_of({"58604"}, kSweepSegment));
  // What the tests set went into the unit's memory.
  for (const auto& [constant, value] : {std::pair{22, 2000.0}, {23, 2000.0}, {24, 2100.0},
                                        {26, 2000.0}, {27, 2050.0}, {344, 2.5}})
    EXPECT_NEAR(saved(constant).value_or(NAN), value, 1e-6) << constant;
}

TEST_F(SweepSegmentE2E, A58605OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(sequence_of({"58605"}, kSweepSegment));
}

// Killed in the timing areas: the new run finds R1411 where the killed one turned it and
// adjusts the rest again (nothing was saved).
TEST_F(SweepSegmentE2E, KilledInTheTimingAreasThenANewRunStartsCleanly) {
  killed_then_run_again(sequence_of({"58604"}, kSweepSegment), "sweep_timing_acc");
}

}  // namespace
