// Formatted DUT commands, queries and error texts, checked by the compiler against their
// formats.
#pragma once

#include <cstdint>

// Formats a command line and sends it with DutWrite. -1 with the DUT I/O error, or with
// "VELK ERROR-> DUT COMMAND TOO LONG" when the text does not fit the command buffer
// (nothing is sent then).
[[nodiscard]] int16_t dut_writef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats a run-time error text (cut to 76 characters) and records it. Returns -1.
int16_t error_textf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends the commands of a list ended by nullptr, one line each, stopping at the first
// that fails (-1 with its error, as dut_writef).
[[nodiscard]] int16_t dut_write_all(const char* const* commands);
// Sends query, reads the reply and scans it with format into the pointers after it.
// -1 with the DUT I/O error, or, when the reply does not give every value the format
// converts, with failure as the error text (nullptr: error 100, "DUT ERROR-> UNEXPECTED
// RESPONSE FROM DUT").
[[nodiscard]] int16_t dut_query(const char* failure, const char* query, const char* format, ...)
    __attribute__((format(scanf, 3, 4)));
// The values a scan format assigns: its conversions less "%%" and the suppressed "%*".
// Pure.
int scan_conversions(const char* format);
