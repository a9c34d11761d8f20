// The cursor-to-graticule test on the simulated unit's cursors: the operator puts them on
// the graticule lines and the unit's delta readout is judged.
#include <string>
#include <vector>

#include "procedures/display/display_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Plays the operator of the cursor test on a simulated unit whose cursor gains are set by the
// profile. The align step places both cursors of an axis symmetrically about the center and
// presses Return, so the unit reports twice the line number times the gain. The scripts alternate
// an align step with a Return on the result screen, vertical axis first, which is the order the
// procedure follows. Return value, records and sent commands are then compared.
class CursorTest : public DisplayTest {
 protected:
  static constexpr const char* kVertical = "verify the upper and lower cursors are on the third";
  static constexpr const char* kHorizontal = "verify the right and left cursors are on the fourth";
  // The operator moves both cursors of an axis onto the lines at +-lines divisions.
  Step align(const char* expect, const char* first, const char* second, double lines) {
    // The step runs later, inside cal_cur_grat_match, so the arguments are captured by copy; a
    // reference to them would dangle by then.
    return judge(expect, [=, this] {
      unit().bench_set(first, -lines);
      unit().bench_set(second, lines);
      return std::string("\n");
    });
  }
};

TEST_F(CursorTest, DeltasInsideTheirWindowsPass) {
  // The gains put both deltas just under their upper limits: 6 * 1.008 = 6.048 against 6.05, and 8
  // * 1.005 = 8.04 against 8.05.
  start("bench.cursor_v_gain = 1.008\nbench.cursor_h_gain = 1.005\n");
  script({align(kVertical, "V1", "V2", 3), type("CURSOR GRATICULE alignment PASSED", "\n"),
          align(kHorizontal, "H1", "H2", 4), type("CURSOR GRATICULE alignment PASSED", "\n")});
  ASSERT_EQ(cal_cur_grat_match(), 0) << error_text();
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{
                "P;1;6.048e+00;Div;5.950e+00;Div;6.050e+00;Div;CURSOR VERT DELTA ACCURACY;",
                "P;2;8.040e+00;Div;7.950e+00;Div;8.050e+00;Div;CURSOR HORIZ DELTA ACCURACY;"}));
  // The whole sequence is compared, which also shows that the touch command goes out for the
  // vertical axis alone.
  EXPECT_EQ(sent_,
            (std::vector<std::string>{
                "CURSOR VERTICAL", "VCURSOR TRACKING: OFF", "V2ABS DIV: 3.0", "V1ABS DIV: -3.0",
                "ABSTOUCH 1,17", "VDELTA? DIV", "CURSOR HORIZONTAL", "HCURSOR TRACKING: OFF",
                "H2ABS DIV: 4.0", "H1ABS DIV: -4.0", "HDELTA? DIV", "CURSOR OFF"}));
  EXPECT_NE(screens_[1].find("meas  6.048 lospec  5.950 hispec  6.050"), std::string::npos)
      << screens_[1];
}

TEST_F(CursorTest, DeltasOutsideTheirWindowsFail) {
  struct Row {
    const char* profile;
    const char* vertical;
    const char* horizontal;
  };
  // One axis fails per row while the other keeps a gain of 1: 8 * 1.0075 = 8.06 is above 8.05, and
  // 6 * 0.99 = 5.94 is below 5.95.
  const Row rows[] = {
      {"bench.cursor_h_gain = 1.0075\n", "P;1;6.000e+00", "F;2;8.060e+00"},
      {"bench.cursor_v_gain = 0.99\n", "F;1;5.940e+00", "P;2;8.000e+00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.profile);
    TearDown();
    SetUp();
    start(r.profile);
    const bool v_fails = r.vertical[0] == 'F';
    script({align(kVertical, "V1", "V2", 3),
            type(v_fails ? "CURSOR GRATICULE alignment FAILED" : "alignment PASSED", "\n"),
            align(kHorizontal, "H1", "H2", 4),
            type(v_fails ? "alignment PASSED" : "CURSOR GRATICULE alignment FAILED", "\n")});
    EXPECT_EQ(cal_cur_grat_match(), -1);
    EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
    const std::vector<std::string> d = d_records();
    // Two records are required even when the vertical axis fails, since the horizontal one must
    // still be measured.
    ASSERT_EQ(d.size(), 2u);
    // Thirteen characters cover verdict, step number and measured value, as in "P;1;6.000e+00".
    EXPECT_EQ(d[0].substr(0, 13), r.vertical);
    EXPECT_EQ(d[1].substr(0, 13), r.horizontal);
  }
}

TEST_F(CursorTest, ReplyThatDoesNotScanEndsTheTest) {
  start("garbage = vdelta\n");
  // No result screen is scripted, because the unreadable reply ends the test before one is shown.
  script({align(kVertical, "V1", "V2", 3)});
  EXPECT_EQ(cal_cur_grat_match(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT");
  EXPECT_TRUE(d_records().empty());
}

}  // namespace
