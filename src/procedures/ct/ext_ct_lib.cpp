// The counter/timer's external inputs (ext_ct): the input parameter block, the totals
// searches for the counting level, and the least-squares correction of the constants
// (see ct_lib.h).
#include "procedures/ct/ct_lib.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dutlink/dut.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "testlib/as_found.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Finds the level at which an input starts to count, compares it with the DC level applied, and
// moves the calibration constants until the two agree. The routines share this one block, which
// must be filled for an input before level_cal runs. In each pass measure_pass has totals_search
// find six levels, the fits turn them into changes of the constants, and the next pass measures
// the effect. The slope means stay in the block after the last pass; scaled to counts as u1 to u4,
// they feed channel_offsets, which comes last.
ExtBlock g_block;

constexpr const char* kLevelCommand = "%s LEV: %.4f";
constexpr const char* kTotalStart = "CTRESE;CTTO UPD:STAR";
constexpr const char* kTotalRead = "CTTO UPD:STOP;CTRESU?";
constexpr const char* kTotalsAB = "CTRESULT TOTAL:%ld,BTOTAL:%ld";
constexpr const char* kTotalsD1 = "CTRESULT TOTAL:%ld,D1TOTAL:%ld";
constexpr int kFineStart = 15;
// The fine tries run from 15 steps outside the quiet bound to 39 steps inside it, 55 in all. With
// r = 0.0005 V that is from 7.5 mV outside to 19.5 mV inside.
constexpr int kFineSteps = 55;
constexpr const char* kFineLine = "fine trigger count = %d";
constexpr const char* kRanOut = "RAN OUT OF LOOP - LEVEL = %f";
// Far outside every level window, so a search that found nothing fails its level both on the
// display and in the log.
constexpr double kNotFound = 9999.0;

// One pass to verify and at most ten more to converge.
constexpr int kPasses = 11;
constexpr const char* kSourceCommand = "%s SOURCE: %s";
constexpr const char* kSlopeCommand[] = {"%s SLOPE:PLUS", "%s SLOPE:MINUS"};
constexpr const char* kSlopeName[] = {"plus", "minus"};
constexpr const char* kDacCommand = "SETCVR DAC:%s";
constexpr const char* kDacMiddle = "2048";
// Same order as the DAC codes in measure_pass and as the ExtPoint values: high, low, middle. The
// three have to change together.
constexpr int kPointDivs[] = {8, -8, 0};
constexpr const char* kSearching = "Searching for %s triggers at %d divs";
constexpr const char* kAccuracyPassed = "%s %s Level Accuracy PASSED";
constexpr const char* kAccuracyFailed = "%s %s Level Accuracy FAILED";
constexpr const char* kPlusHeading = "Counter Timer Trigger Accuracy Plus Slope";
constexpr const char* kMinusHeading = "Counter Timer Trigger Accuracy Minus Slope";
constexpr const char* kRecalibrate = "Do You wish to recalibrate?";
constexpr const char* kCalibratingInput = "Calibrating %s %s Counter/Timer Triggers";
constexpr const char* kGainOffset = "MCALCONSTANT %d:%.0f,%d:%.0f";
constexpr const char* kChannelConstant = "MCALCONSTANT %d:%.0f";
constexpr const char* kNoConvergence = "Cannot converge on mcalconstant values  -  aborting run";
constexpr const char* kFixAndStartOver = "Fix the problem and start over";
constexpr const char* kDisplayLine = "%4.0f%s level:%8.3f%s Specs Lo:%7.2f%s Hi:%7.2f%s %s";
constexpr const char* kLevelRecord = "%c;%d;%.4g;Volts;%.3g;Volts;%.3g;Volts;%s %s;;";

constexpr const char* kOffsetsOut = "Adjustment to CT EXT offsets out of bounds";
constexpr const char* kOffsetsAbort = "Aborting Run - Fix problem and start over";
constexpr const char* kChannelWrite = "MCALCONSTANT %d:%d";
constexpr double kChannelBound = 100;
constexpr const char* kYesNo[] = {"Yes", "No", nullptr};

// The last fine search of the current pass that found no counting level, as its title
// said it ("" when every search found one).
char g_ran_out[80] = "";

