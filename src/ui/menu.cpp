// The selection menus: page display, the prompt-line number editor, menu_select and
// text_input.
#include "ui/menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/area.h"
#include "ui/keyboard.h"
#include "ui/menu_layout.h"
#include "ui/prompt_editor.h"
#include "ui/screen.h"
#include "ui/text_format.h"

namespace {

// Runs numbered menus and free text entry on the body and prompt areas. One shared state holds the
// items, their count, the page start and the marks: menu_set fills it, menu_show_page draws from
// it, and the key rule in number_edit checks digits against the count and turns pages. menu_select
// joins these steps: set, draw, prompt, wait for an answer, then reset and clear. menu_set has to
// come before drawing or answering, because an empty state accepts no number.
struct MenuState {
  LineList items = nullptr;
  int count = 0;
  int page_start = 0;
  const TestNode* marks = nullptr;
};

MenuState& menu() {
  static MenuState m;
  return m;
}

bool is_marked(int number) {
  for (const TestNode* n = menu().marks; n; n = n->next) {
    if (n->number == number) return true;
  }
  return false;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

void prompt_echo(const char* text) {
  Area& p = ui_state().prompt;
  area_put(p, 0, ui_state().prompt_base + 1, text);
  area_refresh(p);
}

void menu_reset() { menu() = MenuState{}; }

void menu_set(LineList items, const TestNode* marks) {
  MenuState& m = menu();
  m.items = items;
  // The list ends at its first null pointer; a null list counts as 0 items.
  m.count = 0;
  while (items && items[m.count]) ++m.count;
  m.marks = marks;
  // Only the first mark picks the page: mark 31 of 45 opens the page that starts at 30.
  m.page_start = menu_first_page(m.count, marks ? marks->number : 0);
}

void menu_show_page() {
  MenuState& m = menu();
  Area& body = ui_state().body;
  area_clear(body);
  PageLayout layout = menu_page_layout(m.count, m.page_start);
  for (int i = 0; i < layout.shown; ++i) {
    int number = m.page_start + i + 1;
    int row = 0, col = 0;
    menu_item_position(layout, i, &row, &col);
    std::string text = text_printf("%d.%s", number, m.items[number - 1]);
    area_put(body, row, col, text, is_marked(number));
  }
  if (m.count > kMenuPageItems) {
    area_put(body, kMenuNextPageRow, kMenuNextPageCol, kMenuNextPageText, true);
  }
  area_refresh(body);
}

int number_edit(char* buffer, int size) {
  MenuState& m = menu();
  std::string text(buffer);
  const int key = prompt_edit(text, [&](const std::string& t, int k) {
    if (k == ' ') {
      if (m.count <= kMenuPageItems) return PromptKey::kRefuse;
      m.page_start = menu_next_page(m.count, m.page_start);
      menu_show_page();
      // The page draw refreshed the body last, so the cursor is put back behind the digits already
      // typed.
      prompt_cursor(static_cast<int>(t.size()));
      return PromptKey::kDone;
    }
    if (!is_digit(k)) return PromptKey::kEnd;
    // One byte stays free for the terminating zero: a buffer of 35 takes 34 characters.
    if (static_cast<int>(t.size()) >= size - 1) return PromptKey::kRefuse;
    // The number the digit completes: the run of digits it ends.
    const std::string typed = t + static_cast<char>(k);
    size_t start = typed.size() - 1;
    while (start > 0 && is_digit(typed[start - 1])) --start;
    long n = 0;
    for (size_t i = start; i < typed.size(); ++i) {
      // Growth stops once n reaches 100000, so a long run of digits cannot overflow it.
      if (n < 100000) n = n * 10 + (typed[i] - '0');
    }
    return n < 1 || n > m.count ? PromptKey::kRefuse : PromptKey::kTake;
  });
  std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
  return key;
}

int16_t menu_answer(int16_t def, const char* end_keys, bool ring_others, int* end_key) {
  const int count = menu().count;
  char buffer[35] = {};
  for (;;) {
    const int key = number_edit(buffer, sizeof buffer);
    // strchr would find the terminating zero for key 0, so the range is tested first.
    if (key <= 0 || key > 255 || !std::strchr(end_keys, key)) {
      if (ring_others) beep();
      // The buffer is kept, so digits typed before a stray key still count.
      continue;
    }
    int16_t answer = -1;
    if (buffer[0]) {
      answer = static_cast<int16_t>(std::atoi(buffer) - 1);
    } else if (def >= 0 && def < count) {
      answer = def;
    } else {
      beep();
      continue;
    }
    if (end_key) *end_key = key;
    return answer;
  }
}

int16_t menu_select(LineList items, int16_t def) {
  // Marks are 1-based: a default of -1 becomes mark 0, which matches no item and leaves the first
  // page showing.
  TestNode mark{static_cast<int16_t>(def + 1), nullptr};
  menu_set(items, &mark);
  menu_show_page();
  prompt_show("ENTER SELECTION NUMBER:");
  const int16_t answer = menu_answer(def, "\n", true, nullptr);
  menu_reset();
  body_clear();
  prompt_clear();
  return answer;
}

const char* text_input(LineList lines) {
  static char text[61];
  body_show(lines);
  prompt_show("INPUT:");
  // A 0 character (an unassigned function key) cannot be held in the text.
  const std::string entry = prompt_edit(
      [](const std::string& t, int key) { return t.size() < 60 && key > 0 && key <= 255; });
  // The acceptor stops at 60 characters, so text and terminating zero fit the 61 bytes.
  std::snprintf(text, sizeof text, "%s", entry.c_str());
  body_clear();
  prompt_clear();
  return text;
}
