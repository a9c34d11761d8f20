// The DUT's serial number as the station handles it: built from calibration constants
// 136 (200 plus the first digit) and 137 (the last four digits), and typed by the
// operator. Pure functions.
#pragma once

#include <cstddef>

// Serial numbers read from the DUT fit this buffer ("B0" and five digits, NUL).
inline constexpr std::size_t kSerialBufSize = 10;

// Fills out (kSerialBufSize bytes) with "B0%.0f%04.0f" from constants 136 and 137 when
// 200 < c136 < 300 and c137 is a whole number 0..9999; otherwise "B010000".
void serial_from_constants(float c136, float c137, char* out);

// False for a typed serial number that would be unsafe as a data-log file name or a log
// field: empty, or holding '/', '\\', ':', "..", ';' or a control character.
bool serial_text_acceptable(const char* text);

// The constants a typed "B0<digit><number>" stands for. True (with the digit character
// and the number) only when the text begins with "B0", the third character is a decimal
// digit and the number that follows is a whole number 0..9999; only then does the DUT
// get written.
bool serial_constants_from_text(const char* text, char* digit, float* last_four);
