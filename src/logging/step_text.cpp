// Validation of step texts before they reach the data log and the printer.
#include "logging/step_text.h"

#include <cstring>

namespace {

struct FieldRule {
  int max;
  const char* too_long;
};

// Indexed by field position, so the rows must keep the order of the fields in a step text. A
// missing row would still compile and leave a null text, which callers read as acceptance.
constexpr FieldRule kRules[kStepFields] = {
    {1, "EXCEEDED P/F ARGUMENT LENGTH"},
    {10, "EXCEEDED STEP ARGUMENT LENGTH"},
    {24, "EXCEEDED FLOATING POINT VALUE LENGTH"},
    {10, "EXCEEDED FLOATING POINT UNIT LENGTH"},
    {24, "EXCEEDED EIS LOW SPEC VALUE LENGTH"},
    {10, "EXCEEDED EIS LOW SPEC UNIT LENGTH"},
    {24, "EXCEEDED EIS HIGH SPEC VALUE LENGTH"},
    {10, "EXCEEDED EIS HIGH SPEC UNIT LENGTH"},
    {60, "EXCEEDED STEP DESCRIPTION LENGTH"},
    {512, "EXCEEDED STRING VALUE LENGTH"},
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

const char* step_text_body(const char* text) {
  while (is_space(*text)) ++text;
  return text;
}

int step_field_max(int i) { return kRules[i].max; }

const char* step_text_fault(const char* body) {
  int separators = 0;
  for (const char* p = body; *p != '\0'; ++p) {
    if (*p == ';') ++separators;
  }
  // The nine separators assured here let the loop below look for ';' without testing for the
  // terminator.
  if (separators + 1 < kStepFields) return "LOG ERROR-> MISSING FIELD (BAD DELIMITER)";
  const char* p = body;
  for (int field = 0; field < kStepFields; ++field) {
    const char* start = p;
    if (field < kStepFields - 1) {
      for (; *p != ';'; ++p) {
        // An empty step number passes, as the loop body never runs for it.
        if (field == 1 && (*p < '0' || *p > '9')) {
          return "LOG ERROR-> NON-NUMERIC STEP ARGUMENT";
        }
      }
    } else {
      // Further ';' belong to the last field and count toward its 512.
      p += std::strlen(p);
    }
    if (p - start > kRules[field].max) return kRules[field].too_long;
    if (*p == ';') ++p;
  }
  return nullptr;
}
