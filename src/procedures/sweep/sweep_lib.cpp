// The sweep linearity correction, the operator's timing adjustment and the helpers the
// sweep, horizontal and timing tests share.
#include "procedures/sweep/sweep_lib.h"

#include <cstdio>

#include "dutlink/dut.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

// The parameter sets: revision, sweep, position reply, ACVS value, base constant,
// position constants, correction constants, extra delayed-sweep command.
// clang-format off
const LinearitySet kLinearitySets[3] = {
    {rev::a_swp_lin, "main", "TBMAIN POSITION:%f", 17, 23,
     {63, 65, 67, 69, 71}, {64, 66, 68, 70, 72}, nullptr},
    {rev::b_swp_lin_1ns, "delay", "TBDELAY POSITION:%f", 2, 24,
     {73, 75, 77, 79, 81}, {74, 76, 78, 80, 82}, "tbdelay time:10e-9"},
    {rev::b_swp_lin_500ps, "delay", "TBDELAY POSITION:%f", 2, 24,
     {83, 85, 87, 89, 91}, {84, 86, 88, 90, 92}, "tbdelay time:5e-9"},
};
// clang-format on

namespace {

constexpr int kUnmagnifiedPanel = 6;
constexpr int kAdjustPanel = 9;
constexpr int kAdjustKeysPanel = 3;

// The menu and the operator texts are passed on without a count, so the closing nullptr marks
// their end. The command lists have no nullptr, because a range-for sends each of their entries to
// the DUT.
const char* const kYesNo[] = {"Yes", "No", nullptr};

const char* const kNote[] = {"Note! When it is necessary to align a marker with a",
                             "graticule, use the vertical position.  Adjusting horizontal",
                             "position will reset the sweep gain to it's default",
                             "value and may cause serious miscalibration!!", nullptr};
const char* const kSetupCommands[] = {"intensity main:100,delay:100", "trace1 desc:l,vposition:0",
                                      "tbmain time:10e-9,magnifier:on,position:0"};
const char* const kStandardizer[] = {"Adjust Signal Standardizer AMPLITUDE and POSITION for",
                                     "6 division display on  DUT.", nullptr};
// Sent after kSetupCommands, which turns the main intensity up to 100; in the other order the main
// trace would come back on.
const char* const kDelayedCommands[] = {"trace2 desc:trace1vswin1,vposition:0;intens main:0",
                                        "tbdelay magnifier:on,position:0"};
const char* const kEndOfSweep[] = {"Position end of useable trace to -4th graticule.",
                                   "It may be necessary to turn intensity up to view",
                                   "the end of the sweep.", nullptr};
const char* const kAdjustBody[] = {"Use INC/DEC keys to adjust timing until it is correct ",
                                   "over 8 divisions (+/- 0.15 divisions). ",
                                   "",
                                   "WARNING!  DO NOT move horizontal position while adjusting",
                                   "timing.  If it is necessary to align markers, use vertical",
                                   "positioning.",
                                   "",
                                   "Press <Return> to continue.",
                                   nullptr};

constexpr const char* kZeroPosition = "tb%s position:0";
constexpr const char* kPositionQuery = "tb%s ? position";
constexpr const char* kPositionAt = "tb%s position:%f";
// One command writes two constants: zero into a point's correction, then the point's position. For
// the main sweep's last point with an end of 4.5 it reads "mcalconstant 72:0,71:41.000000".
constexpr const char* kLoadPoint = "mcalconstant %d:0,%d:%f";
constexpr const char* kCorrection = "mcalconstant %d:%d";
constexpr const char* kBothCentered = "tbmain position:0;tbdelay position:0";
constexpr const char* kAdjustAt = "Adjust timing at %d divisions";
constexpr const char* kCheckTitle =
    "Use Horizontal Position Knob to check timing from -50 to +50 divisions.";
constexpr const char* kCheckQuestion = "Is timing within +/- 0.17 divs?";

constexpr double kFixedPoints[] = {-50, -27, 0};

// Builds the query from the set's sweep name, such as "tbmain ? position", and scans the reply
// with the set's own format. A reply that does not match fails here, before any constant has been
// written.
[[nodiscard]] int16_t read_end_position(const LinearitySet& set, float* position) {
  // The reply scans are the sets' own constants.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  char query[40];
  std::snprintf(query, sizeof query, kPositionQuery, set.sweep);
#pragma GCC diagnostic pop
  return dut_query(nullptr, query, set.position_reply, position);
}

}  // namespace

LinearityPoints linearity_points(double end_position) {
  LinearityPoints p{};
  for (int i = 0; i < 3; ++i) p.at[i] = kFixedPoints[i];
  // Point 4 must be set before point 3, which is half of it. An end position of 4.5 gives 4.5 * 10
  // - 4 = 41, and then 20.5.
  p.at[4] = end_position * 10 - 4;
  p.at[3] = p.at[4] / 2;
  return p;
}

int linearity_correction(double value, double base) {
  // The cast drops the fraction toward zero for both signs: 2012 - 1990.4 = 21.6 gives 21, and
  // 1982 - 1990.4 = -8.4 gives -8.
  return static_cast<int>(value - base);
}

