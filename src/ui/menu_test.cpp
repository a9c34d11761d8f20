// The selection menus and text entry, driven through the fake terminal's keys.
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/protect.h"
#include "ui/screen_fixture.h"

namespace {

// Runs menu_select and text_input against a fake terminal and checks the screen, the answers and
// the bell count. Each test sets up its keys before making the blocking call: script takes steps
// that look at the screen and push the next keys, answers takes the keys alone. make_items builds
// the null-terminated list, whose strings the fixture keeps alive during the call.
class MenuTest : public ScreenFixture {
 protected:
  // Items "ITEM01" .. "ITEMnn".
  void make_items(int n) {
    texts.clear();
    ptrs.clear();
    for (int i = 1; i <= n; ++i) {
      char t[16];
      std::snprintf(t, sizeof t, "ITEM%02d", i);
      texts.emplace_back(t);
    }
    // Pointers are taken only once texts is complete, since a growing vector can move its strings
    // and leave earlier pointers stale.
    for (auto& t : texts) ptrs.push_back(t.c_str());
    ptrs.push_back(nullptr);
  }
  // Column (0..79) at which text begins on screen row r, -1 when absent.
  int column_of(int r, const std::string& text) {
    auto pos = row(r).find(text);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
  }
  std::vector<std::string> texts;
  std::vector<const char*> ptrs;
};

TEST_F(MenuTest, FortyFiveItemsPageInThreeThenTwoColumns) {
  make_items(45);
  std::vector<std::string> seen;
  script({
      [&] {
        // Page 1: three columns of 10 rows from body row 0, screen column 1 + 4 + 1.
        EXPECT_EQ(column_of(8, "1.ITEM01"), 6) << screen();
        EXPECT_EQ(column_of(17, "10.ITEM10"), 6);
        EXPECT_EQ(column_of(8, "11.ITEM11"), 30);
        // Item 30 has index 29: column 29 / 10 = 2 and row 29 % 10 = 9, so it stands at 6 + 48 =
        // 54, nine rows below item 1.
        EXPECT_EQ(column_of(17, "30.ITEM30"), 54);
        EXPECT_EQ(column_of(18, "------->PRESS <SPACE> FOR NEXT PAGE of SELECTIONS<-------"), 9);
        EXPECT_TRUE(reverse_at(18, 9));
        EXPECT_EQ(column_of(8, "31.ITEM31"), -1);
        term->push_char(' ');
      },
      [&] {
        // Page 2: 15 items, two columns of 8 rows from body row 1.
        EXPECT_EQ(column_of(8, "ITEM"), -1) << screen();
        EXPECT_EQ(column_of(9, "31.ITEM31"), 18);
        EXPECT_EQ(column_of(16, "38.ITEM38"), 18);
        // Eight rows hold items 31 to 38, so 39 starts the second column at 18 + 24 = 42.
        EXPECT_EQ(column_of(9, "39.ITEM39"), 42);
        EXPECT_EQ(column_of(15, "45.ITEM45"), 42);
        EXPECT_EQ(column_of(18, "------->PRESS <SPACE>"), 9);
        term->push_char(' ');
      },
      [&] {
        EXPECT_EQ(column_of(8, "1.ITEM01"), 6) << screen();
        // Item 44 is not on the page showing; a number is checked against the whole menu, not the
        // page.
        term->push_text("44\n");
      },
  });
  EXPECT_EQ(menu_select(ptrs.data(), 0), 43);
  EXPECT_EQ(term->bells(), 0);
}

TEST_F(MenuTest, DefaultThirtyOfFortyFiveIsMarkedOnFirstPage) {
  make_items(45);
  script({[&] {
    // Default 29 is item 30, the last one on the first page.
    int c = column_of(17, "30.ITEM30");
    ASSERT_EQ(c, 54) << screen();
    EXPECT_TRUE(reverse_at(17, c));
    EXPECT_FALSE(reverse_at(8, 6));
    term->push_text("\n");
  }});
  EXPECT_EQ(menu_select(ptrs.data(), 29), 29);
}

TEST_F(MenuTest, DefaultOnSecondPageOpensThatPage) {
  make_items(45);
  script({[&] {
    // Default 30 is item 31, and 30 * ((31 - 1) / 30) gives a page start of 30.
    EXPECT_EQ(column_of(9, "31.ITEM31"), 18) << screen();
    EXPECT_TRUE(reverse_at(9, 18));
    term->push_text("\n");
  }});
  EXPECT_EQ(menu_select(ptrs.data(), 30), 30);
}

TEST_F(MenuTest, SpaceBeepsWithThirtyItemsOrFewer) {
  make_items(30);
  // Thirty items fit one page, so each of the two spaces is refused with a bell and the 5 still
  // counts.
  answers({"  5\n"});
  EXPECT_EQ(menu_select(ptrs.data(), 0), 4);
  EXPECT_EQ(term->bells(), 2);
}

TEST_F(MenuTest, DigitsAreCheckedAsTyped) {
  make_items(12);
  // 1 then 3 (13 > 12) beeps and keeps "1"; then 2 makes 12.
  script({[&] {
            term->push_text("13");
          },
          [&] {
            EXPECT_EQ(term->bells(), 1);
            EXPECT_NE(row(19).find("ENTER SELECTION NUMBER: 1"), std::string::npos) << row(19);
            term->push_text("2\n");
          }});
  EXPECT_EQ(menu_select(ptrs.data(), -1), 11);
  EXPECT_EQ(term->bells(), 1);
}

struct KeyCase {
  const char* keys;
  int16_t def;
  int16_t answer;
  int bells;
};

TEST_F(MenuTest, AnswersAndBellsForKeySequences) {
  make_items(12);
  // In "x,5" the x and the comma each end number_edit without being an end key, so menu_answer
  // rings twice and then takes 5 as index 4.
  const KeyCase cases[] = {
      {"0\n", 4, 4, 1},       // a number cannot start with 0
      {"\n", 4, 4, 0},        // empty answer: the default
      {"\n7\n", -1, 6, 1},    // no default: beep, then an answer
      {"\n7\n", 12, 6, 1},    // a default past the end is no default
      {"9\b\b3\n", 0, 2, 1},  // backspace on empty beeps
      {"x,5\n", 0, 4, 2},     // other keys beep
      {"10\n", 0, 9, 0},
  };
  for (const auto& c : cases) {
    // The bell count runs on through the cases, so each one is measured from its own start.
    int before = term->bells();
    answers({c.keys});
    EXPECT_EQ(menu_select(ptrs.data(), c.def), c.answer) << c.keys;
    EXPECT_EQ(term->bells() - before, c.bells) << c.keys;
    // With 12 items the layout has 6 rows starting at body row 1, so this row held item 1 before
    // the clearing.
    EXPECT_EQ(body_row(1).find_first_not_of(' '), std::string::npos) << "body cleared";
  }
}

TEST_F(MenuTest, F1AtAMenuBreaksIn) {
  make_items(3);
  term->set_idle_handler([](plat::FakeTerminal& t) { t.push_fkey(1); });
  // The break comes out of the menu as an exception, so no answer is returned.
  EXPECT_THROW(menu_select(ptrs.data(), 0), BreakUnwind);
  EXPECT_FALSE(break_key_armed());
}

TEST_F(MenuTest, TextInputLimitsAndEdits) {
  static const char* const lines[] = {"Enter it.", nullptr};
  answers({"ab\bc\n"});
  EXPECT_STREQ(text_input(lines), "ac");
  answers({std::string(65, 'x') + "\n"});
  EXPECT_EQ(std::string(text_input(lines)), std::string(60, 'x'));
  // Of the 65 characters, 60 are kept and the other 5 ring once each.
  EXPECT_EQ(term->bells(), 5);
  answers({"\b\n"});
  EXPECT_STREQ(text_input(lines), "");
  // Backspace on the empty entry adds the sixth bell; the line feed may still end an empty text.
  EXPECT_EQ(term->bells(), 6);
}

}  // namespace
