// Formatted DUT commands, queries and error texts.
#include "testlib/dut_format.h"

#include <cstdarg>
#include <cstdio>

#include "dutlink/dut.h"
#include "testlib/procedure.h"
#include "ui/errors.h"

namespace {

// The longest line the tests send is 4533 characters.
constexpr int kCommandSize = 4608;

}  // namespace

int16_t dut_writef(const char* format, ...) {
  static char command[kCommandSize];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(command, sizeof command, format, args);
  va_end(args);
  // vsnprintf returns the full length without the terminator, so 4607 characters fit while 4608
  // would already lose the last one.
  if (n < 0 || n >= kCommandSize) {
    set_error_text("VELK ERROR-> DUT COMMAND TOO LONG");
    return -1;
  }
  return DutWrite(command);
}

int16_t error_textf(const char* format, ...) {
  char text[kErrorTextWidth + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  set_error_text(text);
  return -1;
}

int16_t dut_write_all(const char* const* commands) {
  // Passing the command through "%s" keeps a percent sign in it from being read as a conversion.
  for (; *commands; ++commands) VELK_TRY(dut_writef("%s", *commands));
  return 0;
}

int scan_conversions(const char* format) {
  int n = 0;
  for (const char* c = format; *c; ++c) {
    if (*c != '%') continue;
    // Steps onto the character after the percent sign, so the second one of "%%" does not start a
    // conversion. In "%*[^:]:%lf" the '*' is skipped and the 'l' counted, giving 1.
    ++c;
    if (*c == '%') continue;
    // Without this stop the loop's own step would run past the terminator.
    if (*c == '\0') break;
    if (*c != '*') ++n;
  }
  return n;
}

int16_t dut_query(const char* failure, const char* query, const char* format, ...) {
  char reply[kDutReplySize];
  VELK_TRY(DutWrite(query));
  VELK_TRY(DutRead(reply));
  va_list args;
  va_start(args, format);
  const int scanned = std::vsscanf(reply, format, args);
  va_end(args);
  // An empty reply makes vsscanf return EOF, which equals no count. Values scanned before a
  // mismatch have already been stored when this fails.
  if (scanned == scan_conversions(format)) return 0;
  if (!failure) return unexpected_response();
  set_error_text(failure);
  return -1;
}
