// List texts ("1,4-6,8-"), test lists built from them, and the looping specification:
// pure code, no screen.
#pragma once

#include <cstdint>
#include <string>

#include "ui/test_node.h"

// How a test list loops: count passes (-1 = forever); when a test's result equals
// result (0 pass, -1 fail) the action is taken (0 ASK, 1 CONTINUE, 2 ABORT).
struct LoopSpec {
  int16_t count = 1;
  int16_t result = -1;
  int16_t action = 0;
  bool operator==(const LoopSpec&) const = default;
};

// 0 when text is a valid list of numbers 1..count (the empty text is valid), else -1.
[[nodiscard]] int16_t list_check(const char* text, int count);
// The test list of a valid text, nodes from xmalloc. nullptr when memory ran out (error
// 10 recorded, nothing left allocated) or the text names nothing.
[[nodiscard]] TestNode* test_list_build(const char* text, int count);
void test_list_release(TestNode* head);
// Parses a looping specification; the action defaults to fail_policy. Upper-cases text.
void loop_spec_parse(char* text, LoopSpec* spec, int16_t fail_policy);
// The LOOPING status text; empty when spec is the default {1, -1, fail_policy}.
std::string looping_status_text(const LoopSpec& spec, int16_t fail_policy);
// True when key may be typed into a looping specification after buffer[0..len).
bool loop_spec_key_ok(const char* buffer, int len, int key);
