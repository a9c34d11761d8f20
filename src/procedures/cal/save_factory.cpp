// Stores the DUT's working calibration constants in its non-volatile memory; reports
// success only when the DUT answers with event 486.
#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::save_factory;
constexpr const char* kTitle = "Saving Calibration Calconstants";
constexpr const char* kSavedTitle = "Calibration Constants Saved in EEROM";
constexpr const char* kNotSaved = "CALIBRAITON CONSTANTS NOT SAVED IN EEROM";
constexpr int16_t kEventSaved = 486;
constexpr int16_t kSaveSeconds = 300;
const char* const kWarning[] = {"WARNING!! Do Not turn off the mainframe while this",
                                "test is in progress.  Serious calibration constant",
                                "corruption will occur.", nullptr};

}  // namespace

int16_t save_factory() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set(kTitle, nullptr));
  VELK_TRY(DutWrite("srqmask opcmpl:on"));
  VELK_TRY(body_show(kWarning));

  DutSrqOK();
  if (DutWrite("savefactory") == -1) {
    DutSrqNOK();
    return -1;
  }
  int16_t event = -1;
  const int16_t status = DutWait(&event, kSaveSeconds);
  DutSrqNOK();
  VELK_TRY(body_clear());
  VELK_TRY(DutWrite("srqmask opcmpl:off"));

  // A time-out (status 0) or any other event is no save.
  if (status <= 0 || event != kEventSaved) {
    set_error_text(kNotSaved);
    return -1;
  }
  VELK_TRY(title_set(kSavedTitle, nullptr));
  VELK_TRY(wait_return_line(""));
  return 0;
}
