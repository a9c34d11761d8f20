// The physics of the internal calibrations (see cal_model.h).
#include "dutsim/bench/cal_model.h"

#include <cmath>

namespace dutsim::calmodel {

// Turns calibration constants and the unit's own errors into trigger behaviour and what the
// operator sees on the CRT. A path found by constant number supplies the scale for converting an
// error to counts and back. A sensitivity constant's value times the volts per count gives the
// hysteresis that the firing test and stable range share. No state is kept between calls.
const CalibratedPath* calibrated_path(int constant) {
  for (const CalibratedPath& p : kTriggerPaths)
    if (p.constant == constant) return &p;
  for (const CalibratedPath& p : kDisplayPaths)
    if (p.constant == constant) return &p;
  return nullptr;
}

double cancelling_count(const CalibratedPath& p, double error) {
  // Rounding leaves up to half a count uncorrected; 0.6 division at 1000 counts per division gives
  // 600.
  return std::round(error * p.counts_per_unit);
}

double left_over(const CalibratedPath& p, double error, double constant) {
  return error - constant / p.counts_per_unit;
}

int sensitivity_constant(bool delayed, const std::string& sensitivity) {
  const int base = delayed ? 53 : 50;
  if (sensitivity == "low") return base;
  if (sensitivity == "medium") return base + 1;
  if (sensitivity == "high") return base + 2;
  return -1;
}

double hysteresis_per_count(const std::string& sensitivity) {
  // A unit in adjustment stops firing on the station's test amplitudes (38.9, 74.2 and
  // 116 mV) near the middle of each constant's window.
  if (sensitivity == "high") return 3.5e-5;
  if (sensitivity == "medium") return 4.7e-5;
  // Any name other than high or medium gets the low figure.
  return 5.6e-5;
}

bool trigger_fires(double level, double amplitude, double offset, double hysteresis,
                   double skew) {
  // Skew moves the band without changing its width: 0.03 V at skew 0.7 puts 0.0045 below the level
  // and 0.0255 above.
  const double below = hysteresis * (1 - skew) / 2;
  const double above = hysteresis * (1 + skew) / 2;
  return amplitude > 0 && level - below >= offset - amplitude / 2 && level + above <= offset + amplitude / 2;
}

// Solves the two inequalities of trigger_fires for the level, so both must change together. The
// limits are written even when the result is false.
bool stable_range(double amplitude, double offset, double hysteresis, double skew, double* low,
                  double* high) {
  *low = offset - amplitude / 2 + hysteresis * (1 - skew) / 2;
  *high = offset + amplitude / 2 - hysteresis * (1 + skew) / 2;
  return amplitude > 0 && *low <= *high;
}

double gate_rate(double time_per_div) {
  // At 50 ns per division, 0.52 us of sweep plus 3.5 us gives about 248756 per second.
  return 1 / (10.4 * time_per_div + 3.5e-6);
}

double dot_brightness(double constant130, double offset) {
  return constant130 + offset;
}

const char* dot_words(double b) {
  if (b <= 0) return "no dot";
  if (b < 70) return "dot very dim";
  if (b < 90) return "dot dim";
  // Both 90 and 110 count as visible without a halo.
  if (b <= 110) return "dot visible, no halo";
  if (b <= 130) return "dot with a halo";
  return "dot with a large halo";
}

double trace_intensity(double constant337, double offset) {
  return constant337 + offset;
}

const char* trace_words(double i) {
  if (i <= 0) return "no trace";
  if (i < 1.7) return "trace very dim";
  if (i < 1.875) return "trace dim";
  if (i <= 2.025) return "trace visible, little halo";
  if (i <= 2.2) return "trace with a halo";
  return "trace with a large halo";
}

double grat_crossing(double level, double target) {
  return (level - target) / 100;
}

double beam_offset(double constant, double target) {
  // The constant is subtracted here, so raising it reduces the offset: 500 against a target of 485
  // gives 0.05.
  return 0.2 + (target - constant) / 100;
}

double spike_amplitude(double constant6, double target) {
  return 3.5 + (constant6 - target) / 10;
}

}  // namespace dutsim::calmodel
