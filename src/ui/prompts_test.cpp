// The operator prompts key by key: waits for carriage return, number entry, the adjust
// keys, the bar meter, the repeating routine and the delays.
#include "ui/prompts.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "ui/errors.h"
#include "ui/keyboard.h"
#include "ui/ui_test_fixture.h"

namespace {

// Types scripted keys at the operator prompts and compares the returned value, the bells rung and
// the text on the fake terminal with tables of expected results. Keys are queued with
// operator_types before the call, the prompt takes them one at a time, and on_wait_ looks at the
// screen while the prompt is still waiting. The screen must be set up before a prompt runs,
// because prompts paint on its body, prompt line and key strip. Bells and clock time add up
// through a test, so the loops compare differences.
class PromptsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen_setup();
    key_hook(kHookInstallBreak);
  }
};

// A refused key rings once and leaves the text as it was, so entry goes on. In "-\n2\n" the first
// return is refused because a lone sign is no number; the "-" stays and the 2 completes it to -2.
TEST_F(PromptsTest, InputNumberKeyByKey) {
  struct Case {
    std::string keys;  // \b is backspace, \n the carriage-return key
    double value;
    int bells;
  };
  // Range is enforced while typing: in "1e39" the 9 is refused, "1e3" remains and the value is
  // 1000. The last row types 40 ones; the 40th is refused and the 39 left make 1.11e38. An
  // exponent without digits, as in "1e" or "1e-", is accepted and ignored.
  const std::vector<Case> cases = {
      {"-1.5\n", -1.5, 0},
      {"1..5\n", 1.5, 1},
      {"15\b\n", 1, 0},
      {"-\n2\n", -2, 1},
      {"\b5\n", 5, 1},
      {"\n\b.\n5\n", 0.5, 3},
      {"+3\n", 3, 0},
      {"+-3\n", 3, 1},
      {"--3\n", -3, 1},
      {"3-\n", 3, 1},
      {"3+4\n", 34, 1},
      {"1e-3\n", 0.001, 0},
      {"1e39\n", 1000, 1},
      {"2E+2\n", 200, 0},
      {"1e\n", 1, 0},
      {"1e-\n", 1, 0},
      {"x5y\n", 5, 2},
      {"12\b\b\b7\n", 7, 1},
      {std::string(39, '1') + "1\n", 1.11111111111111111e38, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    operator_types(Keys(c.keys));
    const int bells_before = term_->bells();
    // No row expects -999, so a call that leaves the value unset fails.
    double value = -999;
    EXPECT_EQ(input_number(nullptr, &value), 0);
    EXPECT_DOUBLE_EQ(value, c.value);
    EXPECT_EQ(term_->bells() - bells_before, c.bells);
    // An empty queue proves that entry ended at the last return and not at an earlier one.
    EXPECT_EQ(keys_left(), 0u);
  }
}

TEST_F(PromptsTest, InputNumberShowsTheTextAndClearsAfterwards) {
  const char* lines[] = {"ENTER THE DMM READING", nullptr};
  std::vector<std::string> seen;
  // The hook runs before a key is taken, so seen[n] is the line after n keys. Five characters, F3
  // and return make seven waits, and seen[4] is the text after "-1.5".
  on_wait_ = [&] { seen.push_back(text_at(19, 1, 14)); };
  operator_types(Keys("-1.5\b"));
  operator_types({Fkey(3), kEnterKey});
  double value = 0;
  input_number(lines, &value);
  // The text left at the return is "-1.", and a trailing point without digits still reads as -1.
  EXPECT_DOUBLE_EQ(value, -1);
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0], " INPUT:       ");
  EXPECT_EQ(seen[1], " INPUT: -     ");
  EXPECT_EQ(seen[4], " INPUT: -1.5  ");
  EXPECT_EQ(seen[5], " INPUT: -1.   ");
  EXPECT_EQ(seen[6], " INPUT: -1.   ") << "a key giving character 0 is refused";
  EXPECT_EQ(term_->bells(), 1);
  EXPECT_EQ(text_at(19, 1, 78), std::string(78, ' '));
  // A single message line lies on body row (10 - 1) / 2 = 4, which is screen row 12; it must go
  // together with the prompt on row 19.
  EXPECT_EQ(text_at(12, 1, 78), std::string(78, ' '));
}

