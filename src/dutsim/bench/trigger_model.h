// The physics of the simulated unit's trigger circuits, without commands: where a
// trigger comparator sits for a requested level, whether it fires on a DC input or on the
// power line, and the period the counter measures with holdoff by events.
#pragma once

namespace dutsim::trigger_model {

// The trigger gain constants (93-96 external, 101/102 line path) scale the level; one
// that reads 0 was never calibrated and the circuit works at its nominal gain 1.
double gain_in_force(double constant);
// External offset constants (103-106) are counts of 1/2200 V at the input.
inline constexpr double kExtOffsetCountsPerVolt = 2200.0;
// External levels are written in 50 mV units.
inline constexpr double kExtLevelVolts = 0.05;
// Line offset constants (111/112) are counts of 1/50 level unit.
inline constexpr double kLineOffsetCountsPerUnit = 50.0;
// The power line seen by the line trigger path: +/- 5 level units at nominal gain.
inline constexpr double kLinePeak = 5.0;

// The comparator threshold of an internal trigger (divisions) for level L (divisions).
double internal_threshold(double level, double gain_error, double offset_error);

// The comparator threshold (volts at the input, after EXT/5) of an external trigger for
// the level written in a command, its gain and offset constants and the unit's own errors.
double external_threshold(double level, double gain_constant, double offset_constant,
                          double gain_error, double offset_error);

// A DC input fires a trigger whose level was moved across it: plus slope when the input
// lies above the threshold, minus slope when below.
bool dc_fires(double input, double threshold, int slope);

// The power line as the line path sees it, with the constants it took up last.
struct LineSwing {
  double low, high;  // extreme levels the line reaches, in level units
};
LineSwing line_swing(double gain_constant, double offset_constant, double gain_error,
                     double offset_error);
// The line crosses a level (either slope) only between its extremes.
bool line_fires(const LineSwing& s, double level);
// Trigger events counted over seconds of a line of hz when the trigger fires.
int line_events(double seconds, double hz);

// The period of the A external signal with holdoff by events: the holdoff counts count
// events of a source of source_hz (plus extra events a faulty counter chain adds) and one
// more starts the next sweep. 0 when the source is off.
double holdoff_period(int count, int extra_events, double source_hz);
// The source's events that pass a start not synchronised to it (one-start off) before the
// chain counts: those arriving within the start's resynchronisation time.
int unsynchronised_events(double source_hz, double sync_seconds);

}  // namespace dutsim::trigger_model
