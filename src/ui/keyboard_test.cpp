// The keyboard hook: function keys through the table, and F1 breaking into waits.
#include "ui/keyboard.h"

#include <vector>

#include "ui/prompts.h"
#include "ui/protect.h"
#include "ui/ui_test_fixture.h"

namespace {

TEST(TranslateKey, FunctionKeysGoThroughTheTableOthersPassUnchanged) {
  FkeyRecord table[9];
  for (int i = 0; i < 8; ++i) table[i] = FkeyRecord{static_cast<uint8_t>(0x3B + i), 1, 0};
  table[8] = FkeyRecord{0xFF, 0, 0};
  table[0].ch = 3;
  table[6].ch = 'k';
  struct Case {
    int fkey, ch;
    int expected;
  };
  // F2 and F8 are listed without a character and give 0, whereas F9 to F12 are not listed and give
  // -1. With fkey 0 the character passes through untouched, including 3, which is also what F1
  // gives here.
  const std::vector<Case> cases = {
      {1, 0, 3},    {7, 0, 'k'},  {2, 0, 0},    {8, 0, 0},    {9, 0, -1},  {10, 0, -1},
      {11, 0, -1},  {12, 0, -1},  {0, 'a', 'a'}, {0, 10, 10}, {0, 3, 3},   {0, 8, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(translate_key(c.fkey, c.ch, table), c.expected) << c.fkey << "/" << c.ch;
  EXPECT_EQ(translate_key(7, 0, nullptr), -1);
  EXPECT_EQ(translate_key(0, 'z', nullptr), 'z');

  // Moving the end mark up to record 4 hides F7 behind it, while F3 in record 3 is still found.
  table[3] = FkeyRecord{0xFF, 0, 0};
  EXPECT_EQ(translate_key(7, 0, table), -1) << "records after the end mark are not looked at";
  EXPECT_EQ(translate_key(3, 0, table), 0);
}

TEST(FkeyTable, StartsWithTheScanCodesAndNoCharacters) {
  // The table is global, so characters assigned by an earlier test must be gone after the reset.
  ui_reset();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(fkey_table[i].scan, 0x3B + i);
    EXPECT_EQ(fkey_table[i].scan_replacement, 0x01);
    EXPECT_EQ(fkey_table[i].ch, 0);
  }
  EXPECT_EQ(fkey_table[8].scan, 0xFF);
}

// Each test starts with the screen set up and the break key installed and armed, so a pushed F1
// throws at the next poll unless the test changes that.
class KeyboardTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen_setup();
    key_hook(kHookInstallBreak);
  }
  // key_read, reporting a break as -100.
  int read_or_break() {
    try {
      return key_read();
    } catch (const BreakUnwind& b) {
      EXPECT_EQ(b.signal, 0);
      return -100;
    }
  }
};

TEST_F(KeyboardTest, AssignedFunctionKeyReadsAsItsCharacterAndClearedAsZero) {
  fkey_set(7, "  INC", "", "k");
  term_->push_fkey(7);
  EXPECT_EQ(key_read(), 'k');
  fkey_clear(7);
  term_->push_fkey(7);
  EXPECT_EQ(key_read(), 0);
  // Neither key has a record, so both translate to -1 and are dropped before the typeahead; the
  // read goes on to the q.
  term_->push_fkey(9);
  term_->push_fkey(12);
  term_->push_char('q');
  EXPECT_EQ(key_read(), 'q') << "F9 to F12 give nothing";
}

TEST_F(KeyboardTest, F1AtAKeyReadBreaksAndDisarms) {
  ASSERT_TRUE(break_key_armed());
  term_->push_fkey(1);
  EXPECT_EQ(read_or_break(), -100);
  EXPECT_FALSE(break_key_armed());

  // The break disarmed the key, so without this the next character 3 would be dropped.
  key_hook(kHookArm);
  term_->push_char(3);
  EXPECT_EQ(read_or_break(), -100) << "Ctrl-C is the break character too";
  EXPECT_FALSE(break_key_armed());
}

TEST_F(KeyboardTest, SecondF1BeforeReArmingIsDropped) {
  // The first F1 throws and disarms; the second then arrives at a disarmed key and vanishes,
  // leaving the a for the next read.
  term_->push_fkey(1);
  term_->push_fkey(1);
  term_->push_char('a');
  EXPECT_EQ(read_or_break(), -100);
  EXPECT_EQ(read_or_break(), 'a');
  key_hook(kHookArm);
  term_->push_fkey(1);
  EXPECT_EQ(read_or_break(), -100);
}

