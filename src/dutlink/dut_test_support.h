// The fixture the DUT link's unit tests share: the operator interface on the virtual
// clock, an operator who confirms every notice and pop-up, and the screens seen then.
#pragma once

#include <string>
#include <vector>

#include "config/config.h"
#include "ui/ui_test_fixture.h"

class DutScreenTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    station_config() = StationConfig{};
    on_wait_ = [this] {
      screens_.push_back(screen_text());
      operator_types({kEnterKey});
    };
  }
  static std::string screen_text() {
    std::string s;
    for (int r = 0; r < plat::kScreenRows; ++r) s += row(r) + "\n";
    return s;
  }
  // How many of the screens the operator confirmed show text.
  int screens_with(const std::string& text) const {
    int n = 0;
    for (const std::string& s : screens_) n += s.find(text) != std::string::npos;
    return n;
  }

  std::vector<std::string> screens_;
};
