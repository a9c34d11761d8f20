// Shared code of the counter/timer procedures, and the pure parts of all of it: the CT
// step variables and their record, the CT measurement and the external reference check
// (ct_lib.cpp); the timing calibration with its command table and scripts, the holdoff
// reference and the trigger-level preset (timing_cal.cpp); ext_ct's input block, totals
// searches and least-squares correction (ext_ct_lib.cpp).
#pragma once

#include <cstdint>
#include <vector>

// The CT verification tests' step variables, reset by each test at its start.
struct CtSteps {
  int step = 0;    // number of the next record, incremented before each step
  int failed = 0;  // -1 once a step failed
  char verdict[11] = "P";
  const char* unit = "Hz";
  const char* desc = "COUNTER TIMER MEASUREMENT";
  double meas = 0, lo = 0, hi = 0;
};
CtSteps& ct_steps();
// Resets the step variables for a test measuring in unit.
void ct_steps_reset(const char* unit);

inline constexpr const char* kCtDescription = "COUNTER TIMER MEASUREMENT";
inline constexpr const char* kCtRepeatability = "REPEATABILITY ERROR";
inline constexpr const char* kCtPassed = "COUNTER TIMER measurement PASSED";
inline constexpr const char* kCtFailed = "COUNTER TIMER measurement FAILED";
inline constexpr const char* kCtMeasLine = "meas %11.9e lo %11.9e hi %11.9e";

// The step record of the step variables (verdict, step, value and limits in the unit).
// -1 with the data log's error.
[[nodiscard]] int16_t ct_log_step();

// A command list entry that runs the external reference check in its place.
inline constexpr char kExtRefCheck[] = "(external reference check)";
// Sends the commands of a list ended by nullptr; kExtRefCheck runs ext_ref_check(false).
[[nodiscard]] int16_t ct_send(const char* const* commands);

// Sends "CTCLOCK EXT10MHZ" and looks 2 s for the DUT's report of a missing reference
// (events 351, 352), which the DUT's ignore list otherwise passes over. Missing: the
// internal clock is restored, "EXTERNAL COUNTER TIMER REFERENCE NOT CONNECTED" and -1.
// srq_held: the caller holds DutSrqOK already.
[[nodiscard]] int16_t ext_ref_check(bool srq_held);
// The ignore list to use while the reference check waits: list (null for none) without
// 351 and 352, every other entry kept, ended by -1. Pure.
std::vector<int16_t> ignore_list_without_reference(const int16_t* list);

// One CT measurement ("FREQUENCY", "TIME" or "RATIO") into the step variables with the
// limits lo..hi: P or F, ct failed and verdict updated. screens: the body notice while it
// measures and the verdict title with its Return. A measurement that never completes
// reads 0. -1 on a DUT I/O error or a result that does not scan (error 100).
[[nodiscard]] int16_t ct_measure(const char* what, double lo, double hi, bool screens);
// The reply's value for "CTRESULT <what>:%lf"; false when it does not scan. Pure.
bool ct_result_value(const char* reply, const char* what, double* value);
// 'P' when lo <= v <= hi, else 'F'. Pure.
char ct_verdict_of(double v, double lo, double hi);

// The end of a CT verification test: clears the screen, restores the counter and
// returns 0, or -1 with error 101 when a step failed.
[[nodiscard]] int16_t ct_finish();

// Timing calibration: the command table and its scripts 1..8.
[[nodiscard]] int16_t cmd_script(int n);
// The command of a table index (nullptr when the index holds none). Pure.
const char* timing_command(int index);
// The table indexes of script n, ended by -1 (nullptr for another n). Pure.
const int* timing_script(int n);

// The timing measurement: "ctreset", operation complete, "ctresult?". -1 with error 104
// when it never completes, 100 for another event or a reply without a number.
[[nodiscard]] int16_t timing_measure(double* m);
// The number after the first ':' of a reply; false without one. Pure.
bool number_after_colon(const char* reply, double* value);
// The holdoff step the DUT realises at step 0 becomes the period reference.
[[nodiscard]] int16_t holdoff_reference();
// Measures the waveform's amplitude and duty cycle and gives the trigger level that
// sits on its mid point. -1 on a DUT I/O error, error 104 (no completion) or 100.
[[nodiscard]] int16_t trigger_level_preset(double* level);
// (pp / 0.2) x (1/2 - duty / 100). Pure.
double preset_level(double pp, double duty_percent);

// The prefix letter and factor of the check line for a reading m (s): "m" from 1 ms,
// "u" from 1 us, "n" from 1 ns, "p" below (negative readings included); at and above
// 1 s no prefix (a blank). A reading exactly on a band's lower edge (1e-6, 1e-9) takes
// that band's prefix. Pure.
struct SiPrefix {
  char letter;
  double factor;
};
SiPrefix check_prefix(double m);
// The timing record: "%c;%d;%g;ps;%g;ps;%g;ps;%s;;" with the verdict of value against
// lo..hi. Pure; returns the verdict.
char timing_record(char* out, int size, int step, double value, double lo, double hi,
                   const char* name);

