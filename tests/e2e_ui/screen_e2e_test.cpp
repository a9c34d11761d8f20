// The fixed screen's areas through a real terminal: status fields, title, body, the
// pop-up box, a larger terminal and a resize.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ui_fixture_e2e.h"

namespace {

// Longer than the 25 characters a status field holds, so it is cut to its first 22 plus "...";
// kTwentyFive fits exactly and must stay whole.
const std::string kThirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters
const std::string kTwentyFive = "1234567890123456789012345";

// The driver takes its arguments as pairs of field number and text and sets them in order. Fields
// 8 and -1 do not exist, and their text must show nowhere.
TEST_F(UiE2E, StatusFieldsAreCutAfter25CharactersAndBadFieldsIgnored) {
  start({"status", "2", kThirty, "5", kTwentyFive, "0", "SHORT", "3", "LOOP 2 OF 5", "8",
         "IGNORED", "-1", "IGNORED"});
  // The scenario returns an empty result, so the prompt reads "END " alone. It is shown after the
  // scenario has run, so the fields have been set by then.
  expect_end("");
  struct Case {
    int row, col;
    std::string text;  // the whole 36-column field
  };
  // s must not be longer than 36 characters, or the unsigned subtraction wraps. The longest case
  // just fits: an 11-character label and 25 characters of text.
  const auto field = [](const std::string& s) { return s + std::string(36 - s.size(), ' '); };
  // No argument sets the TEST NAME field, so its label must be followed by blanks.
  const Case cases[] = {
      {1, 3, field("USER NAME: SHORT")},
      {3, 3, field("SEQUENCE : " + kThirty.substr(0, 22) + "...")},
      {2, 41, field("SERIAL # : " + kTwentyFive)},
      {4, 3, field("LOOPING  : LOOP 2 OF 5")},
      {4, 41, field("TEST NAME: ")},
  };
  for (const Case& c : cases) EXPECT_EQ(cols(c.row, c.col, c.col + 35), c.text) << c.row;
  EXPECT_EQ(screen->screen_text().find("IGNORED"), std::string::npos) << screen->screen_text();
  finish();
}

TEST_F(UiE2E, TitleLinesAreCutAndCentredInReverseVideo) {
  const std::string eighty(80, 'T');
  // The final E differs from the rest, so losing the last of the 76 characters would be noticed.
  const std::string s76 = std::string(75, 'S') + "E";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string row6, row7;  // the 76-column fields
    bool second_line;
  };
  // An odd spare column goes to the right: 11 characters leave 65 columns, 32 before the text and
  // 33 after it.
  const auto centred = [](const std::string& t) {
    std::string f((76 - t.size()) / 2, ' ');
    f += t;
    return f + std::string(76 - f.size(), ' ');
  };
  // The cut line still fills the field: 60 characters kept and a 16-character marker make 76.
  const Case cases[] = {
      {"80 characters", {"title", eighty}, eighty.substr(0, 60) + "<LINE TRUNCATED>", "", false},
      {"exactly 76", {"title", s76, "SECOND"}, s76, centred("SECOND"), true},
      {"even length centred", {"title", "TEN CHARS!"}, centred("TEN CHARS!"), "", false},
      {"odd length centred", {"title", "ELEVEN CHRS", "ODD"}, centred("ELEVEN CHRS"),
       centred("ODD"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.args);
    expect_end("");
    EXPECT_EQ(screen->text_at(6), "| " + c.row6 + " |");
    EXPECT_EQ(screen->text_at(7), "| " + (c.second_line ? c.row7 : std::string(76, ' ')) + " |");
    EXPECT_TRUE(reverse_run(6, 2, 77));
    // Columns 1 and 78 are the blanks between the frame and the field; the reverse band must not
    // spill into them.
    EXPECT_FALSE(screen->cell(6, 1).reverse);
    EXPECT_FALSE(screen->cell(6, 78).reverse);
    // Row 7 is a full reverse band only when a second line was given; without one it must not be.
    EXPECT_EQ(reverse_run(7, 2, 77), c.second_line);
    finish();
  }
}

TEST_F(UiE2E, BodyLinesAreBlockCentredAndCutAtElevenRows) {
  std::vector<std::string> twelve, eleven;
  for (int i = 1; i <= 12; ++i) twelve.push_back("LINE " + std::to_string(i));
  eleven.assign(twelve.begin(), twelve.begin() + 11);
  const std::string marker = "<MESSAGE TRUNCATED - TOO MANY LINES>";
  const std::string long80(80, 'L');
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // {screen row, screen column, text}; every other body row is blank.
    std::vector<std::tuple<int, int, std::string>> shown;
  };
  // Every line gets the same column: the block is centred by its longest line, and shorter lines
  // are not centred on their own.
  const auto block = [](const std::vector<std::string>& lines, int first_row, int col) {
    std::vector<std::tuple<int, int, std::string>> out;
    for (size_t i = 0; i < lines.size(); ++i) out.emplace_back(first_row + int(i), col, lines[i]);
    return out;
  };
  auto ten_and_marker = block({twelve.begin(), twelve.begin() + 10}, 8, 1 + (76 - 7) / 2);
  ten_and_marker.emplace_back(18, 2 + (76 - 36) / 2, marker);
  // The start column is 1 + (76 - longest) / 2: a longest line of 20 gives 29. The cut line is the
  // exception: it fills all 76 columns and starts at column 2, where that sum would give 1.
  const Case cases[] = {
      {"three lines from row 3", {"ONE", "TWO", "SIX"}, block({"ONE", "TWO", "SIX"}, 11, 1 + 73 / 2)},
      {"lengths 10 and 20 at column 28", {std::string(10, 'a'), std::string(20, 'b')},
       block({std::string(10, 'a'), std::string(20, 'b')}, 12, 29)},
      {"eleven lines all shown", eleven, block(eleven, 8, 1 + (76 - 7) / 2)},
      {"twelve lines: ten and the marker", twelve, ten_and_marker},
      {"a long line is cut", {long80, "X"},
       block({long80.substr(0, 60) + "<LINE TRUNCATED>", "X"}, 12, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"body"};
    args.insert(args.end(), c.lines.begin(), c.lines.end());
    start(args);
    expect_end("");
    // Each of the eleven body rows is compared whole, frame included, so text on a wrong row or
    // left beside a line also fails.
    for (int row = 8; row <= 18; ++row) {
      std::string expected = "|" + std::string(78, ' ') + "|";
      for (const auto& [r, col, text] : c.shown)
        if (r == row) expected.replace(static_cast<size_t>(col), text.size(), text);
      EXPECT_EQ(screen->text_at(row), expected) << "row " << row << "\n" << screen->screen_text();
    }
    finish();
  }
}

TEST_F(UiE2E, PopupCutsLongLinesRingsForOtherKeysAndGivesTheBodyBack) {
  const std::string seventy(70, 'P');
  // The box is 60 columns wide, so 70 characters are cut to 57 and "***".
  start({"popup", seventy, "SHORT"});
  expect_row(13, "PRESS CARRIAGE RETURN TO CONTINUE");
  EXPECT_EQ(cols(10, 10, 69), seventy.substr(0, 57) + "***");
  EXPECT_EQ(cols(11, 10, 69), std::string(27, ' ') + "SHORT" + std::string(28, ' '));
  EXPECT_EQ(cols(12, 10, 69), std::string(60, ' '));
  EXPECT_EQ(cols(13, 10, 69), std::string(13, ' ') + "PRESS CARRIAGE RETURN TO CONTINUE" +
                                   std::string(14, ' '));
  // The columns on either side of the box must stay in normal video, which pins its edges to 10
  // and 69.
  for (int r = 10; r <= 13; ++r) {
    EXPECT_TRUE(reverse_run(r, 10, 69)) << r;
    EXPECT_FALSE(screen->cell(r, 9).reverse) << r;
    EXPECT_FALSE(screen->cell(r, 70).reverse) << r;
  }
  mark();
  screen->send("xa");
  screen->send_key("F5");
  // The bells arrive some time after the keys are sent, so the count is polled: x, a and F5 ring
  // once each.
  ASSERT_TRUE(screen->wait_until([&] { return bells_since_mark() == 3; }, kTimeoutMs))
      << bells_since_mark();
  EXPECT_EQ(cols(10, 10, 69), seventy.substr(0, 57) + "***");
  screen->send_key("Enter");
  // The driver reports this only after popup_wait has returned, so the body can be checked from
  // here on.
  expect_end("POPUP CLOSED");
  // The body under the box (rows 12 and 13, from column 27) is back, in normal video.
  EXPECT_EQ(cols(12, 27, 49), "BODY TEXT UNDER THE BOX");
  EXPECT_EQ(cols(13, 27, 49), "SECOND LINE OF THE BODY");
  EXPECT_EQ(screen->text_at(10), inner(""));
  EXPECT_FALSE(screen->cell(10, 10).reverse);
  EXPECT_FALSE(screen->cell(12, 27).reverse);
  finish();
}

TEST_F(UiE2E, PopupWithoutLinesShowsOnlyThePrompt) {
  // The driver turns "-" into a null pointer, so both lines are absent; the prompt still sits on
  // row 13, with the box starting on row 10.
  start({"popup", "-", "-"});
  expect_row(13, "PRESS CARRIAGE RETURN TO CONTINUE");
  EXPECT_EQ(cols(10, 10, 69), std::string(60, ' '));
  EXPECT_EQ(cols(11, 10, 69), std::string(60, ' '));
  EXPECT_TRUE(reverse_run(10, 10, 69));
  screen->send("\r");
  expect_end("POPUP CLOSED");
  finish();
}

TEST_F(UiE2E, ALargerTerminalShowsTheScreenAtTheTopLeftAndAResizeRedraws) {
  start({"title", "RESIZED"}, 30, 100);
  expect_end("");
  const std::string border = "+" + std::string(78, '-') + "+";
  EXPECT_EQ(screen->text_at(0), border + std::string(20, ' '));
  EXPECT_EQ(screen->text_at(24), border + std::string(20, ' '));
  EXPECT_EQ(screen->text_at(25), std::string(100, ' '));
  EXPECT_NE(screen->text_at(6).find("RESIZED"), std::string::npos);
  // Kept as the reference for the redraw after the terminal has been made smaller and then larger
  // again.
  const std::string full = screen->screen_text();

  // Smaller than the station's screen: what fits is shown, clipped.
  screen->resize(20, 60);
  // The centred title takes columns 36 to 42, so it survives the cut to 60 columns; the right
  // corner of the border does not.
  expect_row(6, "RESIZED");
  EXPECT_EQ(screen->text_at(0), std::string("+") + std::string(59, '-'));
  // Back to the larger size: everything is drawn again, at the top left, the title in
  // reverse video (the text may be back a moment before the redraw has reached it).
  screen->resize(30, 100);
  // The screen text carries no video attributes, so reverse is checked separately, on a cell
  // inside the title band.
  ASSERT_TRUE(screen->wait_until(
      [&] { return screen->screen_text() == full && screen->cell(6, 40).reverse; }, kTimeoutMs))
      << screen->screen_text() << "\nreverse at 6,40: " << screen->cell(6, 40).reverse;
  finish();
}

}  // namespace
