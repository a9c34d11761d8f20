// Shared pieces of the spec-number-driven sweep timing and delta delay measurements
// (sweep_timing_acc, delta_delay_acc): the decoding of their spec numbers into menu texts,
// the signal each area needs, the accuracy classes and tolerances, the positions of the
// sweep portions and the intensity table by model family. Pure code, no I/O.
#pragma once

#include <cstddef>

inline constexpr const char* kDelayInternalError = "TEST INTERNAL ERROR TERMINATED DELAY TESTING";

// ---- sweep_timing_acc ----

// A sweep area's spec number "<number><unit><sweep><magnifier>", as "5nMu" or "100nMm".
struct SweepSpec {
  int number = 0;
  char unit = 0;
  char sweep = 0;      // 'M' main, any other letter the delayed sweep
  char magnifier = 0;  // 'm' magnified, 'u' unmagnified
};
// Reads a sweep spec number. False when it gives fewer than four fields or its
// magnifier letter is neither 'm' nor 'u'.
bool sweep_spec_decode(const char* spec, SweepSpec* out);
// The area's menu text (" M = 5ns", " M = 4.97ms" for 4970, ",x10 Mag" appended for a
// magnified area) into text, cut to size.
void sweep_menu_text(const SweepSpec& s, char* text, size_t size);
// The area text must read as seven fields " %c = %d%c..."; false otherwise.
bool sweep_area_text_ok(const char* area);
// The sweep letter of an area text (its second character); 0 when the text is shorter.
char sweep_area_letter(const char* area);

// The signal an area is measured with. t is the time per division, m the magnification,
// marker the time-mark generator's marker period from the limits file.
struct SweepSignal {
  double e = 0;            // the displayed time per division, t / m
  int k = 1;               // signal periods per division
  bool time_marks = true;  // true: time-mark generator; false: RF synthesizer
  double value = 0;        // marker period (s) or synthesizer frequency (Hz)
};
SweepSignal sweep_signal(double t, double m, double marker);

// The sweep portions of an area: CENTER, and LEFT and RIGHT for fast sweeps.
inline constexpr char kPortionLetters[] = {'C', 'L', 'R'};
int sweep_portion_count(double t, double m);
// The portion's name on the step title ("CENTER", "LEFT", "RIGHT").
const char* sweep_portion_name(char portion);
// The horizontal position (divisions) of a portion; m taken as a whole magnification.
double sweep_portion_position(double t, int m, char portion);
// "norm" above 0.101 s per division, else "PP".
const char* sweep_trigger_mode(double t);

// The accuracy class of a sweep: the index 0..5 into the six class spec numbers (0..2
// unmagnified, 3..5 magnified) by time per division t; -1 when t has no class.
int sweep_class_index(double t, bool magnified);
// 1.0005 (E p / 100 + e d / 10) for the interval E of a sweep at e per division with the
// class's percent p and tenths of a division d.
double sweep_tolerance(double interval, double e, double p, double d);
inline constexpr double kSweepMaxTolerance = 999.9;

// ---- delta_delay_acc ----

// A delay range's spec number "<four characters><number><unit>", as "ddr_50n".
struct DelaySpec {
  int number = 0;
  char unit = 0;
};
// False when the spec number gives fewer than six fields.
bool delay_spec_decode(const char* spec, DelaySpec* out);
// " 50ns range" into text, cut to size.
void delay_menu_text(const DelaySpec& s, char* text, size_t size);
// The number and unit of an area text " %d%c..."; false when it does not read so.
bool delay_area_decode(const char* area, DelaySpec* out);

// The time bases, display and trigger of a delay range of interval t.
bool delay_uses_rf(double t);       // below 9.99 us: the RF synthesizer
bool delay_magnified(double t);     // below 49.999 ns: delayed sweep x10
bool delay_mux_auto(double t);      // below 199.999 us: mux auto, else alt
bool delay_trigger_auto(double t);  // below 99.999 ms: auto, plus slope
// The window delays of interval i: WIN1 at a + t, WIN2 at a + i t, a = t p0 / 10.
struct DelayWindows {
  double win1 = 0;
  double win2 = 0;
};
DelayWindows delay_windows(double t, double p0, int i);
// The expected delta of interval i, (i - 1) t.
double delay_expected(double t, int i);
// Whether t lies inside the ranges the classes cover (4.99 ns < t <= 0.501 s).
bool delay_range_ok(double t);
// 1 (the fast class, below 0.199 s) or 2 (the slow class): which h_delta_delay spec.
int delay_class_index(double t);
// s E p / 100 + t d / 10, s = -1 for interval 0, else +1.
double delay_tolerance(double t, int i, double p, double d);
inline constexpr double kDelayMaxTolerance = 999.99;

// ---- both ----

// The intensity for main and delayed traces by model family (a model that sorts before
// "58605" is of the 58604 family), magnification and time per division t. Where the
// table has no entry (t of 2 s or more, a magnification other than 1 and 10) the slow
// sweeps' value of the family keeps the trace visible.
int sweep_intensity(const char* model, int m, double t);

// 'P' when low <= value <= high.
char spec_verdict(double value, double low, double high);
