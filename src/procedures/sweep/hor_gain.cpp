// Checks the horizontal gain of the CENTER and RIGHT plug-in channels against the LEFT
// one (the plus fourth XY trace within 0.06 div of its graticule, as the operator judges)
// and lets the operator adjust each channel's constant with the INC/DEC keys.
#include <cstdio>

#include "dutlink/dut.h"
#include "testlib/as_found.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "procedures/sweep/sweep_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::hor_gain;
constexpr int kGainAcvs = 18;
constexpr const char* kPassRecord = "P;%d;%d; ; ; ; ; ;INFO ONLY - CAL CONSTANT;";
constexpr const char* kFailRecord = "F;%d;%d; ; ; ; ; ;INFO ONLY - CAL CONSTANT;";
constexpr const char* kWriteConstant = "mcalconstant %d:%d";

const char* const kLeft[] = {"Adjust the LEFT Signal Standardizer ", "for 6 division display.",
                             nullptr};
const char* const kCenterTrace[] = {"Adjust CENTER Signal Standardizer to place bright trace",
                                    "near the center graticule.  Position the minus fourth",
                                    "trace over the minus fourth graticule line.", nullptr};
const char* const kMoveToRight[] = {"Turn off the DUT power and move the CENTER Signal",
                                    "Standardizer to the RIGHT slot. Then turn on the DUT",
                                    "power and allow completion of its power up sequence.",
                                    nullptr};
const char* const kRightTrace[] = {"Adjust RIGHT Signal Standardizer to place bright trace",
                                   "near the center graticule.  Position the minus fourth",
                                   "trace over the minus fourth graticule line.", nullptr};
const char* const kPassFail[] = {"Pass", "Fail", nullptr};
const char* const kAdjustBody[] = {"Using the increment/decrement keys on the keyboard, adjust",
                                   "gain until the traces are -EXACTLY- on the graticules.",
                                   nullptr};

// A pass: its title, the XY display, the constant, and the operator's set-up.
struct GainPass {
  const char* title;
  const char* display;
  int constant;
  LineList setup[2];  // shown one after the other, each waiting for Return
};
const GainPass kPasses[] = {
    {"Testing CENTER horizontal gain", "TRACE1 DESC:LvsC", 26, {kCenterTrace, nullptr}},
    {"Testing RIGHT horizontal gain", "TRACE1 DESC:LvsR", 27, {kMoveToRight, kRightTrace}},
};

// Checks and, if the operator wants, adjusts one channel. *result: 0 passed or adjusted,
// -1 failed and left as it was; *value: the channel's constant, adjusted or as read.
[[nodiscard]] int16_t gain_pass(const GainPass& pass, int* result, int* value) {
  VELK_TRY(title_set(pass.title, nullptr));
  VELK_TRY(DutWrite(pass.display));
  for (LineList lines : pass.setup)
    if (lines != nullptr) VELK_TRY(wait_return(lines));

  VELK_TRY(title_set("If the plus fourth trace is within 0.06 divisions of the",
                     "plus fourth graticule line then the test PASSES."));
  const bool passed = menu_select(kPassFail, 0) == 0;
  *result = passed ? 0 : -1;
  VELK_TRY(title_set(
      passed ? "HORIZONTAL GAIN verification PASSED." : "HORIZONTAL GAIN verification FAILED.",
      "Do you wish to adjust?"));
  const bool adjust = sweep_ask_yes_no(!passed);
  VELK_TRY(title_body_clear());

  float constant = 0;
  VELK_TRY(get_calconst(pass.constant, &constant));
  *value = static_cast<int>(constant);
  as_foundf(passed ? kPassRecord : kFailRecord, pass.constant, *value);
  if (adjust) {
    *result = 0;
    VELK_TRY(body_show(kAdjustBody));
    VELK_TRY(acvs_adjust(kGainAcvs, value, -1));
    VELK_TRY(dut_writef(kWriteConstant, pass.constant, *value));
  }
  as_leftf(adjust, *result == 0 ? kPassRecord : kFailRecord, pass.constant, *value);
  return 0;
}

}  // namespace

int16_t hor_gain() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set("Testing horizontal gain", nullptr));
  VELK_TRY(DutWrite("trace1 desc:l"));
  VELK_TRY(wait_return(kLeft));

  bool failed = false;  // a pass so far failed without adjustment
  for (const GainPass& pass : kPasses) {
    int result = 0;
    int value = 0;
    VELK_TRY(gain_pass(pass, &result, &value));
    failed = failed || result == -1;
    char record[80];
    std::snprintf(record, sizeof record, failed ? kFailRecord : kPassRecord, pass.constant, value);
    VELK_TRY(Logd(record));
    VELK_TRY(body_clear());
  }
  VELK_TRY(DutWrite("Clear all"));
  return failed ? test_failed() : 0;
}
