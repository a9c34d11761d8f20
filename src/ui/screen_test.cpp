// The screen areas as painted into the image: frame, status fields, title, body, pop-up
// box, prompt line and function-key strip.
#include "ui/screen.h"

#include <string>
#include <vector>

#include "ui/ui_test_fixture.h"

namespace {

// Calls the screen functions and compares the painted cells, the reverse attribute and the cursor
// with expected text. The base fixture resets the interface and screen_setup draws a fresh screen
// before each test, so a test starts from the frame, the labels and the F1 key. Most checks use
// screen coordinates: the title begins on row 6, the body on row 8 and the prompt is row 19, and
// column 0 of the title and body areas is screen column 1.
class ScreenTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen_setup();
  }
};

TEST_F(ScreenTest, SetupDrawsFrameRulesLabelsAndHelpKey) {
  EXPECT_EQ(row(0), "+" + std::string(78, '-') + "+");
  EXPECT_EQ(row(24), "+" + std::string(78, '-') + "+");
  for (int r = 1; r < 24; ++r) {
    EXPECT_EQ(text_at(r, 0, 1), "|") << r;
    EXPECT_EQ(text_at(r, 79, 1), "|") << r;
  }
  EXPECT_EQ(text_at(5, 1, 78), std::string(78, '-'));
  EXPECT_EQ(text_at(20, 1, 78), std::string(78, '-'));
  EXPECT_EQ(text_at(1, 3, 11), "USER NAME: ");
  // status_reset passes over field 3, so after setup even its label is missing.
  EXPECT_EQ(text_at(4, 3, 36), std::string(36, ' ')) << "LOOPING is shown once set";
  EXPECT_EQ(text_at(1, 41, 11), "STATION  : ");
  EXPECT_EQ(text_at(4, 41, 11), "TEST NAME: ");
  EXPECT_EQ(text_at(21, 3, 4), " F1 ");
  EXPECT_TRUE(reverse_at(21, 3));
  // Column 13 is where the F2 cap would begin; an unassigned slot shows no reverse cap.
  EXPECT_FALSE(reverse_at(21, 13));
  EXPECT_EQ(text_at(22, 1, 8), "  HELP  ");
  EXPECT_EQ(term_->last_image().cells[22][3].ch, 'H');
}

TEST_F(ScreenTest, StatusFieldsCutLongValuesAndClearTheRestOfTheRow) {
  struct Case {
    int field;
    std::string text;
    int screen_row, screen_col;
    std::string shown;
  };
  // A field takes 36 columns, 11 for the label and 25 for the value. Values of 30 and 26 are cut
  // to 22 and dots, while 25 fits. The short "ABC" follows the long value in the same field, so
  // the blanks after it prove that the row was cleared.
  const std::vector<Case> cases = {
      {2, std::string(30, 'S'), 3, 3, "SEQUENCE : " + std::string(22, 'S') + "..."},
      {2, "ABC", 3, 3, "SEQUENCE : ABC" + std::string(22, ' ')},
      {0, std::string(25, 'u'), 1, 3, "USER NAME: " + std::string(25, 'u')},
      {5, std::string(26, '9'), 2, 41, "SERIAL # : " + std::string(22, '9') + "..."},
      {6, "1,4-6,8-", 3, 41, "TEST LIST: 1,4-6,8-" + std::string(17, ' ')},
      {7, "", 4, 41, "TEST NAME: " + std::string(25, ' ')},
  };
  for (const Case& c : cases) {
    status_set(c.field, c.text.c_str());
    EXPECT_EQ(text_at(c.screen_row, c.screen_col, 36), c.shown) << c.field << " " << c.text;
  }
  // The row runs from column 3 to 38. Columns 39 and 40 stay blank before the right window starts
  // with the S of STATION.
  EXPECT_EQ(text_at(1, 38, 4), "u  S") << "the left window ends at column 38";
  status_set(0, std::string(25, 'v').c_str());
  EXPECT_EQ(screen_image().cursor_row, 1);
  EXPECT_EQ(screen_image().cursor_col, 38) << "a full row leaves the cursor in the window";
}

