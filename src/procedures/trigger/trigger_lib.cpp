// The trigger family's shared code: the level searches against the DUT's reference and
// on the line trigger, the line trigger's verification and recalibration, and the limits
// and corrections they judge by.
#include "procedures/trigger/trigger_lib.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "dutlink/dut.h"
#include "testlib/as_found.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace {

// The internal search.
constexpr float kIntHalfWindow = 0.5f;
constexpr float kIntResolution = 0.01f;
// Four times the half window, so the far and near levels stay outside the range being bisected.
constexpr double kIntFar = 2.0;
// Level and reset go in one command, so the trigger is re-armed at the far level, not at the one
// left by the last probe.
constexpr const char* kRearm = "trmain level:%f,reset:rdy";
constexpr const char* kDelaysFar = "tr1d level:%f;tr2d level:%f";
constexpr const char* kMainLevel = "trmain level:%f";
// Entry 0 is unused, because probe() sets the main trigger through kMainLevel.
constexpr const char* kDelayLevel[] = {nullptr, "tr1delay level:%f", "tr2delay level:%f"};
constexpr const char* kResetQuery[] = {"trmain?reset", "tr1delay?reset", "tr2delay?reset"};
constexpr const char* kReady = "RDY";

// The external search: volts written in 50 mV units.
constexpr float kExtHalfWindow = 0.025f;
constexpr double kExtFar = 0.1;
// Divides volts into command units: 0.1 V is sent as 2.0.
constexpr double kExtLevelUnit = 0.05;

// The line trigger.
constexpr float kLineRange = 10.0f;
constexpr float kLineResolution = 0.025f;
constexpr const char* kLineLevel = "%s LEV:%f";
constexpr const char* kCountStart = "CTRESE;CTTO UPD:STAR";
constexpr const char* kCountStop = "CTTO UPD:STOP;CTRESU?";
constexpr const char* kTotals = "CTRESULT TOTAL:%d,D1TOTAL:%d";
constexpr const char* kSlopePlus = "%s slope: plus";
constexpr const char* kSlopeMinus = "%s slope: minus";
// The limits in these titles and in the records below are plain text. They must be changed
// together with line_lo_passes and line_hi_passes, which decide the verdict.
constexpr const char* kLoTitle = "Lo level: %.2f%%  Lo Spec: 17%% Hi Spec: 33%% %s";
constexpr const char* kHiTitle = "Hi level: %.2f%%  Lo Spec: 67%% Hi Spec: 83%% %s";
constexpr const char* kRecalQuestion = "%s Line Triggers %s.  Do you want to recal?";
constexpr const char* kLoRecord = "%c;%d;%.2f;%%;17;%%;33;%%;Info Only - %s lo;;";
constexpr const char* kHiRecord = "%c;%d;%.2f;%%;67;%%;83;%%;Info Only - %s hi;;";
constexpr const char* kRecalSlopePlus = "%s SLOPE: PLUS";
constexpr const char* kRecalSlopeMinus = "%s SLOPE: MINUS";
constexpr const char* kGettingHigh = "Getting high trigger level.";
constexpr const char* kGettingLow = "Getting low trigger level.";
constexpr const char* kGainOffset = "Gain = %.2f  Offset = %.2f";
constexpr const char* kWriteConstants = "mcalconstant %d:%f,%d:%f";
constexpr const char* kSourceL1 = "trmain source:L1;tr1delay source:L1";
constexpr const char* kSourceLine = "trmain source:line;tr1delay source:line";
constexpr const char* kCannotConverge = "CANNOT CONVERGE ON MCALCONSTANT VALUES  -  ABORTING RUN";
constexpr const char* kFixAndStartOver = "FIX THE PROBLEM AND START OVER";
constexpr const char* kMenuYesNo[] = {"Yes", "No", nullptr};

// Asks trigger t for its reset state.
[[nodiscard]] int16_t ask_fired(int t, bool* fired) {
  char reply[100];
  VELK_TRY(dut_writef("%s", kResetQuery[t]));
  VELK_TRY(DutRead(reply));
  // A reply of the wrong form is reported as an error; taking it for "not fired" would steer the
  // search to a wrong level.
  if (!reset_state(reply, kTriggerHeaders[t], fired)) return unexpected_response();
  return 0;
}

