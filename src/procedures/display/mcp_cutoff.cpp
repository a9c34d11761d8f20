// Calibrates the intensity limit: constants 334 and 335 from A/D channels 10 and 9, the
// main intensity at which the MCP current (channel 8) sits in its window, and constant
// 336 by bisection on the DUT's intensity warning (event 659).
#include <cstdio>

#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "procedures/display/display_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Sets three constants in an order where each stage prepares the next. Two A/D readings become 334
// and 335, then half steps of main intensity bring channel 8 into its window, and the intensity
// found there is used while constant 336 is bisected. The bisection needs service requests
// switched on and old warnings drained before its first try, and they are switched off again on
// success and on failure. Records are written only after all three values are known, so a run that
// fails in a measurement logs none.
constexpr const char* kRevision = rev::mcp_cutoff;
constexpr double kStartIntensity = 45.5;
constexpr const char* kPreset = "mcalconstant 334:4098,335:4098,336:100";
constexpr const char* kWrite334 = "mcalconstant 334: %d";
constexpr const char* kWrite335 = "mcalconstant 335: %d";
constexpr const char* kFastSweep = "trace1 desc:l1;tbmain time:5e-9";
constexpr const char* kSlowSweep = "tbmain time:5e-3;intens character:0";
constexpr const char* kMainIntensity = "intensity main:%g";
constexpr const char* kCharIntensity = "intensity character:36";
constexpr const char* kWarningOn = "intensity main:%g;srqmask inwarn:on";
// Tries go out with two decimals, so 57.5 is sent as 57.50.
constexpr const char* kTry = "mcalconstant %d:%.2f;abstouch 7,20";
constexpr const char* kWriteLimit = "mcalconstant %d:%.2f";
constexpr const char* kWarningOff = "srqmask inwarn:off";
constexpr const char* kDone = "intensity main:0;trace1 desc:undef";
// %.3g keeps three significant digits in the log only: 59.93 is logged as 59.9 and 4012 as
// 4.01e+03, while the unit gets the fuller value.
constexpr const char* kRecord = "P;%d;%.3g;;;;;;Info Only - Calconstant %d;";
constexpr int kLimitConstant = 336;
constexpr double kLimitLow = 50;
constexpr double kLimitSpan = 20;
constexpr int kEventIntensityWarning = 659;
constexpr int kReadings = 5;
constexpr const char* kNoWindow = "MCP CURRENT NOT IN WINDOW AT ANY MAIN INTENSITY 0 TO 100";
constexpr const char* kWarningsGoOn = "INTENSITY WARNING SRQS DO NOT STOP";

// Averages five readings of channel 8. The integer division drops the fraction, so a sum of 10009
// gives 2001. The result is stored only when all readings succeed.
[[nodiscard]] int16_t mcp_mean(int* mean) {
  long sum = 0;
  for (int i = 0; i < kReadings; ++i) {
    progress_phase("MCP CURRENT READING", i + 1, kReadings);
    int a = 0;
    VELK_TRY(read_atod(8, &a));
    sum += a;
  }
  *mean = static_cast<int>(sum / kReadings);
  return 0;
}

// Step 3: moves the main intensity by half steps until channel 8 is in its window.
[[nodiscard]] int16_t find_intensity(double* intensity) {
  // Each pass measures first and then sends the next intensity, so the first reading belongs to
  // whatever the unit was set to. In the test it reads 1912 at 50, too low, which steps 45.5 down
  // to 45. The reading there is 2012, too high, and the search climbs to 47.
  for (int steps = 0;; ++steps) {
    int m = 0;
    VELK_TRY(mcp_mean(&m));
    const double next = mcp_next_intensity(*intensity, m);
    // Two ways to give up are needed. A reading that stays low walks from 45.5 to 0 in 91 half
    // steps and is stopped by the range, while one that swings across the window stays in range
    // and is stopped by the step count.
    if (next < kIntensityMin || next > kIntensityMax || steps >= kMaxIntensitySteps) {
      set_error_text(kNoWindow);
      return -1;
    }
    *intensity = next;
    VELK_TRY(dut_writef(kMainIntensity, *intensity));
    // Tests the reading taken before the last command. In the window the next intensity equals the
    // present one, so 47 is simply sent a second time.
    if (mcp_in_window(m)) return 0;
  }
}

