// The 80 x 25 screen as the operator interface paints it: characters with a normal or
// reverse-video attribute. The terminal layer copies it to the real screen.
#pragma once

namespace plat {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

struct Cell {
  char ch = ' ';
  bool reverse = false;
  bool operator==(const Cell&) const = default;
};

struct ScreenImage {
  Cell cells[kScreenRows][kScreenCols];
  int cursor_row = 0;
  int cursor_col = 0;
};

}  // namespace plat
