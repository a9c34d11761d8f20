/*
 * Checks the text eng_format produces, the reuse of its static buffer, and its answer for
 * infinities and values that are not numbers. The table compares exact strings, so digit count,
 * rounding, sign and prefix are all tested together.
 */
#include "testlib/eng_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EngCase {
  double value;
  int digits;
  const char* expected;
};

// For 4.2e-5 with 4 digits the printed form is 4.200e-05; two digits go before the point and the
// exponent becomes -6, giving "42.00u". 999.6e-9 rounds up to the next prefix, and -5e-19 keeps
// its sign although its value becomes zero.
TEST(EngFormat, Table) {
  const EngCase cases[] = {
      {1.5e-7, 3, "150n"},
      {-2.0e3, 2, "-2.0k"},
      {0.0, 3, "0.00"},
      {-0.0, 3, "0.00"},
      {4.2e-5, 4, "42.00u"},
      {50.0, 1, "50"},
      {500.0, 1, "500"},
      {1.0, 1, "1"},
      {10.0, 1, "10"},
      {1e-18, 3, "1.00a"},
      {9e-19, 3, "0.00"},
      {-5e-19, 2, "-0.0"},
      {1e18, 3, "1.00E"},
      {2.5e-15, 2, "2.5f"},
      {3.3e-12, 2, "3.3p"},
      {7.77e-3, 3, "7.77m"},
      {1234.5678, 6, "1.23457k"},
      {12.3456e6, 4, "12.35M"},
      {123e9, 3, "123G"},
      {4.5e12, 2, "4.5T"},
      {6e15, 1, "6P"},
      {9.9996, 3, "10.0"},
      {999.6e-9, 3, "1.00u"},
      {0.5, 2, "500m"},
      {2e18, 3, "2.00e+18"},
      {-3.25e19, 3, "-3.25e+19"},
      {1.5, 0, "2"},
      {1.5, -4, "2"},
      {1.0 / 3.0, 20, "333.333333333m"},
  };
  for (const EngCase& c : cases) {
    EXPECT_EQ(std::string(eng_format(c.value, c.digits)), c.expected)
        << "value " << c.value << " digits " << c.digits;
  }
}

TEST(EngFormat, StaticBufferIsOverwrittenByNextCall) {
  const char* first = eng_format(1.5e-7, 3);
  // The first text has to be copied before the second call, because both calls return the same
  // address.
  std::string copy = first;
  const char* second = eng_format(2.0e3, 2);
  EXPECT_EQ(first, second);
  EXPECT_EQ(copy, "150n");
  EXPECT_EQ(std::string(second), "2.0k");
}

TEST(EngFormat, NotANumberDoesNotCrash) {
  EXPECT_EQ(std::string(eng_format(__builtin_inf(), 3)), "inf");
  EXPECT_EQ(std::string(eng_format(-__builtin_inf(), 3)), "-inf");
  std::string nan_text = eng_format(__builtin_nan(""), 3);
  // Searches for "nan" instead of comparing the whole text, since the C library may print a sign
  // before it.
  EXPECT_NE(nan_text.find("nan"), std::string::npos);
}

}  // namespace
