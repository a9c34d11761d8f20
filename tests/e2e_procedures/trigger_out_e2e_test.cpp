// The trigger family's int_trig_acc_pc through velktest on a pty, on a unit out in one
// internal trigger path or in the vertical channel that carries L1 to the pickoff.
#include <algorithm>
#include <cmath>

#include "e2e_procedures/trigger_fixture.h"

namespace {

// int_trig_acc_pc on a unit out in one internal trigger path or in the vertical channel
// that carries L1 to the pickoff: the steps that fail as found, the autocal that brings the
// path in and the constant it moves (as the factory save keeps it), and the decisive step's
// measured level before and after.
struct IntTrigRow {
  const char* name;
  const char* line;
  std::vector<std::string> failing_triggers;
  std::vector<int> failing_steps;
  const char* fix;         // the adjusting test's list number
  const char* fix_screen;  // what it shows when it has completed
  int constant;
  const char* saved;  // the constant's line in the unit's memory after the save
  int step;
  double before;  // the step's measured level as found (divisions)
};

void PrintTo(const IntTrigRow& row, std::ostream* os) {
  *os << row.line;
}

class IntTrigTable : public TriggerE2E, public ::testing::WithParamInterface<IntTrigRow> {
 protected:
  // One run of int_trig_acc_pc, the operator reading each trigger's table.
  void int_trig(const std::vector<std::string>& failing) {
    for (const char* name : {"main", "delay1", "delay2"}) {
      const bool fails = std::find(failing.begin(), failing.end(), name) != failing.end();
      ret(std::string(name) + " triggers " + (fails ? "FAILED" : "PASSED"));
    }
    if (failing.empty()) {
      ret("The trigger level accuracy test has finished and passed.");
      return;
    }
    ret("The trigger level accuracy test has failed.");
    failed_with("DUT ERROR-> FAILED TEST", "\r");
  }
  // The D records' verdicts by step, and one step's measured level.
  static std::vector<int> failed_steps(const std::vector<std::string>& run) {
    std::vector<int> out;
    for (const std::string& r : run)
      if (r.rfind("D;F;", 0) == 0) out.push_back(std::stoi(fields(r)[2]));
    return out;
  }
  static double measured(const std::vector<std::string>& run, int step) {
    for (const std::string& r : run)
      if (r.rfind("D;", 0) == 0 && std::stoi(fields(r)[2]) == step) return std::stod(fields(r)[3]);
    ADD_FAILURE() << "no step " << step;
    return NAN;
  }
};

TEST_P(IntTrigTable, FailsAsFoundAndPassesAfterTheAutocalOfThePath) {
  const IntTrigRow& row = GetParam();
  const std::string nvram = (root / "nvram").string();
  run_test(std::string(row.line) + "\ncal.nvram = " + nvram + "\n", kIntTrig);
  int_trig(row.failing_triggers);
  next_list(row.fix);
  ret(row.fix_screen);
  next_list(kIntTrig);
  int_trig({});
  next_list(kSaveFactory);
  ret("Calibration Constants Saved in EEROM");
  finish();
  const auto r = runs();
  ASSERT_EQ(r.size(), 4u) << joined(records());
  EXPECT_EQ(failed_steps(r[0]), row.failing_steps) << joined(r[0]);
  EXPECT_EQ(r[0].back(), "TF;0:DUT ERROR-> FAILED TEST;2.1;@");
  EXPECT_EQ(r[1].back().substr(0, 9), "TF;1:PASS");
  EXPECT_TRUE(failed_steps(r[2]).empty()) << joined(r[2]);
  EXPECT_EQ(r[2].back(), "TF;1:PASS;2.1;@");
  // Each search ends within its last step, 1/128 division, of where the trigger fires.
  EXPECT_NEAR(measured(r[0], row.step), row.before, 1.0 / 128 + 1e-3);
  EXPECT_NEAR(measured(r[2], row.step), 0.0, 1.0 / 128 + 1e-3);
  EXPECT_EQ(saved(nvram, row.constant), row.saved);
}

constexpr const char* kTrigDone = "Autocal triggers calibration completed.";
constexpr const char* kVertDone = "Autocal disp_path calibration completed.";

// An offset fails the levels at 0 on either slope; at +/-5 divisions the search's half
// division window lies inside the limits. Offsets beyond half a division read at the
// window's edge.
INSTANTIATE_TEST_SUITE_P(Paths, IntTrigTable,
                         ::testing::Values(IntTrigRow{"MainComparator",
                                                      "bench.int_main_offset = 0.45",
                                                      {"main"},
                                                      {1, 3},
                                                      kAutocalTrig,
                                                      kTrigDone,
                                                      140,
                                                      "140:450",
                                                      1,
                                                      -0.45},
                                           IntTrigRow{"FirstDelayedComparator",
                                                      "bench.int_delay1_offset = 0.6",
                                                      {"delay1"},
                                                      {11, 13},
                                                      kAutocalTrig,
                                                      kTrigDone,
                                                      142,
                                                      "142:600",
                                                      11,
                                                      -0.492},
                                           IntTrigRow{"SecondDelayedComparator",
                                                      "bench.int_delay2_offset = -0.47",
                                                      {"delay2"},
                                                      {21, 23},
                                                      kAutocalTrig,
                                                      kTrigDone,
                                                      144,
                                                      "144:-470",
                                                      21,
                                                      0.47},
                                           IntTrigRow{"Pickoff",
                                                      "bench.int_pickoff_offset = -0.46",
                                                      {"main", "delay1", "delay2"},
                                                      {1, 3, 11, 13, 21, 23},
                                                      kAutocalTrig,
                                                      kTrigDone,
                                                      146,
                                                      "146:-460",
                                                      1,
                                                      -0.46},
                                           IntTrigRow{"LeftSlotChannel",
                                                      "bench.vert_left_offset = 0.47",
                                                      {"main", "delay1", "delay2"},
                                                      {1, 3, 11, 13, 21, 23},
                                                      kAutocalVert,
                                                      kVertDone,
                                                      160,
                                                      "160:470",
                                                      21,
                                                      0.47}),
                         [](const ::testing::TestParamInfo<IntTrigRow>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
