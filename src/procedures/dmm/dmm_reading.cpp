// The DMM reading of the main build: from the DMM the station names (VELKDMM), shown
// with the instrument's identity, the operator still free to type one instead; with none
// named, typed by the operator as always. The earlier build links dmm_reading_early.cpp
// in its place; this file holds nothing else.
#include <cmath>
#include <cstdio>
#include <string>

#include "instruments/dmm.h"
#include "procedures/dmm/dmm_adjust_lib.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kDmmReading = "DMM reading: %.6f V";
constexpr const char* kFarFrom = "This is far from the %.4f V the step expects.";
constexpr const char* kUseOrType = "RETURN uses this reading; F7 types one instead.";
constexpr const char* kTypedForNow = "Type the reading.";
constexpr int kTypeKey = 4;
// The reference or calibrator has just been set: the DMM is given this long to settle.
constexpr int32_t kSettleHundredths = 50;
constexpr size_t kBodyWidth = 78;

int16_t typed(const char* line, const char* why, double* value) {
  if (!why) {
    const char* lines[] = {line, nullptr};
    return input_number(lines, value);
  }
  const char* lines[] = {why, kTypedForNow, "", line, nullptr};
  return input_number(lines, value);
}

// Return (true): the reading is used; F7: the operator types one.
bool operator_uses(LineList lines) {
  fkey_set(7, "TYPE", "READING", "\x04");
  const int key = wait_return_or(lines, kTypeKey);
  fkey_clear(7);
  return key != kTypeKey;
}

int16_t reading(const char* line, const double* expected, double tolerance, double* value) {
  if (!instr::dmm_named()) return typed(line, nullptr, value);
  delay_hundredths(kSettleHundredths);
  double v = 0;
  if (instr::dmm_read_volts(&v) != 0) {
    const std::string why = instr::dmm_error().substr(0, kBodyWidth);
    return typed(line, why.c_str(), value);
  }
  char shown[60];
  std::snprintf(shown, sizeof shown, kDmmReading, v);
  const std::string id = instr::dmm_identity().substr(0, kBodyWidth);
  const char* lines[] = {line, "", shown, id.c_str(), "", kUseOrType, nullptr};
  if (!operator_uses(lines)) return typed(line, nullptr, value);
  if (expected && std::fabs(v - *expected) > tolerance) {
    char far[80];
    std::snprintf(far, sizeof far, kFarFrom, *expected);
    const char* confirm[] = {shown, far, "", kUseOrType, nullptr};
    if (!operator_uses(confirm)) return typed(line, nullptr, value);
  }
  *value = v;
  return 0;
}

}  // namespace

int16_t dmm_reading(const char* line, double* value) {
  return reading(line, nullptr, 0, value);
}

int16_t dmm_reading_near(const char* line, double expected, double tolerance, double* value) {
  return reading(line, &expected, tolerance, value);
}
