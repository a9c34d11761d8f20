// The hook that reads the DUT's serial number and lets the operator confirm or
// correct it; the result becomes the run's serial number.
#include <cstdio>
#include <string>

#include "logging/datalog.h"
#include "testlib/dut_format.h"
#include "testlib/serial_number.h"
#include "testlib/services.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace {

const char* const kYesNo[] = {"Yes", "No", nullptr};
const char* const kAskSerial[] = {"Enter correct serial number", nullptr};
// The serial number names the data-log file and is a field of its records.
const char* const kAskAgain[] = {
    "That serial number cannot be used: it must not be empty or hold",
    "/ \\ : ; .. or control characters.",
    "",
    "Enter correct serial number",
    nullptr,
};

// The operator's serial number; asks again until it is safe to use.
std::string ask_serial() {
  const char* typed = text_input(kAskSerial);
  while (!serial_text_acceptable(typed)) typed = text_input(kAskAgain);
  return typed;
}

}  // namespace

int16_t get_sn() {
  if (fw_check() == -1) return -1;

  TestLibState& st = testlib_state();
  float c136 = 0;
  float c137 = 0;
  if (get_calconst(136, &c136) == -1) return -1;
  if (get_calconst(137, &c137) == -1) return -1;
  serial_from_constants(c136, c137, st.serial_buf);
  std::string serial = st.serial_buf;
  log_ident().serial = serial;

  for (;;) {
    char line1[81];
    std::snprintf(line1, sizeof line1, "Current DUT serial number is %s", serial.c_str());
    title_set(line1, "Is this correct?");
    int16_t answer = menu_select(kYesNo, 0);
    if (answer == -1) return -1;
    title_clear();
    if (answer == 0) break;

    serial = ask_serial();
    log_ident().serial = serial;
    char digit = 0;
    float last_four = 0;
    if (serial_constants_from_text(serial.c_str(), &digit, &last_four) &&
        dut_writef("mcalconstant 136: 20%c,137: %f", digit, static_cast<double>(last_four)) ==
            -1)
      return -1;
  }
  return 0;
}
