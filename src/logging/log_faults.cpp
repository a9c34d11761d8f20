// The data-log writer's faults as run-time texts. The earlier build links
// log_faults_early.cpp in its place; this file holds nothing else.
#include "logging/log_faults.h"

#include "ui/errors.h"

const char* logdata_trace_name() { return "logdata()"; }

int16_t logdata_fault(const char* text) {
  set_error_text(text);
  return -1;
}

int16_t log_record_fault(const char* text) {
  set_error_text(text);
  return -1;
}
