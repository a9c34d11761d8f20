// Checks the minimum holdoff and calibrates the 2 ns holdoff step (constant 332) against
// the holdoff the unit realises at step 0.
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/ct/ct_lib.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::ct_2ns_ho;
constexpr const char* kName = "2ns Holdoff";
constexpr int kConstant = 332;
constexpr const char* kSpec = "ct_2ns_ho";
constexpr int kTouchHoldoff = 10;
constexpr double kMinHoldoffMax = 3.25e-6;
constexpr const char* kMinHoldoffOut = "Minimum holdoff time is out of spec.";
// The minimum holdoff out of spec is logged and shown with its reading: the test's other
// record is the calibrated step's, which may pass.
constexpr const char* kMinHoldoffName = "Minimum Holdoff";
constexpr const char* kMinHoldoffLine = "%s meas: %.2fus hi spec: %.2fus";
constexpr const char* kMinHoldoffRecord = "F;0;%g;s;0;s;%g;s;%s;;";
constexpr double kMicro = 1e6;

}  // namespace

int16_t ct_2ns_ho() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(cmd_script(1));
  VELK_TRY(touch_key(kTouchHoldoff));
  double m = 0;
  VELK_TRY(timing_measure(&m));
  const bool min_holdoff_out = m > kMinHoldoffMax;
  if (min_holdoff_out) {
    char line[80], record[100];
    std::snprintf(line, sizeof line, kMinHoldoffLine, kMinHoldoffName, m * kMicro,
                  kMinHoldoffMax * kMicro);
    std::snprintf(record, sizeof record, kMinHoldoffRecord, m, kMinHoldoffMax, kMinHoldoffName);
    VELK_TRY(Logd(record));
    (void)test_failed();
    VELK_TRY(title_set(line, nullptr));
    VELK_TRY(wait_return_line(kMinHoldoffOut));
  }
  VELK_TRY(cmd_script(2));
  VELK_TRY(holdoff_reference());
  VELK_TRY(timing_cal(kName, kConstant, kSpec, true));
  // A minimum holdoff out of spec fails the test even when the step calibrates.
  if (!min_holdoff_out) return 0;
  return test_failed();
}
