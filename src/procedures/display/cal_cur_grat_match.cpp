// Checks the vertical and horizontal cursor deltas against the graticule: the operator
// puts the cursors on the third (fourth) graticule lines and the DUT's delta readout must
// be six (eight) divisions within 0.05.
#include <cstdio>

#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "procedures/display/display_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Runs both cursor axes through one table-driven step: send the axis's setup, let the operator
// settle the cursors, read the delta back and judge it against the axis's limits. The entry
// function owns one Steps object, which measure fills in and which is then formatted into a
// data-log record. A delta outside its limits does not stop the run: it is remembered and reported
// once both axes are logged and the cursors are switched off.
constexpr const char* kRevision = rev::cal_cur_grat_match;
// Each of the three numbers is followed by its unit; a vertical delta of 6 is logged as
// P;1;6.000e+00;Div;5.950e+00;Div;6.050e+00;Div;CURSOR VERT DELTA ACCURACY;
constexpr const char* kStepRecord = "%s;%d;%.3e;%s;%.3e;%s;%.3e;%s;%s;";
constexpr const char* kMeasLine = "meas %6.3lf lospec %6.3lf hispec %6.3lf";

// The reply format must hold exactly one %lf, since measure passes it the address of a double.
struct Axis {
  const char* const* setup;  // ended by nullptr
  const char* description;
  double low;
  double high;
  const char* touch;  // pressed before the operator looks, or nullptr
  const char* const* body;
  const char* query;
  const char* reply;
};

const char* const kVerticalSetup[] = {"CURSOR VERTICAL", "VCURSOR TRACKING: OFF", "V2ABS DIV: 3.0",
                                      "V1ABS DIV: -3.0", nullptr};
const char* const kHorizontalSetup[] = {"CURSOR HORIZONTAL", "HCURSOR TRACKING: OFF",
                                        "H2ABS DIV: 4.0", "H1ABS DIV: -4.0", nullptr};
const char* const kVerticalBody[] = {"Where the center graticule line crosses the cursors,",
                                     "verify the upper and lower cursors are on the third",
                                     "graticule line and the minus third graticule line.",
                                     "If either cursor is not, then reposition it by adjusting",
                                     "the appropriate cursor position knob.",
                                     nullptr};
const char* const kHorizontalBody[] = {"Where the center graticule line crosses the cursors,",
                                       "verify the right and left cursors are on the fourth",
                                       "graticule line and the minus fourth graticule line.",
                                       "If either cursor is not, then reposition it by adjusting",
                                       "the appropriate cursor position knob.",
                                       nullptr};
// The limits follow from the setups: cursors at 3.0 and -3.0 lie 6 divisions apart, hence 5.95 to
// 6.05, and 4.0 and -4.0 give 8, hence 7.95 to 8.05.
const Axis kAxes[] = {
    {kVerticalSetup, "CURSOR VERT DELTA ACCURACY", 5.95, 6.05, "ABSTOUCH 1,17", kVerticalBody,
     "VDELTA? DIV", "VDELTA DIV:%lf"},
    {kHorizontalSetup, "CURSOR HORIZ DELTA ACCURACY", 7.95, 8.05, nullptr, kHorizontalBody,
     "HDELTA? DIV", "HDELTA DIV:%lf"},
};

// The step variables, kept for the duration of the test.
struct Steps {
  const char* verdict = "P";
  int number = 0;
  double measured = 0;
  const char* unit = "Div";
  // Stays set once an axis fails, while the verdict is put back for the next axis.
  bool failed = false;
};

[[nodiscard]] int16_t measure(const Axis& axis, Steps* s) {
  VELK_TRY(dut_write_all(axis.setup));
  if (axis.touch) VELK_TRY(dut_writef("%s", axis.touch));
  VELK_TRY(wait_return(axis.body));
  VELK_TRY(dut_query(nullptr, axis.query, axis.reply, &s->measured));
  const bool passed = cursor_delta_passes(s->measured, axis.low, axis.high);
  // Only a failure is written here, so the caller must hand in a verdict of "P".
  if (!passed) {
    s->verdict = "F";
    s->failed = true;
  }
  char line[80];
  std::snprintf(line, sizeof line, kMeasLine, s->measured, axis.low, axis.high);
  VELK_TRY(title_set(
      passed ? "CURSOR GRATICULE alignment PASSED" : "CURSOR GRATICULE alignment FAILED", line));
  VELK_TRY(wait_return_line(""));
  return title_clear();
}

}  // namespace

int16_t cal_cur_grat_match() {
  VELK_TRY(data_header(kRevision));
  Steps s;
  VELK_TRY(title_set("Testing delta cursor accuracy", nullptr));
  for (const Axis& axis : kAxes) {
    ++s.number;
    VELK_TRY(measure(axis, &s));
    char record[160];
    std::snprintf(record, sizeof record, kStepRecord, s.verdict, s.number, s.measured, s.unit,
                  axis.low, s.unit, axis.high, s.unit, axis.description);
    VELK_TRY(Logd(record));
    // Without this reset a vertical failure would also mark a passing horizontal step "F".
    s.verdict = "P";
  }
  VELK_TRY(title_body_clear());
  VELK_TRY(dut_writef("%s", "CURSOR OFF"));
  if (s.failed) return test_failed();
  return 0;
}
