// The fixed screen: frame and rules, status fields, title and body areas.
#include "ui/screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host.h"
#include "ui/area.h"
#include "ui/keyboard.h"
#include "ui/ui_state.h"

namespace {

constexpr int kTitleWidth = 76;
// Last of the body area's 11 rows; it holds either the final line of a list or the truncation
// notice.
constexpr int kBodyLastRow = 10;
constexpr int kStatusValueMax = 25;
constexpr const char* kTooManyLines = "<MESSAGE TRUNCATED - TOO MANY LINES>";
// Indexed by field number: 0 to 3 go to the left area and 4 to 7 to the right, on row field % 4,
// so the order here fixes the screen position.
constexpr const char* kStatusLabels[8] = {
    "USER NAME: ", "DUT NAME : ", "SEQUENCE : ", "LOOPING  : ",
    "STATION  : ", "SERIAL # : ", "TEST LIST: ", "TEST NAME: ",
};

std::string_view text_or_empty(const char* text) { return text ? text : ""; }

Area& status_window(int field) {
  UiState& s = ui_state();
  return field < 4 ? s.status_left : s.status_right;
}

// Changes the image alone; nothing reaches the terminal until an area is refreshed. The corners
// come after the edges so that '+' replaces the '-' put there, and the two rules stop short of the
// side bars.
void draw_frame() {
  plat::ScreenImage& img = ui_state().image;
  for (int c = 0; c < plat::kScreenCols; ++c) {
    img.cells[0][c].ch = '-';
    img.cells[plat::kScreenRows - 1][c].ch = '-';
  }
  for (int r = 1; r < plat::kScreenRows - 1; ++r) {
    img.cells[r][0].ch = '|';
    img.cells[r][plat::kScreenCols - 1].ch = '|';
  }
  for (int r : {0, plat::kScreenRows - 1})
    for (int c : {0, plat::kScreenCols - 1}) img.cells[r][c].ch = '+';
  for (int r : {5, 20})
    for (int c = 1; c < plat::kScreenCols - 1; ++c) img.cells[r][c].ch = '-';
}

std::string title_text(const char* line) {
  return centred(cut_long_line(text_or_empty(line)), kTitleWidth, true);
}

// The views point into the caller's strings, so they must not outlive them. A null list gives no
// lines.
std::vector<std::string_view> lines_of(LineList lines) {
  std::vector<std::string_view> out;
  if (lines)
    for (LineList p = lines; *p; ++p) out.emplace_back(*p);
  return out;
}

}  // namespace

// The frame has to be drawn before the status fields and function keys are painted, because
// replacing the image wipes whatever it held.
void screen_setup() {
  UiState& s = ui_state();
  s.image = plat::ScreenImage{};
  s.popup_visible = false;
  draw_frame();
  area_move(s.full, 0, 0);
  area_refresh(s.full);
  status_reset();
  fkeys_init();
}

void screen_end() {
  UiState& s = ui_state();
  s.image = plat::ScreenImage{};
  s.popup_visible = false;
  s.run_line_source = nullptr;
  s.run_line_shown = false;
  area_move(s.full, 0, 0);
  // The blank image goes out while the terminal is still running; end follows it.
  area_refresh(s.full);
  plat::host().terminal().end();
  key_hook(kHookRemove);
}

void screen_redraw() {
  UiState& s = ui_state();
  // Repaints what was last handed over, so text put into the image but not yet refreshed does not
  // appear.
  plat::host().terminal().repaint(s.shown);
}

const plat::ScreenImage& screen_image() { return ui_state().shown; }

void screen_attr_normal() { ui_state().body_reverse = false; }

void status_set(int field, const char* text) {
  if (field < 0 || field > 7) return;
  std::string value(text_or_empty(text));
  // A value of 26 characters becomes its first 22 plus "...", 25 in all. With the 11-character
  // label that fills the 36 columns of the area exactly.
  if (value.size() > kStatusValueMax) value = value.substr(0, 22) + "...";
  Area& w = status_window(field);
  const int row = field % 4;
  area_clear_eol(w, row, 0);
  area_put(w, row, 0, std::string(kStatusLabels[field]) + value);
  area_refresh(w);
}

// Removes the label as well as the value, whereas status_set with an empty text keeps the label.
void status_clear(int field) {
  if (field < 0 || field > 7) return;
  Area& w = status_window(field);
  area_clear_eol(w, field % 4, 0);
  area_refresh(w);
}

void status_reset() {
  // Field 3 is left out, so its row keeps what it held and gets its label when status_set is
  // called for it.
  for (int field : {0, 1, 2, 4, 5, 7, 6}) status_set(field, "");
}

void status_area_clear() {
  UiState& s = ui_state();
  area_clear(s.status_left);
  area_clear(s.status_right);
  area_refresh(s.status_right);
}

int16_t title_set(const char* line1, const char* line2) {
  Area& t = ui_state().title;
  area_clear(t);
  area_put(t, 0, 1, title_text(line1), true);
  if (line2) area_put(t, 1, 1, title_text(line2), true);
  area_move(t, 0, 76);
  area_refresh(t);
  return 0;
}

int16_t title_clear() {
  Area& t = ui_state().title;
  area_clear(t);
  area_refresh(t);
  return 0;
}

// The list is placed as one block with a common left column taken from its longest line. Three
// lines with a longest of 20 start at row (10 - 3) / 2 = 3 and column (76 - 20) / 2 = 28.
int16_t body_show(LineList lines) {
  UiState& s = ui_state();
  area_clear(s.body);
  s.meter_shown = false;
  const std::vector<std::string_view> all = lines_of(lines);
  const int n = static_cast<int>(all.size());
  size_t longest = 0;
  for (std::string_view l : all) longest = std::max(longest, l.size());
  const int column = longest >= 76 ? 1 : (76 - static_cast<int>(longest)) / 2;
  body_put(lines, std::max(0, (10 - n) / 2), column);
  return 0;
}

int16_t body_show_line(const char* line) {
  const char* lines[] = {line, nullptr};
  return body_show(line ? lines : lines + 1);
}

// Does not clear the body first, so it can write over a background such as the reverse band of
// error_body_wait_at. Column -1 centres each line separately.
void body_put(LineList lines, int row, int column) {
  UiState& s = ui_state();
  Area& b = s.body;
  const std::vector<std::string_view> all = lines_of(lines);
  for (size_t i = 0; i < all.size(); ++i) {
    const int r = row + static_cast<int>(i);
    // The last row is given up to the notice just when more lines follow. From row 0, 11 lines all
    // show; with 12, rows 0 to 9 hold lines and row 10 the notice.
    if (r >= kBodyLastRow && i + 1 < all.size()) {
      if (r == kBodyLastRow)
        area_put(b, r, 1, centred(kTooManyLines, kTitleWidth, false), s.body_reverse);
      break;
    }
    const std::string line = cut_long_line(all[i]);
    if (column == -1)
      area_put(b, r, 1, centred(line, kTitleWidth, false), s.body_reverse);
    else
      area_put(b, r, column, line, s.body_reverse);
  }
  area_refresh(b);
}

int16_t body_clear() {
  UiState& s = ui_state();
  area_clear(s.body);
  // Without this, body_adjust would take the bar as still drawn and put its marker on an empty
  // body.
  s.meter_shown = false;
  area_refresh(s.body);
  return 0;
}

int16_t title_body_clear() {
  body_clear();
  title_clear();
  return 0;
}