// Waits out the warnings pending from before: one-second waits until none comes. A unit
// that goes on warning is told to stop and the test ends.
[[nodiscard]] int16_t drain_warnings() {
  for (int drained = 0;; ++drained) {
    const int16_t status = DutWait(nullptr, 1);
    // VELK_TRY ends the function on a failure but lets a positive status through. Zero means the
    // second passed quietly.
    VELK_TRY(status);
    if (status == 0) return 0;
    // Checked after the wait, so with a limit of ten the eleventh warning ends the test.
    if (drained >= kMaxDrainedWarnings) {
      // Asked no more, the unit stops warning.
      VELK_TRY(dut_writef("%s", kWarningOff));
      set_error_text(kWarningsGoOn);
      return -1;
    }
  }
}

[[nodiscard]] int16_t bisect(int constant, double low, double span, double intensity,
                             double* value) {
  WarningBisection b(low, span);
  VELK_TRY(DutSrqOK());
  VELK_TRY(dut_writef(kWarningOn, intensity));
  // A warning left over from before would be taken for the answer to the first try.
  VELK_TRY(drain_warnings());
  while (b.more()) {
    char command[60];
    std::snprintf(command, sizeof command, kTry, constant, b.next());
    VELK_TRY(dut_writef("%s", command));
    // Starts at a value other than 659, so a wait that reports no event counts as no warning.
    int16_t event = -1;
    VELK_TRY(DutWait(&event, 1));
    VELK_TRY(title_set(command, nullptr));
    // A warning moves the search up and silence moves it down. From 50 with a span of 20 the first
    // try is 60; no warning there leads to 55, and a warning at 55 leads to 57.50.
    b.warned(event == kEventIntensityWarning);
  }
  *value = b.result();
  // The last value tried need not be the result, so the result is written once more.
  VELK_TRY(dut_writef(kWriteLimit, constant, *value));
  VELK_TRY(DutWait(nullptr, 1));
  VELK_TRY(DutSrqNOK());
  VELK_TRY(dut_writef("%s", kWarningOff));
  return 0;
}

// The bisection with the bracket closed on every failure.
[[nodiscard]] int16_t intensity_limit(double intensity, double* value) {
  // A failure inside bisect can leave service requests switched on, so they are switched off here.
  // The status of that call is ignored and the original failure is returned.
  if (bisect(kLimitConstant, kLimitLow, kLimitSpan, intensity, value) == -1) {
    DutSrqNOK();
    return -1;
  }
  return 0;
}

[[nodiscard]] int16_t log_constant(int constant, double value) {
  char record[80];
  std::snprintf(record, sizeof record, kRecord, constant, value, constant);
  return Logd(record);
}

}  // namespace

int16_t mcp_cutoff() {
  VELK_TRY(data_header(kRevision));
  double intensity = kStartIntensity;
  VELK_TRY(dut_writef("%s", kPreset));
  VELK_TRY(DutIgnore(nullptr));

  int a = 0, b = 0;
  VELK_TRY(read_atod(10, &a));
  VELK_TRY(dut_writef(kWrite334, a));
  VELK_TRY(dut_writef("%s", kFastSweep));
  // Channel 9 is to be read on the fast sweep, so the unit gets a second after the change.
  delay_seconds(1);
  VELK_TRY(read_atod(9, &b));
  VELK_TRY(dut_writef(kWrite335, b));

  VELK_TRY(title_set("Setting main sweep intensity", nullptr));
  VELK_TRY(dut_writef("%s", kSlowSweep));
  VELK_TRY(find_intensity(&intensity));

  // The slow sweep command set the character intensity to 0 for the channel 8 search. It is raised
  // again before the bisection.
  VELK_TRY(dut_writef("%s", kCharIntensity));
  VELK_TRY(title_set("Setting calconstant 336", nullptr));
  double c = 0;
  VELK_TRY(intensity_limit(intensity, &c));

  VELK_TRY(dut_writef("%s", kDone));
  VELK_TRY(log_constant(334, a));
  VELK_TRY(log_constant(335, b));
  VELK_TRY(log_constant(kLimitConstant, c));
  VELK_TRY(init_dut());
  VELK_TRY(title_set("Intensity Limit Calibration Completed successfully.", nullptr));
  VELK_TRY(wait_return_line(""));
  return 0;
}
