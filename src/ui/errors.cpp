// The current error's presentation: shown later under a header by whoever gives up.
#include "ui/errors.h"

#include <cstdio>
#include <vector>

#include "ui/prompts.h"
#include "ui/screen.h"

void show_error(const char* header) { show_error_detail(header, nullptr); }

void show_error_detail(const char* header, LineList more) {
  const int16_t number = get_error_number();
  title_set(header, nullptr);
  char number_line[32] = "";
  if (number != kRuntimeTextNumber)
    std::snprintf(number_line, sizeof number_line, "MESSAGE NUMBER: %d", number);
  std::vector<const char*> lines = {number_line, error_text_of(number)};
  // The error's own lines stay on the rows they have alone (row 4 for one line or two);
  // more lines go under them. Without a text the body has the number line only, and
  // nothing follows it.
  constexpr int kRow = 4;
  if (lines[1] && more)
    for (LineList p = more; *p; ++p) lines.push_back(*p);
  lines.push_back(nullptr);
  error_body_wait_at(lines.data(), kRow);
  title_clear();
}

void system_error() { show_error("VELK SYSTEM ERROR"); }
