// Test fixture of the screens' unit tests (menus, configuration, executive): the
// interface's fixture (UiTest: a host with the virtual clock and a fake terminal, the
// interface's state reset) with the operator screen set up and the break key installed.
// The configuration and the executive derive their own (ConfigFixture, StationFixture)
// that reset their records too.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake_terminal.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/ui_state.h"
#include "ui/ui_test_fixture.h"

class ScreenFixture : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    term = term_;
    menu_reset();
    screen_setup();
    key_hook(kHookInstallBreak);
  }

  // Row r of the screen (0..24) as last shown.
  std::string row(int r) const { return term->row_text(r); }
  // Row r of the body area (0..10), the 78 columns inside the frame.
  std::string body_row(int r) const { return term->row_text(8 + r).substr(1, 78); }
  std::string title_row(int r) const { return term->row_text(6 + r).substr(1, 78); }
  bool reverse_at(int r, int c) const { return term->last_image().cells[r][c].reverse; }
  // The rows of the whole screen, for failure messages.
  std::string screen() const {
    std::string out;
    for (int r = 0; r < plat::kScreenRows; ++r) out += term->row_text(r) + "\n";
    return out;
  }
  int64_t now_ms() { return clock_->now_ms(); }
  // The operator's answers: each time the station waits for a key with none queued, the
  // next text is typed ('\n' is the carriage-return key). Keys typed before a prompt
  // would be discarded by it, so answers wait for the station to ask.
  void answers(std::vector<std::string> texts) {
    auto queue = std::make_shared<std::vector<std::string>>(std::move(texts));
    auto next = std::make_shared<size_t>(0);
    term->set_idle_handler([queue, next](plat::FakeTerminal& t) {
      if (*next < queue->size()) t.push_text((*queue)[(*next)++]);
    });
  }

  // Runs the steps as the operator's answers to successive waits for a key.
  void script(std::vector<std::function<void()>> steps) {
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    term->set_idle_handler([shared, next](plat::FakeTerminal&) {
      if (*next < shared->size()) (*shared)[(*next)++]();
    });
  }

  plat::FakeTerminal* term = nullptr;
};
