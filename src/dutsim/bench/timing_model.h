// The timing the spec-number-driven measurements see on the simulated unit, as pure functions of
// its time-base settings, the bench's sources and its timing errors.
#pragma once

#include <map>
#include <string>

namespace dutsim {

// The unit's timing errors, from "bench.NAME = value" profile lines. A sweep's actual
// time per division is its nominal one times (1 + the sum of the errors that apply).
struct TimingErrors {
  double main = 0;                         // timing_main: the main sweep at every speed
  double delayed = 0;                      // timing_delayed: the delayed sweep at every speed
  double x10 = 0;                          // timing_x10: added with the magnifier on
  std::map<std::string, double> by_speed;  // timing_<speed> ("timing_5n"): at that setting
  double delay_gain = 0;    // delay_gain: a window's actual delay is its setting x (1 + this)
  double delay_offset = 0;  // delay_offset: WIN2's actual delay is this much (s) later
};
TimingErrors timing_errors(const std::map<std::string, double>& bench);
// The name of a time-base setting in the speed keys: 5e-9 "5n", 4.97e-3 "4.97m", 1 "1".
std::string speed_key(double seconds);

struct Timebase {
  double time = 1e-3;  // s per division, without the magnifier
  bool magnified = false;
  double position = 0;  // divisions
};

// What the unit is set to and what the bench has connected.
struct TimingState {
  Timebase main;
  Timebase delayed;
  bool view_delayed = false;         // the display shows the delayed sweep
  double cursor1 = -4, cursor2 = 4;  // horizontal cursors (divisions from the center)
  double win1 = 0, win2 = 0;         // window delays as set (s)
  // The sweep on screen's actual time per division over its nominal one from its gain,
  // linearity and 5 ns timing constants against what the unit needs (the sweep family).
  double scale = 1;
  double tmg = 0;                    // time-mark generator marker period (s), 0: off
  double rf = 0;                     // RF synthesizer frequency (Hz), 0: off
};

const Timebase& shown(const TimingState& s);
// The nominal time per division of the sweep on screen (the magnifier applied).
double shown_time_per_div(const TimingState& s);
// Its actual time per division: the nominal one times the scale and (1 + the errors).
double actual_time_per_div(const TimingState& s, const TimingErrors& e);
// The signal's period (s): the markers, else the synthesizer's cycle; 0 with no source.
double signal_period(const TimingState& s);

// Where the signal crosses the center line on screen (rising crossings, divisions from
// the center): the first from the left edge (-5), and the distance between two.
struct Marks {
  double first = 0;
  double pitch = 0;
};
Marks marks(const TimingState& s, const TimingErrors& e);
// The time between the cursors the unit reads: their distance times the nominal time per
// division of the sweep on screen.
double cursor_delta(const TimingState& s);
// How far (s of WIN2's delay setting) the edge in WIN2's trace lags the nearest aligned
// edge of WIN1's trace; 0 with no source.
double delay_misalignment(const TimingState& s, const TimingErrors& e);

}  // namespace dutsim
