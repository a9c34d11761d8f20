// The number entry grammar and the value of a finished entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/prompts.h"

namespace {

// Checks the grammar that judges a number while it is being typed, and the value read from the
// finished text. The accepted list holds unfinished texts such as "1e-" too, because a later key
// can complete them.
TEST(NumberText, AcceptsNumbersAndTheirBeginnings) {
  // Only large positive exponents are limited, so 1e-99 passes; 39 characters is the longest text.
  const std::vector<std::string> accepted = {
      "-", "+", ".", "+.", "-.", "0", "1", "-1", "+1", "1.", "-1.", ".5", "-.5", "+.5",
      "1.5", "-1.5", "+3", "1e", "1E", "1e-", "1E-", "1e+", "1e5", "1E+5", "-2.5e-3",
      "1e38", "1e-38", "1e-99", "1e+38", "1e0038", "007", " 5", "+ 5", "  -5", "+-5",
      std::string(39, '9'), "1" + std::string(37, '0') + "e", "-" + std::string(38, '1'),
  };
  for (const std::string& t : accepted) EXPECT_TRUE(number_text_acceptable(t.c_str())) << t;
}

TEST(NumberText, RefusesWhatCannotBecomeANumber) {
  // Blanks may stand only before the mantissa and its minus sign: " 5" passes, "- 5" and "1 " do
  // not. An exponent of twenty 9s saturates above 38 and is refused.
  const std::vector<std::string> refused = {
      "", "++", "--", "+-", "-+", "..", "1..", "1.5.", "1-", "1+", "5-", "e", "e5", "-e",
      ".e", "1e5e", "1e5.", "1e.", "1ee", "1e--", "1e+-", "1e39", "1e+39", "1e99", "1x",
      "x", "1 ", " ", "- 5", "1 2", "--5", "+ ", "1,5", std::string(40, '9'),
      "1e" + std::string(20, '9'),
  };
  for (const std::string& t : refused) EXPECT_FALSE(number_text_acceptable(t.c_str())) << t;
  EXPECT_FALSE(number_text_acceptable(nullptr));
}

TEST(NumberText, ValueIsMantissaTimesTenToTheExponent) {
  struct Case {
    const char* text;
    double value;
  };
  const std::vector<Case> cases = {
      {"-1.5", -1.5}, {"1.5", 1.5},    {"1", 1},        {"+3", 3},      {".5", 0.5},
      {"5.", 5},      {"-.25", -0.25}, {"1e", 1},       {"2E-", 2},     {"2e+", 2},
      {"1e3", 1000},  {"-2.5e-3", -0.0025}, {"1E+2", 100}, {" 7", 7},   {"+ 8", 8},
      {"+-5", -5},    {"007", 7},      {"1e38", 1e38},  {"1e-99", 1e-99},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(number_text_value(c.text), c.value) << c.text;
  // The text is 1 less than 1e39, a difference far too small for a double to hold.
  EXPECT_DOUBLE_EQ(number_text_value(std::string(39, '9').c_str()), 1e39);
}

}  // namespace
