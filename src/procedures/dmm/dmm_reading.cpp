// The DMM reading the operator types: the main build asks for it directly. The earlier
// build links dmm_reading_early.cpp in its place; this file holds nothing else.
#include "procedures/dmm/dmm_adjust_lib.h"
#include "ui/prompts.h"

int16_t dmm_reading(const char* line, double* value) {
  const char* lines[] = {line, nullptr};
  return input_number(lines, value);
}