TEST_F(ScreenTest, StatusOutOfRangeIsIgnoredAndResetKeepsLooping) {
  status_set(3, "5 TIMES");
  status_set(1, "58604");
  // This must be a copy: screen_image returns a reference, and comparing the image with itself
  // would prove nothing.
  const plat::ScreenImage before = screen_image();
  status_set(-1, "X");
  status_set(8, "X");
  status_clear(9);
  EXPECT_TRUE(same_cells(screen_image(), before));

  status_reset();
  EXPECT_EQ(text_at(4, 3, 18), "LOOPING  : 5 TIMES");
  EXPECT_EQ(text_at(2, 3, 16), "DUT NAME :      ");

  // Clearing removes the label as well, unlike setting an empty value, which keeps it.
  status_clear(3);
  EXPECT_EQ(text_at(4, 3, 36), std::string(36, ' '));
  status_area_clear();
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(text_at(r, 1, 78), std::string(78, ' ')) << r;
}

TEST_F(ScreenTest, TitleLinesAreCutAndCentredInSeventySixColumns) {
  const std::string s76(76, 'T');
  std::string s80;
  // Running letters make the place of the cut visible: 60 characters of the line and the 16 of the
  // marker fill 76 columns.
  for (int i = 0; i < 80; ++i) s80 += static_cast<char>('A' + i % 26);
  struct Case {
    std::string line;
    std::string shown;  // the 76 columns from screen column 2
  };
  // With an odd remainder the extra blank goes to the right: "ABC" leaves 73 columns, 36 before it
  // and 37 after.
  const std::vector<Case> cases = {
      {s76, s76},
      {s80, s80.substr(0, 60) + "<LINE TRUNCATED>"},
      {"ABC", std::string(36, ' ') + "ABC" + std::string(37, ' ')},
      {"AB", std::string(37, ' ') + "AB" + std::string(37, ' ')},
      {"", std::string(76, ' ')},
  };
  for (const Case& c : cases) {
    title_set(c.line.c_str(), "SECOND");
    EXPECT_EQ(text_at(6, 2, 76), c.shown) << c.line;
    // The bar is reversed over its full width, even for an empty line, and stops short of the
    // frame on both sides.
    EXPECT_TRUE(reverse_at(6, 2));
    EXPECT_TRUE(reverse_at(6, 77));
    EXPECT_FALSE(reverse_at(6, 1));
    EXPECT_EQ(text_at(7, 2, 76), std::string(35, ' ') + "SECOND" + std::string(35, ' '));
    EXPECT_EQ(screen_image().cursor_row, 6);
    EXPECT_EQ(screen_image().cursor_col, 77);
  }
  title_set("ONLY", nullptr);
  EXPECT_EQ(text_at(7, 1, 78), std::string(78, ' '));
  EXPECT_FALSE(reverse_at(7, 2));
  EXPECT_EQ(title_clear(), 0);
  EXPECT_EQ(text_at(6, 1, 78), std::string(78, ' '));
  EXPECT_FALSE(reverse_at(6, 2));
}

// The result holds pointers into the given strings, so the vector passed in must outlive it; a
// temporary would leave them dangling.
std::vector<const char*> list_of(const std::vector<std::string>& lines) {
  std::vector<const char*> out;
  for (const std::string& l : lines) out.push_back(l.c_str());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("LINE " + std::to_string(i) + (i < 10 ? " " : ""));
  return lines;
}

