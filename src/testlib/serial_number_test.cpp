/*
 * Checks the serial-number conversions in both directions, from calibration constants to text and
 * from typed text back to constants, and the filter on what the operator may type. Each test walks
 * a table whose rows sit mostly on or just beyond a limit.
 */
#include "testlib/serial_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ConstCase {
  float c136;
  float c137;
  const char* expected;
};

TEST(SerialNumber, FromConstants) {
  // The limits on 136 are exclusive, so 200 and 300 both fall back to "B010000". The row {201, 0}
  // gives that same text by the normal path: 201 - 200 is the digit 1, and 0 is padded to "0000".
  const ConstCase cases[] = {
      {201, 45, "B010045"},   {205, 4321, "B054321"}, {209, 9999, "B099999"},
      {201, 0, "B010000"},    {200, 1234, "B010000"}, {300, 1234, "B010000"},
      {199, 1234, "B010000"}, {0, 0, "B010000"},      {-5, 12, "B010000"},
      {201, 10000, "B010000"}, {201, 123456, "B010000"}, {201, -45, "B010000"},
      {201, 12.5f, "B010000"},
  };
  for (const ConstCase& c : cases) {
    char buf[kSerialBufSize];
    serial_from_constants(c.c136, c.c137, buf);
    EXPECT_EQ(std::string(buf), c.expected) << c.c136 << " " << c.c137;
  }
}

struct TextCase {
  const char* text;
  bool acceptable;
};

TEST(SerialNumber, TypedTextAcceptable) {
  const TextCase cases[] = {
      {"B054321", true},   {"X12345", true},    {"B0 12", true},    {"b.054321", true},
      {"", false},         {"B05/4321", false}, {"..", false},      {"B0..1", false},
      {"B05\\4321", false}, {"C:B054321", false}, {"B05;4321", false}, {"B05\t4321", false},
      {"B05\x1b", false},  {"B05\x7f", false},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(serial_text_acceptable(c.text), c.acceptable) << "'" << c.text << "'";
  }
}

struct ParseCase {
  const char* text;
  bool write;
  char digit;
  float last_four;
};

TEST(SerialNumber, ConstantsFromTypedText) {
  // In "B0512345" the digit is 5 and the number 12345, above 9999. "B01" uses up its only digit as
  // the character, which leaves no number to read.
  const ParseCase cases[] = {
      {"B054321", true, '5', 4321},  {"B010045", true, '1', 45},   {"B099999", true, '9', 9999},
      {"B01", false, 0, 0},          {"B0", false, 0, 0},          {"X054321", false, 0, 0},
      {"b054321", false, 0, 0},      {"B0X1234", false, 0, 0},     {"B0512345", false, 0, 0},
      {"B051.5", false, 0, 0},       {"B05-12", false, 0, 0},      {"B05ABC", false, 0, 0},
  };
  for (const ParseCase& c : cases) {
    char digit = 0;
    float last = -1;
    EXPECT_EQ(serial_constants_from_text(c.text, &digit, &last), c.write) << c.text;
    // The outputs are written only on success, so a refused text has nothing to compare.
    if (c.write) {
      EXPECT_EQ(digit, c.digit) << c.text;
      EXPECT_EQ(last, c.last_four) << c.text;
    }
  }
}

}  // namespace
