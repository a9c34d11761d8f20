// Paging arithmetic of the selection menus.
#include "ui/menu_layout.h"

#include <algorithm>

// Works out page starts, column layout and item positions from counts alone, with no state kept
// between calls.
int menu_first_page(int count, int first_mark) {
  if (first_mark < 1 || first_mark > count) return 0;
  return kMenuPageItems * ((first_mark - 1) / kMenuPageItems);
}

int menu_next_page(int count, int page_start) {
  int next = page_start + kMenuPageItems;
  return next >= count ? 0 : next;
}

PageLayout menu_page_layout(int count, int page_start) {
  PageLayout l;
  int r = std::max(0, count - page_start);
  l.shown = std::min(r, kMenuPageItems);
  // Items left choose the columns, not items shown: 45 left gives three columns of (30 + 2) / 3 =
  // 10 rows.
  if (r <= 10) {
    l.columns = 1;
    l.first_col = 30;
    l.rows = r;
  } else if (r <= 20) {
    l.columns = 2;
    l.first_col = 16;
    l.rows = (r + 1) / 2;
  } else {
    l.columns = 3;
    l.first_col = 4;
    l.rows = (l.shown + 2) / 3;
  }
  l.first_row = l.rows < 10 ? 1 : 0;
  return l;
}

void menu_item_position(const PageLayout& layout, int index, int* row, int* col) {
  // An empty page has 0 rows; using 1 avoids dividing by zero.
  int rows = std::max(1, layout.rows);
  *row = layout.first_row + index % rows;
  *col = layout.first_col + kMenuColumnStep * (index / rows) + 1;
}
