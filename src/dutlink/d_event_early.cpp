// The earlier build's event query: the reply must begin with "EVENT ", the event number
// follows it, and the reply out gets only the text between the first double quote and
// the next (or the end of the line). Linked into velktest-early as an object of its own,
// so the DUT link's d_event.cpp is not.
#include <cstring>

#include "config/config.h"
#include "dutlink/dut.h"
#include "dutlink/event_reply.h"
#include "ui/errors.h"

namespace {

constexpr const char* kEventPrefix = "EVENT ";
constexpr size_t kEventPrefixLength = 6;

}  // namespace

int16_t d_event(char* reply, size_t size) {
  trace_dut_io("d_event()", nullptr);
  char line[kDutReplySize];
  if (dut_putline("EVENT?") != 6 || dut_getline(line, sizeof line) == -1 ||
      std::strncmp(line, kEventPrefix, kEventPrefixLength) != 0) {
    set_error_number(kErrEventQuery);
    event_copy_cut(reply, size, kEventFailed);
    return -1;
  }
  const char* quote = std::strchr(line, '"');
  const char* text = quote ? quote + 1 : line + std::strlen(line);
  const size_t length = std::strcspn(text, "\"");
  if (reply && size > 0) std::snprintf(reply, size, "%.*s", static_cast<int>(length), text);
  return event_digits_value(line + kEventPrefixLength);
}
