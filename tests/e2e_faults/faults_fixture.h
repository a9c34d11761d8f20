// Sessions of velktest on a pty against a simulated unit with a fault in its profile: the
// station's files under a scratch VELKROOT, the unit in process (VELKPORT=sim, virtual
// clock) or the standalone velkdut over the network link, the data log read back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "harness/pty_screen.h"

class FaultsE2E : public ::testing::Test {
 protected:
  static constexpr int kTimeoutMs = 15000;
  static constexpr const char* kReturnPrompt = "PRESS CARRIAGE RETURN TO CONTINUE";
  static constexpr const char* kMenuPrompt = "ENTER SELECTION NUMBER:";
  static constexpr const char* kListPrompt = "ENTER LIST:";
  static constexpr const char* kInput = "INPUT:";
  static constexpr const char* kHelpTitle = "THESE ARE THE HELP SELECTIONS:";
  static constexpr const char* kReadFailed = "DUT I/O ERROR-> READ FAILED";

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-faults-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    std::filesystem::create_directories(root / "orbvelk");
    std::filesystem::create_directories(root / "c");
    for (const auto& f : std::filesystem::directory_iterator(STATION_DIR)) {
      if (f.path().extension() == ".EIS" || f.path().extension() == ".NUM")
        std::filesystem::copy_file(f.path(), root / "orbvelk" / f.path().filename());
    }
    options.argv = {VELKTEST_PROGRAM};
    options.cwd = root.string();
    options.env = {
        {"VELKROOT", root.string()},
        {"VELKPORT", "sim"},
        {"USER", "tester"},
        {"VELKTRACE", std::nullopt},
        {"VELKLEEP", std::nullopt},
        {"VELKFAIL", std::nullopt},
        {"VELKFILES", std::nullopt},
        {"VELKHARDCOPY", std::nullopt},
        {"VELKLOG", std::nullopt},
        {"VELKBIN", std::nullopt},
        {"VELKPRINT", std::nullopt},
        {"VELKSIM", std::nullopt},
        {"VELKSIM_REALTIME", std::nullopt},
        {"VELKLPT", (root / "printer.out").string()},
    };
    profile({});
  }
  void TearDown() override {
    screen.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // The unit's profile. Its output and input are not paced: a BREAK sent while a paced
  // unit is still taking in the station's last line would be cut short by it.
  void profile(const std::vector<std::string>& lines) {
    std::ofstream out(root / "unit.prof");
    out << "pacing = off\n";
    for (const auto& l : lines) out << l << "\n";
    options.env["VELKSIM"] = (root / "unit.prof").string();
  }
  std::string profile_path() const { return (root / "unit.prof").string(); }

  void start() { screen = std::make_unique<harness::PtyScreen>(options); }
  bool on_screen(const std::string& text) {
    return screen->screen_text().find(text) != std::string::npos;
  }
  // Waits for text; on a time-out the test fails with the screen as it was.
  void expect_screen(const std::string& text, int timeout_ms = kTimeoutMs) {
    ASSERT_TRUE(screen->wait_for(text, timeout_ms)) << "waiting for '" << text << "'\n"
                                                    << screen->screen_text();
  }
  // Waits until the prompt line shows prompt. A prompt discards keys typed before it
  // appears, so keys are sent only once it is there.
  void expect_prompt(const std::string& prompt) {
    ASSERT_TRUE(screen->wait_until(
        [&] { return screen->text_at(19).find(prompt) != std::string::npos; }, kTimeoutMs))
        << "waiting for the prompt '" << prompt << "'\n"
        << screen->screen_text();
  }
  void answer(const std::string& text, const std::string& prompt, const std::string& keys) {
    expect_screen(text);
    expect_prompt(prompt);
    screen->send(keys);
  }
  void menu(const std::string& text, const std::string& keys) { answer(text, kMenuPrompt, keys); }
  void ret(const std::string& text) { answer(text, kReturnPrompt, "\r"); }

  // Starts velktest and confirms the RS232 notice and the date/time check.
  void start_to_dut_menu() {
    start();
    answer("Make sure DUT RS232 port is set up as follows:", kReturnPrompt, "\r");
    ret("Verify date/time; Exit (using F1) to reset the values");
    expect_screen("PLEASE SELECT DEVICE UNDER TEST (DUT)");
    expect_prompt(kMenuPrompt);
  }
  // On through the 58604, its serial number confirmed, to the list entry.
  void start_to_list_entry() {
    start_to_dut_menu();
    screen->send("1\r");
    menu("Is this correct?", "1\r");
    expect_list_entry();
  }
  void expect_list_entry() {
    expect_screen("SPECIFY TEST(S) TO BE RUN");
    expect_prompt(kListPrompt);
  }
  // The error a test recorded, shown by the runner and confirmed.
  void test_error_shown(const std::string& text, int timeout_ms = kTimeoutMs) {
    expect_screen("APPLICATION TEST RETURNED ERROR", timeout_ms);
    expect_screen(text);
    expect_prompt(kReturnPrompt);
    screen->send("\r");
  }
  void system_error_shown(const std::string& text, int timeout_ms = kTimeoutMs) {
    expect_screen("VELK SYSTEM ERROR", timeout_ms);
    expect_screen(text);
    expect_prompt(kReturnPrompt);
    screen->send("\r");
  }
  // The pop-up (rows 10 to 13 of the body) shows text; it is confirmed.
  void popup_confirmed(const std::string& text) {
    expect_screen(text);
    ASSERT_TRUE(screen->wait_until(
        [&] {
          return screen->screen_text().find(kReturnPrompt) != std::string::npos &&
                 screen->text_at(19).find(kReturnPrompt) == std::string::npos;
        },
        kTimeoutMs))
        << screen->screen_text();
    screen->send("\r");
  }
  // How many times text was drawn so far.
  int occurrences(const std::string& text) {
    const std::string& raw = screen->raw_output();
    int n = 0;
    for (size_t at = raw.find(text); at != std::string::npos; at = raw.find(text, at + 1)) ++n;
    return n;
  }
  // F1 until the help menu opens: a press that lands inside break protection is
  // dropped, so the operator presses again.
  void f1_to_help_menu() {
    bool help = false;
    for (int i = 0; i < 20 && !help; ++i) {
      screen->send_key("F1");
      help = screen->wait_for(kHelpTitle, 1000);
    }
    ASSERT_TRUE(help) << screen->screen_text();
    expect_prompt(kMenuPrompt);
  }
  void help_choice(const std::string& keys) { menu(kHelpTitle, keys); }
  // F3 at the list entry, then leave from the completion menu.
  void end_sequence_and_leave() {
    expect_list_entry();
    screen->send_key("F3");
    // The sequence's summary comes first when tests ran (one page in these sessions).
    ASSERT_TRUE(screen->wait_until(
        [&] {
          return screen->text_at(6).find("SEQUENCE SUMMARY") != std::string::npos ||
                 screen->screen_text().find("SEQUENCE COMPLETED") != std::string::npos;
        },
        kTimeoutMs))
        << screen->screen_text();
    if (screen->text_at(6).find("SEQUENCE SUMMARY") != std::string::npos) ret("SEQUENCE SUMMARY");
    menu("SEQUENCE COMPLETED", "1\r");
    EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  }
  void leave_from_help_menu() {
    help_choice("4\r");
    EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  }

  std::filesystem::path dlf_path(const std::string& serial = "B012345") const {
    return root / "orbvelk" / (serial + ".DLF");
  }
  static std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The data log's records with their dates and times replaced by "@".
  std::vector<std::string> records(const std::string& serial = "B012345") {
    static const std::regex kDate("[0-9]{2}/[0-9]{2}/[0-9]{2,3} [0-9]{6}");
    std::vector<std::string> out;
    std::ifstream in(dlf_path(serial));
    for (std::string l; std::getline(in, l);) out.push_back(std::regex_replace(l, kDate, "@"));
    return out;
  }
  // Every record of the data log is a whole line of printable text with a known tag.
  void expect_whole_records(const std::string& serial = "B012345") {
    const std::string text = file_text(dlf_path(serial));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    static const std::regex kRecord("(SH|TH|D|TF|SF);[ -~]*");
    for (const auto& l : records(serial))
      EXPECT_TRUE(std::regex_match(l, kRecord)) << "record '" << l << "'";
  }
  static std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }

  std::filesystem::path root;
  harness::PtyOptions options;
  std::unique_ptr<harness::PtyScreen> screen;
};
