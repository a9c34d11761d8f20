// The physics behind the simulated unit's internal calibrations, as plain functions: the
// trigger comparator's hysteresis that the sensitivity constants set, the rate of the
// sweep gate that the counter measures, and what the operator sees on the CRT while the
// unit calibrates (the dot, the autoset trace, the graticule detector's beam).
#pragma once

#include <string>

namespace dutsim::calmodel {

// A circuit an autocal routine calibrates: the constant that corrects it, the unit's own
// error it corrects (a "bench.NAME" profile line: a fraction for a gain, divisions for an
// offset) and how many counts of the constant make one unit of that error. The routine
// sets the constant to the count that cancels the error; the circuit then works with what
// the constant leaves over.
struct CalibratedPath {
  int constant;
  const char* error;
  double counts_per_unit;
};
// The "triggers" routine: the comparators of the main, first and second delayed internal
// triggers (140/141, 142/143, 144/145: offset in 1/1000 division, gain in 1/10000) and the
// trigger pickoff ahead of all three (146/147).
inline constexpr CalibratedPath kTriggerPaths[] = {
    {140, "int_main_offset", 1000},    {141, "int_main_gain", 10000},
    {142, "int_delay1_offset", 1000},  {143, "int_delay1_gain", 10000},
    {144, "int_delay2_offset", 1000},  {145, "int_delay2_gain", 10000},
    {146, "int_pickoff_offset", 1000}, {147, "int_pickoff_gain", 10000}};
// The "disp_path" routine: the vertical channel of each plug-in slot (left 160/161, center
// 162/163, right 164/165) and the display path that draws every trace (166/167), in the
// same units.
inline constexpr CalibratedPath kDisplayPaths[] = {
    {160, "vert_left_offset", 1000},    {161, "vert_left_gain", 10000},
    {162, "vert_center_offset", 1000},  {163, "vert_center_gain", 10000},
    {164, "vert_right_offset", 1000},   {165, "vert_right_gain", 10000},
    {166, "vert_display_offset", 1000}, {167, "vert_display_gain", 10000}};
// The path a constant corrects, or nullptr.
const CalibratedPath* calibrated_path(int constant);
// The whole count that cancels an error.
double cancelling_count(const CalibratedPath& p, double error);
// The error a constant leaves over.
double left_over(const CalibratedPath& p, double error, double constant);

// Trigger sensitivity ranges and the calibration constant of each, per trigger: main
// high/medium/low 52/51/50, first delayed 55/54/53. -1 for an unknown name.
int sensitivity_constant(bool delayed, const std::string& sensitivity);
// Volts of comparator hysteresis per count of a sensitivity constant (nominal).
double hysteresis_per_count(const std::string& sensitivity);

// The comparator fires on a sine of amplitude (volts peak to peak) centred on offset when
// its hysteresis band, placed about the level with skew (0 symmetric; positive puts more
// of it above the level), lies inside the signal's swing.
bool trigger_fires(double level, double amplitude, double offset, double hysteresis, double skew);

// The levels between which the comparator fires (a stable trace), as a person finds them
// turning the level knob: false when it fires nowhere.
bool stable_range(double amplitude, double offset, double hysteresis, double skew, double* low,
                  double* high);

// Sweeps per second of a gate triggered on every chance: a sweep of 10.4 divisions of
// time_per_div plus the 3.5 us holdoff.
double gate_rate(double time_per_div);

// What the CRT shows, in the units a person would judge by eye.
// The dot's brightness during the "triggers" autocal: 100 is right, below 90 dim, above
// 110 with a halo.
double dot_brightness(double constant130, double offset);
const char* dot_words(double brightness);
// The autoset trace's intensity: 1.875 to 2.025 is right.
double trace_intensity(double constant337, double offset);
const char* trace_words(double intensity);
// The graticule detector's beam crossing, in divisions past the proper graticule
// (positive: high or to the right), for a level and the level the circuit needs.
double grat_crossing(double level, double target);
// The beam's position in divisions left of (constant 10, vertical part) or below
// (constant 9, horizontal part) the centre graticule, for the position constant and the
// value the circuit needs: 0.2 when they agree, each count 0.01 division.
double beam_offset(double constant, double target);
// The centre spike's amplitude in divisions for constant 6 and the value it needs.
double spike_amplitude(double constant6, double target);

}  // namespace dutsim::calmodel
