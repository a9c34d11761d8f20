// Runs velktest on a pty with its station files under a scratch VELKROOT and the
// simulated DUT, and answers the start-up notices.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "harness/pty_screen.h"

class StationE2E : public ::testing::Test {
 protected:
  static constexpr int kTimeoutMs = 15000;
  static constexpr const char* kReturnPrompt = "PRESS CARRIAGE RETURN TO CONTINUE";
  static constexpr const char* kMenuPrompt = "ENTER SELECTION NUMBER:";

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    std::filesystem::create_directories(root / "orbvelk");
    options.argv = {VELKTEST_PROGRAM};
    // Benchmarks: VELK_BENCH_TIME=FILE runs velktest under GNU time (or the timer that
    // VELK_BENCH_TIMER names: bench/cputime, to the microsecond), each run of it adding a
    // line "wall user system peak-KiB" to FILE.
    if (const char* file = std::getenv("VELK_BENCH_TIME")) {
      const char* timer = std::getenv("VELK_BENCH_TIMER");
      if (timer && *timer)
        options.argv = {timer, file, VELKTEST_PROGRAM};
      else
        options.argv = {"/usr/bin/time", "-a", "-f", "%e %U %S %M", "-o", file, VELKTEST_PROGRAM};
    }
    options.cwd = root.string();
    options.env = {
        {"VELKROOT", root.string()}, {"VELKPORT", "sim"},     {"USER", "tester"},
        {"VELKTRACE", std::nullopt}, {"VELKLEEP", std::nullopt}, {"VELKFAIL", std::nullopt},
        {"VELKFILES", std::nullopt}, {"VELKHARDCOPY", std::nullopt}, {"VELKLOG", std::nullopt},
        {"VELKBIN", std::nullopt},   {"VELKPRINT", std::nullopt}, {"VELKSIM", std::nullopt},
        {"VELKSIM_REALTIME", std::nullopt},
        {"VELKLPT", (root / "printer.out").string()},
    };
  }
  void TearDown() override {
    screen.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  void start() { screen = std::make_unique<harness::PtyScreen>(options); }
  // Waits for text; on a time-out the test fails with the screen as it was.
  void expect_screen(const std::string& text, int timeout_ms = kTimeoutMs) {
    ASSERT_TRUE(screen->wait_for(text, timeout_ms))
        << "waiting for '" << text << "'\n" << screen->screen_text();
  }
  // Starts velktest and confirms the notices up to the date/time check.
  void start_to_date_check() {
    start();
    confirm_notices();
  }
  void confirm_notices() {
    ASSERT_TRUE(screen->wait_until(
        [&] {
          std::string s = screen->screen_text();
          return s.find("Verify date/time") != std::string::npos ||
                 s.find("PRESS CARRIAGE RETURN TO CONTINUE") != std::string::npos;
        },
        kTimeoutMs))
        << screen->screen_text();
    // The RS232 notice of the DUT port comes first.
    if (!on_screen("Verify date/time")) {
      expect_screen("Make sure DUT RS232 port is set up as follows:");
      expect_prompt(kReturnPrompt);
      screen->send_key("Enter");
    }
    expect_screen("Verify date/time; Exit (using F1) to reset the values");
    expect_prompt(kReturnPrompt);
  }
  // Waits until the prompt line shows prompt. A prompt discards keys typed before it
  // appears, so keys are sent only once it is there.
  void expect_prompt(const std::string& prompt) {
    ASSERT_TRUE(screen->wait_until(
        [&] { return screen->text_at(19).find(prompt) != std::string::npos; }, kTimeoutMs))
        << "waiting for the prompt '" << prompt << "'\n" << screen->screen_text();
  }
  // Waits for text on the screen and for the prompt, then types keys.
  void answer(const std::string& text, const std::string& prompt, const std::string& keys) {
    expect_screen(text);
    expect_prompt(prompt);
    screen->send(keys);
  }
  void help_choice(const std::string& keys) {
    answer("THESE ARE THE HELP SELECTIONS:", kMenuPrompt, keys);
  }
  // Confirms the date/time check and breaks out of the DUT selection into the help menu.
  void start_to_help_menu() {
    start_to_date_check();
    screen->send("\r");
    expect_dut_menu();
    screen->send_key("F1");
    expect_screen("THESE ARE THE HELP SELECTIONS:");
    expect_prompt(kMenuPrompt);
  }
  // The DUT model menu of state 0, item 1 the default.
  void expect_dut_menu() {
    expect_screen("PLEASE SELECT DEVICE UNDER TEST (DUT)");
    expect_prompt(kMenuPrompt);
  }
  // A failing state's error under "VELK SYSTEM ERROR", waiting for carriage return.
  void expect_system_error(const std::string& text) {
    expect_screen("VELK SYSTEM ERROR");
    expect_screen(text);
    expect_prompt(kReturnPrompt);
  }
  // The terminal is back in the shell's modes and off the alternate screen.
  void expect_terminal_restored() {
    termios m = screen->modes();
    EXPECT_TRUE(m.c_lflag & ICANON);
    EXPECT_TRUE(m.c_lflag & ECHO);
    const std::string& raw = screen->raw_output();
    auto enter = raw.rfind("\x1b[?1049h");
    auto leave = raw.rfind("\x1b[?1049l");
    EXPECT_NE(leave, std::string::npos);
    if (enter != std::string::npos && leave != std::string::npos) {
      EXPECT_GT(leave, enter);
    }
  }
  bool on_screen(const std::string& text) {
    return screen->screen_text().find(text) != std::string::npos;
  }
  // The sequence's summary, shown before the completion menu when tests ran: each page
  // until carriage return.
  bool on_summary() {
    return screen->text_at(6).find("SEQUENCE SUMMARY") != std::string::npos &&
           screen->text_at(19).find(kReturnPrompt) != std::string::npos;
  }
  // The completion menu under title (after the summary, page by page), answered with keys.
  void completion_menu(const std::string& title, const std::string& keys) {
    for (;;) {
      ASSERT_TRUE(screen->wait_until(
          [&] {
            return on_summary() || (on_screen(title) &&
                                    screen->text_at(19).find(kMenuPrompt) != std::string::npos);
          },
          kTimeoutMs))
          << "waiting for '" << title << "'\n" << screen->screen_text();
      if (!on_summary()) break;
      const std::string page = screen->text_at(7);
      screen->send("\r");
      ASSERT_TRUE(screen->wait_until(
          [&] { return !on_summary() || screen->text_at(7) != page; }, kTimeoutMs))
          << screen->screen_text();
    }
    screen->send(keys);
  }
  // Leaves through the help menu's " LEAVE <GOOD BYE>" and expects exit status 0.
  void leave_from_help_menu() {
    help_choice("4\r");
    EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  }

  std::filesystem::path root;
  harness::PtyOptions options;
  std::unique_ptr<harness::PtyScreen> screen;
};
