// The current error and the message catalogue of 145 entries (144 is the run-time text).
#pragma once

#include <cstdint>

void set_error_number(int16_t number);
int16_t get_error_number();
void get_error_text(const char** out);
// The catalogue text of a number (nullptr when the entry has none); numbers outside
// 0..144 give the out-of-range text.
const char* error_text_of(int16_t number);
int16_t set_error_text(const char* text);
void show_error(const char* header);
void system_error();
