// The test terminal keeps keys in order, maps typed text like the real keyboard, keeps
// the last image and counts what was asked of it.
#include "platform/fake_terminal.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(FakeTerminal, GivesQueuedKeysInOrderAndTextAsTheKeyboardWould) {
  FakeTerminal t;
  EXPECT_EQ(t.input_fd(), -1);
  t.push_fkey(1);
  t.push_text("a\r\n");
  t.push(RawKey{0, 3});
  const RawKey expect[] = {{1, 0}, {0, 'a'}, {0, 10}, {0, 10}, {0, 3}};
  for (const RawKey& e : expect) {
    RawKey k;
    ASSERT_TRUE(t.read_key(k));
    EXPECT_EQ(k.fkey, e.fkey);
    EXPECT_EQ(k.ch, e.ch);
  }
  RawKey k;
  EXPECT_FALSE(t.read_key(k));
}

TEST(FakeTerminal, KeepsTheLastImageAndCounts) {
  FakeTerminal t;
  ScreenImage img;
  img.cells[2][0] = Cell{'H', false};
  img.cells[2][1] = Cell{'I', true};
  t.show(img);
  img.cells[2][0].ch = 'X';
  t.repaint(img);
  t.bell();
  t.bell();
  t.end();
  t.end();
  EXPECT_EQ(t.row_text(2).substr(0, 3), "XI ");
  EXPECT_EQ(t.row_text(2).size(), 80u);
  EXPECT_TRUE(t.last_image().cells[2][1].reverse);
  EXPECT_EQ(t.row_text(25), "");
  EXPECT_EQ(t.shows(), 1);
  EXPECT_EQ(t.repaints(), 1);
  EXPECT_EQ(t.bells(), 2);
  EXPECT_EQ(t.ends(), 2);
}

TEST(FakeTerminal, IdleAnswersOnlyWhenTheHandlerQueuedAKey) {
  FakeTerminal t;
  EXPECT_FALSE(t.idle());
  t.set_idle_handler([](FakeTerminal&) {});
  EXPECT_FALSE(t.idle());
  t.set_idle_handler([](FakeTerminal& f) { f.push_char('y'); });
  EXPECT_TRUE(t.idle());
  EXPECT_EQ(t.queued(), 1u);
}

}  // namespace
}  // namespace plat
