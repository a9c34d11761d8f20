// Prompts, adjust keys, the bar meter, the message catalogue and the break key through
// a real terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "ui_fixture_e2e.h"

namespace {

TEST_F(UiE2E, InputNumberChecksEveryKeystroke) {
  const std::string kf5 = harness::terminfo_string(harness::PtyOptions{}.term, "kf5");
  struct Case {
    std::string keys;  // typed after the prompt appears
    const char* value;
    int bells;
  };
  const Case cases[] = {
      {"-1.5\r", "-1.5", 0},
      {"1..5\r", "1.5", 1},             // the second point is refused
      {"15\b\r", "1", 0},               // the value of the text shown
      {"-\r5\r", "-5", 1},              // no digit yet: carriage return refused
      {"\b7\r", "7", 1},                // backspace on an empty entry
      {"+3\r", "3", 0},                 // one leading plus
      {"+-3\r", "3", 1},                // a second sign before the digits
      {"--3\r", "-3", 1},
      {"3-\r", "3", 1},                 // a sign after the digits, outside an exponent
      {".5\r", "0.5", 0},
      {"-.25\r", "-0.25", 0},
      {"1e5\r", "100000", 0},
      {"2E-3\r", "0.002", 0},
      {"1e\r", "1", 0},                 // an exponent begun but without digits is 0
      {"1e+\r", "1", 0},
      {"1e38\r", "1e+38", 0},
      {"1e39\r", "1000", 1},           // the 9 would make the exponent 39
      {"1e3e\r", "1000", 1},
      {"x1 \r", "1", 2},                // letters and blanks are not number text
      {std::string(39, '1') + "2\r", "1.111111111e+38", 1},  // the fortieth character
      {"4" + kf5 + "2\r", "42", 1},     // an unassigned function key gives 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    start({"input_number"});
    expect_row(12, "TYPE A NUMBER");
    expect_prompt("INPUT: ");
    mark();
    screen->send(c.keys);
    expect_end(std::string("VALUE ") + c.value + " ");
    EXPECT_EQ(bells_since_mark(), c.bells);
    // The entry is gone from the body and the prompt line.
    EXPECT_EQ(screen->text_at(12), inner(""));
    finish();
  }
}

TEST_F(UiE2E, InputNumberEchoesAndErasesOnThePromptLine) {
  start({"input_number"});
  expect_prompt("INPUT: ");
  EXPECT_TRUE(reverse_run(19, 2, 7));
  EXPECT_FALSE(screen->cell(19, 8).reverse);
  screen->send("-12");
  expect_prompt("INPUT: -12 ");
  EXPECT_EQ(screen->cursor_col(), 12);
  screen->send("\b");
  expect_prompt("INPUT: -1 ");
  EXPECT_EQ(screen->text_at(19), inner("INPUT: -1"));
  EXPECT_EQ(screen->cursor_col(), 11);
  EXPECT_FALSE(screen->cell(19, 9).reverse);
  screen->send("\r");
  expect_end("VALUE -1");
  finish();
}

TEST_F(UiE2E, StrayKeysAndBytesChangeNothingInAnEntry) {
  std::string junk;
  for (const char* cap : {"kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend", "kpp", "knp",
                          "kich1", "kdch1", "kf10", "kf12"})
    junk += harness::terminfo_string(harness::PtyOptions{}.term, cap);
  junk += std::string("\0\x1a\x1c\x1f\x7f\x80\xff\xc3\xa9", 9);  // NUL, controls, 8-bit
  junk += "\033[999;999R\033]0;title\a";                         // answers and strings
  junk += std::string(2000, 'z');                                 // a long paste
  start({"input_number"});
  expect_prompt("INPUT: ");
  screen->send("5" + junk + "");
  // The backspaces: one takes the 5 off, one rings on the empty entry.
  screen->send("7\r");
  expect_end("VALUE 7 ");
  EXPECT_EQ(screen->text_at(0), "+" + std::string(78, '-') + "+");
  EXPECT_EQ(screen->text_at(20), "|" + std::string(78, '-') + "|");
  EXPECT_EQ(cols(22, 1, 6), "  HELP");
  finish();
}

TEST_F(UiE2E, AdjustKeysAreLabelledAndGiveTheirSteps) {
  start({"adjust", "1"});
  expect_prompt("ADJUST");
  // Slot k starts at strip column 10 (k - 1), that is screen column 10 k - 9.
  struct Slot {
    int col;
    const char *name, *line1, *line2;
  };
  for (const Slot& s : {Slot{41, " F5 ", "  FAST  ", "  INC   "}, Slot{51, " F6 ", "  FAST  ", "  DEC   "},
                        Slot{61, " F7 ", "  INC   ", "        "}, Slot{71, " F8 ", "  DEC   ", "        "}}) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(cols(21, s.col + 2, s.col + 5), s.name);
    EXPECT_TRUE(reverse_run(21, s.col + 2, s.col + 5));
    EXPECT_EQ(cols(22, s.col, s.col + 7), s.line1);
    EXPECT_EQ(cols(23, s.col, s.col + 7), s.line2);
  }
  mark();
  for (const char* k : {"F7", "F8", "F5", "F6"}) screen->send_key(k);
  screen->send("xkjKJ\r");
  expect_prompt("CLEARED");
  EXPECT_EQ(bells_since_mark(), 1);
  EXPECT_NE(screen->text_at(6).find("STEPS +1 -1 +10 -10 +1 -1 +10 -10 0"), std::string::npos)
      << screen->screen_text();
  // Cleared: the slots are blank and F7 gives 0, which is no adjustment.
  for (int r = 21; r <= 23; ++r) EXPECT_EQ(cols(r, 41, 78), std::string(38, ' ')) << r;
  EXPECT_EQ(cols(21, 3, 6), " F1 ");
  mark();
  screen->send_key("F7");
  screen->send("\r");
  expect_end("STEPS +1 -1 +10 -10 +1 -1 +10 -10 0 AFTER 0");
  EXPECT_EQ(bells_since_mark(), 1);
  finish();
}

