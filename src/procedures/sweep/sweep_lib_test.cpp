// The pure parts of the sweep family: the linearity points, the stored corrections and
// the verdicts at their limits.
#include "procedures/sweep/sweep_lib.h"

#include <gtest/gtest.h>

namespace {

TEST(SweepLib, EndOfSweepPositionGivesPointsThreeAndFour) {
  struct Row {
    float position;
    double p3, p4;
  };
  const Row rows[] = {{4.5f, 20.5, 41}, {4.9f, 22.5, 45}, {0.0f, -2, -4}, {5.0f, 23, 46}};
  for (const Row& r : rows) {
    const LinearityPoints p = linearity_points(r.position);
    EXPECT_EQ(p.at[0], -50);
    EXPECT_EQ(p.at[1], -27);
    EXPECT_EQ(p.at[2], 0);
    EXPECT_NEAR(p.at[3], r.p3, 1e-5) << r.position;
    EXPECT_NEAR(p.at[4], r.p4, 1e-5) << r.position;
  }
}

TEST(SweepLib, CorrectionIsTheIntegerPartOfTheDifference) {
  struct Row {
    double value, base;
    int correction;
  };
  // The fraction is cut toward zero, not rounded down: 2012 - 1990.4 = 21.6 gives 21, and 1990 -
  // 1990.4 = -0.4 gives 0 rather than -1.
  const Row rows[] = {{2012, 1990.4, 21}, {1990, 1990.4, 0}, {1989, 1990.4, -1},
                      {2048, 2048, 0},    {2047, 2048, -1},  {2100, 2048.9, 51}};
  for (const Row& r : rows)
    EXPECT_EQ(linearity_correction(r.value, r.base), r.correction) << r.value << " " << r.base;
}

TEST(SweepLib, VerdictsAtTheirLimits) {
  struct Row {
    double value, limit;
    char strict, closed;
  };
  // A value exactly on the limit, of either sign, is what separates the two verdicts.
  const Row rows[] = {
      {0.4f, 0.4f, 'F', 'P'},    {-0.4f, 0.4f, 'F', 'P'},   {0.39, 0.4f, 'P', 'P'},
      {10, 10, 'F', 'P'},        {-10, 10, 'F', 'P'},       {9.99, 10, 'P', 'P'},
      {0.875, 0.875, 'F', 'P'},  {-0.875, 0.875, 'F', 'P'}, {0.876, 0.875, 'F', 'F'},
      {-0.876, 0.875, 'F', 'F'}, {0, 0.4f, 'P', 'P'},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(strict_verdict(r.value, r.limit), r.strict) << r.value;
    EXPECT_EQ(closed_verdict(r.value, r.limit), r.closed) << r.value;
  }
}

}  // namespace
