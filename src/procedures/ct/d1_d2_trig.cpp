// Calibrates the time between the two delayed windows (constant 338), the main and both
// delay trigger levels on the calibrator waveform's mid point.
#include "logging/datalog.h"
#include "procedures/ct/ct_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"

namespace {

constexpr const char* kRevision = rev::d1_d2_trig;
constexpr const char* kName = "TIME D1->D2";
constexpr int kConstant = 338;
constexpr const char* kSpec = "d1_d2_trig";
constexpr const char* kLevels[] = {"trm lev: %g", "tr1d lev: %g", "tr2d lev: %g"};

}  // namespace

int16_t d1_d2_trig() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(cmd_script(7));
  double level = 0;
  VELK_TRY(trigger_level_preset(&level));
  VELK_TRY(cmd_script(8));
  for (const char* format : kLevels) VELK_TRY(dut_writef(format, level));
  return timing_cal(kName, kConstant, kSpec, false);
}