// 9e38 passes number entry but exceeds FLT_MAX, about 3.4e38, so it is held at the limit with its
// sign kept instead of turning into infinity. 1e-38 is below the smallest normal float and must
// come through as a subnormal, not as zero.
TEST_F(PromptsTest, InputFloatStaysFinite) {
  struct Case {
    std::string keys;
    float value;
  };
  const std::vector<Case> cases = {
      {"0.1\n", 0.1f}, {"-2.5\n", -2.5f}, {"9e38\n", FLT_MAX}, {"-9e38\n", -FLT_MAX},
      {"1e-38\n", 1e-38f},
  };
  for (const Case& c : cases) {
    operator_types(Keys(c.keys));
    float value = 0;
    EXPECT_EQ(input_float_line("VALUE?", &value), 0);
    EXPECT_EQ(value, c.value) << c.keys;
    EXPECT_TRUE(std::isfinite(value)) << c.keys;
  }
}

// Capital letters and F5/F6 step by 10, small letters and F7/F8 by 1, and return gives 0. Other
// keys ring and the wait continues, so {x, k} gives one bell and then 1.
TEST_F(PromptsTest, AdjustKeysGiveTheirSteps) {
  struct Case {
    std::vector<plat::RawKey> keys;
    int step;
    int bells;
  };
  // The argument 1 asks for the fast pair on F5 and F6 as well as the slow pair on F7 and F8.
  adjust_keys_show(1);
  const std::vector<Case> cases = {
      {{Ch('K')}, 10, 0},  {{Ch('J')}, -10, 0}, {{Ch('k')}, 1, 0},   {{Ch('j')}, -1, 0},
      {{kEnterKey}, 0, 0}, {{Ch('x'), Ch('k')}, 1, 1}, {{Fkey(7)}, 1, 0}, {{Fkey(8)}, -1, 0},
      {{Fkey(5)}, 10, 0},  {{Fkey(6)}, -10, 0}, {{Fkey(4), Ch('L'), kEnterKey}, 0, 2},
  };
  for (const Case& c : cases) {
    operator_types(c.keys);
    const int bells_before = term_->bells();
    EXPECT_EQ(adjust_key_get(), c.step);
    EXPECT_EQ(term_->bells() - bells_before, c.bells);
  }
  EXPECT_EQ(text_at(22, 41, 8), "  FAST  ");
  EXPECT_EQ(text_at(23, 41, 8), "  INC   ");
  EXPECT_EQ(text_at(22, 51, 8), "  FAST  ");
  EXPECT_EQ(text_at(23, 51, 8), "  DEC   ");
  EXPECT_EQ(text_at(22, 61, 8), "  INC   ");
  EXPECT_EQ(text_at(22, 71, 8), "  DEC   ");

  adjust_keys_clear();
  for (int col : {41, 51, 61, 71}) EXPECT_EQ(text_at(22, col, 8), std::string(8, ' '));
  // F7 would give +1 if it were still assigned; the -1 shows that it was passed over and that the
  // letter j works without the strip.
  operator_types({Fkey(7), Ch('j')});
  EXPECT_EQ(adjust_key_get(), -1);
  EXPECT_EQ(text_at(22, 1, 8), "  HELP  ");
}

TEST_F(PromptsTest, SlowAdjustKeysLeaveFiveAndSixAlone) {
  adjust_keys_show(0);
  EXPECT_EQ(text_at(22, 41, 8), std::string(8, ' '));
  // With the fast pair left out, F5 has no step: it rings and the wait goes on to F7.
  operator_types({Fkey(5), Fkey(7)});
  EXPECT_EQ(adjust_key_get(), 1);
  EXPECT_EQ(term_->bells(), 1);
}

