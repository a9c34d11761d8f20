// The operator's key adjustment of one of the DUT's ACVS values.
#include "dutlink/dut.h"
#include "testlib/dut_format.h"
#include "testlib/services.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr int kAcvsMax = 4095;

}  // namespace

AdjustKeysShown::AdjustKeysShown() {
  adjust_keys_show(1);
}

AdjustKeysShown::~AdjustKeysShown() {
  adjust_keys_clear();
}

int16_t acvs_adjust(int index, int* value, int step) {
  AdjustKeysShown keys;
  int change = 0;
  long long v = *value;
  for (;;) {
    // The first pass adds 0, so the starting value is clamped and sent before any key is read.
    // From 4090, a change of 1 with step 10 gives 4100, which beeps and becomes 4095.
    v += static_cast<long long>(change) * step;
    if (v <= 0) {
      beep();
      v = 0;
    }
    if (v >= kAcvsMax) {
      beep();
      v = kAcvsMax;
    }
    // A failed write leaves *value as the caller gave it, whatever earlier passes sent.
    if (dut_writef("setacvs %d: %d", index, static_cast<int>(v)) == -1) return -1;
    change = adjust_key_get();
    if (change == 0) break;
  }
  *value = static_cast<int>(v);
  return 0;
}
