// The procedures' screen texts in their tests: an operator step that looks for every line
// of a title or body on the screen before answering, and a look at the screen when a
// command line goes to the unit (for texts shown while the station works, with no wait).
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
  int pending_looks_ = 0;
};
