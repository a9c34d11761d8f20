// Shared pieces of the sweep, horizontal and timing tests: the sweep linearity correction
// (one routine, its three parameter sets in a table), the operator's timing adjustment
// with the INC/DEC keys, the yes/no question, and the pure points, verdicts and limits of
// the tests.
#pragma once

#include <cstdint>

inline constexpr int kLinearityPoints = 5;

// One sweep's linearity correction.
struct LinearitySet {
  const char* revision;              // the test's revision text
  const char* sweep;                 // "main" or "delay" ("tb%s position:0")
  const char* position_reply;        // the scan of the position query's reply
  int acvs;                          // the ACVS value the operator adjusts
  int base;                          // the base gain constant
  int position[kLinearityPoints];    // constants that hold the points' positions
  int correction[kLinearityPoints];  // constants that hold the points' corrections
  const char* extra;                 // the extra delayed-sweep command, or nullptr
};

// The parameter sets, by test.
enum LinearitySweep { kMainSweep, kDelayed1nsSweep, kDelayed500psSweep };
extern const LinearitySet kLinearitySets[3];  // a_swp_lin, b_swp_lin_1ns, b_swp_lin_500ps

// The correction of one set. 0 when the operator confirms the timing at the end; -1 with
// message 101 when not, or when a DUT exchange failed (error 100 for a position reply
// that does not scan).
[[nodiscard]] int16_t sweep_linearity(const LinearitySet& set);

// The point positions (tenths of a division) for the end-of-sweep position reading
// (divisions): the fixed -50, -27, 0, then half the end and the end.
struct LinearityPoints {
  double at[kLinearityPoints];
};
LinearityPoints linearity_points(double end_position);
// The correction stored for an adjusted value: the integer part of value - base.
int linearity_correction(double value, double base);

// The operator turns ACVS value `acvs` with the INC/DEC keys (each INC lowers it by one)
// from start until the timing is correct; *value is where it ended. -1 when a DUT
// exchange failed.
[[nodiscard]] int16_t timing_adjust(int acvs, int start, int* value);

// A "Yes" / "No" menu; true for "Yes".
bool sweep_ask_yes_no(bool default_yes);

// 'P' for -limit < value < limit (both ends fail).
char strict_verdict(double value, double limit);
// 'P' for -limit <= value <= limit (both ends pass).
char closed_verdict(double value, double limit);