// An input that ends on its levels: the error names why, since the error screen replaces
// the title that said it: a search that found nothing, else the accuracy verdict.
[[nodiscard]] int16_t levels_failed() {
  char text[100];
  if (g_ran_out[0]) {
    std::snprintf(text, sizeof text, "%s", g_ran_out);
  } else {
    std::snprintf(text, sizeof text, kAccuracyFailed, g_block.scope_header, g_block.source);
  }
  set_error_text(text);
  return -1;
}

// The six levels of a pass: plus high, low, middle, minus high, low, middle.
struct PassLevels {
  double x[2][3];
};

// A level that is not found does not stop the pass: its 9999 goes into the fit, and the reason
// stays in g_ran_out for levels_failed.
[[nodiscard]] int16_t measure_pass(PassLevels* levels, LevelFit fits[2]) {
  ExtBlock& b = g_block;
  // Emptied for each pass, so that a miss which new constants have cured is not given later as the
  // reason for a failure.
  g_ran_out[0] = '\0';
  const char* codes[] = {b.dac_hi, b.dac_lo, kDacMiddle};
  for (int slope = 0; slope < 2; ++slope) {
    VELK_TRY(dut_writef(kSlopeCommand[slope], b.ct_header));
    for (int p = 0; p < 3; ++p) {
      VELK_TRY(dut_writef(kDacCommand, codes[p]));
      char line[80];
      std::snprintf(line, sizeof line, kSearching, kSlopeName[slope], kPointDivs[p]);
      VELK_TRY(body_show_line(line));
      // The new DAC level gets a second before the first count is taken.
      delay_seconds(1);
      VELK_TRY(totals_search(slope == 0 ? 1 : -1, &levels->x[slope][p]));
    }
    const double* x = levels->x[slope];
    fits[slope] = fit_levels(x[kPointHigh], x[kPointLow], x[kPointMiddle], b.n_hi, b.n_lo);
    (slope == 0 ? b.plus_mean : b.minus_mean) = fits[slope].mean;
  }
  return 0;
}

// Shows the verification title and the six display lines; returns whether all passed.
[[nodiscard]] int16_t show_levels(const PassLevels& levels, bool* all_passed, char* title,
                                  int title_size) {
  const ExtBlock& b = g_block;
  char lines[6][100];
  *all_passed = true;
  // The loop goes on after a failed level because the screen shows all six lines.
  for (int slope = 0; slope < 2; ++slope)
    for (int p = 0; p < 3; ++p)
      if (display_line(lines[slope * 3 + p], sizeof lines[0], static_cast<ExtPoint>(p), b.ext,
                       levels.x[slope][p]) == 'F')
        *all_passed = false;
  std::snprintf(title, static_cast<size_t>(title_size),
                *all_passed ? kAccuracyPassed : kAccuracyFailed, b.scope_header, b.source);
  VELK_TRY(title_set(title, nullptr));
  const char* body[] = {kPlusHeading,  lines[0], lines[1], lines[2], "",
                        kMinusHeading, lines[3], lines[4], lines[5], nullptr};
  return wait_return(body);
}

// Logs the six levels; *result is -1 when one is outside its log limits.
[[nodiscard]] int16_t log_levels(int base, const PassLevels& levels, int16_t* result,
                                 bool adjusted) {
  *result = 0;
  for (int slope = 0; slope < 2; ++slope) {
    for (int p = 0; p < 3; ++p) {
      char record[200];
      if (level_record(record, sizeof record, base + slope * 3 + p, static_cast<ExtPoint>(p),
                       g_block, levels.x[slope][p]) == 'F')
        *result = -1;
      VELK_TRY(Logd(record));
      as_left(record, adjusted);
    }
  }
  // Called for its error text alone. The verdict travels in *result, while the return value
  // reports steps that could not be carried out.
  if (*result == -1) (void)levels_failed();
  return 0;
}

}  // namespace

ExtBlock& ext_block() {
  return g_block;
}

// Constants 44 and 45 take the default case, as would any number not listed. The third value is
// the midpoint, for example (3550 + 3800) / 2 = 3675.
ConstWindow const_window(int constant) {
  switch (constant) {
    case 97:
    case 99:
      return {3550, 3800, 3675};
    case 98:
    case 100:
      return {700, 770, 735};
    case 107:
    case 108:
    case 109:
    case 110:
      return {-2200, -1900, -2050};
    default:
      return {-135, 0, -67.5};
  }
}

