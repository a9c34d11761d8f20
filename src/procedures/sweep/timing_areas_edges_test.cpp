// The spec-number-driven timing measurements' tables at their edges: each bound of the
// intensity table, the accuracy classes, the portions' positions, the signal per division
// and the delay ranges' settings, just inside and just outside, written out from the procedure
// sheet's tables.
#include <gtest/gtest.h>

#include "procedures/sweep/timing_areas_lib.h"

namespace {

// Probes the lookup functions with literal times on both sides of each step, so that a moved bound
// or a changed comparison fails a row. The tests are independent and share no state: each walks
// its own table or checks single values. The times are doubles, which lets them sit closer to a
// bound than the limits files' single-precision numbers could. Here each row is tried at the
// previous row's bound, which already belongs to it, and just under its own: the 2e-8 row at 1e-8
// and 1.998e-8. The first row has no lower bound and uses half its own.
TEST(TimingAreasEdges, IntensityRowsChangeAtTheirBounds) {
  struct Row {
    double bound;
    int unmagnified, magnified, other;  // 58604 x1, 58604 x10, 58605
  };
  const Row rows[] = {{1e-8, 80, 100, 38}, {2e-8, 70, 90, 38}, {5e-8, 70, 80, 38},
                      {2e-7, 65, 70, 38},  {5e-7, 62, 62, 38}, {1e-6, 62, 62, 38},
                      {2e-6, 62, 65, 38},  {2.0, 65, 65, 38}};
  double below = 0;
  for (const Row& r : rows) {
    // The first row whose bound exceeds t: from the bound below (inclusive) to this one.
    for (double t : {below > 0 ? below : r.bound / 2, r.bound * 0.999}) {
      SCOPED_TRACE(t);
      EXPECT_EQ(sweep_intensity("58604", 1, t), r.unmagnified);
      EXPECT_EQ(sweep_intensity("58604", 10, t), r.magnified);
      EXPECT_EQ(sweep_intensity("58605", 1, t), r.other);
    }
    below = r.bound;
  }
}

TEST(TimingAreasEdges, AccuracyClassesByTimePerDivision) {
  struct Row {
    double t;
    bool magnified;
    int index;
  };
  // Unmagnified, class 0 holds 10 ns and slower and also 5 ns, with class 1 between them.
  // Magnified, class 3 starts at 20 ns, class 4 holds 10 ns and 5 ns, and class 5 the speeds
  // between. The nominal speeds have a small margin, so 9.995e-9 still counts as 10 ns, while
  // 5.01e-9 falls between the bands and has no class.
  const Row rows[] = {
      {1e-8, false, 0},    {9.995e-9, false, 0}, {9.98e-9, false, 1},  {5.02e-9, false, 1},
      {5.0e-9, false, 0},  {4.995e-9, false, 0}, {4.98e-9, false, -1}, {5.01e-9, false, -1},
      {2e-8, true, 3},     {1.9995e-8, true, 3}, {1.999e-8, true, 5},  {1.998e-8, true, 5},
      {1.002e-8, true, 5}, {1.0005e-8, true, 4}, {1e-8, true, 4},      {9.995e-9, true, 4},
      {9.98e-9, true, 5},  {5.02e-9, true, 5},   {5.0e-9, true, 4},    {4.98e-9, true, -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(sweep_class_index(r.t, r.magnified), r.index)
        << r.t << (r.magnified ? " magnified" : " unmagnified");
}

TEST(TimingAreasEdges, PortionPositionsByMagnificationAndSpeed) {
  struct Row {
    double t;
    int m;
    char portion;
    double position;
  };
  // Magnified rows step on the displayed time t / 10: LEFT moves from 2.5 to 2.0 between 2.02 and
  // 2.0 ns per division shown, to 1.5 at 1.0 ns and to 1.0 at 500 ps. Unmagnified, it is CENTER
  // that moves with speed.
  const Row rows[] = {
      {1e-8, 1, 'R', -5.0},    {1e-8, 1, 'L', -3.0},    {1e-8, 1, 'C', 0.0},
      {9.96e-9, 1, 'C', 0.0},  {9.94e-9, 1, 'C', -1.0}, {7.51e-9, 1, 'C', -1.0},
      {7.49e-9, 1, 'C', -2.0}, {5e-9, 1, 'C', -2.0},    {4.998e-9, 1, 'C', -4.0},
      {2e-8, 10, 'R', -5.0},   {2e-8, 10, 'C', -0.275}, {2.02e-8, 10, 'L', 2.5},
      {2.0e-8, 10, 'L', 2.0},  {1.02e-8, 10, 'L', 2.0}, {1.0e-8, 10, 'L', 1.5},
      {5.02e-9, 10, 'L', 1.5}, {5.0e-9, 10, 'L', 1.0},
  };
  for (const Row& r : rows)
    EXPECT_DOUBLE_EQ(sweep_portion_position(r.t, r.m, r.portion), r.position)
        << r.t << " x" << r.m << " " << r.portion;
}

TEST(TimingAreasEdges, SignalPerDivisionAndPortions) {
  struct Row {
    double e;  // time per division shown (t / m with m = 1)
    bool time_marks;
    int k;
    int portions;
  };
  const Row rows[] = {{1e-8, true, 1, 1},      {9.999e-9, true, 1, 1},  {9.99e-9, false, 1, 1},
                      {5e-9, false, 1, 1},     {4.998e-9, false, 1, 3}, {2e-9, false, 1, 3},
                      {1.999e-9, false, 1, 3}, {1.998e-9, false, 2, 3}, {1e-9, false, 2, 3},
                      {9.99e-10, false, 2, 3}, {9.98e-10, false, 4, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.e);
    const SweepSignal s = sweep_signal(r.e, 1, 10e-9);
    EXPECT_EQ(s.time_marks, r.time_marks);
    EXPECT_EQ(s.k, r.k);
    if (!r.time_marks) {
      // One synthesizer cycle spans k divisions, so at 1 ns per division k = 2 gives 1 / (1e-9 x
      // 2) = 500 MHz.
      EXPECT_DOUBLE_EQ(s.value, 1 / (r.e * r.k));
    }
    EXPECT_EQ(sweep_portion_count(r.e, 1), r.portions);
  }
  // The bound itself, 0.101 s, still belongs to "PP".
  EXPECT_STREQ(sweep_trigger_mode(0.102), "norm");
  EXPECT_STREQ(sweep_trigger_mode(0.101), "PP");
}

TEST(TimingAreasEdges, DelayRangeSettingsByInterval) {
  // The bound lies a little under the nominal 10 us because that value read in single precision is
  // about 9.99999975e-6 and must still select the time marks.
  EXPECT_TRUE(delay_uses_rf(9.98e-6));
  EXPECT_FALSE(delay_uses_rf(9.99e-6));
  EXPECT_TRUE(delay_magnified(4.9998e-8));
  EXPECT_FALSE(delay_magnified(4.9999e-8));
  EXPECT_TRUE(delay_mux_auto(0.000199999998));
  EXPECT_FALSE(delay_mux_auto(0.000199999999));
  EXPECT_TRUE(delay_trigger_auto(0.099999999998));
  EXPECT_FALSE(delay_trigger_auto(0.099999999999));
  // The lower bound is exclusive and the upper one inclusive: 4.99 ns is refused, 0.501 s
  // accepted.
  EXPECT_FALSE(delay_range_ok(4.99e-9));
  EXPECT_TRUE(delay_range_ok(5e-9));
  EXPECT_TRUE(delay_range_ok(0.501));
  EXPECT_FALSE(delay_range_ok(0.502));
  EXPECT_EQ(delay_class_index(0.198), 1);
  EXPECT_EQ(delay_class_index(0.199), 2);
}

}  // namespace
