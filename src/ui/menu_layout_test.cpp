// Paging arithmetic of the menus.
#include "ui/menu_layout.h"

#include <gtest/gtest.h>

namespace {

// Checks the menu paging arithmetic on plain numbers, with no screen involved. A table covers the
// layout on both sides of the limits at 10 and 20 items left; the other tests cover item positions
// and page starts.
struct LayoutCase {
  int count, page_start;
  // Filled in field order: shown, columns, first_col, rows, first_row.
  PageLayout expected;
};

TEST(MenuLayout, ColumnsRowsAndFirstRowByItemsLeft) {
  const LayoutCase cases[] = {
      {3, 0, {3, 1, 30, 3, 1}},    {10, 0, {10, 1, 30, 10, 0}}, {11, 0, {11, 2, 16, 6, 1}},
      {12, 0, {12, 2, 16, 6, 1}},  {20, 0, {20, 2, 16, 10, 0}}, {21, 0, {21, 3, 4, 7, 1}},
      {45, 0, {30, 3, 4, 10, 0}},  {45, 30, {15, 2, 16, 8, 1}}, {61, 60, {1, 1, 30, 1, 1}},
  };
  for (const auto& c : cases) {
    PageLayout l = menu_page_layout(c.count, c.page_start);
    EXPECT_EQ(l.shown, c.expected.shown) << c.count << "/" << c.page_start;
    EXPECT_EQ(l.columns, c.expected.columns) << c.count << "/" << c.page_start;
    EXPECT_EQ(l.first_col, c.expected.first_col) << c.count << "/" << c.page_start;
    EXPECT_EQ(l.rows, c.expected.rows) << c.count << "/" << c.page_start;
    EXPECT_EQ(l.first_row, c.expected.first_row) << c.count << "/" << c.page_start;
  }
}

TEST(MenuLayout, ItemsFillColumnsTopToBottom) {
  PageLayout l = menu_page_layout(45, 0);
  int row, col;
  menu_item_position(l, 0, &row, &col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 5);
  menu_item_position(l, 9, &row, &col);
  EXPECT_EQ(row, 9);
  EXPECT_EQ(col, 5);
  menu_item_position(l, 10, &row, &col);
  EXPECT_EQ(row, 0);
  // Index 10 opens the second column: 4 + 24 * 1 + 1 = 29.
  EXPECT_EQ(col, 29);
  menu_item_position(l, 29, &row, &col);
  EXPECT_EQ(row, 9);
  EXPECT_EQ(col, 53);
  PageLayout second = menu_page_layout(45, 30);
  // The 15 items left make 8 rows starting at row 1, so index 8 tops the second column at 16 + 24
  // + 1 = 41.
  menu_item_position(second, 8, &row, &col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 41);
}

TEST(MenuPaging, FirstPageHoldsFirstMarkAndSpaceWraps) {
  EXPECT_EQ(menu_first_page(45, 30), 0);
  EXPECT_EQ(menu_first_page(45, 31), 30);
  // A mark past the last item falls back to the first page.
  EXPECT_EQ(menu_first_page(45, 46), 0);
  EXPECT_EQ(menu_first_page(45, 0), 0);
  EXPECT_EQ(menu_first_page(90, 61), 60);
  EXPECT_EQ(menu_next_page(45, 0), 30);
  EXPECT_EQ(menu_next_page(45, 30), 0);
  // 60 items fill two pages exactly, so there is no empty third page.
  EXPECT_EQ(menu_next_page(60, 30), 0);
  EXPECT_EQ(menu_next_page(61, 30), 60);
}

}  // namespace
