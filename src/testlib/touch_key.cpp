// Presses on the DUT's touch panel, by number.
#include "dutlink/dut.h"
#include "testlib/services.h"

namespace {

const char* const kPresses[] = {
    "abstouch 1,17", "abstouch 1,18", "abstouch 2,18", "abstouch 3,18", "abstouch 4,18",
    "abstouch 2,17", "abstouch 3,17", "abstouch 4,17", "abstouch 5,17", "abstouch 5,18",
};

}  // namespace

int16_t touch_key(int n) {
  const char* command = (n >= 1 && n <= 10) ? kPresses[n - 1] : "";
  if (DutWrite(command) == -1) return -1;
  return 0;
}
