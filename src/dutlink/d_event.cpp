// The event query: "EVENT?", the first run of digits of the reply and the whole reply
// line. The earlier build links d_event_early.cpp in its place; this file holds nothing
// else.
#include <cctype>

#include "config/config.h"
#include "dutlink/dut.h"
#include "dutlink/event_reply.h"
#include "ui/errors.h"

int16_t d_event(char* reply, size_t size) {
  trace_dut_io("d_event()", nullptr);
  char line[kDutReplySize];
  if (dut_putline("EVENT?") != 6 || dut_getline(line, sizeof line) == -1) {
    set_error_number(kErrEventQuery);
    event_copy_cut(reply, size, kEventFailed);
    return -1;
  }
  event_copy_cut(reply, size, line);
  const char* p = line;
  while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  // A reply without any digit gives event 0.
  return event_digits_value(p);
}