// One probe: re-arm with the main level far beyond the input, put the trigger at mid
// (a delayed one after the main level near it, which fires the main trigger), ask.
[[nodiscard]] int16_t probe(int t, double far, double near, double mid, bool* fired) {
  VELK_TRY(dut_writef(kRearm, far));
  // Both delayed levels are moved away before the main trigger is fired, so neither can fire on
  // its old level.
  if (t != 0) VELK_TRY(dut_writef(kDelaysFar, far, far));
  if (t == 0) {
    VELK_TRY(dut_writef(kMainLevel, mid));
  } else {
    VELK_TRY(dut_writef(kMainLevel, near));
    // Gives the main trigger time to fire before the delayed level moves to mid.
    delay_seconds(1);
    VELK_TRY(dut_writef(kDelayLevel[t], mid));
  }
  delay_seconds(1);
  return ask_fired(t, fired);
}

// Whether the line recalibration wrote constants since the verification that offered it.
bool g_line_constants_written = false;

// Works out the verdicts again from the levels, through the same functions as line_verify. The low
// record takes first_step and the high one the next number: 1 and 2 for the main trigger, 3 and 4
// for the delayed one.
[[nodiscard]] int16_t log_line_records(float hi, float lo, bool adjusted) {
  const LineTrigger& lt = line_trigger();
  const double lo_pct = line_percent(lo), hi_pct = line_percent(hi);
  char record[200];
  std::snprintf(record, sizeof record, kLoRecord, line_lo_passes(lo_pct) ? 'P' : 'F',
                lt.first_step, lo_pct, lt.name);
  VELK_TRY(Logd(record));
  as_left(record, adjusted);
  std::snprintf(record, sizeof record, kHiRecord, line_hi_passes(hi_pct) ? 'P' : 'F',
                lt.first_step + 1, hi_pct, lt.name);
  VELK_TRY(Logd(record));
  as_left(record, adjusted);
  return 0;
}

}  // namespace

// a is the end away from firing and b the end that should fire. For x = 0, w = 0.5 the plus slope
// gives a = 0.5, b = -0.5, and the minus slope swaps them. mid starts at x, the result if no probe
// is made.
Bisection Bisection::around(float x, float w, int s, float resolution) {
  const float a = static_cast<float>((static_cast<double>(x) + w) * s);
  const float b = static_cast<float>((static_cast<double>(x) - w) * s);
  return {a, b, x, s, resolution};
}

// Multiplying by s makes the width positive on both slopes; on minus slope -1 * (-0.5 - 0.5) is
// 1.0.
bool Bisection::more() const { return s * (static_cast<double>(a) - b) > resolution; }

// Stores the midpoint that fired() then assigns to one end, so the two must be called in turn.
float Bisection::next() {
  mid = static_cast<float>((static_cast<double>(a) + b) / 2);
  return mid;
}

// Firing moves b up to the probed level, not firing moves a. With a = 0.5, b = -0.5, a shot at 0
// leaves 0 to 0.5 to search.
void Bisection::fired(bool yes) { (yes ? b : a) = mid; }

// Matches the header without regard to case and needs at least one character after it. "TRMAIN
// RESET:RDY" means still armed, so not fired; another state word counts as fired. On a mismatch
// *fired is left untouched.
bool reset_state(const char* reply, const char* header, bool* fired) {
  char prefix[40];
  std::snprintf(prefix, sizeof prefix, "%s RESET:", header);
  const size_t n = std::strlen(prefix);
  if (std::strlen(reply) <= n || strncasecmp(reply, prefix, n) != 0) return false;
  *fired = strncasecmp(reply + n, kReady, 3) != 0;
  return true;
}

// *level is the expected level on entry and the last probed midpoint on success; after an error it
// keeps its old value. Far and near are mirrored by s like the bisection's ends.
int16_t trig_search(float* level, int t, int s) {
  const double x = *level;
  const double far = (x + kIntFar) * s, near = (x - kIntFar) * s;
  Bisection b = Bisection::around(*level, kIntHalfWindow, s, kIntResolution);
  while (b.more()) {
    bool fired = false;
    VELK_TRY(probe(t, far, near, b.next(), &fired));
    b.fired(fired);
  }
  *level = b.mid;
  return 0;
}

