// The spec-number decoding, signals, classes, tolerances, portions and intensities of the
// spec-number-driven sweep timing and delta delay measurements, as tables. Limits come from the
// limits files as single-precision numbers, so the times here are floats too.
#include "procedures/sweep/timing_areas_lib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

double f(double v) {
  return static_cast<float>(v);
}

TEST(SweepSpec, DecodesIntoTheMenuText) {
  struct Row {
    const char* spec;
    const char* menu;  // nullptr: not an area
  };
  const Row rows[] = {
      {"5nMu", " M = 5ns"},
      {"100nMm", " M = 100ns,x10 Mag"},
      {"1mDu", " D = 1ms"},
      {"4970uMu", " M = 4.97ms"},
      {"4970uMm", " M = 4.97ms,x10 Mag"},
      {"1000mMm", " M = 1000ms,x10 Mag"},
      {"5nMx", nullptr},  // a magnifier letter other than m or u
      {"5nMU", nullptr},
      {"5nM", nullptr},  // three fields
      {"end", nullptr},
      {"", nullptr},
  };
  for (const Row& r : rows) {
    SweepSpec s;
    const bool ok = sweep_spec_decode(r.spec, &s);
    EXPECT_EQ(ok, r.menu != nullptr) << r.spec;
    if (!ok || !r.menu) continue;
    char text[20];
    sweep_menu_text(s, text, sizeof text);
    EXPECT_STREQ(text, r.menu) << r.spec;
    // The area text that replaces the spec number reads back as seven fields, and its
    // second character is the sweep letter.
    EXPECT_TRUE(sweep_area_text_ok(text)) << text;
    EXPECT_EQ(sweep_area_letter(text), s.sweep) << text;
  }
}

TEST(SweepSpec, MenuTextIsCutToItsSlot) {
  SweepSpec s{123456789, 'u', 'M', 'm'};
  char text[20];
  sweep_menu_text(s, text, sizeof text);
  EXPECT_STREQ(text, " M = 123456789us,x1");
}

TEST(SweepSpec, AreaTextsThatDoNotScan) {
  for (const char* area : {"", " M = ns", "5nMu", " M", "M = 5ns"}) {
    EXPECT_FALSE(sweep_area_text_ok(area)) << area;
  }
  EXPECT_EQ(sweep_area_letter("M"), 0);
}

TEST(SweepSignal, TimeMarksOrSynthesizerBySpeed) {
  struct Row {
    double t, m, marker;
    bool time_marks;
    int k;
    double value;
  };
  const Row rows[] = {
      {10e-9, 1, 10e-9, true, 1, 10e-9},    // 10 ns per division: one marker each
      {1e-3, 10, 100e-6, true, 1, 100e-6},  // 1 ms magnified: 100 us per division
      {5e-9, 1, 0, false, 1, 200e6},        // 5 ns: the synthesizer at one cycle a division
      {20e-9, 10, 0, false, 1, 500e6},      // 2 ns per division
      {10e-9, 10, 0, false, 2, 500e6},      // 1 ns: two divisions a cycle
      {5e-9, 10, 0, false, 4, 500e6},       // 500 ps: four divisions a cycle
  };
  for (const Row& r : rows) {
    const SweepSignal s = sweep_signal(f(r.t), r.m, f(r.marker));
    EXPECT_EQ(s.time_marks, r.time_marks) << r.t << " " << r.m;
    EXPECT_EQ(s.k, r.k) << r.t << " " << r.m;
    EXPECT_NEAR(s.value, r.value, r.value * 1e-6) << r.t << " " << r.m;
    EXPECT_NEAR(s.e, r.t / r.m, r.t / r.m * 1e-6);
  }
}

