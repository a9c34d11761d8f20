// The DUT's internal calibrations: a named autocal routine, and the self calibration
// that brings the DUT into enhanced accuracy.
#include <cstdio>
#include <cstring>

#include "dutlink/dut.h"
#include "testlib/dut_format.h"
#include "testlib/services.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace {

constexpr int16_t kOperationComplete = 66;
constexpr int16_t kSelfCalPassed = 461;
constexpr int16_t kSelfCalWarmup = 236;
constexpr int16_t kSelfCalNoPlugin = 484;
constexpr int16_t kSelfCalSeconds = 600;

}  // namespace

int16_t autocal_run(const char* routine, int show) {
  if (DutWrite("srqmask opcmpl:on") == -1) return -1;
  DutSrqOK();
  if (dut_writef("autocal %s", routine) == -1) {
    DutSrqNOK();
    return -1;
  }
  progress_phasef("AUTOCAL %.30s", routine);
  int16_t status = DutWait(nullptr, 200);
  DutSrqNOK();
  bool passed = status == kOperationComplete;
  if (!passed) error_textf("AUTOCAL %s ROUTINE FAILED.", routine);
  if (DutWrite("srqmask opcmpl:off") == -1) return -1;
  if (show == 1) {
    char title[81];
    std::snprintf(title, sizeof title, "Autocal %s calibration %s", routine,
                  passed ? "completed." : "FAILED.");
    title_set(title, nullptr);
    wait_return_line("");
  }
  // The routine's own text stays the current error: it names what failed, where the
  // catalogue's "failed test" would not.
  return passed ? 0 : -1;
}

int16_t enhanced_cal() {
  return enhanced_cal_with({"ENHANCED ACCURACY NOT AVAILABLE UNTIL AFTER WARMUP.",
                            "ENHANCED ACCURACY REQUIRES AN 58K PLUGIN.",
                            "ENHANCED ACCURACY FAILED."});
}

int16_t enhanced_cal_with(const EnhancedTexts& texts) {
  char reply[kDutReplySize];
  if (DutWrite("calstatus?") == -1) return -1;
  if (DutRead(reply) == -1) return -1;
  if (std::strncmp(reply, "CALSTATUS ENHANCED", 18) == 0) return 0;

  // The reply to the mask query is itself the command that restores the mask.
  char restore[kDutReplySize];
  if (DutWrite("srqmask?opcmpl") == -1) return -1;
  if (DutRead(restore) == -1) return -1;

  DutSrqOK();
  title_set("Executing Auto Calibration", nullptr);
  if (DutWrite("srqmask opcmpl:on;selfcal force") == -1) {
    DutSrqNOK();
    (void)DutWrite(restore);
    return -1;
  }
  int16_t event = -1;
  progress_phase("SELF CALIBRATION");
  int16_t status = DutWait(&event, kSelfCalSeconds);
  DutSrqNOK();
  title_body_clear();
  if (status == -1) {
    (void)DutWrite(restore);
    return -1;
  }
  if (event == kSelfCalPassed) return DutWrite(restore) == -1 ? -1 : 0;
  set_error_text(event == kSelfCalWarmup     ? texts.warmup
                 : event == kSelfCalNoPlugin ? texts.plugin
                                             : texts.failed);
  (void)DutWrite(restore);
  return -1;
}
