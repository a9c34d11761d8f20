// The current error: a number recorded where a failure happens (set once, passed up
// unchanged), and the message catalogue of 145 entries (144 is the run-time text).
// Below the prompts, which record errors too; errors.h shows it.
#pragma once

#include <cstddef>
#include <cstdint>

// The width of the error band: the longest error text the operator is shown whole.
inline constexpr size_t kErrorTextWidth = 76;

// The catalogue number of the run-time text that set_error_text records.
inline constexpr int16_t kRuntimeTextNumber = 144;

void set_error_number(int16_t number);
int16_t get_error_number();
void get_error_text(const char** out);
// The catalogue text of a number (nullptr when the entry has none); numbers outside
// 0..144 give the out-of-range text.
const char* error_text_of(int16_t number);
int16_t set_error_text(const char* text);
