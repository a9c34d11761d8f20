// As found and as left for the procedures: the quantities of the running test, and the
// records handed to the as-found log.
#include "testlib/as_found.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

#include "logging/asfound_log.h"
#include "ui/errors.h"

namespace {

// The as-found texts of the running test by quantity ("step number;name").
struct Quantities {
  long test = -2;
  std::map<std::string, std::string> found;
};

Quantities& quantities() {
  static Quantities q;
  // A different offset means another test is running, so the texts of the previous one are dropped
  // on first use and no call is needed at test start.
  if (q.test != afl_test_offset()) {
    q.test = afl_test_offset();
    q.found.clear();
  }
  return q;
}

// The step's number and name (fields 2 and 9).
std::string quantity_of(const char* step) {
  // Counted from 0, so "P;1;3; ;-1; ;1; ;Info Only A to D GAIN;;" gives "1;Info Only A to D GAIN".
  // Missing fields stay empty and text after the ninth is ignored.
  std::string fields[9];
  int i = 0;
  for (const char* p = step; *p != '\0' && i < 9; ++p) {
    if (*p == ';')
      ++i;
    else if (i < 9)
      fields[i] += *p;
  }
  return fields[1] + ";" + fields[8];
}

void write(const char* step, char adjusted) {
  const int16_t number = get_error_number();
  const char* before = nullptr;
  get_error_text(&before);
  // Copied before the log is touched, since a failing afl_step() brings an error of its own.
  const std::string saved = before != nullptr ? before : "";
  if (afl_step(step, adjusted) == 0) return;
  system_error();
  // A run-time text has to be put back by its words; other errors come back by number alone.
  if (number == kRuntimeTextNumber)
    set_error_text(saved.c_str());
  else
    set_error_number(number);
}

std::string formatted(const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

}  // namespace

bool as_found(const char* step) {
  Quantities& q = quantities();
  const std::string key = quantity_of(step);
  if (q.found.count(key) != 0) return false;
  // Stored before the write, so a record that fails to reach the log still counts as the as-found
  // and is not tried again.
  q.found[key] = step;
  // The 0 marks an as-found record; as-left records carry 'A' or 'N'.
  write(step, 0);
  return true;
}

bool as_foundf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string step = formatted(format, args);
  va_end(args);
  return as_found(step.c_str());
}

void as_left(const char* step, bool adjusted) {
  write(step, adjusted ? 'A' : 'N');
}

void as_leftf(bool adjusted, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string step = formatted(format, args);
  va_end(args);
  as_left(step.c_str(), adjusted);
}

void as_left_unchanged(const char* step) {
  Quantities& q = quantities();
  const auto found = q.found.find(quantity_of(step));
  if (found != q.found.end()) write(found->second.c_str(), 'N');
}
