// Calibrates the main-to-delay time with the delay running after the main sweep
// (constant 331).
#include "logging/datalog.h"
#include "procedures/ct/ct_lib.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"

namespace {

constexpr const char* kRevision = rev::m_d_runs;
constexpr const char* kName = "TIME M->D";
constexpr int kConstant = 331;
constexpr const char* kSpec = "m_d_runs";
// Ends with nullptr because wait_return gets no line count.
constexpr const char* kIntensity[] = {"Adjust main intensity to see waveform if necessary.", "",
                                      "If necessary, adjust triggering for stable display.",
                                      nullptr};

}  // namespace

// The operator's pause has to sit between the two scripts: script 3 sets up the display to be
// adjusted, and script 4 and the calibration of constant 331 follow once Return confirms it.
int16_t m_d_runs() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(cmd_script(3));
  VELK_TRY(wait_return(kIntensity));
  VELK_TRY(cmd_script(4));
  return timing_cal(kName, kConstant, kSpec, false);
}
