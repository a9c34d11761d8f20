// Checks the registration of the magnified and unmagnified main sweep: the operator puts
// the cursor on the center marker in 10X and in 1X, the shift between them must stay
// inside +/- 0.4 div; an adjustment with the front panel position and R1411 is offered.
#include <cstdio>

#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "procedures/sweep/sweep_lib.h"
#include "testlib/as_found.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::hor_mag_reg;
constexpr float kShiftLimit = 0.4f;
const char* const kSetup[] = {"tbmain time:1e-3;intensity main:50;trace1 desc:l",
                              "trmain mode:auto,coup:ac,level:1"};
const char* const kMarkers[] = {"Adjust Signal Standardizer AMPLITUDE and POSITION",
                                "for 5 div markers centered on screen.", nullptr};
constexpr const char* kCenterPeak = "Position peak of second marker to center graticule";
constexpr const char* kCursors = "cursor horizontal;h1abs div:0.0;h2abs div:5.0";
const char* const kCursorOnPeak[] = {"Use the left knob to position the cursor at center",
                                     "screen to the peak of the marker at center screen.", nullptr};
constexpr const char* kCursorQuery = "h1abs?div";
constexpr const char* kCursorReply = "H1ABS DIV:%f";
constexpr const char* kNoCursor = "COULD NOT GET CURSOR POSITION";
constexpr const char* kShiftLine = "Shift: %.2f  Lo Spec: %.2f  Hi Spec: %.2f";
constexpr const char* kPassedAsk = "Mag Registration Passed.  Do you want to adjust?";
constexpr const char* kFailedAsk = "Mag Registration Failed.  Do you want to adjust?";
constexpr const char* kStepRecord = "%c;1;%.2f;div;-0.4;div;0.4;div;X10 Mag Registration;;";
const char* const kAdjustBody[] = {"When the trace is in 10X, adjust front panel horizontal",
                                   "position to place marker on center graticule.",
                                   " ",
                                   "When the trace is in 1X, adjust R1411 on timebase board",
                                   "to place marker on center graticule.",
                                   "NOTE!  Adjusting R1411 moves the entire display.",
                                   " ",
                                   "Repeat adjustments until trace shift between 10X and",
                                   "1X sweeps is less than 0.2 divs.",
                                   "Press <RETURN> when finished.",
                                   nullptr};

enum Outcome { kPassed, kFailed, kAdjust };

[[nodiscard]] int16_t read_cursor(float* position) {
  return dut_query(kNoCursor, kCursorQuery, kCursorReply, position);
}

// The shift from 10X to 1X, with the offer to adjust. kAdjust when the operator wants
// to (nothing logged); otherwise the logged verdict.
[[nodiscard]] int16_t measure(Outcome* outcome) {
  VELK_TRY(DutWrite(kCursors));
  VELK_TRY(touch_key(1));
  VELK_TRY(wait_return(kCursorOnPeak));
  float magnified = 0;
  VELK_TRY(read_cursor(&magnified));
  VELK_TRY(DutWrite("tbmain magnifier:off"));
  VELK_TRY(wait_return(kCursorOnPeak));
  float unmagnified = 0;
  VELK_TRY(read_cursor(&unmagnified));

  // In the readings' own precision, so that a shift of 0.4 is exactly the limit.
  const float shift = unmagnified - magnified;
  const char verdict = strict_verdict(shift, kShiftLimit);
  char line[80];
  std::snprintf(line, sizeof line, kShiftLine, static_cast<double>(shift), -0.4, 0.4);
  char record[80];
  std::snprintf(record, sizeof record, kStepRecord, verdict, static_cast<double>(shift));
  const bool first = as_found(record);
  VELK_TRY(title_set(line, verdict == 'P' ? kPassedAsk : kFailedAsk));
  const bool adjust = sweep_ask_yes_no(verdict == 'F');
  VELK_TRY(title_clear());
  if (adjust) {
    *outcome = kAdjust;
    return 0;
  }
  VELK_TRY(Logd(record));
  as_left(record, !first);
  *outcome = verdict == 'P' ? kPassed : kFailed;
  return 0;
}

[[nodiscard]] int16_t flip_magnifier() {
  VELK_TRY(DutWrite("TBMAIN MAGNIFIER:OFF"));
  delay_seconds(1);
  VELK_TRY(DutWrite("TBMAIN MAGNIFIER:ON"));
  return 0;
}

// The operator moves the 10X trace with the front panel and the 1X trace with R1411
// while the sweep flips between them, then measures again.
[[nodiscard]] int16_t adjust(Outcome* outcome) {
  VELK_TRY(DutWrite("cursor off"));
  VELK_TRY(touch_key(6));
  VELK_TRY(body_show(kAdjustBody));
  VELK_TRY(repeat_until_return(flip_magnifier));
  VELK_TRY(body_clear());
  VELK_TRY(wait_return_line(kCenterPeak));
  return measure(outcome);
}

}  // namespace

int16_t hor_mag_reg() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set("Adjust Horizontal Mag Registration", nullptr));
  for (const char* c : kSetup) VELK_TRY(DutWrite(c));
  VELK_TRY(touch_key(6));
  VELK_TRY(wait_return(kMarkers));
  VELK_TRY(DutWrite("tbmain magnifier:on"));
  VELK_TRY(wait_return_line(kCenterPeak));

  Outcome outcome = kPassed;
  VELK_TRY(measure(&outcome));
  if (outcome != kAdjust) return outcome == kFailed ? test_failed() : 0;

  // "Yes" after an adjustment adjusts again: the test ends with a logged verdict.
  while (outcome == kAdjust) VELK_TRY(adjust(&outcome));
  VELK_TRY(DutWrite("tbmain magnifier:off;clear trace1"));
  return outcome == kFailed ? test_failed() : 0;
}
