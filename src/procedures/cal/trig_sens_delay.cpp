// Calibrates the first delayed trigger's three sensitivity constants (55, 54, 53) so that
// the trigger just stops firing on the synthesizer's test amplitudes, then reruns the
// "triggers" autocal.
#include "procedures/cal/cal_lib.h"
#include "testlib/test_entries.h"

namespace {

constexpr int kSetup[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 19, -1};
constexpr TrigSens kDelay = {rev::trig_sens_delay, {55, 54, 53}, kSetup, "1DELAY"};

}  // namespace

int16_t trig_sens_delay() {
  return trig_sens(kDelay);
}
