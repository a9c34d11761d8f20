// The simulated trigger circuits' comparators, the line path and the holdoff period.
#include "dutsim/bench/trigger_model.h"

#include <cmath>

namespace dutsim::trigger_model {

double gain_in_force(double constant) { return constant == 0 ? 1.0 : constant; }

double internal_threshold(double level, double gain_error, double offset_error) {
  return level * (1 + gain_error) + offset_error;
}

double external_threshold(double level, double gain_constant, double offset_constant,
                          double gain_error, double offset_error) {
  return level * kExtLevelVolts * gain_constant * (1 + gain_error) + offset_error -
         offset_constant / kExtOffsetCountsPerVolt;
}

bool dc_fires(double input, double threshold, int slope) {
  return slope > 0 ? input > threshold : input < threshold;
}

LineSwing line_swing(double gain_constant, double offset_constant, double gain_error,
                     double offset_error) {
  // The constant scales the level into the comparator, so the line's extremes read
  // divided by it; the offset constant takes its counts off the path's offset.
  const double g = gain_in_force(gain_constant);
  const double offset = offset_error - offset_constant / kLineOffsetCountsPerUnit;
  const double peak = kLinePeak * (1 + gain_error);
  return {(offset - peak) / g, (offset + peak) / g};
}

bool line_fires(const LineSwing& s, double level) { return level > s.low && level < s.high; }

int line_events(double seconds, double hz) {
  return seconds <= 0 ? 0 : static_cast<int>(std::floor(seconds * hz + 1e-9));
}

double holdoff_period(int count, int extra_events, double source_hz) {
  if (source_hz <= 0) return 0;
  return (count + 1 + extra_events) / source_hz;
}

int unsynchronised_events(double source_hz, double sync_seconds) {
  return source_hz <= 0 ? 0 : static_cast<int>(std::floor(source_hz * sync_seconds + 1e-9));
}

}  // namespace dutsim::trigger_model
