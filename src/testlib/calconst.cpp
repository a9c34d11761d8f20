// Reading and writing the DUT's calibration constants (working memory only).
#include <cstdio>

#include "dutlink/dut.h"
#include "testlib/dut_format.h"
#include "testlib/services.h"
#include "ui/errors.h"

int16_t get_calconst(int n, float* value) {
  if (dut_writef("mcalconstant?%d", n) == -1) return -1;
  char reply[61];
  if (DutRead(reply) == -1) return -1;
  // The constant number in the reply is not compared with n: the DUT answers the query
  // it was sent.
  int number = 0;
  float v = 0;
  if (std::sscanf(reply, "MCALCONSTANT %d:%f", &number, &v) != 2) {
    set_error_text("COULD NOT PARSE CALCONSTANT FORM STRING RETURNED FROM DUT.");
    return -1;
  }
  *value = v;
  return 0;
}

int16_t set_calconst(int n, double value) {
  if (dut_writef("mcalconstant %d:%f", n, value) == -1) return -1;
  return 0;
}
