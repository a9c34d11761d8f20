// Shared pieces of the display, CRT and vertical tests: the yes/no and pass/fail menus,
// and the pure rules of each procedure (slot table, stored mean,
// graticule light start and constant, writing-rate clamp, cursor-delta limits, the MCP
// intensity search and the intensity-warning bisection), testable without a DUT.
#pragma once

#include <cstdint>
#include <string>

#include "ui/screen.h"

// A "Yes" / "No" menu; true for "Yes".
bool menu_yes(bool default_yes);

// vert_gain: the plug-in slots.
struct VertSlot {
  int number;
  const char* name;          // in the records: "left", "center"
  const char* display_name;  // on the screen: "LEFT", "CENTER"
};
inline constexpr VertSlot kVertSlots[] = {{0, "left", "LEFT"}, {1, "center", "CENTER"}};
// The constant stored after the adjustment: the slots' values' integer mean.
int vert_gain_mean(int left, int center);
// The summary word of "Vertical Gain %s" for the slots' results (0 pass, 1 fail).
const char* vert_gain_summary(int left, int center);

// grat_light: the ACVS value the adjustment starts from (constant 3 times 16, 2500 when
// that is outside 0..4095), and the constant that holds an ACVS value.
int grat_light_start(double constant3);
int grat_light_constant(int acvs);

// writing_rate: constant 138 as the test starts from it (at most 100), and one adjust
// key's move kept within 75..100; *warning is +1 (held at 100), -1 (held at 75) or 0.
inline constexpr double kWritingRateLow = 75;
inline constexpr double kWritingRateHigh = 100;
double writing_rate_start(double constant138);
double writing_rate_step(double value, int key, int* warning);

// crt_vector: a curve command, head followed by n1 copies of pair1 and n2 of pair2.
std::string crt_curve(const char* head, int n1, const char* pair1, int n2, const char* pair2);

// cal_cur_grat_match: the window of a cursor delta, limits included.
bool cursor_delta_passes(double measured, double low, double high);

// mcp_cutoff: the MCP current window of A/D channel 8 and the main intensity's search.
inline constexpr int kMcpLow = 1966;
inline constexpr int kMcpHigh = 1979;
// The unit's main intensity runs 0 to 100: a search that would leave it never finds the
// window, and the test gives up there. Crossing the whole range takes 200 steps of 0.5;
// a search still going after twice that swings around the window and gives up too.
inline constexpr double kIntensityMin = 0;
inline constexpr double kIntensityMax = 100;
inline constexpr int kMaxIntensitySteps = 400;
// The next main intensity for a channel 8 mean m (the same when m is in the window).
double mcp_next_intensity(double intensity, int m);
bool mcp_in_window(int m);
// The pending intensity warnings drained before the bisection: a real unit has at most a
// few; a unit still warning after this many one-second waits never stops.
inline constexpr int kMaxDrainedWarnings = 10;

// The bisection of an intensity-warning limit over low .. low + span, down to 0.1.
struct WarningBisection {
  double lo;
  double hi;
  double mid = 0;
  WarningBisection(double low, double span) : lo(low), hi(low + span) {}
  bool more() const { return hi - lo > 0.1; }
  double next() { return mid = (lo + hi) / 2; }
  // A warning at mid means the limit is too low.
  void warned(bool warning) { (warning ? lo : hi) = mid; }
  // The value written when done.
  double result() const { return mid + 0.01; }
};
