// Lets the DUT calibrate its sweeps with the "sweeps" autocal, then initialises it again.
#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::autocal_sweeps;
constexpr const char* kTitle = "Calibrating Sweeps";
constexpr const char* kRoutine = "sweeps";
constexpr int16_t kInitSeconds = 200;

}  // namespace

int16_t autocal_sweeps() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set(kTitle, nullptr));
  VELK_TRY(autocal_run(kRoutine, 1));
  VELK_TRY(DutIgnore(nullptr));
  DutSrqOK();
  if (DutWrite("init") == -1) {
    DutSrqNOK();
    return -1;
  }
  const int16_t status = DutWait(nullptr, kInitSeconds);
  DutSrqNOK();
  return status == -1 ? -1 : 0;
}
