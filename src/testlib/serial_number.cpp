// Serial-number conversions between the DUT's constants and the station's text.
#include "testlib/serial_number.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool whole_0_to_9999(double v) {
  return std::isfinite(v) && v >= 0.0 && v <= 9999.0 && std::floor(v) == v;
}

}  // namespace

void serial_from_constants(float c136, float c137, char* out) {
  // A 137 outside 0..9999 would not fit the buffer, or would print a sign; such a unit
  // is treated like one whose serial constants were never set.
  if (c136 > 200.0f && c136 < 300.0f && whole_0_to_9999(c137)) {
    std::snprintf(out, kSerialBufSize, "B0%.0f%04.0f", static_cast<double>(c136 - 200.0f),
                  static_cast<double>(c137));
    return;
  }
  std::snprintf(out, kSerialBufSize, "B010000");
}

bool serial_text_acceptable(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  if (std::strstr(text, "..") != nullptr) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 32 || *p == 127) return false;
    if (*p == '/' || *p == '\\' || *p == ':' || *p == ';') return false;
  }
  return true;
}

bool serial_constants_from_text(const char* text, char* digit, float* last_four) {
  char c = 0;
  float f = 0;
  if (std::strncmp(text, "B0", 2) != 0) return false;
  if (std::sscanf(text, "B0%c%f", &c, &f) != 2) return false;
  if (c < '0' || c > '9' || !whole_0_to_9999(f)) return false;
  *digit = c;
  *last_four = f;
  return true;
}
