// What the two forms of the event query share (d_event.cpp, d_event_early.cpp): its
// failure, the reply copy and the event number's digits. Inside the DUT link only.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>

inline constexpr int16_t kErrEventQuery = 15;
inline constexpr const char* kEventFailed = "(Event query failed)";

inline void event_copy_cut(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  std::snprintf(out, size, "%s", text);
}

// The value of the digit run at text (stops before it would overflow 16 bits).
inline int16_t event_digits_value(const char* text) {
  int32_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    v = v * 10 + (*text - '0');
    if (v > INT16_MAX) return INT16_MAX;
  }
  return static_cast<int16_t>(v);
}