int16_t timing_adjust(int acvs, int start, int* value) {
  VELK_TRY(body_show(kAdjustBody));
  VELK_TRY(touch_key(kAdjustKeysPanel));
  *value = start;
  // value carries the starting count in and the operator's final count out, so it has to be set
  // before this call.
  VELK_TRY(acvs_adjust(acvs, value, -1));
  VELK_TRY(body_clear());
  return 0;
}

bool sweep_ask_yes_no(bool default_yes) {
  // Only index 0, "Yes", gives true; any other result counts as "No".
  return menu_select(kYesNo, default_yes ? 0 : 1) == 0;
}

char strict_verdict(double value, double limit) {
  // A NaN fails both comparisons and so gives 'F', here and in closed_verdict.
  return -limit < value && value < limit ? 'P' : 'F';
}

char closed_verdict(double value, double limit) {
  return -limit <= value && value <= limit ? 'P' : 'F';
}

int16_t sweep_linearity(const LinearitySet& set) {
  VELK_TRY(data_header(set.revision));

  // Set-up.
  VELK_TRY(wait_return(kNote));
  for (const char* c : kSetupCommands) VELK_TRY(DutWrite(c));
  VELK_TRY(wait_return(kStandardizer));
  // Only the delayed sets have an extra command, so it also decides whether the delayed sweep is
  // set up at all. The main set skips both steps.
  if (set.extra != nullptr) {
    for (const char* c : kDelayedCommands) VELK_TRY(DutWrite(c));
    VELK_TRY(DutWrite(set.extra));
  }
  VELK_TRY(touch_key(kUnmagnifiedPanel));

  // End-of-sweep reference: points 3 and 4 follow the end of the usable trace.
  VELK_TRY(dut_writef(kZeroPosition, set.sweep));
  VELK_TRY(wait_return(kEndOfSweep));
  VELK_TRY(touch_key(kUnmagnifiedPanel));
  float end = 0;
  // Read only after the operator has pressed Return, since the knob setting is the measurement
  // that points 3 and 4 are derived from.
  VELK_TRY(read_end_position(set, &end));
  const LinearityPoints points = linearity_points(end);

  // Default correction factors: corrections cleared, positions stored.
  VELK_TRY(title_set("Loading default correction factors.", nullptr));
  // The base keeps its fraction and is not written in this routine. Every correction below is a
  // difference from this one reading.
  float base = 0;
  VELK_TRY(get_calconst(set.base, &base));
  // Old corrections are cleared before any adjustment, so the center is adjusted without them.
  for (int i = 0; i < kLinearityPoints; ++i)
    VELK_TRY(dut_writef(kLoadPoint, set.correction[i], set.position[i], points.at[i]));

  // One correction for the whole sweep, adjusted at the center.
  VELK_TRY(title_set("Adjusting default correction factors.", nullptr));
  // Finding the end of the trace moved the position, so it is centered again before the overall
  // adjustment.
  VELK_TRY(DutWrite(kBothCentered));
  VELK_TRY(touch_key(kAdjustPanel));
  int value = 0;
  VELK_TRY(timing_adjust(set.acvs, static_cast<int>(base), &value));
  // With a base of 1990.4 the operator starts at 1990; ending at 2000 gives 9.6, stored as 9 for
  // all five points.
  const int overall = linearity_correction(value, base);
  for (int i = 0; i < kLinearityPoints; ++i)
    VELK_TRY(dut_writef(kCorrection, set.correction[i], overall));

  // Each point's own correction.
  for (int i = 0; i < kLinearityPoints; ++i) {
    char title[60];
    // The title shows whole numbers only, so point 20.5 appears as 20, while the position sent
    // below keeps the fraction.
    std::snprintf(title, sizeof title, kAdjustAt, static_cast<int>(points.at[i]));
    VELK_TRY(title_set(title, nullptr));
    // Points are held at ten times the position command's scale: 41 is sent as 4.1 and 20.5 as
    // 2.05.
    VELK_TRY(dut_writef(kPositionAt, set.sweep, points.at[i] / 10));
    float correction = 0;
    // Reads back the overall correction stored above, so each point starts from the center's
    // result instead of from the bare base.
    VELK_TRY(get_calconst(set.correction[i], &correction));
    const float start = correction + base;
    VELK_TRY(touch_key(kAdjustPanel));
    VELK_TRY(timing_adjust(set.acvs, static_cast<int>(start), &value));
    // Measured from the base, not from start, so it replaces the overall correction instead of
    // adding to it. Starting at 9 + 1990.4, cut to 1999, and ending at 2012 stores 21.
    VELK_TRY(dut_writef(kCorrection, set.correction[i], linearity_correction(value, base)));
  }

  // The operator checks the whole sweep.
  VELK_TRY(touch_key(kUnmagnifiedPanel));
  VELK_TRY(title_set(kCheckTitle, kCheckQuestion));
  // "Yes" is the default choice. Answering "No" changes only the result; the corrections already
  // written stay in the DUT.
  const bool within = sweep_ask_yes_no(true);
  VELK_TRY(title_body_clear());
  // A sweep the operator finds out of tolerance is a failed test, with the failed-test
  // message in the data log (not whatever error happens to be current).
  return within ? 0 : test_failed();
}
