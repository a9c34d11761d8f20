// Break protection, the break unwind, guarded allocation and two small text helpers
// used by every subsystem.
//
// F1 (and Ctrl-C) breaks into running work by throwing BreakUnwind from the wait point;
// only the main loop catches it. Inside break protection a break is discarded and the
// break key stays armed.
#pragma once

#include <cstddef>
#include <cstdint>

// Thrown by the keyboard hook (F1) or a signal sink; caught only by the main loop.
struct BreakUnwind {
  int signal = 0;  // 0 for the operator's F1, else the system signal number
};

void break_protect_on();
void break_protect_off();
// Drops all nesting at once (the runner calls it after every test).
void break_protect_reset();
// Nesting depth now; 0 means a break may unwind.
int break_protect_depth();

// Break protection for the life of a scope (released on every exit, a throw included).
class BreakProtect {
 public:
  BreakProtect() { break_protect_on(); }
  ~BreakProtect() { break_protect_off(); }
  BreakProtect(const BreakProtect&) = delete;
  BreakProtect& operator=(const BreakProtect&) = delete;
};

// Guarded allocation under break protection. On failure records error 10 and returns
// nullptr without showing anything.
[[nodiscard]] void* xmalloc(uint16_t size);
void xfree(void* p);
// Replaces the allocator behind xmalloc (nullptr: back to malloc), so that tests can make
// an allocation fail.
void xmalloc_set_allocator(void* (*allocate)(size_t));

// 'a'..'z' to 'A'..'Z' in place.
void str_upper(char* text);
// Skips to the first blank, steps over one character and cuts at the next blank:
// "$Revision: 2.0 $" gives "2.0". Returns a pointer into text.
char* second_word(char* text);
