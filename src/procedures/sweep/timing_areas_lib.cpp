// Spec-number decoding, signals, classes, tolerances, portions and intensities of the
// spec-number-driven sweep timing and delta delay measurements.
#include "procedures/sweep/timing_areas_lib.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns spec numbers from the area lists into menu texts, and times per division into the signal,
// trigger, position, class and intensity of a measurement. A spec is decoded into a struct and
// printed as the area text, which the area functions later scan back. The sweep or delay class
// picks a percent and a division part, from which the tolerance function gives the half-width of
// the limits spec_verdict judges against. The functions keep no state; most bounds sit slightly
// off the round speeds, because limits read as single-precision numbers miss those values by a
// little.
constexpr const char* kSweepSpecScan = "%d%c%c%c";
constexpr const char* kSweepMenuText = " %c = %d%cs";
constexpr const char* kSweepMenuText4970 = " %c = 4.97ms";
constexpr int kOddSweepNumber = 4970;
constexpr const char* kMagnifiedSuffix = ",x10 Mag";
// In " M = 4.97ms" the %d takes 4 and the last %c the point, so this text also gives seven fields.
constexpr const char* kSweepAreaScan = "%c%c%c%c%c%d%c";

constexpr const char* kDelaySpecScan = "%c%c%c%c%d%c";
constexpr const char* kDelayMenuText = " %d%cs range";
constexpr const char* kDelayAreaScan = "%c%d%c";

// Intensity by time per division: the first row whose bound exceeds t.
struct IntensityRow {
  double below;
  int unmagnified_58604;
  int magnified_58604;
  int any_58605;
};
// Rows must stay in ascending order of bound, since the first match wins: 100 ns passes three rows
// and stops at 2e-7, giving 65, or 70 magnified.
constexpr IntensityRow kIntensity[] = {
    {1e-8, 80, 100, 38}, {2e-8, 70, 90, 38}, {5e-8, 70, 80, 38}, {2e-7, 65, 70, 38},
    {5e-7, 62, 62, 38},  {1e-6, 62, 62, 38}, {2e-6, 62, 65, 38}, {2.0, 65, 65, 38},
};
constexpr int kNoEntryIntensity58604 = 65;
constexpr int kNoEntryIntensity58605 = 38;

}  // namespace

bool sweep_spec_decode(const char* spec, SweepSpec* out) {
  SweepSpec s;
  // An empty spec makes sscanf return EOF, which is negative and so also fails the test; out keeps
  // its old contents on either failure.
  if (std::sscanf(spec, kSweepSpecScan, &s.number, &s.unit, &s.sweep, &s.magnifier) < 4)
    return false;
  if (s.magnifier != 'm' && s.magnifier != 'u') return false;
  *out = s;
  return true;
}

void sweep_menu_text(const SweepSpec& s, char* text, size_t size) {
  char base[64];
  // The number alone selects the fixed text, and the unit letter is not looked at.
  if (s.number == kOddSweepNumber)
    std::snprintf(base, sizeof base, kSweepMenuText4970, s.sweep);
  else
    std::snprintf(base, sizeof base, kSweepMenuText, s.sweep, s.number, s.unit);
  std::snprintf(text, size, "%s%s", base, s.magnifier == 'm' ? kMagnifiedSuffix : "");
}

bool sweep_area_text_ok(const char* area) {
  char c[6];
  int n = 0;
  return std::sscanf(area, kSweepAreaScan, &c[0], &c[1], &c[2], &c[3], &c[4], &n, &c[5]) == 7;
}

char sweep_area_letter(const char* area) {
  char first = 0, second = 0;
  return std::sscanf(area, "%c%c", &first, &second) == 2 ? second : 0;
}

SweepSignal sweep_signal(double t, double m, double marker) {
  SweepSignal s;
  s.e = t / m;
  if (s.e >= 9.999e-9) {
    s.k = 1;
    s.time_marks = true;
    s.value = marker;
    return s;
  }
  // One signal period spans k divisions, which holds the frequency down on fast sweeps: at 500 ps
  // per division k is 4, and 1 / (500 ps * 4) is 500 MHz.
  s.k = s.e >= 1.999e-9 ? 1 : s.e >= 9.99e-10 ? 2 : 4;
  s.time_marks = false;
  s.value = 1 / (s.e * s.k);
  return s;
}

int sweep_portion_count(double t, double m) {
  return t / m < 4.999e-9 ? 3 : 1;
}

