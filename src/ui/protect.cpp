// Break protection as a nesting counter, guarded allocation and two text helpers. The
// keyboard hook consults the counter when F1 arrives: at depth 0 the break unwinds,
// otherwise it is discarded.
#include "ui/protect.h"

#include <cstdlib>

#include "ui/current_error.h"

namespace {

struct ProtectState {
  int depth = 0;
  void* (*allocate)(size_t) = nullptr;
};

ProtectState& protect_state() {
  static ProtectState state;
  return state;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void break_protect_on() { ++protect_state().depth; }

void break_protect_off() {
  ProtectState& s = protect_state();
  if (s.depth > 0) --s.depth;
}

void break_protect_reset() { protect_state().depth = 0; }

int break_protect_depth() { return protect_state().depth; }

void* xmalloc(uint16_t size) {
  BreakProtect guard;
  ProtectState& s = protect_state();
  // malloc(0) may answer null; a request for nothing still gets a block of its own.
  const size_t n = size ? size : 1;
  void* p = s.allocate ? s.allocate(n) : std::malloc(n);
  if (!p) set_error_number(10);
  return p;
}

void xfree(void* p) {
  BreakProtect guard;
  std::free(p);
}

void xmalloc_set_allocator(void* (*allocate)(size_t)) { protect_state().allocate = allocate; }

void str_upper(char* text) {
  if (!text) return;
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

char* second_word(char* text) {
  if (!text) return nullptr;
  char* p = text;
  while (*p && !is_blank(*p)) ++p;
  // No blank at all: the result is empty (never step over the terminator).
  if (!*p) return p;
  ++p;
  char* q = p;
  while (*q && !is_blank(*q)) ++q;
  *q = '\0';
  return p;
}