TEST(SweepPortions, PositionsByMagnificationAndSpeed) {
  struct Row {
    double t;
    int m;
    int portions;
    double c, l, r;
  };
  const Row rows[] = {
      // Magnified at 5 ns per division (500 ps shown): all three portions.
      {5e-9, 10, 3, -0.275, 1.0, -5.0},
      {10e-9, 10, 3, -0.275, 1.5, -5.0},  // 1 ns shown: above 501 ps, not above 1.01 ns
      {20e-9, 10, 3, -0.275, 2.0, -5.0},  // 2 ns shown: above 1.01 ns, not above 2.01 ns
      {100e-9, 10, 1, -0.275, 2.5, -5.0},
      {5e-9, 1, 1, -2.0, -3.0, -5.0},
      {10e-9, 1, 1, 0.0, -3.0, -5.0},
      {8e-9, 1, 1, -1.0, -3.0, -5.0},
      {2e-9, 1, 3, -4.0, -3.0, -5.0},
      {1e-3, 1, 1, 0.0, -3.0, -5.0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(sweep_portion_count(f(r.t), r.m), r.portions) << r.t << " x" << r.m;
    EXPECT_DOUBLE_EQ(sweep_portion_position(f(r.t), r.m, 'C'), r.c) << r.t << " x" << r.m;
    EXPECT_DOUBLE_EQ(sweep_portion_position(f(r.t), r.m, 'L'), r.l) << r.t << " x" << r.m;
    EXPECT_DOUBLE_EQ(sweep_portion_position(f(r.t), r.m, 'R'), r.r) << r.t << " x" << r.m;
  }
  EXPECT_DOUBLE_EQ(sweep_portion_position(f(30e-9), 10, 'L'), 2.5);
  EXPECT_DOUBLE_EQ(sweep_portion_position(f(15e-9), 10, 'L'), 2.0);
  EXPECT_STREQ(sweep_portion_name('L'), "LEFT");
  EXPECT_STREQ(sweep_portion_name('C'), "CENTER");
  EXPECT_STREQ(sweep_portion_name('R'), "RIGHT");
  EXPECT_STREQ(sweep_trigger_mode(f(1.0)), "norm");
  EXPECT_STREQ(sweep_trigger_mode(f(100e-3)), "PP");
}

TEST(SweepClasses, ColumnByTimePerDivision) {
  struct Row {
    double t;
    bool magnified;
    int index;
  };
  const Row rows[] = {
      {5e-9, false, 0},  {10e-9, false, 0}, {1.0, false, 0},  {7e-9, false, 1},
      {2e-9, false, -1},  // faster than the classes
      {100e-9, true, 3}, {20e-9, true, 3},  {10e-9, true, 4}, {5e-9, true, 4},
      {15e-9, true, 5},  {7e-9, true, 5},   {2e-9, true, -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(sweep_class_index(f(r.t), r.magnified), r.index) << r.t << " " << r.magnified;
}

TEST(SweepClasses, Tolerance) {
  // 8 divisions at 10 ns with 2 % and a tenth of a division.
  EXPECT_NEAR(sweep_tolerance(80e-9, 10e-9, 2.0, 1.0), 1.0005 * (1.6e-9 + 1e-9), 1e-18);
  EXPECT_NEAR(sweep_tolerance(0, 1e-3, 3.0, 1.0), 1.0005e-4, 1e-12);
}

TEST(DelaySpec, DecodesIntoTheMenuText) {
  struct Row {
    const char* spec;
    const char* menu;
  };
  const Row rows[] = {{"ddr_50n", " 50ns range"},   {"ddr_1u", " 1us range"},
                      {"ddr_500m", " 500ms range"}, {"ddr_", nullptr},
                      {"ddr_x", nullptr},           {"end", nullptr}};
  for (const Row& r : rows) {
    DelaySpec s;
    const bool ok = delay_spec_decode(r.spec, &s);
    EXPECT_EQ(ok, r.menu != nullptr) << r.spec;
    if (!ok || !r.menu) continue;
    char text[20];
    delay_menu_text(s, text, sizeof text);
    EXPECT_STREQ(text, r.menu);
    DelaySpec back;
    ASSERT_TRUE(delay_area_decode(text, &back)) << text;
    EXPECT_EQ(back.number, s.number);
    EXPECT_EQ(back.unit, s.unit);
  }
  DelaySpec s;
  EXPECT_FALSE(delay_area_decode(" ns range", &s));
  EXPECT_FALSE(delay_area_decode("", &s));
}

TEST(DelayRanges, TimeBasesDisplayAndTriggerByInterval) {
  struct Row {
    double t;
    bool rf, magnified, mux_auto, trigger_auto, ok;
    int cls;
  };
  const Row rows[] = {
      {50e-9, true, false, true, true, true, 1},     {20e-9, true, true, true, true, true, 1},
      {1e-6, true, false, true, true, true, 1},      {10e-6, false, false, true, true, true, 1},
      {1e-3, false, false, false, true, true, 1},    {100e-3, false, false, false, false, true, 1},
      {500e-3, false, false, false, false, true, 2}, {5e-9, true, true, true, true, true, 1},
      {4e-9, true, true, true, true, false, 1},      {1.0, false, false, false, false, false, 2},
  };
  for (const Row& r : rows) {
    const double t = f(r.t);
    EXPECT_EQ(delay_uses_rf(t), r.rf) << r.t;
    EXPECT_EQ(delay_magnified(t), r.magnified) << r.t;
    EXPECT_EQ(delay_mux_auto(t), r.mux_auto) << r.t;
    EXPECT_EQ(delay_trigger_auto(t), r.trigger_auto) << r.t;
    EXPECT_EQ(delay_range_ok(t), r.ok) << r.t;
    EXPECT_EQ(delay_class_index(t), r.cls) << r.t;
  }
}

TEST(DelayIntervals, WindowsExpectedDeltaAndTolerance) {
  const double t = 1e-6, p = 0.5, d = 0.5;
  // Interval 0 looks back one interval: WIN2 before WIN1, the tolerance still positive.
  const DelayWindows w0 = delay_windows(t, 5.0, 0);
  EXPECT_DOUBLE_EQ(w0.win1, 1.5e-6);
  EXPECT_DOUBLE_EQ(w0.win2, 0.5e-6);
  EXPECT_DOUBLE_EQ(delay_expected(t, 0), -1e-6);
  EXPECT_NEAR(delay_tolerance(t, 0, p, d), 0.005e-6 + 0.05e-6, 1e-15);
  // Interval 1 has an expected delta of 0 and the tolerance t d / 10 only.
  const DelayWindows w1 = delay_windows(t, 5.0, 1);
  EXPECT_DOUBLE_EQ(w1.win1, w1.win2);
  EXPECT_DOUBLE_EQ(delay_expected(t, 1), 0.0);
  EXPECT_DOUBLE_EQ(delay_tolerance(t, 1, p, d), t * d / 10);
  // Interval 9: eight intervals.
  EXPECT_DOUBLE_EQ(delay_windows(t, 5.0, 9).win2, 9.5e-6);
  EXPECT_DOUBLE_EQ(delay_expected(t, 9), 8e-6);
  EXPECT_NEAR(delay_tolerance(t, 9, p, d), 0.04e-6 + 0.05e-6, 1e-15);
}

TEST(Intensity, ByModelFamilyMagnificationAndSpeed) {
  struct Row {
    const char* model;
    int m;
    double t;
    int intensity;
  };
  const Row rows[] = {
      // A limit of 10 ns read as a single-precision number lies just below 1e-8.
      {"58604", 1, 5e-9, 80},
      {"58604", 10, 5e-9, 100},
      {"58604", 1, 10e-9, 80},
      {"58604", 1, 20e-9, 70},
      {"58604A", 1, 20e-9, 70},
      {"58604", 10, 20e-9, 90},
      {"58604", 1, 100e-9, 65},
      {"58604", 10, 100e-9, 70},
      {"58604", 1, 1e-6, 62},
      {"58604", 10, 1e-6, 62},
      {"58604", 10, 1.5e-6, 65},
      {"58604", 1, 1e-3, 65},
      {"58604", 10, 1e-3, 65},
      {"58604", 1, 1.0, 65},
      {"58605", 1, 5e-9, 38},
      {"58605", 10, 20e-9, 38},
      {"58605A", 1, 1.0, 38},
      {"58605", 1, 1.999, 38},
      // No entry: 2 s or more, or a magnification other than 1 and 10.
      {"58604", 1, 2.0, 65},
      {"58604", 5, 5e-9, 65},
      {"58605", 1, 5.0, 38},
  };
  for (const Row& r : rows)
    EXPECT_EQ(sweep_intensity(r.model, r.m, f(r.t)), r.intensity)
        << r.model << " x" << r.m << " " << r.t;
}

TEST(Verdict, LimitsAreInclusive) {
  EXPECT_EQ(spec_verdict(1.0, 1.0, 2.0), 'P');
  EXPECT_EQ(spec_verdict(2.0, 1.0, 2.0), 'P');
  EXPECT_EQ(spec_verdict(0.999, 1.0, 2.0), 'F');
  EXPECT_EQ(spec_verdict(2.001, 1.0, 2.0), 'F');
}

}  // namespace