TEST_F(PromptsTest, BarMeterMarkerAndLabels) {
  // The bar has 61 columns, screen columns 8 to 68, so position p puts the marker at 8 + p. The
  // marks above and below stay at the middle column 38 whatever the position.
  EXPECT_EQ(body_adjust(0, "LOW", "MID", "HIGH"), 0);
  // body rows 3..6 are screen rows 11..14; body column c is screen column c + 1
  EXPECT_EQ(text_at(11, 8, 61), std::string(30, '|') + "*" + std::string(30, '|'));
  EXPECT_EQ(text_at(13, 8, 61), std::string(30, '|') + "*" + std::string(30, '|'));
  EXPECT_TRUE(reverse_at(11, 38));
  EXPECT_TRUE(reverse_at(13, 38));
  EXPECT_FALSE(reverse_at(11, 37));
  EXPECT_EQ(first_text_col(14, 1), 8);
  EXPECT_EQ(text_at(14, 8, 3), "LOW");
  // The middle label is centred on column 38, so three letters start at 38 - 1 = 37. The right
  // label ends at column 68, so four letters start at 65.
  EXPECT_EQ(first_text_col(14, 11), 37);
  EXPECT_EQ(text_at(14, 37, 3), "MID");
  EXPECT_EQ(first_text_col(14, 40), 65);
  EXPECT_EQ(text_at(14, 65, 4), "HIGH");

  struct Move {
    int position;
    int column;  // screen column of the marker
  };
  // -1 means that no earlier move has been checked yet, so the first pass skips the test of the
  // column left behind.
  int previous = -1;
  for (const Move& m : std::vector<Move>{{0, 8}, {30, 38}, {60, 68}, {45, 53}}) {
    EXPECT_EQ(body_adjust(m.position, "LOW", "MID", "HIGH"), 0);
    EXPECT_EQ(text_at(12, m.column, 1), "*") << m.position;
    EXPECT_TRUE(reverse_at(12, m.column));
    if (previous >= 0 && previous != m.column) {
      EXPECT_EQ(text_at(12, previous, 1), "-");
      EXPECT_FALSE(reverse_at(12, previous));
    }
    int stars = 0;
    // Counting over the whole bar catches a marker left at any old column, not just at the
    // previous one.
    for (int c = 8; c <= 68; ++c) stars += text_at(12, c, 1) == "*";
    EXPECT_EQ(stars, 1);
    previous = m.column;
  }
}

TEST_F(PromptsTest, BarMeterScaleWhenLabelsDoNotFit) {
  const std::string scale = "-100                          0                          +100";
  ASSERT_EQ(scale.size(), 61u);
  struct Case {
    const char *l1, *l2, *l3;
  };
  // A label fits with 1 to 7 characters. One that is null, empty or 8 long replaces all three with
  // the fixed scale, even when the other two would fit.
  for (const Case& c : std::vector<Case>{{"", "0", "+"}, {"EIGHTCHR", "M", "H"},
                                         {nullptr, "M", "H"}, {"L", "M", "12345678"}}) {
    // Switching the meter off makes the next call draw everything again, labels included, so a row
    // cannot pass on text left by the one before.
    meter_off();
    EXPECT_EQ(body_adjust(10, c.l1, c.l2, c.l3), 0);
    EXPECT_EQ(text_at(14, 8, 61), scale);
  }
  meter_off();
  EXPECT_EQ(body_adjust(10, "1234567", "7654321", "ABCDEFG"), 0);
  EXPECT_EQ(text_at(14, 8, 7), "1234567");
  // Seven letters centred on column 38 start at 35, and seven ending at column 68 start at 62.
  EXPECT_EQ(text_at(14, 1 + 7 + 30 - 3, 7), "7654321");
  EXPECT_EQ(text_at(14, 1 + 68 - 7, 7), "ABCDEFG");
}

TEST_F(PromptsTest, BarMeterIsDrawnAgainAfterTheBodyWasCleared) {
  body_adjust(20, "A", "B", "C");
  // body_show clears meter_shown, so the next body_adjust has to draw the whole meter. Moving just
  // the marker would leave row 11 without its bars.
  body_show_line("SOMETHING ELSE");
  body_adjust(25, "A", "B", "C");
  EXPECT_EQ(text_at(11, 8, 3), "|||");
  EXPECT_EQ(text_at(12, 33, 1), "*");
  // Column 28 held the marker for position 20; after the redraw it is plain bar.
  EXPECT_EQ(text_at(12, 28, 1), "-");
  EXPECT_EQ(meter_off(), 0);
  EXPECT_EQ(text_at(11, 8, 3), "   ");
}