LevelFit fit_levels(double x_hi, double x_lo, double x_0, double n_hi, double n_lo) {
  const double sn = n_lo + n_hi, sx = x_lo + x_0 + x_hi;
  const double snx = n_lo * x_lo + n_hi * x_hi, snn = n_lo * n_lo + n_hi * n_hi;
  const double d = 3 * snn - sn * sn;
  return {(x_lo + 4 * x_0 + x_hi) / 6, (3 * snx - sn * sx) / d, (sx * snn - sn * snx) / d};
}

// g is the average slope, o the plus-slope intercept in counts, and h how far the minus intercept
// lies from the plus one. With k = 3700 and intercepts of 0.002 and 0.003 V, o is 7.4 and h is
// 11.1 - 7.4 = 3.7.
Corrections corrections(const LevelFit& plus, const LevelFit& minus, int k) {
  const double o = plus.intercept * k;
  return {(plus.slope + minus.slope) / 2, o, minus.intercept * k - o};
}

// The gain must be within 0.1 percent and each offset under one count. EXT/5 leaves h out, since
// its passes do not change the channel constant.
bool converged(const Corrections& c, bool ext) {
  return std::fabs(c.g - 1) <= 0.001 && std::fabs(c.o) < 1 && (!ext || std::fabs(c.h) < 1);
}

// Halves round away from zero: -67.5 becomes -68.
double whole_count(double v) {
  return std::round(v);
}

// The outer points allow 22 mV on EXT and 110 mV on EXT/5; the middle is tighter at 2.5 percent of
// the nominal, 10 mV and 50 mV.
LevelLimits display_limits(ExtPoint p, bool ext) {
  const double n = ext ? 0.4 : 2.0;
  const double nominal = p == kPointHigh ? n : p == kPointLow ? -n : 0;
  const double t = p == kPointMiddle ? n * 0.025 : ext ? 0.022 : 0.11;
  return {nominal, nominal - t, nominal + t};
}

// One tolerance serves all three points and is wider than the display's. An EXT level of 0.425 V
// shows FAIL against 0.422 but is logged as passed against 0.438.
LevelLimits log_limits(ExtPoint p, bool ext) {
  const double n = ext ? 0.4 : 2.0;
  const double nominal = p == kPointHigh ? n : p == kPointLow ? -n : 0;
  const double t = ext ? 0.038 : 0.19;
  return {nominal, nominal - t, nominal + t};
}

char display_line(char* out, int size, ExtPoint p, bool ext, double level) {
  const LevelLimits l = display_limits(p, ext);
  const char v = ct_verdict_of(level, l.low, l.high);
  // The unit follows the nominal and not the input, so the middle line of EXT/5 reads in mV while
  // its outer lines read in V.
  const bool mv = -1 < l.nominal && l.nominal < 1;
  const double f = mv ? 1000 : 1;
  const char* unit = mv ? "mV" : "V";
  std::snprintf(out, static_cast<size_t>(size), kDisplayLine, l.nominal * f, unit, level * f, unit,
                l.low * f, unit, l.high * f, unit, v == 'P' ? "PASS" : "FAIL");
  return v;
}

char level_record(char* out, int size, int step, ExtPoint p, const ExtBlock& b, double level) {
  const LevelLimits l = log_limits(p, b.ext);
  const char v = ct_verdict_of(level, l.low, l.high);
  std::snprintf(out, static_cast<size_t>(size), kLevelRecord, v, step, level, l.low, l.high,
                b.ct_header, b.source);
  return v;
}

// p3 averages the plus-minus differences of the two paths; p1 and p2 are each path's midpoint plus
// half of p3. With u1 to u4 of 4, 2, 6 and 2: p3 = (2 + 4) / 2 = 3, p1 = 3 + 1.5 = 4.5 and p2 = 4
// + 1.5 = 5.5.
ChannelCorrections channel_corrections(double u1, double u2, double u3, double u4) {
  return {(3 * u1 + u2 + u3 - u4) / 4, (u1 - u2 + 3 * u3 + u4) / 4, (u1 - u2 + u3 - u4) / 2};
}

