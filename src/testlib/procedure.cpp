// The common end of a failed test.
#include "testlib/procedure.h"

#include "ui/errors.h"

int16_t test_failed() {
  set_error_number(101);
  return -1;
}
