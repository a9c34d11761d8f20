// Services shared by the operator-adjustment procedures.
#include "procedures/dmm/dmm_adjust_lib.h"

#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "ui/errors.h"
#include "ui/menu.h"

namespace {

constexpr int kDacMax = 4095;
const char* const kYesNo[] = {"Yes", "No", nullptr};

}  // namespace

int16_t cvr_set_dac(const char* format, int code) {
  if (code < 0 || code > kDacMax) {
    return test_internal_error();
  }
  // The command formats are the two constants of the procedures.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return dut_writef(format, code) == -1 ? -1 : 0;
#pragma GCC diagnostic pop
}

bool ask_yes_no(bool default_yes) {
  return menu_select(kYesNo, default_yes ? 0 : 1) == 0;
}

char window_verdict(double value, double low, double high) {
  return low <= value && value <= high ? 'P' : 'F';
}
