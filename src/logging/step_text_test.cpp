// Step-text validation as a table: field counts, the step number, every field at its
// maximum length and one over, leading white space.
#include "logging/step_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A valid step text with field i replaced.
std::string step_with(int i, const std::string& value) {
  std::vector<std::string> f = {"P", "1", "5.01", "V", "4.95", "V", "5.05", "V", "desc", ""};
  f[i] = value;
  std::string text;
  // The separator goes before every field but the first, so ten fields give nine. With the last
  // field empty the text ends in ';'.
  for (int k = 0; k < kStepFields; ++k) text += (k ? ";" : "") + f[k];
  return text;
}

// A second copy of the messages, and below it of the limits, kept apart from kRules: changing a
// rule there fails these tests until the copy here is changed too.
const char* const kTooLong[kStepFields] = {
    "EXCEEDED P/F ARGUMENT LENGTH",        "EXCEEDED STEP ARGUMENT LENGTH",
    "EXCEEDED FLOATING POINT VALUE LENGTH", "EXCEEDED FLOATING POINT UNIT LENGTH",
    "EXCEEDED EIS LOW SPEC VALUE LENGTH",   "EXCEEDED EIS LOW SPEC UNIT LENGTH",
    "EXCEEDED EIS HIGH SPEC VALUE LENGTH",  "EXCEEDED EIS HIGH SPEC UNIT LENGTH",
    "EXCEEDED STEP DESCRIPTION LENGTH",     "EXCEEDED STRING VALUE LENGTH"};
const int kMax[kStepFields] = {1, 10, 24, 10, 24, 10, 24, 10, 60, 512};

TEST(StepText, Cases) {
  // 255 + 1 + 256 = 512 characters. The ';' inside counts toward the length of the last field and
  // does not start an eleventh one, so one more character is too long.
  const std::string misc512 = std::string(255, 'm') + ";" + std::string(256, 'n');
  struct Case {
    std::string text;
    const char* fault;  // nullptr: accepted
  } cases[] = {
      {"P;1;5.01;Volts;4.95;Volts;5.05;Volts;5V Sqwave;", nullptr},
      {";;;;;;;;;", nullptr},
      {"P;1;5.01;Volts;4.95;Volts;5.05;Volts;5V Sqwave", "LOG ERROR-> MISSING FIELD (BAD DELIMITER)"},
      {"", "LOG ERROR-> MISSING FIELD (BAD DELIMITER)"},
      {"P;12a;1;V;1;V;1;V;d;", "LOG ERROR-> NON-NUMERIC STEP ARGUMENT"},
      {"P; 1;1;V;1;V;1;V;d;", "LOG ERROR-> NON-NUMERIC STEP ARGUMENT"},
      {"P;-1;1;V;1;V;1;V;d;", "LOG ERROR-> NON-NUMERIC STEP ARGUMENT"},
      // A non-digit is reported before the length of the step field.
      {"P;12345678901x;1;V;1;V;1;V;d;", "LOG ERROR-> NON-NUMERIC STEP ARGUMENT"},
      {"P;;1;V;1;V;1;V;d;", nullptr},
      {"P;1;-0.001;V;-0.002;V;0.002;V;Info Only;;", nullptr},
      {"P;1;1;V;1;V;1;V;d;" + misc512, nullptr},
      {"P;1;1;V;1;V;1;V;d;" + misc512 + "x", "EXCEEDED STRING VALUE LENGTH"},
      // Too long and short of fields: the count is checked first.
      {std::string(5, 'P') + ";1;1;V;1;V;1;V;d", "LOG ERROR-> MISSING FIELD (BAD DELIMITER)"},
  };
  for (const Case& c : cases) {
    const char* fault = step_text_fault(c.text.c_str());
    if (c.fault == nullptr) {
      EXPECT_EQ(fault, nullptr) << c.text << " -> " << (fault ? fault : "");
    } else {
      // A faulty text that is accepted ends the whole test here, and the remaining cases are not
      // run.
      ASSERT_NE(fault, nullptr) << c.text;
      EXPECT_STREQ(fault, c.fault) << c.text;
    }
  }
}

TEST(StepText, EveryFieldAtItsMaximumAndOneOver) {
  for (int i = 0; i < kStepFields; ++i) {
    EXPECT_EQ(step_field_max(i), kMax[i]);
    // The step number is filled with digits, because an 'x' there would be reported as non-numeric
    // before its length is looked at.
    const char fill = i == 1 ? '7' : 'x';
    const std::string at_max = step_with(i, std::string(kMax[i], fill));
    EXPECT_EQ(step_text_fault(at_max.c_str()), nullptr) << "field " << i;
    // Only field i is over its limit and the others keep their short values, so the message must
    // be the one for field i. For field 0 the value is "xx", two characters against a maximum of
    // one.
    const std::string over = step_with(i, std::string(kMax[i] + 1, fill));
    const char* fault = step_text_fault(over.c_str());
    ASSERT_NE(fault, nullptr) << "field " << i;
    EXPECT_STREQ(fault, kTooLong[i]) << "field " << i;
  }
}

TEST(StepText, LeadingWhiteSpaceIsSkipped) {
  EXPECT_STREQ(step_text_body("  P;1;"), "P;1;");
  EXPECT_STREQ(step_text_body(" \t\n\v\f\rF;"), "F;");
  // White space after the first other character stays.
  EXPECT_STREQ(step_text_body("P ;"), "P ;");
  // A text of blanks alone gives a pointer to its terminator, an empty string and not null.
  EXPECT_STREQ(step_text_body("   "), "");
}

}  // namespace
