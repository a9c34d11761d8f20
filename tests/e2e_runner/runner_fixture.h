// End-to-end sessions of whole sequences: velktest (or the runner driver with its
// test-only table) on a pty against the simulated DUT, the limits files installed under
// a scratch VELKROOT, and the data-log file read back line by line.
#pragma once

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e_station/station_fixture_e2e.h"
#include "tests/harness/velkdut_process.h"

// velkdut on a free port on the session's profile, in real time; its -v lines are read
// back once it has ended (rest).
class Velkdut : public harness::VelkdutProcess {
 public:
  explicit Velkdut(const std::string& profile)
      : VelkdutProcess(harness::VelkdutOptions::on_file(VELKDUT_PROGRAM, profile)) {}
};

class RunnerE2E : public StationE2E {
 protected:
  static constexpr const char* kListPrompt = "ENTER LIST:";
  static constexpr const char* kLoopPrompt = "ENTER LOOPING SPECIFICATIONS:";

  void SetUp() override {
    StationE2E::SetUp();
    for (const auto& f : std::filesystem::directory_iterator(STATION_DIR)) {
      if (f.path().extension() == ".EIS") {
        std::filesystem::copy_file(f.path(), root / "orbvelk" / f.path().filename());
      }
    }
    sim_profile({});
  }
  // The simulated unit's profile. Its output and input are not paced, which keeps the
  // sessions short.
  void sim_profile(const std::vector<std::string>& lines) {
    std::ofstream out(root / "unit.prof");
    out << "pacing = off\n";
    for (const auto& l : lines) out << l << "\n";
    options.env["VELKSIM"] = (root / "unit.prof").string();
  }
  void use_driver() { options.argv = {RUNNER_DRIVER_PROGRAM}; }
  // The station talks to velkdut over the network serial link instead of the unit in
  // process.
  void use_velkdut(const Velkdut& dut) {
    options.env["VELKPORT"] = "rfc2217://127.0.0.1:" + std::to_string(dut.port());
    options.env["VELKSIM"] = std::nullopt;
  }

  // From start-up through the DUT menu (item dut, 1-based) and the serial number
  // confirmation, up to the list entry.
  void start_to_list_entry(const std::string& dut = "1", const std::string& seq = "") {
    start_to_date_check();
    screen->send("\r");
    answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, dut + "\r");
    if (!seq.empty()) answer("PLEASE SELECT SEQUENCE TO EXECUTE", kMenuPrompt, seq + "\r");
    confirm_serial();
    expect_list_entry();
  }
  void confirm_serial() { answer("Is this correct?", kMenuPrompt, "1\r"); }
  void expect_list_entry() {
    expect_screen("SPECIFY TEST(S) TO BE RUN");
    expect_prompt(kListPrompt);
  }
  // The list entry again once the list ended with the test named last: the runner
  // leaves the name in the status area and the prompt line empty until the next entry.
  void next_list_after(const std::string& last) {
    expect_screen("TEST NAME: " + last);
    expect_list_entry();
  }
  // Types a list text at the list entry, ended by keys ("\r" or "*").
  void enter_list(const std::string& text, const std::string& end = "\r") {
    expect_list_entry();
    screen->send(text + end);
  }
  // The ASK menu after a triggering result, answered with item (1-based).
  void ask_menu(const std::string& item) {
    answer("WHAT DO YOU WANT TO DO NEXT?", kMenuPrompt, item + "\r");
  }
  // The test's error shown under header, confirmed.
  void error_shown(const std::string& header, const std::string& text) {
    expect_screen(header);
    expect_screen(text);
    expect_prompt(kReturnPrompt);
    screen->send("\r");
  }
  // F3 at the list entry, then the completion menu answered with item (1-based).
  void end_sequence(const std::string& item) {
    expect_list_entry();
    screen->send_key("F3");
    completion(item);
  }
  void completion(const std::string& item) {
    completion_menu("SEQUENCE COMPLETED", item + "\r");
  }
  void leave_from_completion() {
    completion("1");
    EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  }

  // The data-log file of a serial number, one entry per line.
  std::vector<std::string> dlf(const std::string& serial = "B012345") {
    std::vector<std::string> lines;
    std::ifstream in(root / "orbvelk" / (serial + ".DLF"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The records with their dates and times replaced by "@", so that whole lines can be
  // compared.
  std::vector<std::string> dlf_undated(const std::string& serial = "B012345") {
    static const std::regex kDate("[0-9]{2}/[0-9]{2}/[0-9]{2} [0-9]{6}");
    std::vector<std::string> out;
    for (const auto& l : dlf(serial)) out.push_back(std::regex_replace(l, kDate, "@"));
    return out;
  }
  static std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
};