TEST_F(ScreenTest, BodyPlacesTheBlockAndCutsTooManyLines) {
  struct Case {
    int n;
    int first_row;   // body row of the first line
    int shown;       // lines shown before any marker
    bool marker;
  };
  // The first row is (10 - n) / 2 and not below 0: one line goes to row 4, three start at row 3.
  // Eleven lines fill rows 0 to 10; with twelve, ten are shown and the marker takes the last row.
  const std::vector<Case> cases = {
      {1, 4, 1, false}, {3, 3, 3, false}, {10, 0, 10, false},
      {11, 0, 11, false}, {12, 0, 10, true}, {20, 0, 10, true},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = numbered(c.n);
    const auto list = list_of(lines);
    EXPECT_EQ(body_show(list.data()), 0);
    // All lines are 7 characters: the common column is (76 - 7) / 2 = 34.
    for (int i = 0; i < c.shown; ++i)
      EXPECT_EQ(text_at(8 + c.first_row + i, 35, 7), lines[i]) << c.n << " line " << i;
    // Column 79 is the right side of the frame, so finding the first text there means the row is
    // blank, with nothing left from the previous case.
    for (int r = 0; r < c.first_row; ++r) EXPECT_EQ(first_text_col(8 + r, 1), 79) << c.n;
    if (c.marker) {
      const std::string marker = "<MESSAGE TRUNCATED - TOO MANY LINES>";
      EXPECT_EQ(text_at(18, 2 + (76 - 36) / 2, 36), marker) << c.n;
      EXPECT_EQ(first_text_col(18, 1), 2 + 20);
    }
  }
}

TEST_F(ScreenTest, BodyColumnFollowsTheLongestLine) {
  const std::string long80(80, 'L');
  struct Case {
    std::vector<std::string> lines;
    int column;  // body column of every line
    std::vector<std::string> shown;
  };
  // The longest line decides: 20 characters give column 28, and the shorter line starts there too.
  // In the third case the 80 characters put both lines at column 1, and the long one is cut after
  // that.
  const std::vector<Case> cases = {
      {{std::string(10, 'a'), std::string(20, 'b')}, 28, {std::string(10, 'a'), std::string(20, 'b')}},
      {{std::string(76, 'c')}, 1, {std::string(76, 'c')}},
      {{"x", long80}, 1, {"x", std::string(60, 'L') + "<LINE TRUNCATED>"}},
      {{"odd"}, 36, {"odd"}},
  };
  for (const Case& c : cases) {
    const auto list = list_of(c.lines);
    body_show(list.data());
    const int first_row = (10 - static_cast<int>(c.lines.size())) / 2;
    for (size_t i = 0; i < c.shown.size(); ++i) {
      const int r = 8 + first_row + static_cast<int>(i);
      EXPECT_EQ(first_text_col(r, 1), 1 + c.column) << c.lines[i];
      EXPECT_EQ(text_at(r, 1 + c.column, static_cast<int>(c.shown[i].size())), c.shown[i]);
    }
  }
  body_show_line("ONE");
  EXPECT_EQ(text_at(12, 1 + 36, 3), "ONE");
  EXPECT_EQ(body_clear(), 0);
  for (int r = 8; r <= 18; ++r) EXPECT_EQ(text_at(r, 1, 78), std::string(78, ' ')) << r;
}

// Body_put does not clear the area first, so the blocks placed here stand side by side until
// title_body_clear. Column -1 centres each line by itself: "AB" gets offset 37 and "ABCD" 36.
TEST_F(ScreenTest, BodyPutCentresEachLineOrStartsAtTheColumn) {
  const char* lines[] = {"AB", "ABCD", nullptr};
  body_put(lines, 2, -1);
  EXPECT_EQ(text_at(10, 2 + 37, 2), "AB");
  EXPECT_EQ(first_text_col(10, 1), 2 + 37);
  EXPECT_EQ(first_text_col(11, 1), 2 + 36);
  body_put(lines, 5, 70);
  EXPECT_EQ(text_at(13, 71, 8), "AB      ");
  EXPECT_EQ(text_at(14, 71, 9), "ABCD    |");
  const char* wide[] = {"0123456789", nullptr};
  body_put(wide, 0, 74);
  // Body column 74 is screen column 75, which leaves four columns before the frame at 79.
  EXPECT_EQ(text_at(8, 75, 5), "0123|") << "text past the area's edge is cut";
  // Body row 11 would be screen row 19, the prompt line, which must stay untouched.
  body_put(wide, 11, 0);
  EXPECT_EQ(text_at(19, 1, 10), std::string(10, ' ')) << "rows below the area write nothing";
  title_body_clear();
  EXPECT_EQ(text_at(8, 71, 8), std::string(8, ' '));
}

