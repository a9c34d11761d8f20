/*
 * Checks the range lookup, the comparison and the reply parse from tables of literal inputs. The
 * first test chains lookup and comparison, so a row names a model and a version and expects a
 * verdict. The second looks at the bounds themselves, and the third feeds reply texts to the
 * parser. No simulated DUT is needed, because the functions take all their input as arguments.
 */
#include "testlib/fw_range.h"

#include <gtest/gtest.h>

namespace {

struct FwCase {
  const char* model;
  FwVersion dut;
  FwVerdict expected;
};

TEST(FwRange, VerdictByModelAndVersion) {
  // The rows sit on the bounds and one step outside them: for 58604, 2.5 and 3.0 are inside, 2.4
  // is below and 3.1 above. 1.9 is below although its minor exceeds 5, which shows that the major
  // decides first.
  const FwCase cases[] = {
      {"58604", {3, 0}, FwVerdict::kInside}, {"58604", {3, 1}, FwVerdict::kAbove},
      {"58604", {2, 4}, FwVerdict::kBelow},  {"58604", {2, 5}, FwVerdict::kInside},
      {"58604", {2, 9}, FwVerdict::kInside}, {"58604", {1, 9}, FwVerdict::kBelow},
      {"58604", {4, 0}, FwVerdict::kAbove},  {"58605", {2, 7}, FwVerdict::kInside},
      {"58605A", {1, 1}, FwVerdict::kInside}, {"58605A", {1, 2}, FwVerdict::kAbove},
      {"58605A", {0, 9}, FwVerdict::kBelow}, {"58604A", {1, 0}, FwVerdict::kInside},
      {"58604A", {3, 0}, FwVerdict::kAbove}, {"58604A", {2, 5}, FwVerdict::kAbove},
  };
  for (const FwCase& c : cases) {
    EXPECT_EQ(fw_compare(fw_range_for_model(c.model), c.dut), c.expected)
        << c.model << " " << c.dut.major << "." << c.dut.minor;
  }
}

TEST(FwRange, RangeChosenByNameLength) {
  FwRange five = fw_range_for_model("58605");
  EXPECT_EQ(five.lowest.major, 2);
  EXPECT_EQ(five.lowest.minor, 5);
  EXPECT_EQ(five.highest.major, 3);
  EXPECT_EQ(five.highest.minor, 0);
  FwRange other = fw_range_for_model("58604A");
  EXPECT_EQ(other.lowest.major, 1);
  EXPECT_EQ(other.lowest.minor, 0);
  EXPECT_EQ(other.highest.major, 1);
  EXPECT_EQ(other.highest.minor, 1);
}

struct ReplyCase {
  const char* reply;
  bool ok;
  int major;
  int minor;
};

TEST(FwRange, ParseReply) {
  const ReplyCase cases[] = {
      {"VERSION MAIN:\"V3.0 12/01/88\"", true, 3, 0},
      {"VERSION MAIN:\"V2.12\"", true, 2, 12},
      {"VERSION MAIN:\"V1\"", false, 0, 0},
      {"VERSION MAIN:V3.0", false, 0, 0},
      {"version main:\"V3.0\"", false, 0, 0},
      {"", false, 0, 0},
      {"MCALCONSTANT 136:201.0", false, 0, 0},
  };
  for (const ReplyCase& c : cases) {
    // No reply in the table holds -7, so finding it again after a failure shows that the parser
    // left the output untouched.
    FwVersion v{-7, -7};
    EXPECT_EQ(fw_parse_reply(c.reply, &v), c.ok) << c.reply;
    if (c.ok) {
      EXPECT_EQ(v.major, c.major) << c.reply;
      EXPECT_EQ(v.minor, c.minor) << c.reply;
    } else {
      EXPECT_EQ(v.major, -7) << c.reply;
    }
  }
}

}  // namespace
