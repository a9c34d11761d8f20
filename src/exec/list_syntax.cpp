// List texts, test lists and the looping specification.
#include "exec/list_syntax.h"

#include <cctype>

#include "ui/protect.h"
#include "ui/text_format.h"

namespace {

// Turns text into run data: list texts are checked, then expanded into a linked list of test
// numbers, while loop letters and numbers become a LoopSpec that can be put back into words for
// the status field. Both list functions read numbers through read_number, which moves the caller's
// pointer on. test_list_build doesn't check ranges itself, so list_check has to accept the text
// first with the same count.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the number at *p (digits only) and steps over it; saturates well above any count.
long read_number(const char*& p) {
  long n = 0;
  while (is_digit(*p)) {
    // Digits past the cap are still stepped over, so 99999999 reads as 9999999 and fails a range
    // check against 45 instead of overflowing.
    if (n < 1000000) n = n * 10 + (*p - '0');
    ++p;
  }
  return n;
}

}  // namespace

int16_t list_check(const char* text, int count) {
  enum { kA, kB, kC, kD } state = kA;
  const char* p = text;
  while (*p) {
    switch (state) {
      case kA: {
        if (!is_digit(*p)) return -1;
        long n = read_number(p);
        if (n < 1 || n > count) return -1;
        state = kB;
        break;
      }
      case kB:
        if (*p == '-') {
          ++p;
          state = kC;
        } else {
          state = kD;
        }
        break;
      case kC:
        // A dash without an end is legal, as in 8-,2; in 4--6 the second dash is left unread for
        // kD, which refuses it.
        if (is_digit(*p)) {
          long n = read_number(p);
          if (n < 1 || n > count) return -1;
        }
        state = kD;
        break;
      case kD:
        if (*p != ',') return -1;
        ++p;
        state = kA;
        break;
    }
  }
  return 0;
}

void test_list_release(TestNode* head) {
  while (head) {
    TestNode* next = head->next;
    xfree(head);
    head = next;
  }
}

TestNode* test_list_build(const char* text, int count) {
  TestNode* head = nullptr;
  TestNode** tail = &head;
  const char* p = text;
  // An invalid text stops at the first character out of place instead of looping.
  while (is_digit(*p)) {
    long a = read_number(p);
    long b = a;
    if (*p == '-') {
      ++p;
      b = is_digit(*p) ? read_number(p) : count;
    }
    long step = a <= b ? 1 : -1;
    for (long n = a;; n += step) {
      auto* node = static_cast<TestNode*>(xmalloc(sizeof(TestNode)));
      if (!node) {
        test_list_release(head);
        return nullptr;
      }
      node->number = static_cast<int16_t>(n);
      node->next = nullptr;
      *tail = node;
      tail = &node->next;
      // Testing before the step includes b itself and ends after one node when a equals b; 6-4
      // gives 6, 5, 4.
      if (n == b) break;
    }
    if (*p != ',') break;
    ++p;
  }
  return head;
}

void loop_spec_parse(char* text, LoopSpec* spec, int16_t fail_policy) {
  *spec = LoopSpec{-1, -1, fail_policy};
  for (char* c = text; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  const char* p = text;
  while (*p) {
    if (is_digit(*p)) {
      long n = read_number(p);
      // Clamped to what int16_t holds; a later number replaces this one, so 3P9 leaves count 9.
      spec->count = static_cast<int16_t>(n > 32767 ? 32767 : n);
      continue;
    }
    switch (*p) {
      case '?': spec->action = 0; break;
      case 'C': spec->action = 1; break;
      case 'X': spec->action = 2; break;
      case 'F': spec->result = -1; break;
      case 'P': spec->result = 0; break;
      default: break;
    }
    ++p;
  }
}

std::string looping_status_text(const LoopSpec& spec, int16_t fail_policy) {
  if (spec == LoopSpec{1, -1, fail_policy}) return std::string();
  std::string out = spec.count < 0 ? std::string("INFINITE") : text_printf("%d", spec.count);
  // CONTINUE adds no words, so a count of 5 with action 1 shows just 5.
  const char* on = spec.action == 2 ? ", ABORT ON " : spec.action == 0 ? ", ASK ON " : nullptr;
  if (on) {
    out += on;
    out += spec.result == 0 ? "PASS" : "FAIL";
  }
  return out;
}

bool loop_spec_key_ok(const char* buffer, int len, int key) {
  static const char kAccepted[] = "PpFfXxCc?0123456789";
  bool accepted = false;
  for (const char* a = kAccepted; *a; ++a) accepted = accepted || key == *a;
  if (!accepted) return false;
  // A zero needs a digit before it: 10 can be typed, 05 and X0 can't.
  if (key == '0' && (len == 0 || !is_digit(buffer[len - 1]))) return false;
  return true;
}
