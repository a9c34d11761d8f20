// The repeat-character expansion: sequences as curses writes them, whole and in pieces.
#include "tests/harness/rep_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harness {
namespace {

TEST(RepFilter, ExpandsRepeatsAndPassesEverythingElse) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain text", "abc", "abc"},
      {"a run", "+-\033[76b+", "+" + std::string(77, '-') + "+"},
      {"no count is one", "x\033[b", "xx"},
      {"after a cursor move", "\033[5;1H=\033[3b", "\033[5;1H===="},
      {"after attributes", "\033[7m \033[9b\033[m", "\033[7m" + std::string(10, ' ') + "\033[m"},
      {"a charset change between", "*\033(B\033[2b", "*\033(B**"},
      {"other CSI finals pass", "a\033[2J\033[10;20H\033[K", "a\033[2J\033[10;20H\033[K"},
      {"a private b is not a repeat", "a\033[?2b", "a\033[?2b"},
      {"nothing to repeat yet", "\033[4b", "\033[4b"},
      {"a title string passes", "\033]0;t\033[2b\a", "\033]0;t\033[2b\a"},
      {"UTF-8 character repeated", "\xc3\xa9\033[1b", "\xc3\xa9\xc3\xa9"},
      {"controls keep the last character", "z\r\033[1b", "z\rz"},
      {"a huge count is bounded", "q\033[99999b", "q" + std::string(1000, 'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepFilter whole;
    EXPECT_EQ(whole.feed(c.in), c.out);
    // The same output read one byte at a time, as a pty may deliver it.
    RepFilter bytewise;
    std::string pieces;
    for (char ch : c.in) pieces += bytewise.feed(std::string(1, ch));
    EXPECT_EQ(pieces, c.out);
  }
}

}  // namespace
}  // namespace harness
