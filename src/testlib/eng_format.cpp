// SI-prefix formatting: the mantissa of the exponential form is shifted so that the
// exponent becomes a multiple of three.
#include "testlib/eng_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* prefix_of(int exponent) {
  static const char* const kPrefixes[] = {"a", "f", "p", "n", "u", "m", "",
                                          "k", "M", "G", "T", "P", "E"};
  int i = (exponent + 18) / 3;
  if (i < 0 || i > 12) return "";
  return kPrefixes[i];
}

}  // namespace

const char* eng_format(double value, int digits) {
  static char result[48];
  if (digits < 1) digits = 1;
  if (digits > 12) digits = 12;

  if (!std::isfinite(value) || value > 1e18 || value < -1e18) {
    std::snprintf(result, sizeof result, "%1.*le", digits - 1, value);
    return result;
  }

  const char* sign = "";
  if (value < 0) {
    sign = "-";
    value = -value;
  }
  if (value < 1e-18) value = 0.0;

  // The exponent is read back from the printed text, so rounding up (9.9996 to "1.00e+01")
  // moves the value into the next decade as the reader sees it.
  char text[32];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  char* e_mark = std::strchr(text, 'e');
  int exponent = static_cast<int>(std::strtol(e_mark + 1, nullptr, 10));
  *e_mark = '\0';

  char mantissa_digits[16];
  int n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '.') mantissa_digits[n++] = *p;
  }
  mantissa_digits[n] = '\0';

  int k = (exponent + 18) % 3;
  int int_len = 1 + k;
  char mantissa[24];
  int m = 0;
  for (int i = 0; i < int_len; ++i) mantissa[m++] = i < n ? mantissa_digits[i] : '0';
  if (n > int_len) {
    mantissa[m++] = '.';
    for (int i = int_len; i < n; ++i) mantissa[m++] = mantissa_digits[i];
  }
  mantissa[m] = '\0';

  std::snprintf(result, sizeof result, "%s%s%s", sign, mantissa, prefix_of(exponent - k));
  return result;
}