TEST_F(ScreenTest, PopupCutsLongLinesRingsForOtherKeysAndRestoresTheBody) {
  const std::string body(76, 'b');
  body_show_line(body.c_str());  // on screen row 12, under the box's third row
  const std::string l70(70, 'P');
  plat::ScreenImage during{};
  bool seen = false;
  on_wait_ = [&] {
    // The image is copied at the first wait, because the box is gone again when popup_wait
    // returns.
    if (!seen) during = term_->last_image();
    seen = true;
  };
  // The space bar does not dismiss the box; it rings like the letter and the unassigned F5.
  operator_types({Ch('x'), Fkey(5), Ch(' '), kEnterKey});
  popup_wait(l70.c_str(), "SECOND");

  EXPECT_EQ(term_->bells(), 3);
  auto cell_text = [&](int r, int c, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += during.cells[r][c + i].ch;
    return s;
  };
  // The box is 60 columns wide, so a line of 70 keeps 57 characters and gets three stars.
  EXPECT_EQ(cell_text(10, 10, 60), std::string(57, 'P') + "***");
  EXPECT_EQ(cell_text(11, 10, 60), std::string(27, ' ') + "SECOND" + std::string(27, ' '));
  // The box covers columns 10 to 69 and blanks its third row; eight letters of the body show on
  // either side, and the frame is intact.
  EXPECT_EQ(cell_text(12, 2, 78), "bbbbbbbb" + std::string(60, ' ') + "bbbbbbbb |");
  EXPECT_EQ(cell_text(13, 10, 60),
            std::string(13, ' ') + "PRESS CARRIAGE RETURN TO CONTINUE" + std::string(14, ' '));
  for (int r = 10; r <= 13; ++r) {
    EXPECT_TRUE(during.cells[r][10].reverse) << r;
    EXPECT_TRUE(during.cells[r][69].reverse) << r;
    EXPECT_FALSE(during.cells[r][70].reverse) << r;
    EXPECT_FALSE(during.cells[r][9].reverse) << r;
  }
  EXPECT_EQ(text_at(12, 2, 76), body) << "the body is drawn again over the box";
  for (int r : {10, 11, 13}) EXPECT_EQ(text_at(r, 1, 78), std::string(78, ' ')) << r;
  EXPECT_FALSE(reverse_at(12, 10));
}

TEST_F(ScreenTest, PopupLeavesMissingLinesBlank) {
  // The flag proves that the hook ran; without it, checks inside a hook that was not called would
  // pass unseen.
  bool checked = false;
  on_wait_ = [&] {
    EXPECT_EQ(text_at(10, 10, 60), std::string(60, ' '));
    EXPECT_EQ(text_at(11, 10, 60), std::string(29, ' ') + "OK" + std::string(29, ' '));
    checked = true;
  };
  operator_types({kEnterKey});
  popup_wait(nullptr, "OK");
  EXPECT_TRUE(checked);
  EXPECT_EQ(term_->bells(), 0);
}

TEST_F(ScreenTest, PromptLineInputColumnsAndErase) {
  prompt_show("INPUT:");
  EXPECT_EQ(text_at(19, 1, 9), " INPUT:  ");
  EXPECT_FALSE(reverse_at(19, 1));
  EXPECT_TRUE(reverse_at(19, 2));
  EXPECT_TRUE(reverse_at(19, 7));
  EXPECT_FALSE(reverse_at(19, 8));
  EXPECT_EQ(screen_image().cursor_row, 19);
  // Typing starts two columns after the end of the text, which itself starts at column 2: six
  // letters give column 9, and the single "N" gives 4.
  EXPECT_EQ(screen_image().cursor_col, 9);
  // The argument counts from the input column, so 3 means 9 + 3 = 12.
  prompt_cursor(3);
  EXPECT_EQ(screen_image().cursor_col, 12);

  prompt_show("N");
  EXPECT_EQ(screen_image().cursor_col, 1 + 3);
  prompt_show("INPUT:");
  // Erasing from 0 blanks the whole input up to column 78 and must leave the frame at 79.
  prompt_erase(0);
  EXPECT_EQ(text_at(19, 9, 70), std::string(70, ' '));
  EXPECT_EQ(text_at(19, 79, 1), "|");
  prompt_clear();
  EXPECT_EQ(text_at(19, 1, 78), std::string(78, ' '));
  beep();
  EXPECT_EQ(term_->bells(), 1);
}

