// Paging arithmetic of the selection menus: which items a page holds and where each is
// written in the body area. Pure code.
#pragma once

inline constexpr int kMenuPageItems = 30;
inline constexpr int kMenuColumnStep = 24;
// Body row of the "PRESS <SPACE>" line of a menu with more than one page.
inline constexpr int kMenuNextPageRow = 10;
inline constexpr int kMenuNextPageCol = 8;
inline constexpr const char* kMenuNextPageText =
    "------->PRESS <SPACE> FOR NEXT PAGE of SELECTIONS<-------";

struct PageLayout {
  int shown = 0;      // items on this page
  int columns = 0;
  int first_col = 0;  // body column of the first column's position
  int rows = 0;       // rows per column
  int first_row = 0;  // body row of the first item
};

// The first page to show: the one holding the first mark when it lies in 1..count.
int menu_first_page(int count, int first_mark);
// The page after page_start, back to 0 after the last.
int menu_next_page(int count, int page_start);
PageLayout menu_page_layout(int count, int page_start);
// Body position (row, column) at which item index (0-based, within the page) is written.
void menu_item_position(const PageLayout& layout, int index, int* row, int* col);
