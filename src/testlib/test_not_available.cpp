// The one body of every entry whose procedure is not in this build.
#include "logging/datalog.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"

int16_t test_not_available(const char* revision) {
  if (data_header(revision) == -1) return -1;
  set_error_text("TEST NOT AVAILABLE IN THIS BUILD");
  return -1;
}