TEST_F(ScreenTest, FunctionKeySlotsAreDrawnCutAndCleared) {
  fkey_set(7, "  INC", "", "k");
  // Slot k starts at screen column 1 + 10 * (k - 1), so F7 is at 61, with its cap in columns 63 to
  // 66.
  EXPECT_EQ(text_at(21, 61, 10), "   F7     ");
  EXPECT_TRUE(reverse_at(21, 63));
  EXPECT_TRUE(reverse_at(21, 66));
  EXPECT_FALSE(reverse_at(21, 67));
  EXPECT_EQ(text_at(22, 61, 8), "  INC   ");
  EXPECT_EQ(fkey_table[6].ch, 'k');

  // Labels are cut to 8 characters; a ninth in the F8 slot would overwrite the frame. An empty
  // code stores character 0, so the key gives none.
  fkey_set(8, "ABCDEFGHIJ", "0123456789", "");
  EXPECT_EQ(text_at(22, 71, 9), "ABCDEFGH|");
  EXPECT_EQ(text_at(23, 71, 9), "01234567|");
  EXPECT_EQ(fkey_table[7].ch, 0);

  fkey_set(7, "  FAST", "  DEC", "J");
  fkey_set(7, "  X", "", "x");
  EXPECT_EQ(text_at(22, 61, 8), "  X     ") << "a shorter label leaves nothing of the old one";
  EXPECT_EQ(text_at(23, 61, 8), std::string(8, ' '));

  const plat::ScreenImage before = screen_image();
  // Slots are numbered 1 to 8, and a number outside must change nothing on the screen, for setting
  // and for clearing alike.
  fkey_set(0, "NO", "", "n");
  fkey_set(9, "NO", "", "n");
  fkey_clear(0);
  fkey_clear(9);
  EXPECT_TRUE(same_cells(screen_image(), before));

  fkey_clear(7);
  for (int r = 21; r <= 23; ++r) EXPECT_EQ(text_at(r, 61, 8), std::string(8, ' '));
  EXPECT_EQ(fkey_table[6].ch, 0);
  // Setting and clearing keys must leave break protection balanced, or later breaks would be
  // discarded.
  EXPECT_EQ(break_protect_depth(), 0);

  fkey_strip_clear();
  for (int r = 21; r <= 23; ++r) EXPECT_EQ(text_at(r, 1, 78), std::string(78, ' '));
  EXPECT_EQ(fkey_table[0].ch, 3) << "clearing the strip keeps the table";
}

TEST_F(ScreenTest, RedrawRepaintsTheLastImage) {
  title_set("REDRAW", nullptr);
  screen_redraw();
  EXPECT_EQ(term_->repaints(), 1);
  // The terminal must receive exactly the image that screen_image reports, attributes aside from
  // nothing but the cells compared.
  EXPECT_TRUE(same_cells(term_->last_image(), screen_image()));
  EXPECT_EQ(term_->row_text(6), row(6));
}

TEST_F(ScreenTest, EndBlanksTheScreenAndEndsTheTerminal) {
  title_set("BYE", nullptr);
  screen_end();
  EXPECT_EQ(term_->ends(), 1);
  // The blank rows are 80 wide, so the frame has gone along with the title.
  for (int r = 0; r < 25; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
}

}  // namespace
