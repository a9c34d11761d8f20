// Runs the operator-interface driver on a pty and reads its screen back through the
// terminal emulator; every wait is bounded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "harness/pty_screen.h"

class UiE2E : public ::testing::Test {
 protected:
  static constexpr int kTimeoutMs = 5000;

  // Starts the driver with a scenario and its arguments.
  void start(const std::vector<std::string>& args, int rows = 25, int cols = 80) {
    harness::PtyOptions o;
    o.argv = {UI_DRIVER_PROGRAM};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.rows = rows;
    o.cols = cols;
    screen = std::make_unique<harness::PtyScreen>(o);
  }
  // Waits until row shows text (at col, or anywhere with col -1).
  void expect_row(int row, const std::string& text, int col = -1) {
    ASSERT_TRUE(screen->wait_until(
        [&] {
          const std::string r = screen->text_at(row);
          return col < 0 ? r.find(text) != std::string::npos
                         : r.compare(static_cast<size_t>(col), text.size(), text) == 0;
        },
        kTimeoutMs))
        << "row " << row << " waiting for '" << text << "'\n" << screen->screen_text();
  }
  // The prompt line shows prompt (so the keys sent next are not flushed by it).
  void expect_prompt(const std::string& prompt) { expect_row(19, "| " + prompt, 0); }
  // The scenario's result on the prompt line.
  void expect_end(const std::string& result) { expect_prompt("END " + result); }
  // Marks the output read so far; bells_since_mark counts BELs after it.
  void mark() { mark_ = screen->raw_output().size(); }
  int bells_since_mark() {
    const std::string& raw = screen->raw_output();
    return static_cast<int>(std::count(raw.begin() + static_cast<long>(mark_), raw.end(), '\a'));
  }
  // Ends the driver with q and expects a clean exit with the terminal restored.
  void finish() {
    screen->send("q");
    EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
    EXPECT_NE(screen->modes().c_lflag & ICANON, 0u);
  }
  // Row text between two columns (inclusive), for checks inside the frame.
  std::string cols(int row, int from, int to) {
    return screen->text_at(row).substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1));
  }
  bool reverse_run(int row, int from, int to) {
    for (int c = from; c <= to; ++c)
      if (!screen->cell(row, c).reverse) return false;
    return true;
  }
  // "| " + text + padding + " |": a row of the title, body or prompt area, text from
  // column 2 and padded to column 77.
  static std::string inner(const std::string& text) {
    std::string row = "|" + std::string(78, ' ') + "|";
    row.replace(2, text.size(), text);
    return row;
  }

  std::unique_ptr<harness::PtyScreen> screen;

 private:
  size_t mark_ = 0;
};
