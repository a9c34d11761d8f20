// Lets the operator adjust the spot shift (R600, R1527) while the DUT switches the spots
// once a second, for at most 21 switches.
#include "logging/datalog.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Puts the DUT into a display with two switched spots and keeps switching them while the operator
// turns the trimmers, until Return is pressed or the switch count runs out. Both ways out send
// kLeave, but the character intensity is set only after Return. Nothing is judged or logged beyond
// the header.
constexpr const char* kRevision = rev::spot_shift;
constexpr const char* kTouches = "abstouch 0,16;abstouch 6,16;abstouch 8,9;abstouch 6,6";
constexpr const char* kSwitchesOn = "mcalconstant 1000:0,2000:150";
constexpr const char* kSpotOn = "mcalconstant 1000: 4095";
constexpr const char* kSpotOff = "mcalconstant 1000:0";
constexpr const char* kLeave = "abstouch 0,16;abstouch 0,16";
constexpr const char* kCharIntensity = "intensity character: 25";
constexpr const char* kTooLong = "MAXIMUM ADJUSTMENT TIME EXCEEDED WHILE ADJUSTING SPOT SHIFT.";
constexpr int kMaxToggles = 21;

const char* const kBody[] = {"Adjust R600 on A12 Vertical Board and R1527 on A14 Timebase",
                             "Board for mininum shift in spots on the DUT display.", "",
                             "Press <Return> to continue", nullptr};

// One on and off pair counts as one switch. The first 20 return 0 and the 21st gives up, sending
// kLeave here because the error return skips the one in spot_shift.
[[nodiscard]] int16_t toggle(int* toggles) {
  VELK_TRY(dut_writef("%s", kSpotOn));
  delay_seconds(1);
  VELK_TRY(dut_writef("%s", kSpotOff));
  if (++*toggles < kMaxToggles) return 0;
  VELK_TRY(dut_writef("%s", kLeave));
  set_error_text(kTooLong);
  return -1;
}

}  // namespace

int16_t spot_shift() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set("Adjust spot shift", nullptr));
  VELK_TRY(dut_writef("%s", kTouches));
  VELK_TRY(dut_writef("%s", kSwitchesOn));
  VELK_TRY(body_show(kBody));
  int toggles = 0;
  // The count lives outside the lambda so that it carries over from one call to the next.
  VELK_TRY(repeat_until_return([&toggles] { return toggle(&toggles); }));
  VELK_TRY(dut_writef("%s", kLeave));
  VELK_TRY(dut_writef("%s", kCharIntensity));
  VELK_TRY(body_clear());
  return 0;
}
