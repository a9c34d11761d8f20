// Field splitting, the date-and-time printing and the -date argument of the report program.
#include "report/rpt_text.h"

#include "report/rpt_out.h"

namespace {

// Stopping at one character keeps a field of blanks from becoming empty: "   " gives " ". Only
// spaces are removed, not tabs.
std::string_view trim_trailing_blanks(std::string_view f) {
  std::size_t n = f.size();
  while (n > 1 && f[n - 1] == ' ') --n;
  return f.substr(0, n);
}

}  // namespace

int split_fields(std::string_view text, char sep, std::string_view* table, int max) {
  int count = 0;
  std::size_t start = 0;
  // Stops one short of max to leave room for the rest of the text, stored after the loop:
  // "a;b;c;d" with max 3 gives "a", "b" and "c;d". The stored views point into the caller's text.
  while (count < max - 1) {
    std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) break;
    table[count++] = trim_trailing_blanks(text.substr(start, at - start));
    start = at + 1;
  }
  table[count++] = trim_trailing_blanks(text.substr(start));
  return count;
}

void format_dt(RptOut& out, std::string_view dt) {
  std::size_t blank = dt.find(' ');
  if (blank == std::string_view::npos) {
    out.put(dt);
    return;
  }
  out.put(dt.substr(0, blank));
  out.put(' ');
  std::string_view time = dt.substr(blank + 1);
  time = time.substr(0, time.find(' '));
  time = time.substr(0, 6);
  for (std::size_t i = 0; i < time.size(); ++i) {
    if (i > 0 && i % 2 == 0) out.put(':');
    out.put(time[i]);
  }
}

bool normalise_date(std::string_view arg, std::string& filter) {
  std::string_view parts[kRptFields];
  // Split with room to spare, so that "1/5/88/1" counts as four parts and is refused instead of
  // ending in "88/1".
  int n = split_fields(arg, '/', parts, kRptFields);
  if (n != 3) return false;
  std::string result;
  for (int i = 0; i < 3; ++i) {
    if (parts[i].empty()) return false;
    if (i > 0) result += '/';
    if (parts[i].size() < 2) result += '0';
    result += parts[i];
  }
  // Assigned only once all three parts have passed, which keeps the filter untouched on failure.
  filter = result;
  return true;
}
