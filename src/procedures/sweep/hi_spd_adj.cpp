// Sets the delayed sweep up magnified at 10 ns/div for the operator to check the high
// speed timing linearity and adjust R1410 by the manual. It measures nothing itself.
#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"

namespace {

constexpr const char* kRevision = rev::hi_spd_adj;
const char* const kSetup[] = {"trace1 desc:l", "trace2 desc:trace1vswin1",
                              "tbmain time:10e-9,magnifier:off", "tbdelay time:10e-9,mag:on,pos:2",
                              "tbdisplay view:delay"};
const char* const kCheck[] = {"Check timing linearity. See manual for procedure",
                              "to determine timing linearity.", nullptr};
const char* const kAdjust[] = {"If necessary, adjust high speed timing pot R1410",
                               "on the A14 Timbase Board according to procedure found",
                               "in the manual.", nullptr};

}  // namespace

int16_t hi_spd_adj() {
  VELK_TRY(data_header(kRevision));
  for (const char* c : kSetup) VELK_TRY(DutWrite(c));
  VELK_TRY(touch_key(6));
  VELK_TRY(wait_return(kCheck));
  VELK_TRY(wait_return(kAdjust));
  return 0;
}