// The check, adjustment and verification of one timing constant: display name,
// constant number, spec name (its key in the spec-number file); holdoff: take the
// holdoff reference before each measurement. 0 when the last record was P, else -1
// with error 101 (or the lookup's or the DUT's error).
[[nodiscard]] int16_t timing_cal(const char* name, int constant, const char* spec, bool holdoff);

// cal_ct_min_ti's repeatability: 'P' when 0 <= spread <= hi, judged in attoseconds (the
// readings' last digits). Pure.
char repeat_verdict(double spread, double hi);

// ---- The counter/timer's external inputs (ext_ct) ----

// The input parameter block: filled by each input's set-up, read by the searches, the
// display and the log. The EXT/5 input of a channel keeps what its EXT input set.
struct ExtBlock {
  const char* ct_header = "TRAEXT";     // the CT trigger ("TRAEXT", "TRBEXT")
  const char* scope_header = "TRMAIN";  // the scope trigger whose source is switched
  const char* source = "EXT";           // "EXT" or "EXT/5"
  double n_hi = 0, n_lo = 0;            // nominal high and low levels (V)
  int k = 3700;                         // scale K
  int gain = 97, offset = 107;          // the input's constants
  int channel_ext_offset = 107, channel_ext5_offset = 108, channel = 44;
  bool ext = true;  // an EXT (not EXT/5) input
  const char* dac_hi = "3686";
  const char* dac_lo = "410";
  double u = 0.5, r = 0.0005, w = 0.05;   // search bound, resolution, arm offset (V)
  double plus_mean = 0, minus_mean = 0;   // of the last measured pass
  double u1 = 0, u2 = 0, u3 = 0, u4 = 0;  // the channel values
};
ExtBlock& ext_block();

// A calibration constant's window: the limits (inclusive) and the midpoint written on
// "Yes". Pure.
struct ConstWindow {
  double low, high, mid;
};
ConstWindow const_window(int constant);

// The least-squares line x = a n + b through (n_hi, x_hi), (n_lo, x_lo), (0, x_0), and
// the weighted mean (x_lo + 4 x_0 + x_hi) / 6. Pure.
struct LevelFit {
  double mean, slope, intercept;
};
LevelFit fit_levels(double x_hi, double x_lo, double x_0, double n_hi, double n_lo);
// The corrections of a pass: G the mean slope, O the plus intercept in counts, H the minus
// intercept in counts less O. Pure.
struct Corrections {
  double g, o, h;
};
Corrections corrections(const LevelFit& plus, const LevelFit& minus, int k);
// |G - 1| <= 0.001, |O| < 1 and, for EXT inputs, |H| < 1. Pure.
bool converged(const Corrections& c, bool ext);
// A constant's new value: the nearest whole count. Pure.
double whole_count(double v);

// The points of a slope, in the order measured.
enum ExtPoint { kPointHigh, kPointLow, kPointMiddle };
// The display limits of a point (nominal 0.4 or 2.0 V, tolerance 0.022 / 0.11 V, the
// middle point n x 0.025) and the wider log limits (0.038 / 0.19 V for every point). Pure.
struct LevelLimits {
  double nominal, low, high;
};
LevelLimits display_limits(ExtPoint p, bool ext);
LevelLimits log_limits(ExtPoint p, bool ext);
// The display line of one level, shown in mV when -1 < nominal < 1. Returns its verdict.
char display_line(char* out, int size, ExtPoint p, bool ext, double level);
// The log record of one level. Returns its verdict.
char level_record(char* out, int size, int step, ExtPoint p, const ExtBlock& b, double level);

// The channel step's corrections p1, p2, p3 from u1..u4. Pure.
struct ChannelCorrections {
  double p1, p2, p3;
};
ChannelCorrections channel_corrections(double u1, double u2, double u3, double u4);

// The count of a totals reply for a CT trigger header ("CTRESULT TOTAL:a,BTOTAL:b"): the
// B inputs (and TR1...) count the second number. false when fewer than two numbers scan.
bool totals_count(const char* reply, const char* header, long* count);
// The arm level of the coarse search: q + W s, held to +/- U. Pure.
double arm_level(double q, double w, double u, int s);

// Reads the totalizer: the count that belongs to the input. -1 on a DUT I/O error or a
// reply that does not scan (error 100).
[[nodiscard]] int16_t read_totals(long* count);
// Finds the CT trigger level at which the input starts to count on slope s (+1, -1) for
// the DC level applied: *level, or 9999.0 when the fine search runs out.
[[nodiscard]] int16_t totals_search(int s, double* level);
// Verifies and calibrates one input (steps base + 0..5). 0 or -1.
[[nodiscard]] int16_t level_cal(int base);
// The channel step: the channel's offsets from the four slope means. 0 or -1.
[[nodiscard]] int16_t channel_offsets();
