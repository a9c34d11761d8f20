// The earlier build's data-log writer faults: the step writer's texts without
// "LOG ERROR-> ", its trace name "Logdata()", and the header and footer writers' faults
// as catalogue numbers 22 to 36. Linked into velktest-early as an object of its own, so
// the library's log_faults.cpp is not.
#include <cstring>

#include "logging/log_faults.h"
#include "ui/errors.h"

namespace {

constexpr const char* kPrefix = "LOG ERROR-> ";
constexpr int16_t kFirstRecordFault = 22;
constexpr int16_t kLastRecordFault = 36;

}  // namespace

const char* logdata_trace_name() { return "Logdata()"; }

int16_t logdata_fault(const char* text) {
  const size_t n = std::strlen(kPrefix);
  set_error_text(std::strncmp(text, kPrefix, n) == 0 ? text + n : text);
  return -1;
}

int16_t log_record_fault(const char* text) {
  for (int16_t i = kFirstRecordFault; i <= kLastRecordFault; ++i) {
    const char* entry = error_text_of(i);
    if (entry && std::strcmp(entry, text) == 0) {
      set_error_number(i);
      return -1;
    }
  }
  set_error_text(text);
  return -1;
}
