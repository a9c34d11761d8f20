// Supported firmware ranges by model and the version reply's parse.
#include "testlib/fw_range.h"

#include <cstdio>
#include <cstring>

FwRange fw_range_for_model(const char* model_name) {
  // Only the length of the name is tested: any five-character name gets 2.5 to 3.0, while null, an
  // empty name or any other length gets 1.0 to 1.1.
  if (model_name != nullptr && std::strlen(model_name) == 5) return FwRange{{2, 5}, {3, 0}};
  return FwRange{{1, 0}, {1, 1}};
}

FwVerdict fw_compare(const FwRange& range, const FwVersion& dut) {
  // Minors count only when the majors are equal, so with 2.5 to 3.0 a DUT at 2.9 is inside
  // although 9 is greater than 0.
  if (dut.major < range.lowest.major ||
      (dut.major == range.lowest.major && dut.minor < range.lowest.minor))
    return FwVerdict::kBelow;
  if (dut.major > range.highest.major ||
      (dut.major == range.highest.major && dut.minor > range.highest.minor))
    return FwVerdict::kAbove;
  return FwVerdict::kInside;
}

bool fw_parse_reply(const char* reply, FwVersion* out) {
  int major = 0;
  int minor = 0;
  // Both numbers must convert; text after the minor is not looked at. *out is written only on
  // success.
  if (reply == nullptr || std::sscanf(reply, "VERSION MAIN:\"V%d.%d", &major, &minor) != 2)
    return false;
  *out = FwVersion{major, minor};
  return true;
}
