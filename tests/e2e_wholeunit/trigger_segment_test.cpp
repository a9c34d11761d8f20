// The trigger family's part of a whole unit, with the rest of the internal calibrations
// and of the DMM adjustments: a 58604 and a 58605 out of adjustment in what these tests
// adjust (the calibration voltage reference's trimmers, the front-panel calibrator, the
// external inputs and the line path, the graticule detector) run the lists' first eight
// tests, these, and save_factory as one sequence; the same sequence again on the same
// unit passes without adjustment.
#include "e2e_wholeunit/first_eight.h"
#include "e2e_wholeunit/trigger_operator.h"

namespace {

const std::vector<std::string> kTests = first_eight_and(
    {"cal_voltage_ref", "ext_trig", "frnt_pnl_cal", "grat_prep", "holdoff_by_events",
     "int_trig_acc_pc", "line_trig", "trig_sens_delay", "trig_sens_main"});

class TriggerCalDmmSegmentE2E : public WholeUnitSequenceE2E {
 protected:
  TriggerCalDmmSegmentE2E() {
    families_ = first_eight_families({trigger_operator::family()});
  }

  // The first run logs what it found: cal_voltage_ref's full-scale checks are logged
  // failed as found, then passed as adjusted, in a test that passes; they are the only
  // failed steps of the first run (the second has none).
  void calibrate_then_pass_logging_as_found(const Sequence& s) {
    const Outcome r = calibrate_then_pass(s);
    const size_t first = r.out.find("Sequence Pass/Fail:");
    const size_t later = first == std::string::npos ? first : r.out.find("Sequence Pass/Fail:", first + 1);
    ASSERT_NE(later, std::string::npos) << r.out;
    std::istringstream lines(r.out.substr(0, later));
    int failed = 0;
    for (std::string l; std::getline(lines, l);)
      if (l.size() > 4 && l.compare(l.size() - 4, 4, "FAIL") == 0) {
        ++failed;
        EXPECT_EQ(l.rfind("INFO ONLY - (", 0), 0u) << l;
        EXPECT_NE(l.find(") FULL SCALE"), std::string::npos) << l;
      }
    EXPECT_EQ(failed, 2) << r.out;
  }
};

TEST_F(TriggerCalDmmSegmentE2E, A58604OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass_logging_as_found(sequence_of({"58604"}, kTests));
}

TEST_F(TriggerCalDmmSegmentE2E, A58605OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass_logging_as_found(sequence_of({"58605"}, kTests));
}

}  // namespace
