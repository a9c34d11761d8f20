// Checks the ACVS gain from two DMM readings 500 ns of window delay apart and lets the
// operator adjust R854 until the step is 2.5 V within 1 mV.
#include <cmath>
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/dmm/dmm_adjust_lib.h"
#include "testlib/as_found.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::acvs_gain;
constexpr const char* kTimebases = "tbmain time:50e-9;tbdelay time:50e-9";
constexpr const char* kNoDelay = "win2 delay: 0";
constexpr const char* kDelay = "win2 delay: 500e-9";
constexpr const char* kEnterReading = "Enter DMM reading in Volts.";
// The figure after "Gain:" is the error from acvs_gain_error() in volts, with limits around zero,
// and not the measured step.
constexpr const char* kGainLine = "Gain: %.4f Lo spec: %.3f Hi spec: %.3f";
constexpr const char* kPassedAsk = "ACVS gain PASSED.  Do you wish to adjust?";
constexpr const char* kFailedAsk = "ACVS gain FAILED.  Do you wish to adjust?";
constexpr const char* kAdjustAgain = "Do you want to adjust?";
// The limits are written out in the text, so a change to kCheckLimit has to be made here too or
// the record and the verdict will disagree.
constexpr const char* kStepRecord = "%c;1;%lf;V;-0.002;V;0.002;V;Info Only;;";
constexpr double kNominalStep = 2.5;
constexpr double kCheckLimit = 0.002;
// Used only in the adjust loop, to choose the default answer. An error of 0.0015 V makes Yes the
// default there, yet it passes the final verdict against kCheckLimit if the operator stops.
constexpr double kAdjustLimit = 0.001;

const char* const kCounterClockwise[] = {"Adjust R854 on the A13 Logic Board counter clockwise",
                                         "1/4 turn.", nullptr};
const char* const kClockwise[] = {"Adjust R854 on the A13 Logic Board clockwise 1/4 turn.",
                                  nullptr};

// The reading without delay has to come first, since acvs_gain_error() takes the step as the
// second reading minus the first. The second's wait lets each new delay take effect before the
// operator's DMM is read.
[[nodiscard]] int16_t measure(double* error) {
  double a = 0, b = 0;
  VELK_TRY(dut_writef("%s", kNoDelay));
  delay_seconds(1);
  VELK_TRY(dmm_reading(kEnterReading, &a));
  VELK_TRY(dut_writef("%s", kDelay));
  delay_seconds(1);
  VELK_TRY(dmm_reading(kEnterReading, &b));
  *error = acvs_gain_error(a, b);
  return 0;
}

}  // namespace

// Positive when the step is too small: readings of 0.100 V and 2.599 V make a step of 2.499 V and
// an error of 0.001 V.
double acvs_gain_error(double a, double b) {
  return kNominalStep - (b - a);
}

// A step that is too small asks for a clockwise turn. An error of exactly zero, which can occur
// when a passing unit is adjusted anyway, falls on the counter clockwise side. Both lists have
// static storage, so the returned pointer stays valid.
LineList acvs_adjust_lines(double error) {
  return error <= 0 ? kCounterClockwise : kClockwise;
}

int16_t acvs_gain() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(dut_writef("%s", kTimebases));
  VELK_TRY(title_set("Checking ACVS Gain", nullptr));

  double error = 0;
  VELK_TRY(measure(&error));
  char gain[100];
  std::snprintf(gain, sizeof gain, kGainLine, error, -kCheckLimit, kCheckLimit);
  const bool passed = window_verdict(error, -kCheckLimit, kCheckLimit) == 'P';
  as_foundf(kStepRecord, passed ? 'P' : 'F', error);
  VELK_TRY(title_set(gain, passed ? kPassedAsk : kFailedAsk));
  const bool adjusting = ask_yes_no(!passed);
  if (adjusting) {
    VELK_TRY(title_set("Adjusting ACVS Gain", nullptr));
    for (bool again = true; again;) {
      // The direction comes from the latest measurement, the as-found one on the first pass, so
      // the instruction has to be shown before measure() replaces the error.
      VELK_TRY(wait_return(acvs_adjust_lines(error)));
      VELK_TRY(measure(&error));
      std::snprintf(gain, sizeof gain, kGainLine, error, -kAdjustLimit, kAdjustLimit);
      VELK_TRY(title_set(gain, kAdjustAgain));
      again = ask_yes_no(window_verdict(error, -kAdjustLimit, kAdjustLimit) == 'F');
    }
  }

  const char verdict = std::fabs(error) > kCheckLimit ? 'F' : 'P';
  char record[120];
  std::snprintf(record, sizeof record, kStepRecord, verdict, error);
  VELK_TRY(Logd(record));
  as_left(record, adjusting);
  // Built again because the adjust loop leaves the line with the tighter limits of kAdjustLimit,
  // while the verdict uses kCheckLimit.
  std::snprintf(gain, sizeof gain, kGainLine, error, -kCheckLimit, kCheckLimit);
  if (verdict == 'F') {
    VELK_TRY(title_set("ACVS Gain FAILED", gain));
    VELK_TRY(wait_return_line(""));
    return test_failed();
  }
  VELK_TRY(title_set("ACVS Gain PASSED", gain));
  VELK_TRY(wait_return_line(""));
  return 0;
}
