// Calibrates the main-to-delay time with the delay triggered (constant 330), both trigger
// levels on the calibrator waveform's mid point.
#include "logging/datalog.h"
#include "procedures/ct/ct_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"

namespace {

constexpr const char* kRevision = rev::m_d_trig;
constexpr const char* kName = "TIME M->D";
constexpr int kConstant = 330;
constexpr const char* kSpec = "m_d_trig";
constexpr const char* kMainLevel = "trmain lev: %g";
constexpr const char* kDelayLevel = "tr1d lev: %g";

}  // namespace

int16_t m_d_trig() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(cmd_script(5));
  double level = 0;
  VELK_TRY(trigger_level_preset(&level));
  VELK_TRY(cmd_script(6));
  VELK_TRY(dut_writef(kMainLevel, level));
  VELK_TRY(dut_writef(kDelayLevel, level));
  return timing_cal(kName, kConstant, kSpec, false);
}
