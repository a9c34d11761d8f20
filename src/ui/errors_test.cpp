// The current error, the catalogue and how an error is shown.
#include "ui/errors.h"

#include <cstring>
#include <string>
#include <vector>

#include "ui/catalogue.h"
#include "ui/ui_test_fixture.h"

namespace {

// These tests follow an error from its record to the screen: first the catalogue lookup, then the
// number and run-time text that are recorded, then what stands on the title and body rows while
// the station waits for a key. The recorded error is shared state that outlives a call, so the
// tests that depend on its starting value call ui_reset first. The display tests read the
// terminal's rows from inside the wait, since showing an error clears the title and body before it
// returns.
constexpr const char* kOutOfRange = "VELK ERROR-> VELK ERROR NUMBER OUT OF RANGE";

TEST(Catalogue, KnownEntriesAndGaps) {
  ui_reset();
  struct Case {
    int16_t number;
    const char* text;  // nullptr: no text
  };
  // An empty text (37, 38) and no text (17 and others) are different results: the first is a
  // pointer to "", the second nullptr. The last four cases probe just outside 0..144 and the ends
  // of int16_t.
  const std::vector<Case> cases = {
      {0, "VELK ERROR-> NO DUT TYPE ON SYSTEM"},
      {6, "VELK ERROR-> BODY ADJUST INDEX OUT OF RANGE [0,60]"},
      {10, "VELK ERROR-> OUT OF MEMORY"},
      {12, "DUT I/O ERROR-> READ FAILED"},
      {27, "LOG ERROR-> CAN'T FIND TEST RCS REVISION NUMBER"},
      {37, ""},
      {38, ""},
      {73, "DRIVER ERROR-> NO SINE WAVE GENERATOR (NOT IN CONFIG FILE?)"},
      {90, "DRIVER ERROR-> CAN'T FIND FILE 'sw_config'"},
      {95, "EIS ERROR-> CAN'T OPEN EIS FILE"},
      {109, "DUT ERROR-> CAN'T OPEN DUT BOOT FILE"},
      {118, "PLUGIN FAILED"},
      {143, "VELKOS ERROR-> ERROR STRING LENGTH EXCEEDED 60"},
      {17, nullptr}, {19, nullptr}, {25, nullptr}, {48, nullptr}, {49, nullptr},
      {140, nullptr}, {141, nullptr}, {142, nullptr}, {144, nullptr},
      {-1, kOutOfRange}, {145, kOutOfRange}, {-32768, kOutOfRange}, {32767, kOutOfRange},
  };
  for (const Case& c : cases) {
    const char* text = error_text_of(c.number);
    if (!c.text) {
      EXPECT_EQ(text, nullptr) << c.number;
    } else {
      ASSERT_NE(text, nullptr) << c.number;
      EXPECT_STREQ(text, c.text) << c.number;
    }
  }
}

TEST(Catalogue, EveryTextNamesItsLayer) {
  const char* const prefixes[] = {"VELK ERROR-> ", "DUT I/O ERROR-> ", "LOG ERROR-> ",
                                  "DRIVER ERROR-> ", "EIS ERROR-> ", "DUT ERROR-> ",
                                  "VELKOS ERROR-> "};
  int without_text = 0;
  for (int n = 0; n < kCatalogueSize; ++n) {
    const char* t = kCatalogue[n];
    if (!t) {
      ++without_text;
      continue;
    }
    // These three carry no layer prefix: 37 and 38 are empty and 118 reads "PLUGIN FAILED".
    if (n == 118 || n == 37 || n == 38) continue;
    bool named = false;
    for (const char* p : prefixes) named = named || std::strncmp(t, p, std::strlen(p)) == 0;
    EXPECT_TRUE(named) << n << ": " << t;
    // 76 is kErrorTextWidth, the longest text shown whole.
    EXPECT_LE(std::strlen(t), 76u) << n;
  }
  // The nine are 17, 19, 25, 48, 49, 140, 141, 142 and 144; giving one of them a text means
  // changing this count and the case list above.
  EXPECT_EQ(without_text, 9);
}

TEST(CurrentError, StartsAtMinusOneAndKeepsTheLastRecord) {
  ui_reset();
  EXPECT_EQ(get_error_number(), -1);
  const char* text = nullptr;
  get_error_text(&text);
  EXPECT_STREQ(text, kOutOfRange);

  set_error_number(12);
  set_error_number(100);
  EXPECT_EQ(get_error_number(), 100);
  get_error_text(&text);
  EXPECT_STREQ(text, "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT");
  set_error_number(5000);
  EXPECT_EQ(get_error_number(), 5000) << "no range test when recording";
}

TEST(CurrentError, RunTimeTextIsCutToSeventySixAndReplaced) {
  ui_reset();
  std::string long_text;
  // A repeating alphabet rather than one letter makes the comparison catch wrong characters as
  // well as a wrong length.
  for (int i = 0; i < 100; ++i) long_text += static_cast<char>('A' + i % 26);
  EXPECT_EQ(set_error_text(long_text.c_str()), 0);
  EXPECT_EQ(get_error_number(), 144);
  EXPECT_EQ(std::string(error_text_of(144)), long_text.substr(0, 76));

  EXPECT_EQ(set_error_text("LOG ERROR-> CAN'T OPEN FILE"), 0);
  EXPECT_STREQ(error_text_of(144), "LOG ERROR-> CAN'T OPEN FILE");
  // Recording another number leaves the run-time text stored, so returning to 144 finds it again.
  set_error_number(12);
  set_error_number(144);
  const char* text = nullptr;
  get_error_text(&text);
  EXPECT_STREQ(text, "LOG ERROR-> CAN'T OPEN FILE");

  // Null is recorded as an empty text, so 144 then gives "" and not nullptr.
  EXPECT_EQ(set_error_text(nullptr), 0);
  EXPECT_STREQ(error_text_of(144), "");
}

class ShowErrorTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen_setup();
  }
  // Shows the current error and returns the body rows 8..18 as they stood while the
  // station waited for the operator (trailing blanks removed, leading kept).
  std::vector<std::string> shown_body(const char* header, LineList more = nullptr) {
    std::vector<std::string> rows;
    on_wait_ = [&] {
      // The refused 'x' leads to a second wait before Enter; only the first wait is captured.
      if (!rows.empty()) return;
      title_seen_ = text_at(6, 2, 76);
      for (int r = 8; r <= 18; ++r) {
        std::string t = text_at(r, 1, 78);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased to "".
        t.erase(t.find_last_not_of(' ') + 1);
        rows.push_back(t);
      }
    };
    // The 'x' must be refused with a bell and leave the error up; only Enter ends the wait.
    operator_types({Ch('x'), kEnterKey});
    if (more)
      show_error_detail(header, more);
    else
      header ? show_error(header) : system_error();
    return rows;
  }
  std::string title_seen_;
};

