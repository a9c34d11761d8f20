// A test fixture for the operator interface: a host with the virtual clock and the fake
// terminal, fresh interface state, and an operator who answers from a script of keys.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clocks.h"
#include "platform/fake_terminal.h"
#include "platform/host.h"
#include "ui/protect.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

inline plat::RawKey Ch(int c) { return plat::RawKey{0, c}; }
inline plat::RawKey Fkey(int n) { return plat::RawKey{n, 0}; }
inline bool same_cells(const plat::ScreenImage& a, const plat::ScreenImage& b) {
  for (int r = 0; r < plat::kScreenRows; ++r)
    for (int c = 0; c < plat::kScreenCols; ++c)
      if (!(a.cells[r][c] == b.cells[r][c])) return false;
  return true;
}

inline const plat::RawKey kEnterKey{0, 10};
inline const plat::RawKey kBackspaceKey{0, 8};

// Keys of a text, one per character ('\n' as the Enter key).
inline std::vector<plat::RawKey> Keys(const std::string& text) {
  std::vector<plat::RawKey> keys;
  for (unsigned char c : text) keys.push_back(Ch(c));
  return keys;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto clock = std::make_unique<plat::VirtualClock>();
    clock_ = clock.get();
    auto terminal = std::make_unique<plat::FakeTerminal>();
    term_ = terminal.get();
    host_ = std::make_unique<plat::Host>(std::move(clock), std::move(terminal));
    plat::set_host(host_.get());
    ui_reset();
    break_protect_reset();
    term_->set_idle_handler([this](plat::FakeTerminal& t) {
      if (on_wait_) on_wait_();
      if (script_.empty()) return;
      t.push(script_.front());
      script_.pop_front();
    });
  }

  void TearDown() override {
    break_protect_reset();
    plat::set_host(nullptr);
  }

  // The operator types these keys one at a time, each when the station waits for one.
  void operator_types(const std::vector<plat::RawKey>& keys) {
    script_.insert(script_.end(), keys.begin(), keys.end());
  }
  size_t keys_left() const { return script_.size(); }

  // n characters of screen row r from column c, as painted last.
  static std::string text_at(int r, int c, int n) {
    std::string s;
    for (int i = c; i < c + n && i < plat::kScreenCols; ++i) s += screen_image().cells[r][i].ch;
    return s;
  }
  static std::string row(int r) { return text_at(r, 0, plat::kScreenCols); }
  static bool reverse_at(int r, int c) { return screen_image().cells[r][c].reverse; }
  // The first column at or after c on row r that is not blank (-1 if none).
  static int first_text_col(int r, int c = 0) {
    for (int i = c; i < plat::kScreenCols; ++i)
      if (screen_image().cells[r][i].ch != ' ') return i;
    return -1;
  }

  plat::VirtualClock* clock_ = nullptr;
  // Called each time the station waits for the operator, before the next key is typed.
  std::function<void()> on_wait_;
  plat::FakeTerminal* term_ = nullptr;
  std::unique_ptr<plat::Host> host_;
  std::deque<plat::RawKey> script_;
};
