// The common ends of a failed test and of a reply the test cannot use.
#include "testlib/procedure.h"

#include "ui/errors.h"

int16_t test_failed() {
  set_error_number(101);
  return -1;
}

int16_t test_internal_error() {
  set_error_text(kTestInternalError);
  return -1;
}

int16_t unexpected_response() {
  set_error_number(100);
  return -1;
}
