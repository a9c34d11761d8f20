// Calibrates the main trigger's three sensitivity constants (52, 51, 50) so that the
// trigger just stops firing on the synthesizer's test amplitudes, then reruns the
// "triggers" autocal.
#include "procedures/cal/cal_lib.h"
#include "testlib/test_entries.h"

namespace {

constexpr int kSetup[] = {1, 3, 5, 6, 7, 9, 13, 16, 17, 18, 19, -1};
constexpr TrigSens kMain = {rev::trig_sens_main, {52, 51, 50}, kSetup, "MAIN"};

}  // namespace

int16_t trig_sens_main() {
  return trig_sens(kMain);
}