// Works like trig_search but keeps its bounds in volts and converts only what it sends. With scale
// 5 the half window grows to 0.125 V and the far distance to 0.5 V, while r is used unscaled.
int16_t ext_trig_search(float* level, int t, int s, float r, float scale) {
  const double x = *level;
  const double far = (x + kExtFar * scale) * s, near = (x - kExtFar * scale) * s;
  Bisection b = Bisection::around(*level, kExtHalfWindow * scale, s, r);
  while (b.more()) {
    bool fired = false;
    VELK_TRY(probe(t, far / kExtLevelUnit, near / kExtLevelUnit, b.next() / kExtLevelUnit, &fired));
    b.fired(fired);
  }
  *level = b.mid;
  return 0;
}

// Allows 3.8 % of the level plus 0.44 divisions: +5 gives 4.37 to 5.63. Below zero the two factors
// change places, otherwise the window would be too narrow at both ends.
Window int_trig_window(float v) {
  const double d = v;
  if (v >= 0) return {static_cast<float>(d * 0.962 - 0.44), static_cast<float>(d * 1.038 + 0.44)};
  return {static_cast<float>(d * 1.038 - 0.44), static_cast<float>(d * 0.962 + 0.44)};
}

// Allows 3 % of nominal plus 0.01, then scales by m: 0.4 gives 0.378 to 0.422 for m = 1. m must be
// positive to keep low below high.
Window ext_trig_window(float nominal, float m) {
  const double tolerance = std::fabs(static_cast<double>(nominal) * 0.03) + 0.01;
  return {static_cast<float>((nominal - tolerance) * m),
          static_cast<float>((nominal + tolerance) * m)};
}

// Both limits count as passing, and the result is a letter, so 'F' is true in a condition too.
char in_window(double value, Window w) { return w.low <= value && value <= w.high ? 'P' : 'F'; }

ExtCorrection ext_correction(const float p[4]) {
  // p: +0.4, 0, -0.4, minus-slope 0. The offset is taken as the sum over three.
  return {(static_cast<double>(p[0]) - p[2]) / 0.8, (static_cast<double>(p[1]) + p[3]) / 3.0};
}

// One object shared by the line functions, which take no trigger argument. line_trig overwrites it
// before each trigger's verification.
LineTrigger& line_trigger() {
  static LineTrigger current{"TRMAIN", 101, 111, "main", "Main", 1};
  return current;
}

// Maps -10 to 10 onto 0 to 100 %: -5 gives 25 and +5 gives 75, the middles of the two pass ranges,
// whose limits themselves fail.
double line_percent(float level) { return level * 5.0 + 50.0; }
bool line_lo_passes(double percent) { return percent > 17 && percent < 33; }
bool line_hi_passes(double percent) { return percent > 67 && percent < 83; }

// Ideal levels of +5 and -5 give gain 1 and offset 0. Levels 5.5 and -4.5 also give gain 1 but an
// offset of 20, far outside the 2.0 allowed.
LineCorrection line_correction(float hi, float lo) {
  const double g = (static_cast<double>(hi) - lo) / 10.0;
  const double o = (static_cast<double>(hi) + lo) * 20.0;
  return {g, o, std::fabs(g - 1) <= 0.02 && std::fabs(o) <= 2.0};
}

// Finds the highest level that still triggers for s = +1 and the lowest for s = -1. a starts at
// the end expected to trigger, so more() doesn't fit and the loop tests the absolute width itself.
int16_t count_search(int s, float* level) {
  const LineTrigger& lt = line_trigger();
  Bisection b{-kLineRange * s, kLineRange * s, 0, 1, kLineResolution};
  // The firing side is a here, so "fired" moves a: the answer is inverted.
  for (int probe = 1; std::fabs(static_cast<double>(b.a) - b.b) > kLineResolution; ++probe) {
    progress_phasef("LINE TRIGGER LEVEL SEARCH, PROBE %d", probe);
    const float mid = b.next();
    VELK_TRY(dut_writef(kLineLevel, lt.header, static_cast<double>(mid)));
    VELK_TRY(dut_writef("%s", kCountStart));
    delay_seconds(1);
    int total = 0, d1total = 0;
    VELK_TRY(dut_query(nullptr, kCountStop, kTotals, &total, &d1total));
    // The query returns both totals; the delayed trigger's events are in the second.
    const int count = std::strcmp(lt.header, "TRMAIN") == 0 ? total : d1total;
    b.fired(count == 0);
  }
  *level = b.mid;
  return 0;
}

