// The DUT firmware check made before the serial number is read.
#include <cstdio>

#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "testlib/fw_range.h"
#include "testlib/services.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

const char* const kUnsupported[] = {
    "This version of the computerized checks and calibration",
    "does not support the DUT's firmware version.  Please check",
    "with the service representative for the version of software",
    "checks needed to support the DUT's firmware version.",
};

const char* const kMaybeUnsupported[] = {
    "The DUT's firmware version may not be supported by this",
    "version of the computerized checks and calibration.  Please",
    "check the service representative to ensure this version",
    "of the computerized checks and calibration will function",
    "correctly with the DUT's firmware version.",
};

// N comes from the array, so both texts fit without a separate count. The three extra slots hold
// the firmware line, a blank line and the closing null: four lines of text make seven slots, with
// the null at index 6.
template <size_t N>
void show_and_wait(const char* line1, const char* line2, const char* fw_line,
                   const char* const (&text)[N]) {
  title_set(line1, line2);
  const char* lines[N + 3];
  lines[0] = fw_line;
  lines[1] = "";
  for (size_t i = 0; i < N; ++i) lines[2 + i] = text[i];
  lines[N + 2] = nullptr;
  wait_return(lines);
}

}  // namespace

// Returns -1 for a failed query, an unreadable version or firmware below the range. Firmware above
// the range gives only a warning page and 0. With a range of 2.5 to 3.0, a unit at 2.4 is refused,
// one at 3.0 passes without a page, and one at 3.1 passes after the warning.
int16_t fw_check() {
  title_set("Checking firmware version", nullptr);
  const LogText& model = log_ident().instrument;
  // When the log has no instrument name yet, the range is looked up with an empty string.
  FwRange range = fw_range_for_model(model ? model->c_str() : "");

  if (DutWrite("version?main") == -1) return -1;
  char reply[kDutReplySize];
  if (DutRead(reply) == -1) return -1;
  FwVersion dut{0, 0};
  bool readable = fw_parse_reply(reply, &dut);

  char line1[81];
  char line2[81];
  char fw_line[81];
  std::snprintf(line1, sizeof line1, "Test and Calibration Software version %s",
                appl_version_text());
  // A range whose two ends are equal is shown as a single version instead of "x to x".
  if (range.lowest.major == range.highest.major && range.lowest.minor == range.highest.minor)
    std::snprintf(line2, sizeof line2, "supports DUT firmware %d.%d", range.lowest.major,
                  range.lowest.minor);
  else
    std::snprintf(line2, sizeof line2, "supports DUT firmware %d.%d to %d.%d",
                  range.lowest.major, range.lowest.minor, range.highest.major,
                  range.highest.minor);

  // A reply without a version cannot be compared; it is treated as unsupported.
  if (!readable) {
    // Handled before fw_compare, because dut may still hold its start value 0.0 and the comparison
    // would say nothing about the unit.
    show_and_wait(line1, line2, "DUT firmware revision: not readable", kUnsupported);
    set_error_text("DUT firmware version not supported");
    return -1;
  }
  std::snprintf(fw_line, sizeof fw_line, "DUT firmware revision: %d.%d", dut.major, dut.minor);
  switch (fw_compare(range, dut)) {
    case FwVerdict::kBelow:
      show_and_wait(line1, line2, fw_line, kUnsupported);
      set_error_text("DUT firmware version not supported");
      return -1;
    case FwVerdict::kAbove:
      // No error text is set here, since the caller goes on as after a normal pass.
      show_and_wait(line1, line2, fw_line, kMaybeUnsupported);
      return 0;
    case FwVerdict::kInside:
      break;
  }
  return 0;
}
