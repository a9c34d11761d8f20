// The printer log: a banner per run, a header per test, a line per step and a footer
// per test, by the mode in StationConfig::hardcopy ("NORMAL" every step, "FAIL" only
// failed steps with their banner and header, "OFF" nothing).
//
// Printer troubles never fail a logging call: they are posted as the current error text.
#pragma once

#include <cstdint>

#include "logging/step_text.h"

inline constexpr int kPrtLine = 81;  // 80 characters and the terminator

struct PrinterLog {
  char banner[kPrtLine] = {};     // pending run banner, empty once printed
  char test_head[kPrtLine] = {};  // pending test header, empty once printed
  char* step_copy = nullptr;      // the latest step text, split in place
  const char* fields[kStepFields] = {};
  bool step_failed = false;
};

PrinterLog& printer_log();
// Releases the step copy, forgets pending texts and closes the printer.
void printer_log_reset();

// Prepare (do not print) the run's banner and the test's header.
void prt_prepare_banner(const char* instrument, const char* serial);
void prt_prepare_head(const char* test);

// Copies a validated step text and splits it into prt_fields; 0, or -1 with "OUT OF
// MEMORY FOR RUN_TIME PRINTER CALL" (nothing to print then).
[[nodiscard]] int16_t prt_split(const char* step);
// Prints a step by the mode (with the pending banner and header first). Always 0.
int16_t prt_step_log(const char* step);
// Prints the footer of the current test for a completion code by the mode.
void prt_test_footer(const char* test, int code);
