// The current error's presentation: shown later under a header by whoever gives up.
#include "ui/errors.h"

#include <cstdio>

#include "ui/prompts.h"
#include "ui/screen.h"

void show_error(const char* header) {
  const int16_t number = get_error_number();
  title_set(header, nullptr);
  char number_line[32] = "";
  if (number != kRuntimeTextNumber)
    std::snprintf(number_line, sizeof number_line, "MESSAGE NUMBER: %d", number);
  const char* lines[] = {number_line, error_text_of(number), nullptr};
  error_body_wait(lines);
  title_clear();
}

void system_error() { show_error("VELK SYSTEM ERROR"); }
