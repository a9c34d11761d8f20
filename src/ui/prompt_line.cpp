// The prompt line, the bell and the pop-up box.
#include <string>

#include "platform/host.h"
#include "ui/area.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace {

// Draws the prompt line and the pop-up box, and rings the terminal's bell. prompt_show sets
// prompt_base, and prompt_cursor and prompt_erase count their columns from it, so it has to run
// before them. popup_wait fills the box, marks it visible while it waits for a line feed, and then
// refreshes the body.
constexpr int kEnter = 10;
constexpr const char* kPressReturn = "PRESS CARRIAGE RETURN TO CONTINUE";

std::string popup_text(const char* line) {
  std::string text(line);
  // 57 characters and three stars make 60.
  if (text.size() > kPopupCols) text = text.substr(0, 57) + "***";
  return text;
}

void popup_put(Area& p, int row, const char* line) {
  if (!line) return;
  const std::string text = popup_text(line);
  area_put(p, row, (kPopupCols - static_cast<int>(text.size())) / 2, text, true);
}

// The box is on screen only while the operator is asked; a break that ends the wait
// takes it away too.
struct PopupShown {
  PopupShown() { ui_state().popup_visible = true; }
  ~PopupShown() { ui_state().popup_visible = false; }
};

}  // namespace

void popup_wait(const char* line1, const char* line2) {
  UiState& s = ui_state();
  Area& p = s.popup;
  const std::string blank(kPopupCols, ' ');
  for (int r = 0; r < kPopupRows; ++r) area_put(p, r, 0, blank, true);
  popup_put(p, 0, line1);
  popup_put(p, 1, line2);
  popup_put(p, 3, kPressReturn);
  key_flush();
  {
    PopupShown shown;
    while (read_key_at(p) != kEnter) beep();
  }
  // The inner scope has ended, so popup_visible is already false when the body is refreshed.
  area_refresh(s.body);
}

void prompt_show(const char* text) {
  UiState& s = ui_state();
  Area& p = s.prompt;
  const std::string_view t = text ? text : "";
  key_flush();
  area_clear(p);
  area_put(p, 0, 1, t, true);
  area_put(p, 0, 1 + static_cast<int>(t.size()), " ");
  // "INPUT:" fills columns 1 to 6 and the blank column 7; the base is then 7 and typing starts at
  // column 8.
  s.prompt_base = static_cast<int>(t.size()) + 1;
  area_refresh(p);
}

void prompt_cursor(int n) {
  UiState& s = ui_state();
  area_move(s.prompt, 0, s.prompt_base + 1 + n);
  area_refresh(s.prompt);
}

void prompt_erase(int n) {
  UiState& s = ui_state();
  area_clear_eol(s.prompt, 0, s.prompt_base + 1 + n);
  area_refresh(s.prompt);
}

void prompt_clear() {
  Area& p = ui_state().prompt;
  area_clear(p);
  area_refresh(p);
}

void beep() { plat::host().terminal().bell(); }