// Expected row as read from screen column 1: one column before the 76-wide text field, then half
// the free width. "MESSAGE NUMBER: 11" has 18 characters, so it follows 1 + 29 blanks. Text must
// not exceed 76, or the unsigned subtraction wraps.
std::string centred_at(const std::string& text) {
  return std::string(1 + (76 - text.size()) / 2, ' ') + text;
}

TEST_F(ShowErrorTest, NumberLineAndTextForEachKindOfEntry) {
  std::string runtime(100, 'R');
  struct Case {
    const char* name;
    std::function<void()> record;
    std::vector<std::string> lines;  // the lines of the message
  };
  // Number 144 has no number line, so its first line is empty; before any text is recorded nothing
  // follows it, while the 100 'R's come back cut to 76.
  const std::vector<Case> cases = {
      {"at start", [] {}, {"MESSAGE NUMBER: -1", kOutOfRange}},
      {"no text", [] { set_error_number(17); }, {"MESSAGE NUMBER: 17"}},
      {"empty text", [] { set_error_number(37); }, {"MESSAGE NUMBER: 37", ""}},
      {"catalogue", [] { set_error_number(10); }, {"MESSAGE NUMBER: 10", "VELK ERROR-> OUT OF MEMORY"}},
      {"out of range", [] { set_error_number(200); }, {"MESSAGE NUMBER: 200", kOutOfRange}},
      {"144 before any text", [] { set_error_number(144); }, {""}},
      {"run-time text", [&] { set_error_text(runtime.c_str()); }, {"", std::string(76, 'R')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs the starting state again: number -1 and no run-time text left by another
    // case.
    ui_reset();
    screen_setup();
    c.record();
    const int16_t number = get_error_number();
    const std::vector<std::string> rows = shown_body("APPLICATION TEST RETURNED ERROR");
    ASSERT_EQ(rows.size(), 11u);
    // One line gives (10 - 1) / 2 = 4 and two give (10 - 2) / 2 = 4, so the message starts on body
    // row 4 either way, matching kRow in show_error_detail.
    const int first = (10 - static_cast<int>(c.lines.size())) / 2;
    for (int r = 0; r < 11; ++r) {
      const int i = r - first;
      // An empty line is expected as "" and not through centred_at, which would return 39 blanks
      // where the captured row has been trimmed.
      const std::string expected =
          i >= 0 && i < static_cast<int>(c.lines.size()) && !c.lines[i].empty() ? centred_at(c.lines[i]) : "";
      EXPECT_EQ(rows[r], expected) << "body row " << r;
    }
    // The header has 31 characters, leaving 45 blanks in 76: 22 before and the odd one after,
    // making 23.
    EXPECT_EQ(title_seen_, std::string(22, ' ') + "APPLICATION TEST RETURNED ERROR" + std::string(23, ' '));
    EXPECT_EQ(get_error_number(), number) << "showing does not change the number";
    EXPECT_EQ(text_at(6, 1, 78), std::string(78, ' ')) << "title cleared afterwards";
    // Screen row 12 is body row 4, where the message began.
    EXPECT_EQ(text_at(12, 1, 78), std::string(78, ' ')) << "body cleared afterwards";
  }
  // One bell for the refused 'x' in each of the seven cases; a new case raises this number.
  EXPECT_EQ(term_->bells(), 7);
}

TEST_F(ShowErrorTest, SystemErrorUsesItsHeader) {
  set_error_number(11);
  const std::vector<std::string> rows = shown_body(nullptr);
  EXPECT_EQ(title_seen_, std::string(29, ' ') + "VELK SYSTEM ERROR" + std::string(30, ' '));
  EXPECT_EQ(rows[4], centred_at("MESSAGE NUMBER: 11"));
  EXPECT_EQ(rows[5], centred_at("DUT I/O ERROR-> CAN'T OPEN DUT"));
}

TEST_F(ShowErrorTest, DetailGoesUnderTheErrorsOwnLinesWhichStayWhereTheyAre) {
  const char* const more[] = {"", "STEP 1: FAIL B STEP", "VALUE 5.0 V, LIMITS 4.0 V TO 6.0 V",
                              nullptr};
  set_error_text("RUNNER TEST B FAILED");
  std::vector<std::string> rows = shown_body("APPLICATION TEST RETURNED ERROR", more);
  // The empty number line holds row 4 and the error text row 5; the list's leading "" then leaves
  // row 6 blank above the detail on rows 7 and 8.
  EXPECT_EQ(rows, (std::vector<std::string>{"", "", "", "", "", centred_at("RUNNER TEST B FAILED"),
                                            "", centred_at("STEP 1: FAIL B STEP"),
                                            centred_at("VALUE 5.0 V, LIMITS 4.0 V TO 6.0 V"),
                                            "", ""}));
  // An error without a text shows its number line alone, and no detail.
  set_error_number(17);
  rows = shown_body("APPLICATION TEST RETURNED ERROR", more);
  EXPECT_EQ(rows[4], centred_at("MESSAGE NUMBER: 17"));
  // Rows 5, 7 and 8 held text in the previous display, so this also shows that nothing of it
  // remains.
  for (int r : {5, 6, 7, 8}) EXPECT_EQ(rows[r], "") << r;
}

}  // namespace
