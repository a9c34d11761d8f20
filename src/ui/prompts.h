// Blocking operator prompts on the prompt line, the adjust keys, the bar meter and the
// station's delays.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/screen.h"

int16_t wait_return(LineList lines);
int16_t wait_return_line(const char* line);
// Returns the key that ended the wait: 10 or alternative (-1: carriage return only).
int wait_return_or(LineList lines, int alternative);
int16_t error_body_wait(LineList lines);
// As error_body_wait with the first line on body row first_row (lines past row 10 are
// cut as body_put cuts them).
int16_t error_body_wait_at(LineList lines, int first_row);

int16_t input_number(LineList lines, double* out);
// As input_number; a value beyond single precision is kept at the largest float.
int16_t input_float(LineList lines, float* out);
int16_t input_float_line(const char* line, float* out);

void adjust_keys_show(int fast);
void adjust_keys_clear();
int adjust_key_get();

// The bar meter with its marker at position 0..60. Outside that range: the title
// "BAD BODY_ADJUST POSITION", error 6 and -1, nothing drawn.
int16_t body_adjust(int position, const char* label1, const char* label2, const char* label3);
int16_t meter_off();

int16_t repeat_until_return(const std::function<int16_t()>& routine);

int32_t clock_hundredths();
void delay_hundredths(int32_t n);
void delay_seconds(int32_t n);

// Number entry grammar, keystroke by keystroke: true when text is a number or the start
// of one (at most 39 characters, exponent at most 38).
bool number_text_acceptable(const char* text);
// The value of an acceptable text that holds a digit.
double number_text_value(const char* text);
