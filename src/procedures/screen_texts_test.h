// The procedures' screen texts in their tests: an operator step that looks for every line
// of a title or body on the screen before answering (or for a body's lines on consecutive
// rows, blank ones included), and a look at the screen when a command line goes to the
// unit (for texts shown while the station works, with no wait).
// The expected texts are written out in each test, never taken from the procedures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

template <class Base>
class ScreenTextsTest : public Base {
 protected:
  using Step = typename Base::Step;

  // When texts[0] is on the screen, every other text must be there too; then keys.
  Step shows(const std::vector<std::string>& texts, const std::string& keys = "\n") {
    return Step{texts.front(), [this, texts, keys] {
                  expect_on_screen(texts, "at \"" + texts.front() + "\"");
                  return keys;
                }};
  }
  // When the occurrence-th line equal to command is sent, the screen shows every text.
  void shows_when_sent(const std::string& command, int occurrence,
                       const std::vector<std::string>& texts) {
    ++pending_looks_;
    this->on_command({command, occurrence, [this, command, texts] {
                        --pending_looks_;
                        expect_on_screen(texts, "when \"" + command + "\" was sent");
                      }});
  }
  // When block[0] is on the screen, the block's lines stand on consecutive rows in its
  // order, a line of blanks as an empty row (nothing between the frame's sides); then keys.
  Step shows_block(const std::vector<std::string>& block, const std::string& keys = "\n") {
    return Step{block.front(), [this, block, keys] {
                  expect_block_on_screen(block, "at \"" + block.front() + "\"");
                  return keys;
                }};
  }
  void shows_block_when_sent(const std::string& command, int occurrence,
                             const std::vector<std::string>& block) {
    ++pending_looks_;
    this->on_command({command, occurrence, [this, command, block] {
                        --pending_looks_;
                        expect_block_on_screen(block, "when \"" + command + "\" was sent");
                      }});
  }
  void TearDown() override {
    EXPECT_EQ(pending_looks_, 0) << "a command the screen was to be looked at was never sent";
    Base::TearDown();
  }

 private:
  void expect_on_screen(const std::vector<std::string>& texts, const std::string& where) {
    const std::string s = this->screen();
    for (const std::string& t : texts)
      EXPECT_NE(s.find(t), std::string::npos)
          << "\"" << t << "\" not on the screen " << where << ":\n"
          << s;
  }
  void expect_block_on_screen(const std::vector<std::string>& block, const std::string& where) {
    const std::string s = this->screen();
    std::vector<std::string> rows;
    for (size_t at = 0; at < s.size();) {
      const size_t end = s.find('\n', at);
      rows.push_back(s.substr(at, end - at));
      at = end == std::string::npos ? s.size() : end + 1;
    }
    size_t first = 0;
    while (first < rows.size() && rows[first].find(block.front()) == std::string::npos) ++first;
    ASSERT_LT(first, rows.size()) << "\"" << block.front() << "\" not on the screen " << where;
    for (size_t k = 1; k < block.size(); ++k) {
      const size_t r = first + k;
      ASSERT_LT(r, rows.size()) << where;
      const std::string inner = rows[r].size() > 2 ? rows[r].substr(1, rows[r].size() - 2) : "";
      if (block[k].find_first_not_of(' ') == std::string::npos) {
        EXPECT_EQ(inner.find_first_not_of(' '), std::string::npos)
            << "row " << r << " is not empty " << where << ":\n"
            << s;
      } else {
        EXPECT_NE(rows[r].find(block[k]), std::string::npos)
            << "\"" << block[k] << "\" not on row " << r << " " << where << ":\n"
            << s;
      }
    }
  }
  int pending_looks_ = 0;
};
