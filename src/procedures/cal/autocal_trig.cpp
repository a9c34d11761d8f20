// Lets the DUT calibrate its trigger paths with the "triggers" autocal, in enhanced
// accuracy.
#include "logging/datalog.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/screen.h"

namespace {

// Puts the DUT into enhanced accuracy first, then shows the operator which warning to look out for
// and runs the "triggers" routine while that text is on the screen.
constexpr const char* kRevision = rev::autocal_trig;
constexpr const char* kTitle = "Calibrating Trigger Paths";
constexpr const char* kRoutine = "triggers";
const char* const kWatchWarning[] = {"Please check the DUT crt during the test for the",
                                     " ",
                                     "  \"Enhanced Accurary requires an 58K plugin\"",
                                     " ",
                                     "warning message.  If this message appears, power",
                                     "cycle the DUT and repeat the test.",
                                     nullptr};

}  // namespace

int16_t autocal_trig() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(enhanced_cal());
  VELK_TRY(title_set(kTitle, nullptr));
  VELK_TRY(body_show(kWatchWarning));
  // The result is held until the warning text has been cleared, so a failed routine clears it too.
  // If the clearing fails, that failure is returned in place of result.
  const int16_t result = autocal_run(kRoutine, 1);
  VELK_TRY(body_clear());
  return result;
}
