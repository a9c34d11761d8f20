// printf-style formatting helpers shared by the executive and the configuration.
#include "ui/text_format.h"

#include <cstdarg>
#include <cstdio>

std::string text_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  // The measuring pass uses up the argument list it is given, so it runs on a copy and leaves ap
  // unread for the pass that writes.
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // The extra byte takes vsnprintf's terminating zero; the last resize drops it again.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, ap);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap);
  return out;
}

void text_printf_to(char* buf, size_t size, const char* format, ...) {
  if (size == 0) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, size, format, ap);
  va_end(ap);
}