const char* sweep_portion_name(char portion) {
  return portion == 'L' ? "LEFT" : portion == 'R' ? "RIGHT" : "CENTER";
}

double sweep_portion_position(double t, int m, char portion) {
  const double e = t / m;
  if (m == 1) {
    if (portion == 'R') return -5.0;
    if (portion == 'L') return -3.0;
    return e > 9.95e-9 ? 0.0 : e > 7.5e-9 ? -1.0 : e > 4.999e-9 ? -2.0 : -4.0;
  }
  if (portion == 'R') return -5.0;
  if (portion == 'C') return -0.275;
  // These bounds lie just above the round speeds, so 2 ns shown gets 2.0 and not 2.5.
  return e > 2.01e-9 ? 2.5 : e > 1.01e-9 ? 2.0 : e > 5.01e-10 ? 1.5 : 1.0;
}

const char* sweep_trigger_mode(double t) {
  return t > 0.101 ? "norm" : "PP";
}

int sweep_class_index(double t, bool magnified) {
  const bool near_5ns = 4.99e-9 < t && t < 5.01e-9;
  if (!magnified) {
    if (t > 9.99e-9 || near_5ns) return 0;
    if (5.01e-9 < t && t < 9.99e-9) return 1;
    return -1;
  }
  if (t > 1.999e-8) return 3;
  if ((9.99e-9 < t && t < 1.001e-8) || near_5ns) return 4;
  // This range also contains 10 ns, so the test for class 4 has to come first.
  if (5.01e-9 <= t && t <= 1.999e-8) return 5;
  return -1;
}

double sweep_tolerance(double interval, double e, double p, double d) {
  return 1.0005 * (interval * p / 100 + e * d / 10);
}

bool delay_spec_decode(const char* spec, DelaySpec* out) {
  char c[4];
  DelaySpec s;
  // The four leading characters are read to step over them but not compared, so "ddr_50n" gives 50
  // and 'n' whatever its prefix.
  if (std::sscanf(spec, kDelaySpecScan, &c[0], &c[1], &c[2], &c[3], &s.number, &s.unit) < 6)
    return false;
  *out = s;
  return true;
}

void delay_menu_text(const DelaySpec& s, char* text, size_t size) {
  std::snprintf(text, size, kDelayMenuText, s.number, s.unit);
}

bool delay_area_decode(const char* area, DelaySpec* out) {
  char blank = 0;
  DelaySpec s;
  if (std::sscanf(area, kDelayAreaScan, &blank, &s.number, &s.unit) < 3) return false;
  *out = s;
  return true;
}

bool delay_uses_rf(double t) {
  return t < 9.99e-6;
}
bool delay_magnified(double t) {
  return t < 4.9999e-8;
}
bool delay_mux_auto(double t) {
  return t < 0.000199999999;
}
bool delay_trigger_auto(double t) {
  return t < 0.099999999999;
}

DelayWindows delay_windows(double t, double p0, int i) {
  // With t = 1 us, p0 = 5 and i = 3, a is 0.5 us and the windows stand at 1.5 us and 3.5 us, the 2
  // us that delay_expected gives.
  const double a = t * p0 / 10;
  return {a + t, a + i * t};
}

double delay_expected(double t, int i) {
  return (i - 1) * t;
}

bool delay_range_ok(double t) {
  return 4.99e-9 < t && t <= 0.501;
}

int delay_class_index(double t) {
  return t < 0.199 ? 1 : 2;
}

double delay_tolerance(double t, int i, double p, double d) {
  // The expected delta of interval 0 is -t, so the sign turns its percent part positive.
  const double s = i == 0 ? -1 : 1;
  return s * delay_expected(t, i) * p / 100 + t * d / 10;
}

int sweep_intensity(const char* model, int m, double t) {
  // The comparison is by character order, so "58604A" still sorts before "58605" while "58605A"
  // does not.
  const bool family_58604 = std::strcmp(model, "58605") < 0;
  const int fallback = family_58604 ? kNoEntryIntensity58604 : kNoEntryIntensity58605;
  if (m != 1 && m != 10) return fallback;
  for (const IntensityRow& r : kIntensity) {
    if (t < r.below) {
      if (!family_58604) return r.any_58605;
      return m == 10 ? r.magnified_58604 : r.unmagnified_58604;
    }
  }
  return fallback;
}

char spec_verdict(double value, double low, double high) {
  // A value that is not a number fails both comparisons and gives 'F'.
  return low <= value && value <= high ? 'P' : 'F';
}