// The header decides both the reply's form and which total counts: TRAEXT takes the first of the
// A/B pair, TRBEXT the second. Both numbers must parse, or *count is left untouched.
bool totals_count(const char* reply, const char* header, long* count) {
  const bool ab = std::strncmp(header, "TRA", 3) == 0 || std::strncmp(header, "TRB", 3) == 0;
  long first = 0, second = 0;
  if (std::sscanf(reply, ab ? kTotalsAB : kTotalsD1, &first, &second) != 2) return false;
  const bool takes_second =
      std::strncmp(header, "TRBE", 4) == 0 || std::strncmp(header, "TR1", 3) == 0;
  *count = takes_second ? second : first;
  return true;
}

// Stops at the search bound on the outer side: with u = 0.5, w = 0.05 and s = 1, q = 0.3 arms at
// 0.35 but q = 0.5 arms at 0.5 and not 0.55.
double arm_level(double q, double w, double u, int s) {
  const double v = q + w * s;
  return std::fabs(v) > u ? u * s : v;
}

int16_t read_totals(long* count) {
  char reply[kDutReplySize];
  VELK_TRY(DutWrite(kTotalRead));
  VELK_TRY(DutRead(reply));
  if (!totals_count(reply, g_block.ct_header, count)) {
    return unexpected_response();
  }
  return 0;
}

// Halves the span between a quiet bound q and a counting bound c, then walks inwards in fine steps
// to the first level that counts. s is 1 for plus and -1 for minus and mirrors the whole search.
// The starting bounds are taken as given and not tried. On EXT the 1 V span needs 11 halvings to
// get to 0.0005 V or less.
int16_t totals_search(int s, double* level) {
  const ExtBlock& b = g_block;
  double q = b.u * s, c = -b.u * s;
  long count = 0;
  do {
    const double m = (q + c) / 2;
    // The order makes the count meaningful: the level is armed on the quiet side, the totals are
    // restarted, and only then does the level move to m. The input is DC, so it is this move
    // across it that yields a count.
    VELK_TRY(dut_writef(kLevelCommand, b.ct_header, arm_level(q, b.w, b.u, s)));
    VELK_TRY(DutWrite(kTotalStart));
    VELK_TRY(dut_writef(kLevelCommand, b.ct_header, m));
    VELK_TRY(read_totals(&count));
    (count != 0 ? c : q) = m;
  } while (std::fabs(q - c) > b.r);

  VELK_TRY(dut_writef(kLevelCommand, b.ct_header, q + b.w * s));
  VELK_TRY(DutWrite(kTotalStart));
  // The fine levels are counted in whole steps of R from the quiet bound, not summed, so
  // that a level on a step (0 among them) is that level and not the sum's rounding.
  const auto fine = [&](int steps) { return q + steps * b.r * s; };
  double y = fine(kFineStart);
  for (int k = 1; k <= kFineSteps; ++k) {
    VELK_TRY(dut_writef(kLevelCommand, b.ct_header, y + b.w * s));
    VELK_TRY(DutWrite(kTotalStart));
    VELK_TRY(dut_writef(kLevelCommand, b.ct_header, y));
    VELK_TRY(read_totals(&count));
    // Try k tests step 16 - k, and the result is one step farther out, the last level before
    // counting began. If step 0 counts at k = 16, the level is step 1: q = 0.4 gives 0.4005.
    if (count != 0) {
      *level = fine(kFineStart - k + 2);
      return body_clear();
    }
    y = fine(kFineStart - k);
    if (k % 5 == 0) {
      char line[60];
      std::snprintf(line, sizeof line, kFineLine, k);
      VELK_TRY(body_show_line(line));
    }
  }
  std::snprintf(g_ran_out, sizeof g_ran_out, kRanOut, y);
  // A miss still returns 0, so the caller goes on; only kNotFound in *level and the kept text tell
  // of it.
  VELK_TRY(title_set(g_ran_out, nullptr));
  *level = kNotFound;
  return 0;
}

