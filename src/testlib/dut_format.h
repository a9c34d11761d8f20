// Formatted DUT commands and error texts, checked by the compiler against their formats.
#pragma once

#include <cstdint>

// Formats a command line and sends it with DutWrite. -1 with the DUT I/O error, or with
// "VELK ERROR-> DUT COMMAND TOO LONG" when the text does not fit the command buffer
// (nothing is sent then).
[[nodiscard]] int16_t dut_writef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats a run-time error text (cut to 76 characters) and records it. Returns -1.
int16_t error_textf(const char* format, ...) __attribute__((format(printf, 1, 2)));
