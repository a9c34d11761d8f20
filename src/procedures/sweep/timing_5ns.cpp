// Calibrates the 5 ns/div timing: the operator's timing error goes into constant 344,
// the sweeps are recalibrated, and the remaining deviation must be within +/- 0.875 %.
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

// Corrects constant 344 by the error the operator reads off, recalibrates the sweeps and asks for
// the error again to see what is left. The first entry changes the constant; the second one gives
// the verdict. The order is fixed: the constant must be written before the calibration, and
// intensities and setup are sent again after it, before the operator looks at the markers.
constexpr const char* kRevision = rev::timing_5ns;
constexpr int kTimingConstant = 344;
// Judged with strict_verdict, so a constant of exactly 10 is out of range, while a deviation of
// exactly 0.875 still passes.
constexpr float kConstantLimit = 10;
constexpr float kDeviationLimit = 0.875f;
const char* const kSetup[] = {"trace1 desc:l;trmain mode:norm",
                              "tbmain time:5e-9,magnifier:off,position:-4.0", "trmain level: 1"};
constexpr const char* kRestoreSetup =
    "tbmain time:5e-9,magnifier:off,position:-4.0;trmain mode:norm";
const char* const kEnterError[] = {"Adjust variable timing on time mark generator until",
                                   "markers near -4th and +4th graticules are as close as",
                                   "possible to the graticules. Enter the timing error.",
                                   "If timing is fast, enter a plus number.  If timing ",
                                   "is slow, enter a negative number",
                                   nullptr};
constexpr const char* kRangeLine = "value: %.2f Low Spec: %.2f  High Spec: %.2f";
constexpr const char* kConstantRecord = "%c;2;%f;;;;;;5ns_timing;";
constexpr const char* kWriteConstant = "mcalconstant %d:%f";
constexpr const char* kCheckRecord = "%c;%d;%.3f;%%;%.3f;%%;%.3f;%%;timing check;";
// The limits are part of the text here and are given again as numbers for the check records, so a
// change to kDeviationLimit has to be made in those places too.
constexpr const char* kDeviationLine = "Timing Deviation: %.2f Low Spec: -0.875  High Spec: 0.875";

}  // namespace

int16_t timing_5ns() {
  VELK_TRY(data_header(kRevision));
  for (const char* c : kSetup) VELK_TRY(DutWrite(c));
  VELK_TRY(touch_key(6));
  VELK_TRY(wait_return_line("Place rising edge of marker on -4th graticule."));

  // The timing error goes into the constant; its range is recorded and shown, the test
  // goes on, and the accuracy check alone decides the verdict (and sets the error).
  float error = 0;
  VELK_TRY(input_float(kEnterError, &error));
  // Recorded before anything is changed, so it holds the timing as the operator found it.
  as_foundf(kCheckRecord, closed_verdict(error, kDeviationLimit), 3, static_cast<double>(error),
            -0.875, 0.875);
  float constant = 0;
  VELK_TRY(get_calconst(kTimingConstant, &constant));
  // The entry is added to the old value: a constant of 1 with an error of 1.5 becomes 2.5.
  constant += error;
  const char range = strict_verdict(constant, kConstantLimit);
  // Out of range leads to a screen and an F in the record, but not to a return; the constant is
  // written all the same.
  if (range == 'F') {
    char line[80];
    std::snprintf(line, sizeof line, kRangeLine, static_cast<double>(constant), -10.0, 10.0);
    VELK_TRY(title_set(line, "Timing calconstant out of range"));
    VELK_TRY(wait_return_line(""));
  }
  char record[80];
  std::snprintf(record, sizeof record, kConstantRecord, range, static_cast<double>(constant));
  VELK_TRY(Logd(record));
  VELK_TRY(dut_writef(kWriteConstant, kTimingConstant, static_cast<double>(constant)));

  // The sweeps are recalibrated with the new constant; the intensities survive it.
  VELK_TRY(title_set("Recalibrating Sweeps", nullptr));
  // Holds the unit's reply word for word, as it is sent back as a command after the calibration.
  char intensities[kDutReplySize];
  VELK_TRY(DutWrite("intensity?"));
  VELK_TRY(DutRead(intensities));
  VELK_TRY(autocal_run("sweeps", 0));
  VELK_TRY(DutWrite(intensities));
  VELK_TRY(DutWrite(kRestoreSetup));

  VELK_TRY(title_set("Checking Sweep Accuracy", nullptr));
  float deviation = 0;
  // Same prompt as before, but this entry is what remains after the correction and is not added to
  // the constant.
  VELK_TRY(input_float(kEnterError, &deviation));
  const char verdict = closed_verdict(deviation, kDeviationLimit);
  std::snprintf(record, sizeof record, kCheckRecord, verdict, 3, static_cast<double>(deviation),
                -0.875, 0.875);
  VELK_TRY(Logd(record));
  // The flag tells whether the first entry changed the constant; an error of 0 means it did not.
  as_left(record, error != 0);
  char line[80];
  std::snprintf(line, sizeof line, kDeviationLine, static_cast<double>(deviation));
  VELK_TRY(title_set(verdict == 'P' ? "5nS timing PASSED" : "5nS timing FAILED", line));
  VELK_TRY(wait_return_line(""));

  VELK_TRY(title_clear());
  VELK_TRY(wait_return_line("Turn off variable timing."));
  // The failure is returned only here, after the operator has been told to turn off the variable
  // timing.
  if (verdict == 'F') {
    VELK_TRY(title_set("5nS timing FAILED", nullptr));
    VELK_TRY(wait_return_line(""));
    return test_failed();
  }
  VELK_TRY(title_set("5nS timing PASSED", nullptr));
  VELK_TRY(wait_return_line(""));
  return 0;
}
