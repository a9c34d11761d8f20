// Area writes, the composed image and the refresh.
#include "ui/area.h"

#include <string>

#include "platform/host.h"
#include "ui/keyboard.h"
#include "ui/progress.h"

namespace {

// Writes change cells in the shared UI state, and the terminal sees them only when area_refresh
// hands a composed image to the host. Each write goes through cell_at, which sends an overlay area
// to popup_cells in its own coordinates and offsets other areas by top and left into the screen
// image. The popup is laid over the copy in shown, so the image beneath it stays intact.
plat::Cell* cell_at(Area& a, int row, int col) {
  if (row < 0 || row >= a.rows || col < 0 || col >= a.cols) return nullptr;
  UiState& s = ui_state();
  if (a.overlay) return &s.popup_cells[row][col];
  return &s.image.cells[a.top + row][a.left + col];
}

}  // namespace

void area_put(Area& a, int row, int col, std::string_view text, bool reverse) {
  if (row < 0 || row >= a.rows || col < 0 || col >= a.cols) return;
  int c = col;
  for (char ch : text) {
    plat::Cell* cell = cell_at(a, row, c);
    if (!cell) break;
    *cell = plat::Cell{ch, reverse};
    ++c;
  }
  a.cur_row = row;
  // Text that reaches the right edge leaves the cursor on the last column: 80 characters from
  // column 0 of a 76-column area stop at c = 76 and give cur_col 75.
  a.cur_col = c < a.cols ? c : a.cols - 1;
}

void area_move(Area& a, int row, int col) {
  if (row < 0 || row >= a.rows || col < 0 || col >= a.cols) return;
  a.cur_row = row;
  a.cur_col = col;
}

void area_clear(Area& a) {
  for (int r = 0; r < a.rows; ++r)
    for (int c = 0; c < a.cols; ++c) *cell_at(a, r, c) = plat::Cell{};
  a.cur_row = 0;
  a.cur_col = 0;
}

void area_clear_eol(Area& a, int row, int col) {
  if (row < 0 || row >= a.rows || col < 0 || col >= a.cols) return;
  for (int c = col; c < a.cols; ++c) *cell_at(a, row, c) = plat::Cell{};
  a.cur_row = row;
  a.cur_col = col;
}

void area_refresh(const Area& a) {
  UiState& s = ui_state();
  // This must come before the copy, because it paints the run line into image.
  progress_paint_run_line();
  s.shown = s.image;
  if (s.popup_visible) {
    for (int r = 0; r < s.popup.rows; ++r)
      for (int c = 0; c < s.popup.cols; ++c)
        s.shown.cells[s.popup.top + r][s.popup.left + c] = s.popup_cells[r][c];
  }
  s.shown.cursor_row = a.top + a.cur_row;
  s.shown.cursor_col = a.left + a.cur_col;
  plat::host().show(s.shown);
}

std::string centred(std::string_view text, int width, bool pad) {
  const int len = static_cast<int>(text.size());
  std::string out(len < width ? static_cast<size_t>((width - len) / 2) : 0u, ' ');
  out.append(text);
  if (pad && static_cast<int>(out.size()) < width) out.resize(static_cast<size_t>(width), ' ');
  return out;
}

std::string cut_long_line(std::string_view text) {
  if (text.size() <= 76) return std::string(text);
  std::string out(text.substr(0, 60));
  // The marker is 16 characters, so a cut line is exactly 76 long.
  out += "<LINE TRUNCATED>";
  return out;
}

int read_key_at(Area& a) {
  area_refresh(a);
  return key_read();
}