// The first pass measures the unit as found and asks the operator; a recalibration then repeats
// measuring and correcting until the corrections are negligible. Constants are written only after
// Yes, and each write is followed by another pass, except on the last one, where the calibration
// gives up.
int16_t level_cal(int base) {
  ExtBlock& b = g_block;
  char title[100];
  PassLevels levels{};
  LevelFit fits[2];
  int16_t result = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    VELK_TRY(dut_writef(kSourceCommand, b.scope_header, b.source));
    VELK_TRY(measure_pass(&levels, fits));
    if (pass == 0) {
      // i runs over both slopes: i = 4 is slope 1, point 1, the minus low level, recorded as step
      // base + 4.
      for (int i = 0; i < 6; ++i) {
        char found[200];
        (void)level_record(found, sizeof found, base + i, static_cast<ExtPoint>(i % 3), b,
                           levels.x[i / 3][i % 3]);
        as_found(found);
      }
      bool all_passed = true;
      VELK_TRY(show_levels(levels, &all_passed, title, sizeof title));
      VELK_TRY(title_set(title, kRecalibrate));
      // Return follows the verdict: No is preselected when the levels passed, Yes when one failed.
      const bool yes = menu_select(kYesNo, all_passed ? 1 : 0) == 0;
      VELK_TRY(title_body_clear());
      if (!yes) {
        // Declining leaves the constants alone, and the input's result then rests on the wider log
        // limits, not on the verdict shown.
        VELK_TRY(log_levels(base, levels, &result, false));
        return result;
      }
      std::snprintf(title, sizeof title, kCalibratingInput, b.scope_header, b.source);
      VELK_TRY(title_set(title, nullptr));
    }
    // The gain is multiplied and the offset shifted: a slope of 1.01 takes 3675 to 3711.75,
    // written as 3712, and an o of 7.4 takes -2050 to -2043.
    const Corrections k = corrections(fits[0], fits[1], b.k);
    float g = 0, o = 0, h = 0;
    VELK_TRY(get_calconst(b.gain, &g));
    VELK_TRY(get_calconst(b.offset, &o));
    VELK_TRY(get_calconst(b.channel, &h));
    // Convergence at pass 0 means that no constant was written, so the levels are not logged as
    // adjusted.
    if (converged(k, b.ext)) {
      VELK_TRY(log_levels(base, levels, &result, pass > 0));
      bool all_passed = true;
      VELK_TRY(show_levels(levels, &all_passed, title, sizeof title));
      // Small corrections are not enough: the levels must also pass the display limits, and result
      // still carries the log verdict.
      if (all_passed) return result;
      return levels_failed();
    }
    // The new constants are the nearest whole counts.
    VELK_TRY(dut_writef(kGainOffset, b.gain, whole_count(g * k.g), b.offset, whole_count(o + k.o)));
    // h is subtracted while o is added, because h is the minus intercept less the plus one. Only
    // EXT moves this constant, which both paths share.
    if (b.ext) VELK_TRY(dut_writef(kChannelConstant, b.channel, whole_count(h - k.h)));
  }
  VELK_TRY(title_set(kNoConvergence, kFixAndStartOver));
  set_error_text(kNoConvergence);
  return -1;
}

// Needs u1 to u4 and all three constant numbers from the same channel, so both of its inputs must
// have been run just before.
int16_t channel_offsets() {
  const ExtBlock& b = g_block;
  const ChannelCorrections p = channel_corrections(b.u1, b.u2, b.u3, b.u4);
  // One correction beyond 100 counts rejects all three, and nothing is written.
  if (std::fabs(p.p1) > kChannelBound || std::fabs(p.p2) > kChannelBound ||
      std::fabs(p.p3) > kChannelBound) {
    VELK_TRY(title_set(kOffsetsOut, kOffsetsAbort));
    return test_failed();
  }
  const int constants[] = {b.channel_ext_offset, b.channel_ext5_offset, b.channel};
  const double corrections_of[] = {p.p1, p.p2, p.p3};
  int values[3];
  // All three constants are read and computed before the first write, so a failed read leaves them
  // unchanged. For example, -2050 + 4.5 = -2045.5 is rounded to -2046.
  for (int i = 0; i < 3; ++i) {
    float old = 0;
    VELK_TRY(get_calconst(constants[i], &old));
    values[i] = static_cast<int>(whole_count(old + corrections_of[i]));
  }
  for (int i = 0; i < 3; ++i) VELK_TRY(dut_writef(kChannelWrite, constants[i], values[i]));
  return 0;
}
