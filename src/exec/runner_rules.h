// The runner's and the completion menu's rules as pure functions: results bytes, the
// sequence verdict, the loop action after a test, the end of a pass through the list,
// the list text of each run mode and the completion menu's items and answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exec/list_syntax.h"

// What the runner does after a test returned r under spec.
enum class LoopAction { kNone, kAsk, kContinue, kAbort };
LoopAction loop_action_for(const LoopSpec& spec, int16_t r);

// Keeps the first non-zero result of test i (its low byte; 0xFF for -1).
void result_record(uint8_t* results, int i, int16_t r);
// The sequence footer's completion code: 5 when a test returned -1, else 1.
int16_t sequence_status(const uint8_t* results, int count);

// The end of a pass through the list: one pass fewer unless the count is infinite
// (negative). True when another pass follows.
bool list_pass_done(int16_t* loops_left);

// The list text of run mode 0 (full) or 1 (partial from first_test) into buf.
void mode_list_text(int16_t run_mode, int first_test, int test_count, char* buf, size_t size);

// The completion menu: items (room for 6 pointers) and the third item's text in
// another (room for 40 bytes). Returns the number of items.
int done_menu_build(const char* model, int dut_count, int seq_count, const char** items,
                    char* another, size_t another_size);
// The state the completion menu's answer leads to; TEST ANOTHER sets *skip to 1 (keep
// DUT model and sequence), every other answer to 0.
int16_t done_next_state(int16_t answer, int dut_count, int16_t* skip);
