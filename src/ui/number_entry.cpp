// The grammar of a number typed on the prompt line, checked after every keystroke, and
// the value of a finished entry.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "ui/prompts.h"

namespace {

constexpr size_t kMaxEntry = 39;
constexpr long kMaxExponent = 38;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The text without its one allowed leading "+" and the blanks before the mantissa.
const char* number_start(const char* text) {
  const char* p = text;
  if (*p == '+') ++p;
  while (is_blank(*p)) ++p;
  return p;
}

// The exponent after the first e or E, saturated so a long digit run cannot overflow.
long exponent_of(const char* e) {
  const char* p = e + 1;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long v = 0;
  for (; is_digit(*p); ++p) v = v > 100000 ? v : v * 10 + (*p - '0');
  return negative ? -v : v;
}

}  // namespace

bool number_text_acceptable(const char* text) {
  if (!text) return false;
  if (std::strlen(text) > kMaxEntry) return false;
  for (const char* start : {"-", "+", ".", "+.", "-."})
    if (std::strcmp(text, start) == 0) return true;

  const char* p = number_start(text);
  if (*p == '-') ++p;
  int digits = 0;
  int points = 0;
  for (; is_digit(*p) || *p == '.'; ++p) {
    if (*p == '.') {
      if (++points > 1) return false;
    } else {
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    const char* e = p++;
    if (*p == '+' || *p == '-') ++p;
    while (is_digit(*p)) ++p;
    if (*p) return false;
    return exponent_of(e) <= kMaxExponent;
  }
  return *p == '\0';
}

double number_text_value(const char* text) {
  if (!text) return 0.0;
  const char* p = number_start(text);
  const char* end = p + std::strlen(p);
  // from_chars reads the mantissa and a complete exponent whatever the locale; a bare
  // "e" or "e-" at the end is left unread, which is an exponent of 0.
  double value = 0.0;
  const auto r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    const bool negative = *p == '-';
    const char* e = std::strpbrk(p, "eE");
    const bool tiny = e && exponent_of(e) < 0;
    value = tiny ? 0.0 : HUGE_VAL;
    if (negative) value = -value;
  } else if (r.ec != std::errc()) {
    value = 0.0;
  }
  return value;
}