TEST_F(UiE2E, AdjustKeysWithoutFastLeaveF5AndF6Unassigned) {
  start({"adjust", "0"});
  expect_prompt("ADJUST");
  EXPECT_EQ(cols(21, 41, 58), std::string(18, ' '));
  EXPECT_EQ(cols(22, 61, 68), "  INC   ");
  mark();
  screen->send_key("F5");
  screen->send_key("F6");
  screen->send_key("F8");
  screen->send("\r");
  expect_prompt("CLEARED");
  EXPECT_EQ(bells_since_mark(), 2);
  EXPECT_NE(screen->text_at(6).find("STEPS -1 0"), std::string::npos) << screen->screen_text();
  screen->send("\r");
  expect_end("STEPS -1 0 AFTER 0");
  finish();
}

TEST_F(UiE2E, MeterMarkerMovesAlongTheScale) {
  start({"meter", "LOW", "MID", "HIGH", "0", "30", "60"});
  // Body rows 3 to 6 are screen rows 11 to 14; meter columns 7 to 67 are 8 to 68.
  struct Step {
    const char* at;
    int marker_col;
  };
  for (const Step& s : {Step{"AT 0", 8}, Step{"AT 30", 38}, Step{"AT 60", 68}}) {
    SCOPED_TRACE(s.at);
    expect_prompt(s.at);
    std::string row12(61, '-');
    row12[static_cast<size_t>(s.marker_col - 8)] = '*';
    EXPECT_EQ(cols(12, 8, 68), row12);
    for (int c = 8; c <= 68; ++c) EXPECT_EQ(screen->cell(12, c).reverse, c == s.marker_col) << c;
    std::string ends(61, '|');
    ends[30] = '*';
    EXPECT_EQ(cols(11, 8, 68), ends);
    EXPECT_EQ(cols(13, 8, 68), ends);
    EXPECT_TRUE(screen->cell(11, 38).reverse);
    EXPECT_TRUE(screen->cell(13, 38).reverse);
    // Labels of 3, 3 and 4 characters at meter columns 7, 36 and 64.
    EXPECT_EQ(cols(14, 8, 68), "LOW" + std::string(26, ' ') + "MID" + std::string(25, ' ') + "HIGH");
    screen->send("\r");
  }
  expect_end("METER RC 0 ERROR -1");
  finish();
}

TEST_F(UiE2E, MeterShowsTheScaleForLongLabelsAndRefusesABadPosition) {
  start({"meter", "TOO LONG", "MID", "HIGH", "15", "61"});
  expect_prompt("AT 15");
  EXPECT_EQ(cols(14, 8, 68), "-100                          0                          +100");
  EXPECT_EQ(screen->text_at(12)[23], '*');
  screen->send("\r");
  expect_end("METER RC -1 ERROR 6");
  EXPECT_NE(screen->text_at(6).find("BAD BODY_ADJUST POSITION"), std::string::npos);
  // The refused position moved nothing.
  EXPECT_EQ(screen->text_at(12)[23], '*');
  EXPECT_EQ(screen->text_at(12)[69], ' ');
  finish();
}

