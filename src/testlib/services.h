// The application hooks the executive calls when a sequence starts (setup_dut, init_dut
// through DutInit, get_sn) and the services the test procedures share. Every fallible
// operation returns -1 after recording the reason as the current error.
#pragma once

#include <cstdint>

#include "testlib/serial_number.h"

// Switches the run-mode menu off, so the operator always selects the tests. Returns 0.
int16_t setup_dut();
// DutInit's application hook: clears the ignore list, and unless the sequence name
// begins with "B" re-initialises the DUT ("init", up to 300 s for its SRQ) and sets the
// standard service-request mask. -1 with the DUT I/O error, or with error 106, 107 or
// 108 when the DUT's status reports a command, execution or internal error.
[[nodiscard]] int16_t init_dut();
// The message a DUT status byte reports: 106 (97, 113: command syntax), 107 (98, 114:
// execution), 108 (99, 115: internal failure); 0 for any other status.
int16_t dut_status_error_number(int16_t status);
// Checks the firmware, reads the serial number from constants 136 and 137 and lets the
// operator confirm or correct it; the result becomes the run's serial number. -1 when
// fw_check, a constant read or a constant write failed.
[[nodiscard]] int16_t get_sn();
// Compares the DUT's firmware with the range this application supports. 0 inside the
// range or above it (after a warning the operator confirms); -1 with "DUT firmware
// version not supported" below it or when the version reply cannot be read, or with the
// DUT I/O error.
[[nodiscard]] int16_t fw_check();
// Reads calibration constant n. -1 with the DUT I/O error, or "COULD NOT PARSE
// CALCONSTANT FORM STRING RETURNED FROM DUT." when the reply is not "MCALCONSTANT n:v".
[[nodiscard]] int16_t get_calconst(int n, float* value);
// Writes calibration constant n (six decimals) to the DUT's working memory. -1 with the
// DUT I/O error.
[[nodiscard]] int16_t set_calconst(int n, double value);
// Runs the DUT's internal calibration routine ("triggers", "sweeps", "disp_path") and
// waits up to 200 s for its completion; show 1 tells the operator the outcome. -1 with
// error 101 when the routine did not complete, or with the DUT I/O error.
[[nodiscard]] int16_t autocal_run(const char* routine, int show);
// Brings the DUT into enhanced accuracy (self calibration, up to 600 s) unless it is in
// it already; the DUT's SRQ mask is restored on every path. -1 with a text saying why
// (warm-up, missing plug-in, failed) or with the DUT I/O error.
[[nodiscard]] int16_t enhanced_cal();
// enhanced_cal with a test's own texts for the warm-up, plug-in and other refusals.
struct EnhancedTexts {
  const char* warmup;
  const char* plugin;
  const char* failed;
};
[[nodiscard]] int16_t enhanced_cal_with(const EnhancedTexts& texts);
// Reads A/D channel n ("factoryatod" with n * 256 + 10, then "atodresult?"). -1 with the
// DUT I/O error, or with "ERROR WHILE PARSING DUT ATODRESULT" when the reply gives no
// number.
[[nodiscard]] int16_t read_atod(int channel, int* result);
// Presses the DUT's touch panel: 1..10 (any other number sends an empty line). -1 with
// the DUT I/O error.
[[nodiscard]] int16_t touch_key(int n);
// Lets the operator move ACVS value *value (0..4095) with the adjust keys, step per
// key, sending it to the DUT at the start and after every key. -1 with the DUT I/O error
// (the adjust-key labels are cleared on every way out).
[[nodiscard]] int16_t acvs_adjust(int index, int* value, int step);
// Shows the adjust-key labels (fast) while it lives: they go whichever way the
// adjustment ends, a break included.
struct AdjustKeysShown {
  AdjustKeysShown();
  ~AdjustKeysShown();
  AdjustKeysShown(const AdjustKeysShown&) = delete;
  AdjustKeysShown& operator=(const AdjustKeysShown&) = delete;
};

// The application version text: the revision word of the application's revision header
// ("2.19" in this build).
const char* appl_version_text();

// The test library's run-time state.
struct TestLibState {
  char serial_buf[kSerialBufSize] = {};  // the serial number read from the DUT
};
TestLibState& testlib_state();
void testlib_state_reset();
