// Shared pieces of the display, CRT and vertical tests.
#include "procedures/display/display_lib.h"

#include <cstdio>

#include "dutlink/dut.h"
#include "ui/menu.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "ui/errors.h"

namespace {

// Apart from the yes/no menu, these helpers work on their arguments alone: they hold no state and
// send nothing to the DUT, so a procedure must keep the returned value and pass it in again for
// the next step.
const char* const kYesNo[] = {"Yes", "No", nullptr};

}  // namespace

bool menu_yes(bool default_yes) {
  return menu_select(kYesNo, default_yes ? 0 : 1) == 0;
}

int vert_gain_mean(int left, int center) {
  return (left + center) / 2;
}

const char* vert_gain_summary(int left, int center) {
  if (left && center) return "Left and Center Slots FAILED";
  if (left) return "Left Slot FAILED";
  if (center) return "Center Slot FAILED";
  return "PASSED";
}

int grat_light_start(double constant3) {
  // The cast drops the fraction before the range check: 150.1 gives 2401, while 256 gives 4096 and
  // falls back to 2500.
  const int v = static_cast<int>(constant3 * 16);
  return v < 0 || v > 4095 ? 2500 : v;
}

int grat_light_constant(int acvs) {
  return acvs / 16;
}

double writing_rate_start(double constant138) {
  return constant138 > kWritingRateHigh ? kWritingRateHigh : constant138;
}

double writing_rate_step(double value, int key, int* warning) {
  // The key is itself the signed move: 98 with key 5 reaches 103, is held at 100 and sets the
  // warning to 1.
  value += key;
  *warning = 0;
  if (value > kWritingRateHigh) {
    *warning = 1;
    value = kWritingRateHigh;
  } else if (value < kWritingRateLow) {
    *warning = -1;
    value = kWritingRateLow;
  }
  return value;
}

std::string crt_curve(const char* head, int n1, const char* pair1, int n2, const char* pair2) {
  std::string s = head;
  for (int i = 0; i < n1; ++i) s += pair1;
  for (int i = 0; i < n2; ++i) s += pair2;
  return s;
}

bool cursor_delta_passes(double measured, double low, double high) {
  return low <= measured && measured <= high;
}

bool mcp_in_window(int m) {
  return kMcpLow <= m && m <= kMcpHigh;
}

double mcp_next_intensity(double intensity, int m) {
  // A reading below the window lowers the intensity and one above it raises it, so the search
  // relies on the reading falling as intensity rises.
  if (m < kMcpLow) return intensity - 0.5;
  if (m > kMcpHigh) return intensity + 0.5;
  return intensity;
}