TEST_F(KeyboardTest, F1WhileDisarmedIsDropped) {
  key_hook(kHookDisarm);
  term_->push_fkey(1);
  term_->push_char('b');
  EXPECT_EQ(read_or_break(), 'b');
  EXPECT_FALSE(break_key_armed());
}

TEST_F(KeyboardTest, F1InsideProtectionIsDiscardedAndTheKeyStaysArmed) {
  // Protection counts its calls: two on need two off before F1 can break in again.
  break_protect_on();
  break_protect_on();
  term_->push_fkey(1);
  term_->push_char('c');
  EXPECT_EQ(read_or_break(), 'c');
  // A break discarded under protection returns before the disarming step, so the F1 at the end
  // works without a new kHookArm.
  EXPECT_TRUE(break_key_armed());
  break_protect_off();
  term_->push_fkey(1);
  term_->push_char('d');
  EXPECT_EQ(read_or_break(), 'd') << "still protected at depth 1";
  break_protect_off();
  term_->push_fkey(1);
  EXPECT_EQ(read_or_break(), -100);
}

TEST_F(KeyboardTest, F1DuringADelayBreaksIn) {
  term_->push_fkey(1);
  const int64_t start = clock_->now_ms();
  EXPECT_THROW(delay_seconds(5), BreakUnwind);
  EXPECT_LT(clock_->now_ms(), start + 5000);
  key_hook(kHookArm);
  delay_seconds(5);
  // The second delay ends exactly 5000 ms after the first one began, so the broken delay used up
  // no clock time.
  EXPECT_EQ(clock_->now_ms(), start + 5000);
}

TEST_F(KeyboardTest, WithoutTheBreakKeyF1IsCharacterThree) {
  // Removal switches off both translation and break. Putting back only the filter lets F1 become
  // character 3 again, which is then queued like any other key.
  key_hook(kHookRemove);
  key_hook(kHookInstallFilter, fkey_table);
  term_->push_fkey(1);
  EXPECT_EQ(read_or_break(), 3);
}

TEST_F(KeyboardTest, RemovedHooksTranslateNothingAndNeverBreak) {
  fkey_set(7, "  INC", "", "k");
  // The table still holds the k, but without the filter no table is passed to the translation, so
  // both function keys give nothing and only the plain character arrives.
  key_hook(kHookRemove);
  term_->push_fkey(7);
  term_->push_fkey(1);
  term_->push_char('e');
  EXPECT_EQ(read_or_break(), 'e');
}

TEST_F(KeyboardTest, FlushDropsTypeaheadAndWaitingSeesNewKeys) {
  EXPECT_FALSE(key_waiting());
  term_->push_text("xyz");
  EXPECT_TRUE(key_waiting());
  key_flush();
  EXPECT_FALSE(key_waiting());
  term_->push_char('w');
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(key_read(), 'w');
}

TEST_F(KeyboardTest, F1IsNotHeldBackByKeysTypedAhead) {
  term_->push_char('a');
  // Asking moves the a into the typeahead before F1 is pushed. key_read polls the terminal before
  // it takes a queued key, so the break comes first and the a is left for the next read.
  ASSERT_TRUE(key_waiting());
  term_->push_fkey(1);
  EXPECT_EQ(read_or_break(), -100);
  EXPECT_EQ(read_or_break(), 'a');
}

TEST_F(KeyboardTest, FlushMeetsABreakTypedAhead) {
  // The flush polls before it clears, and that poll delivers the F1, so callers of key_flush must
  // expect a BreakUnwind.
  term_->push_fkey(1);
  EXPECT_THROW(key_flush(), BreakUnwind);
}

TEST_F(KeyboardTest, AReplacedHostGetsTheKeySinkAgain) {
  // The state remembers which host holds its key sink. The next read sees a different one and
  // registers there; otherwise the F1 pushed to this terminal would never arrive.
  auto other = std::make_unique<plat::Host>(std::make_unique<plat::VirtualClock>(),
                                            std::make_unique<plat::FakeTerminal>());
  auto* other_term = static_cast<plat::FakeTerminal*>(&other->terminal());
  plat::set_host(other.get());
  other_term->push_fkey(1);
  EXPECT_EQ(read_or_break(), -100);
  // Puts the fixture's host back before the local one is destroyed at the end of the test, so the
  // current host does not point to a dead object.
  plat::set_host(host_.get());
}

}  // namespace
