// The display family's vert_gain through velktest on a pty, on a unit out in a slot's
// vertical channel or in the display path.
#include <cmath>
#include <string>
#include <vector>

#include "e2e_procedures/display_fixture.h"

namespace {

// vert_gain on a unit out in a slot's vertical channel or in the display path (its gain
// code right): the slot records that fail as found, the constant autocal_vert moves (as
// the factory save keeps it), and the plus third traces before and after.
struct VertRow {
  const char* line;
  const char* summary;  // the failing summary
  std::vector<std::string> failing;
  int constant;
  const char* saved;
  std::vector<double> before;  // left, center (div)
};
void PrintTo(const VertRow& row, std::ostream* os) {
  *os << row.line;
}

class VertGainTable : public DisplayE2E, public ::testing::WithParamInterface<VertRow> {};

TEST_P(VertGainTable, FailsAsFoundAndPassesAfterAutocalVert) {
  const VertRow& row = GetParam();
  const std::string nvram = (root / "nvram").string();
  run_test("calconst.21 = 400\n" + std::string(row.line) + "\ncal.nvram = " + nvram + "\n", "41");
  const std::vector<double> before = vert_gain_verify();
  menu(std::string("Vertical Gain ") + row.summary, "2\r");
  failed_with("VERTICAL GAIN DID NOT MEET SPEC.");
  next_list("7");
  ret("Autocal disp_path calibration completed.");
  next_list("41");
  const std::vector<double> after = vert_gain_verify();
  menu("Vertical Gain PASSED", "2\r");
  next_list("33");
  ret("Calibration Constants Saved in EEROM");
  finish();
  const auto r = runs();
  ASSERT_EQ(r.size(), 4u) << joined(records());
  std::vector<std::string> failing;
  for (const std::string& rec : r[0])
    if (rec.rfind("D;F;", 0) == 0) failing.push_back(rec);
  EXPECT_EQ(failing, row.failing);
  EXPECT_EQ(r[0].back(), "TF;0:VERTICAL GAIN DID NOT MEET SPEC.;2.0;@");
  EXPECT_EQ(r[2],
            (std::vector<std::string>{"TH;VERT_GAIN;@", "D;P;0;;;;;;; left channel PASSED;;",
                                      "D;P;1;;;;;;; center channel PASSED;;", "TF;1:PASS;2.0;@"}));
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(after.size(), 2u);
  for (int slot = 0; slot < 2; ++slot) {
    EXPECT_NEAR(before[slot], row.before[slot], 1e-3) << slot;
    EXPECT_NEAR(after[slot], 0.0, 1e-3) << slot;
  }
  EXPECT_EQ(saved(nvram, row.constant), row.saved);
}

INSTANTIATE_TEST_SUITE_P(Paths, VertGainTable,
                         ::testing::Values(VertRow{"bench.vert_left_gain = 0.03",
                                                   "Left Slot FAILED",
                                                   {"D;F;0;;;;;;; left channel FAILED;;"},
                                                   161,
                                                   "161:300",
                                                   {0.09, 0}},
                                           VertRow{"bench.vert_center_offset = -0.08",
                                                   "Center Slot FAILED",
                                                   {"D;F;1;;;;;;; center channel FAILED;;"},
                                                   162,
                                                   "162:-80",
                                                   {0, -0.08}},
                                           VertRow{"bench.vert_display_offset = 0.07",
                                                   "Left and Center Slots FAILED",
                                                   {"D;F;0;;;;;;; left channel FAILED;;",
                                                    "D;F;1;;;;;;; center channel FAILED;;"},
                                                   166,
                                                   "166:70",
                                                   {0.07, 0.07}}),
                         [](const ::testing::TestParamInfo<VertRow>& i) {
                           return "Row" + std::to_string(i.index);
                         });

}  // namespace
