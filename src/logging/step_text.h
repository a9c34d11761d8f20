// The step text a test hands to Logd: ten ';'-separated fields (verdict, step number,
// measured value, unit, low limit, unit, high limit, unit, description, and a last
// miscellaneous field that runs to the end and may hold ';'). Pure checks, no state.
#pragma once

inline constexpr int kStepFields = 10;

// The text after its leading white space (blank, tab, LF, VT, FF, CR).
const char* step_text_body(const char* text);

// nullptr when the body of a step text is acceptable, else the text to post:
// "LOG ERROR-> MISSING FIELD (BAD DELIMITER)" for fewer than ten fields,
// "LOG ERROR-> NON-NUMERIC STEP ARGUMENT" for a step number with a non-digit, or the
// "EXCEEDED ... LENGTH" text of the first field longer than its maximum.
const char* step_text_fault(const char* body);

// The maximum length of field i (0..9).
int step_field_max(int i);