TEST_F(PromptsTest, BarMeterRefusesPositionsOutsideTheScale) {
  // Valid positions are 0 to 60, so -1 and 61 are the nearest values outside.
  for (int position : {-1, 61, 1000}) {
    // Resetting the number keeps the 6 from the previous pass from satisfying the check.
    set_error_number(-1);
    EXPECT_EQ(body_adjust(position, "A", "B", "C"), -1);
    EXPECT_EQ(get_error_number(), 6);
    EXPECT_EQ(text_at(6, 2, 76), std::string(26, ' ') + "BAD BODY_ADJUST POSITION" + std::string(26, ' '));
    EXPECT_EQ(text_at(12, 8, 61), std::string(61, ' ')) << "no meter drawn";
  }
}

TEST_F(PromptsTest, WaitReturnKeepsTheBodyAndRingsForOtherKeys) {
  const char* lines[] = {"CONNECT THE PROBE", "TO CHANNEL 1", nullptr};
  bool checked = false;
  // The hook fires again for every key, so the flag limits the checks to the first wait; testing
  // it afterwards proves that they ran at all.
  on_wait_ = [&] {
    if (checked) return;
    EXPECT_EQ(text_at(19, 1, 35), " PRESS CARRIAGE RETURN TO CONTINUE ");
    EXPECT_TRUE(reverse_at(19, 2));
    checked = true;
  };
  // Character 13 is not the carriage-return key at this prompt: it rings like the letter, and
  // kEnterKey ends the wait.
  operator_types({Ch('a'), Ch(13), kEnterKey});
  EXPECT_EQ(wait_return(lines), 0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(term_->bells(), 2);
  // Both lines start at the column that centres the longer one: (76 - 17) / 2 = 29 in the body,
  // screen column 30.
  EXPECT_EQ(text_at(12, 30, 17), "CONNECT THE PROBE");
  EXPECT_EQ(text_at(13, 30, 12), "TO CHANNEL 1");
  EXPECT_EQ(text_at(19, 1, 78), std::string(78, ' '));

  operator_types({kEnterKey});
  EXPECT_EQ(wait_return_line("ONE LINE"), 0);
  EXPECT_EQ(text_at(12, 35, 8), "ONE LINE");
}

TEST_F(PromptsTest, WaitReturnOrEndsOnEitherKey) {
  struct Case {
    std::vector<plat::RawKey> keys;
    int alternative;
    int result;
    int bells;
  };
  // The result tells which key ended the wait: the alternative's own code, or 10 for return. With
  // -1 there is no alternative, and character 255 must not be taken for -1 through a signed char.
  const std::vector<Case> cases = {
      {{Ch(4)}, 4, 4, 0},
      {{Ch('z'), kEnterKey}, 4, 10, 1},
      {{Ch(4), kEnterKey}, -1, 10, 1},
      {{Ch(255), kEnterKey}, -1, 10, 1},
  };
  for (const Case& c : cases) {
    operator_types(c.keys);
    const int bells_before = term_->bells();
    EXPECT_EQ(wait_return_or(nullptr, c.alternative), c.result);
    EXPECT_EQ(term_->bells() - bells_before, c.bells);
  }
}

TEST_F(PromptsTest, ErrorBodyWaitHighlightsThenClears) {
  const char* lines[] = {"FIRST", "SECOND LINE", nullptr};
  bool checked = false;
  on_wait_ = [&] {
    if (checked) return;
    checked = true;
    // The highlight covers ten rows and the 76 middle columns; the body's last row, 18, and the
    // columns next to the frame stay normal.
    for (int r = 8; r <= 17; ++r) {
      EXPECT_TRUE(reverse_at(r, 2)) << r;
      EXPECT_TRUE(reverse_at(r, 77)) << r;
      EXPECT_FALSE(reverse_at(r, 1)) << r;
      EXPECT_FALSE(reverse_at(r, 78)) << r;
    }
    EXPECT_FALSE(reverse_at(18, 2));
    EXPECT_EQ(text_at(12, 2 + 35, 5), "FIRST");
    EXPECT_EQ(first_text_col(12, 1), 2 + 35);
    // Lines are centred one by one here, unlike in wait_return: 5 letters give offset 35 and 11
    // letters give 32.
    EXPECT_EQ(text_at(13, 2 + 32, 11), "SECOND LINE");
    EXPECT_TRUE(reverse_at(13, 2 + 32));
  };
  operator_types({Ch('n'), kEnterKey});
  EXPECT_EQ(error_body_wait(lines), 0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(term_->bells(), 1);
  for (int r = 8; r <= 19; ++r) {
    EXPECT_EQ(text_at(r, 1, 78), std::string(78, ' ')) << r;
    EXPECT_FALSE(reverse_at(r, 2)) << r;
  }
}

TEST_F(PromptsTest, RepeatUntilReturnCallsOncePerSecond) {
  struct Case {
    int enter_on_call;  // the call during which the operator presses the key
    int key;
    int16_t result_of_calls;
    int calls;
    int64_t elapsed_ms;
    int16_t result;
  };
  // The pause lies between calls, so three calls take 2000 ms and a return pressed during the
  // first costs none. Both 10 and 13 count as return here. A negative result from the routine ends
  // the loop at once and is handed back.
  const std::vector<Case> cases = {
      {3, 10, 0, 3, 2000, 0},
      {1, 13, 0, 1, 0, 0},
      {2, 13, 0, 2, 1000, 0},
      {99, 10, -1, 1, 0, -1},
  };
  for (const Case& c : cases) {
    int calls = 0;
    const int64_t start = clock_->now_ms();
    const int16_t result = repeat_until_return([&]() -> int16_t {
      if (++calls > 10) return -1;  // the key was missed: end instead of looping on
      // The x is queued ahead of the return, so the loop must read past it to find the key.
      term_->push_char('x');
      if (calls == c.enter_on_call) term_->push_char(c.key);
      return c.result_of_calls;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(clock_->now_ms() - start, c.elapsed_ms);
    // A case that ends on the routine's result can leave its x in the queue.
    key_flush();
  }
  EXPECT_EQ(term_->bells(), 0) << "other keys are dropped quietly";
}

TEST_F(PromptsTest, ClockAndDelays) {
  clock_->set_calendar(plat::Calendar{2026, 12, 22, 12, 34, 56, 78});
  EXPECT_EQ(clock_hundredths(), 12 * 360000 + 34 * 6000 + 56 * 100 + 78);

  // A day has 8640000 hundredths, so 20 more from 8639990 wrap to 10. The delay must still last
  // its 200 ms across midnight.
  clock_->set_calendar(plat::Calendar{2026, 12, 22, 23, 59, 59, 90});
  EXPECT_EQ(clock_hundredths(), 8639990);
  int64_t start = clock_->now_ms();
  delay_hundredths(20);
  EXPECT_EQ(clock_->now_ms() - start, 200);
  EXPECT_EQ(clock_hundredths(), 10);

  struct Case {
    int hundredths;
    int64_t ms;
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {-5, 0}, {1, 10}, {150, 1500}}) {
    start = clock_->now_ms();
    delay_hundredths(c.hundredths);
    EXPECT_EQ(clock_->now_ms() - start, c.ms) << c.hundredths;
  }
  start = clock_->now_ms();
  delay_seconds(3);
  EXPECT_EQ(clock_->now_ms() - start, 3000);
  // 30000000 seconds are 3000000000 hundredths, more than a 32-bit int holds. The start time is
  // not taken again, so the 3000 ms of the previous delay are part of the sum.
  delay_seconds(30000000);
  EXPECT_EQ(clock_->now_ms() - start, 3000 + 30000000LL * 1000) << "no overflow of 100 n";
}

}  // namespace
