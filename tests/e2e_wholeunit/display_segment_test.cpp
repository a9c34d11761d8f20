// The display, CRT and vertical tests on a whole unit: tests 1 to 8, the family's tests
// of the unit's list and save_factory, on a unit out of adjustment in what they adjust,
// then again on the same unit, which passes untouched. On the virtual clock throughout;
// spot_shift's operator works ahead with the last answer of the test before it.
#include "e2e_wholeunit/display_operator.h"
#include "e2e_wholeunit/first_eight.h"

namespace {

class DisplaySegmentE2E : public WholeUnitSequenceE2E {
 protected:
  void SetUp() override {
    WholeUnitSequenceE2E::SetUp();
    trace_ = (root / "line.trace").string();
    options.env["VELKSERTRACE"] = trace_;
  }
  // How often each run's spot_shift switched the spots on, from the serial-line trace of
  // both runs: once each when the RETURN typed ahead is the one it takes.
  std::vector<int> spot_switches() {
    std::ifstream in(trace_);
    std::vector<int> runs;
    bool in_spot_shift = false;
    for (std::string l; std::getline(in, l);) {
      if (l.find("# test started SPOT_SHIFT") != std::string::npos) {
        in_spot_shift = true;
        runs.push_back(0);
      } else if (l.find("# test ended") != std::string::npos) {
        in_spot_shift = false;
      } else if (in_spot_shift && l.find("> mcalconstant 1000: 4095") != std::string::npos) {
        ++runs.back();
      }
    }
    return runs;
  }
  // The families, the display's step before spot_shift in the list typing ahead for it.
  void families_with(const std::string& before_spot_shift) {
    families_ =
        first_eight_families({display_operator::family_before_spot_shift(before_spot_shift)});
  }

  std::string trace_;
};

TEST_F(DisplaySegmentE2E, A58604CalibratedThenPassesUntouched) {
  families_with("crt_vector");
  calibrate_then_pass(sequence_of({"58604"}, first_eight_and({"cal_cur_grat_match", "crt_vector",
                                                                "spot_shift", "vert_gain"})));
  EXPECT_EQ(saved(21).value_or(0), 412);
  EXPECT_EQ(spot_switches(), (std::vector<int>{1, 1}));
}

TEST_F(DisplaySegmentE2E, A58605CalibratedThenPassesUntouched) {
  families_with("mcp_ro_limit");
  calibrate_then_pass(sequence_of(
      {"58605"}, first_eight_and({"cal_cur_grat_match", "crt_vector", "grat_light", "mcp_cutoff",
                                    "mcp_ro_limit", "spot_shift", "vert_gain", "writing_rate"})));
  const std::pair<int, double> constants[] = {{21, 412},    {3, 160},  {334, 412}, {335, 388},
                                              {336, 59.93}, {131, 72}, {138, 96}};
  for (const auto& [n, v] : constants) EXPECT_NEAR(saved(n).value_or(-1), v, 1e-6) << n;
  EXPECT_EQ(spot_switches(), (std::vector<int>{1, 1}));
}

}  // namespace
