// Shared pieces of the trigger procedures (int_trig_acc_pc, ext_trig, line_trig): the
// bisection of a trigger level against the DUT's reference ("trig_search" and the external
// search), the reading of a trigger's reset state, the counting search on the line trigger
// with its verification and recalibration, and the pure limits and corrections.
#pragma once

#include <cstdint>

// The trigger indices: 0 main (TRMAIN), 1 first delayed (TR1DELAY), 2 second delayed.
inline constexpr const char* kTriggerNames[] = {"main", "delay1", "delay2"};
inline constexpr const char* kTriggerHeaders[] = {"TRMAIN", "TR1DELAY", "TR2DELAY"};

// The bisection of a trigger level: a is the side on which the trigger does not fire, b
// the side on which it does. Each probe is mid; the search goes on while s * (a - b) is
// above the resolution. Levels are single precision, arithmetic double.
struct Bisection {
  float a, b, mid;
  int s;
  float resolution;

  // Starts around x with half window w for slope s (+1 or -1).
  static Bisection around(float x, float w, int s, float resolution);
  bool more() const;
  // The next probe level (also kept in mid).
  float next();
  // The answer of the probe at mid.
  void fired(bool yes);
};

// The trigger's reset state from the reply to "<header>?reset": the header word, a blank,
// "RESET:", then RDY while it has not fired. False when the reply does not read so.
[[nodiscard]] bool reset_state(const char* reply, const char* header, bool* fired);

// Finds where trigger t fires for slope s around the DC level *level (divisions) to 1/128
// division; the result replaces *level. -1 with the DUT I/O error, or error 100 when a
// reset-state reply does not read.
[[nodiscard]] int16_t trig_search(float* level, int t, int s);
// The same for an external input (trigger 0 or 1) in volts: half window 0.025 * scale,
// resolution r, levels written in 50 mV units.
[[nodiscard]] int16_t ext_trig_search(float* level, int t, int s, float r, float scale);

// The internal trigger's window for a nominal level v (divisions): 3.8 % of v and 0.44
// division either way.
struct Window {
  float low, high;
};
Window int_trig_window(float v);
// The external input's display window at a nominal (not scaled) level, scaled by m.
Window ext_trig_window(float nominal, float m);
// 'P' when low <= value <= high.
char in_window(double value, Window w);

// The re-adjustment of an external input's constants from its four results (+0.4, 0,
// -0.4, minus-slope 0).
struct ExtCorrection {
  double gain_factor;  // G: the new gain constant is gain * G
  double offset_volts;  // M: the new offset constant is offset - M * 2200
};
ExtCorrection ext_correction(const float p[4]);
inline constexpr double kExtOffsetCounts = 2200.0;
// The passes of the re-adjustment loop before ext_trig gives up on an input.
inline constexpr int kExtReadjustPasses = 8;

// The line trigger under test (set by line_trig for each pass).
struct LineTrigger {
  const char* header;   // "TRMAIN" or "TR1DELAY"
  int gain_constant;    // 101 or 102
  int offset_constant;  // 111 or 112
  const char* name;     // "main" or "delay" in the step descriptions
  const char* display;  // "Main" or "Delayed" in the recalibration question
  int first_step;       // 1 or 3
};
LineTrigger& line_trigger();

// Percent of the line trigger's range for a level (-10 .. 10 is 0 .. 100 %).
double line_percent(float level);
// The low level passes strictly inside 17 .. 33 %, the high level strictly inside 67 .. 83 %.
bool line_lo_passes(double percent);
bool line_hi_passes(double percent);
// The line path's gain and offset from the levels found; converged when the gain is
// within 2 % of 1 and the offset within 2 counts.
struct LineCorrection {
  double gain, offset;
  bool converged;
};
LineCorrection line_correction(float hi, float lo);
inline constexpr int kLineRecalPasses = 11;

// The counting search on the current line trigger for slope s. -1 with the DUT I/O error
// or error 100 when the counter's reply does not read.
[[nodiscard]] int16_t count_search(int s, float* level);
// The verification of the current line trigger: 1 when the operator asked for the
// recalibration (only when offer is set; nothing logged), 0 after logging its two
// information-only records, -1 on a failed call.
[[nodiscard]] int16_t line_verify(bool offer);
// The recalibration: 0 when it converged within kLineRecalPasses, -1 when a call failed
// or it did not converge (after telling the operator and logging the last levels).
[[nodiscard]] int16_t line_recal();
