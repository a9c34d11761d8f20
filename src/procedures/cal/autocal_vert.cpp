// Lets the DUT calibrate its display paths with the "disp_path" autocal, keeping the
// front-panel set-up across it.
#include "testlib/dut_format.h"
#include "logging/datalog.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::autocal_vert;
constexpr const char* kTitle = "Calibrating Display Paths";
constexpr const char* kRoutine = "disp_path";
constexpr const char* kStore = "store fps1";
constexpr const char* kRecall = "recall fps1";

}  // namespace

int16_t autocal_vert() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set(kTitle, nullptr));
  VELK_TRY(dut_writef("%s", kStore));
  const int16_t result = autocal_run(kRoutine, 1);
  VELK_TRY(dut_writef("%s", kRecall));
  return result;
}
