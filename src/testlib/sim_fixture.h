// Test fixture of the test library: the station's host on the virtual clock with a fake
// terminal, the DUT I/O interface over the in-process simulated DUT (its lines recorded
// on the way), and an operator who answers the screens from a script.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "dutlink/dut.h"
#include "dutsim/sim_link.h"
#include "logging/datalog.h"
#include "platform/clocks.h"
#include "platform/fake_terminal.h"
#include "platform/host.h"
#include "testlib/services.h"
#include "testlib/test_table.h"
#include "ui/errors.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/protect.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

// Passes every call to the simulated DUT's link and keeps the command lines sent.
class RecordingLink : public plat::SerialLink {
 public:
  explicit RecordingLink(std::unique_ptr<plat::SerialLink> inner) : inner_(std::move(inner)) {}
  int fd() const override { return inner_->fd(); }
  int64_t input_ready_at_ms() const override { return inner_->input_ready_at_ms(); }
  int read(uint8_t* buf, int max) override { return inner_->read(buf, max); }
  int write(const uint8_t* buf, int n, int64_t deadline_ms) override {
    for (int i = 0; i < n; ++i) {
      char c = static_cast<char>(buf[i]);
      if (c == '\n') {
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        lines_->push_back(partial_);
        partial_.clear();
      } else {
        partial_ += c;
      }
    }
    return inner_->write(buf, n, deadline_ms);
  }
  int send_break(int hundredths) override { return inner_->send_break(hundredths); }
  int set_rts(bool on) override { return inner_->set_rts(on); }
  int cts() override { return inner_->cts(); }
  int take_overruns() override { return inner_->take_overruns(); }
  int attend(const plat::ScreenImage* screen, bool key_wait) override {
    return inner_->attend(screen, key_wait);
  }
  const std::string& error() const override { return inner_->error(); }

  static std::vector<std::string>* lines_;

 private:
  std::unique_ptr<plat::SerialLink> inner_;
  std::string partial_;
};

class SimDutTest : public ::testing::Test {
 protected:
  // One answer of the operator: when the station waits for a key and expect is on the
  // screen, the keys are typed.
  struct Answer {
    std::string expect;
    std::string keys;
  };

  void SetUp() override {
    auto terminal = std::make_unique<plat::FakeTerminal>();
    auto clock = std::make_unique<plat::VirtualClock>();
    term_ = terminal.get();
    clock_ = clock.get();
    host_ = std::make_unique<plat::Host>(std::move(clock), std::move(terminal));
    plat::set_host(host_.get());
    ui_reset();
    break_protect_reset();
    station_config_reset();
    menu_reset();
    log_ident_reset();
    dut_state_reset();
    testlib_state_reset();
    testlib_tables_reset();
    screen_setup();
    key_hook(kHookInstallBreak);
    term_->set_idle_handler([this](plat::FakeTerminal& t) { on_idle(t); });

    sim_clock_ = clock_;
    RecordingLink::lines_ = &sent_;
    dut_set_link_factory(&SimDutTest::make_link);
    dut_set_init_dut(&init_dut);
  }

  void TearDown() override {
    EXPECT_TRUE(answers_.empty()) << "operator answers left: " << answers_.size()
                                  << ", next expects \"" << answers_.front().expect << "\"";
    dut_state_reset();
    RecordingLink::lines_ = nullptr;
    if (!profile_path_.empty()) std::remove(profile_path_.c_str());
    break_protect_reset();
    plat::set_host(nullptr);
  }

  // The simulated unit for the next DutOpen, as profile lines.
  void profile(const std::string& text) {
    if (profile_path_.empty()) {
      const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = std::string(info->test_suite_name()) + "_" + info->name();
      for (char& c : name)
        if (c == '/') c = '_';
      profile_path_ = ::testing::TempDir() + "velk_testlib_" + name + ".profile";
    }
    std::FILE* f = std::fopen(profile_path_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    sim_profile_ = profile_path_;
  }

  // Opens the port (the operator confirms the RS232 notice) and runs DutInit with the
  // test library's init_dut, for a model and sequence as the executive sets them.
  void start_dut(const char* model, const char* sequence = "CAL") {
    log_ident().instrument = model;
    log_ident().spec_type = sequence;
    operator_answers({{"Make sure DUT RS232 port is set up as follows:", "\n"}});
    ASSERT_EQ(DutOpen(), 0) << error_text();
    ASSERT_EQ(DutInit(), 0) << error_text();
    sent_.clear();
    screens_at_answers_.clear();
  }

  void operator_answers(const std::vector<Answer>& answers) {
    answers_.insert(answers_.end(), answers.begin(), answers.end());
  }

  // The command lines sent, without the station's SRQ service queries.
  std::vector<std::string> sent_without_srq_queries() const {
    std::vector<std::string> out;
    for (const std::string& l : sent_)
      if (l != "STBYTE?" && l != "EVENT?") out.push_back(l);
    return out;
  }

  static std::string error_text() {
    const char* t = nullptr;
    get_error_text(&t);
    return t ? t : "";
  }

  std::string screen() const {
    std::string out;
    const plat::ScreenImage& image = screen_image();
    for (int r = 0; r < plat::kScreenRows; ++r) {
      for (const plat::Cell& c : image.cells[r]) out += c.ch;
      out += "\n";
    }
    return out;
  }
  bool on_screen(const std::string& text) const {
    return screen().find(text) != std::string::npos;
  }
  std::string title_row(int r) const { return screen().substr((6 + r) * 81 + 1, 78); }

  std::vector<std::string> sent_;
  plat::FakeTerminal* term_ = nullptr;
  plat::VirtualClock* clock_ = nullptr;
  std::vector<std::string> screens_at_answers_;

 private:
  void on_idle(plat::FakeTerminal& t) {
    if (answers_.empty()) return;
    const Answer a = answers_.front();
    std::string s = screen();
    screens_at_answers_.push_back(s);
    if (s.find(a.expect) == std::string::npos) {
      ADD_FAILURE() << "operator expected \"" << a.expect << "\" on the screen:\n" << s;
      answers_.clear();
      return;
    }
    answers_.pop_front();
    t.push_text(a.keys);
  }

  static std::unique_ptr<plat::SerialLink> make_link(std::string& error) {
    std::unique_ptr<plat::SerialLink> sim =
        dutsim::make_sim_link(*sim_clock_, sim_profile_, &error);
    if (!sim) return nullptr;
    return std::make_unique<RecordingLink>(std::move(sim));
  }

  static plat::Clock* sim_clock_;
  static std::string sim_profile_;

  std::unique_ptr<plat::Host> host_;
  std::deque<Answer> answers_;
  std::string profile_path_;
};