TEST_F(UiE2E, ErrorsShowTheirNumberAndCatalogueText) {
  const std::string hundred = std::string(76, 'R') + std::string(24, 'X');
  struct Case {
    const char* name;
    std::vector<std::string> items;
    const char* header;
    std::vector<std::string> lines;  // from body row 4 (screen row 12)
    int number;
  };
  const Case cases[] = {
      {"at start-up", {}, "VELK SYSTEM ERROR",
       {"MESSAGE NUMBER: -1", "VELK ERROR-> VELK ERROR NUMBER OUT OF RANGE"}, -1},
      {"no text", {"n:17"}, "VELK SYSTEM ERROR", {"MESSAGE NUMBER: 17"}, 17},
      {"empty text", {"n:37"}, "VELK SYSTEM ERROR", {"MESSAGE NUMBER: 37", ""}, 37},
      {"run-time text before any", {"n:144"}, "VELK SYSTEM ERROR", {""}, 144},
      {"run-time text cut", {"t:" + hundred}, "VELK SYSTEM ERROR", {"", hundred.substr(0, 76)}, 144},
      {"run-time text again", {"t:EARLIER TEXT", "n:12", "n:144"}, "VELK SYSTEM ERROR",
       {"", "EARLIER TEXT"}, 144},
      {"out of range", {"n:500"}, "VELK SYSTEM ERROR",
       {"MESSAGE NUMBER: 500", "VELK ERROR-> VELK ERROR NUMBER OUT OF RANGE"}, 500},
      {"own header", {"n:101", "h:ABORTING SEQUENCE"}, "ABORTING SEQUENCE",
       {"MESSAGE NUMBER: 101", "DUT ERROR-> FAILED TEST"}, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"error"};
    args.insert(args.end(), c.items.begin(), c.items.end());
    start(args);
    expect_prompt("PRESS CARRIAGE RETURN TO CONTINUE");
    EXPECT_NE(screen->text_at(6).find(c.header), std::string::npos) << screen->screen_text();
    // Body rows 0 to 9 are a reverse band; each line is centred in it.
    for (int r = 8; r <= 17; ++r) EXPECT_TRUE(reverse_run(r, 2, 77)) << r;
    for (int r = 8; r <= 17; ++r) {
      const size_t i = static_cast<size_t>(r - 12);
      std::string expected;
      if (r >= 12 && i < c.lines.size())
        expected = std::string((76 - c.lines[i].size()) / 2, ' ') + c.lines[i];
      EXPECT_EQ(screen->text_at(r), inner(expected)) << r;
    }
    mark();
    screen->send("x\r");
    expect_end("NUMBER " + std::to_string(c.number));
    EXPECT_EQ(bells_since_mark(), 1);
    EXPECT_EQ(screen->text_at(6), inner(""));
    EXPECT_EQ(screen->text_at(12), inner(""));
    EXPECT_FALSE(screen->cell(12, 2).reverse);
    finish();
  }
}

TEST_F(UiE2E, F1BreaksOncePerArmingAndCtrlCIsTheSameKey) {
  start({"keys"});
  expect_prompt("PRESS KEYS");
  // Two quick presses: the first breaks and disarms, the second is dropped.
  const std::string f1 = harness::terminfo_string(harness::PtyOptions{}.term, "kf1");
  screen->send(f1 + f1 + "x");
  expect_row(6, "BREAKS 1 KEYS 120 ");
  expect_row(7, "DISARMED");
  screen->send_key("F1");
  screen->send_key("F7");  // unassigned: the character 0
  screen->send("r");       // the driver arms the key again
  expect_row(6, "BREAKS 1 KEYS 120 0 114 ");
  expect_row(7, " ARMED ");
  screen->send_key("Ctrl-C");
  expect_row(6, "BREAKS 2 KEYS 120 0 114 ");
  expect_row(7, "DISARMED");
  screen->send("e");
  expect_end("BREAKS 2 KEYS 120 0 114");
  finish();
}

TEST_F(UiE2E, F1InsideBreakProtectionIsDiscardedAndBreaksOutsideIt) {
  start({"protect"});
  expect_prompt("PROTECTED");
  screen->send_key("F1");
  screen->send("a");
  expect_row(6, "PROTECTED KEYS 97 ");
  screen->send("n");
  expect_prompt("UNPROTECTED");
  screen->send_key("F1");
  expect_end("BREAK DEPTH 0 DISARMED");
  finish();
}

TEST_F(UiE2E, F1EndsADelayAtOnce) {
  start({"delay", "10"});
  expect_row(6, "DELAYING");
  screen->send_key("F1");
  expect_end("BREAK DEPTH 0 DISARMED");
  finish();
}

TEST_F(UiE2E, SigtermDuringADelayEndsWithTheTerminalRestored) {
  start({"delay", "10"});
  expect_row(6, "DELAYING");
  screen->kill(SIGTERM);
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 128 + SIGTERM);
  EXPECT_NE(screen->modes().c_lflag & ICANON, 0u);
  EXPECT_NE(screen->raw_output().rfind("\033[?1049l"), std::string::npos);
}

}  // namespace