// Returns 1 when the operator chooses recalibration, which happens only if offer is set. In that
// case nothing is logged here, and the verification after the recalibration writes the records.
int16_t line_verify(bool offer) {
  const LineTrigger& lt = line_trigger();
  float hi = 0, lo = 0;
  VELK_TRY(dut_writef(kSlopePlus, lt.header));
  VELK_TRY(count_search(+1, &hi));
  VELK_TRY(dut_writef(kSlopeMinus, lt.header));
  VELK_TRY(count_search(-1, &lo));
  const double lo_pct = line_percent(lo), hi_pct = line_percent(hi);
  const bool lo_ok = line_lo_passes(lo_pct), hi_ok = line_hi_passes(hi_pct);
  const bool first = as_foundf(kLoRecord, lo_ok ? 'P' : 'F', lt.first_step, lo_pct, lt.name);
  // Clears what an earlier trigger's recalibration left in the flag.
  if (first) g_line_constants_written = false;
  as_foundf(kHiRecord, hi_ok ? 'P' : 'F', lt.first_step + 1, hi_pct, lt.name);
  char line1[100], line2[100];
  std::snprintf(line1, sizeof line1, kLoTitle, lo_pct, lo_ok ? "PASSED" : "FAILED");
  std::snprintf(line2, sizeof line2, kHiTitle, hi_pct, hi_ok ? "PASSED" : "FAILED");
  VELK_TRY(title_set(line1, line2));
  VELK_TRY(wait_return_line(""));
  if (offer) {
    char question[100];
    std::snprintf(question, sizeof question, kRecalQuestion, lt.display,
                  lo_ok && hi_ok ? "passed" : "failed");
    VELK_TRY(title_set(question, nullptr));
    // Preselects No when both levels pass and Yes otherwise.
    if (menu_select(kMenuYesNo, lo_ok && hi_ok ? 1 : 0) == 0) return 1;
  }
  return log_line_records(hi, lo, !first && g_line_constants_written);
}

// Each pass measures both levels, then corrects the constants. Convergence is judged on the
// measured levels, so a correction is confirmed by the pass that follows it.
int16_t line_recal() {
  const LineTrigger& lt = line_trigger();
  float hi = 0, lo = 0;
  for (int pass = 0; pass < kLineRecalPasses; ++pass) {
    VELK_TRY(dut_writef(kRecalSlopePlus, lt.header));
    VELK_TRY(body_show_line(kGettingHigh));
    VELK_TRY(count_search(+1, &hi));
    VELK_TRY(dut_writef(kRecalSlopeMinus, lt.header));
    VELK_TRY(body_show_line(kGettingLow));
    VELK_TRY(count_search(-1, &lo));
    const LineCorrection c = line_correction(hi, lo);
    float cg = 0, co = 0;
    VELK_TRY(get_calconst(lt.gain_constant, &cg));
    VELK_TRY(get_calconst(lt.offset_constant, &co));
    char title[80];
    std::snprintf(title, sizeof title, kGainOffset, c.gain, c.offset);
    VELK_TRY(title_set(title, nullptr));
    if (c.converged) return 0;
    // The gain multiplies the old constant and the offset adds to it: levels 6 and -5 turn
    // constants 1.0 and 0.5 into 1.1 and 20.5.
    VELK_TRY(dut_writef(kWriteConstants, lt.gain_constant, cg * c.gain, lt.offset_constant,
                        co + c.offset));
    g_line_constants_written = true;
    // Switching the source to L1 and back makes the line path take up the new constants before the
    // next measurement.
    VELK_TRY(dut_writef("%s", kSourceL1));
    VELK_TRY(dut_writef("%s", kSourceLine));
  }
  const char* lines[] = {kCannotConverge, kFixAndStartOver, nullptr};
  VELK_TRY(wait_return(lines));
  // The last levels are logged before the error return, which ends line_trig.
  VELK_TRY(log_line_records(hi, lo, true));
  set_error_text(kCannotConverge);
  return -1;
}
