// Fixture of the procedure sessions through velktest on a pty: the DUT model and sequence
// chosen, one test run from the list, the operator reading the simulated bench (the DMM,
// the families' bench lines) from the unit's bench file and acting on it through the
// ".turn" file, the data log read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "e2e_station/station_fixture_e2e.h"

class ProceduresE2E : public StationE2E {
 protected:
  static constexpr const char* kInput = "INPUT:";

  void SetUp() override {
    StationE2E::SetUp();
    // The shipped limits and spec-number files, as a station has them.
    for (const auto& f : std::filesystem::directory_iterator(STATION_DIR))
      if (f.path().extension() == ".EIS" || f.path().extension() == ".NUM")
        std::filesystem::copy_file(f.path(), root / "orbvelk" / f.path().filename());
    std::filesystem::create_directories(root / "c");
  }

  // Starts velktest on a unit of the model (58604, 58604A, 58605 or 58605A) with the given
  // profile lines and runs the list text. The unit's firmware is its model's default
  // (one the station accepts) unless the lines say otherwise.
  void run_test(const std::string& bench_lines, const std::string& list,
                const std::string& model = "58604") {
    start_unit(bench_lines, model);
    confirm_notices();
    choose_and_run(list, model);
  }
  // Starts velktest on a unit of the model with the given profile lines.
  void start_unit(const std::string& bench_lines, const std::string& model) {
    bench_ = (root / "dmm.txt").string();
    const std::string profile = (root / "unit.profile").string();
    std::ofstream(profile) << "model = " << model << "\npacing = off\nbench_file = " << bench_
                           << "\n"
                           << bench_lines;
    for (auto& [name, value] : options.env)
      if (name == "VELKSIM") value = profile;
    start();
  }
  // From the date/time check: the model chosen and confirmed, the list text run.
  void choose_and_run(const std::string& list, const std::string& model) {
    screen->send("\r");
    const char* choice = model == "58604"    ? "1\r"
                         : model == "58604A" ? "2\r"
                         : model == "58605"  ? "3\r"
                                             : "4\r";
    answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, choice);
    answer("Is this correct?", kMenuPrompt, "1\r");
    answer("SPECIFY TEST(S) TO BE RUN", "ENTER LIST:", list + "\r");
  }
  // The DMM as the bench shows it now, in the format the operator types.
  std::string dmm(const char* format = "%.5f", double scale = 1) {
    std::ifstream in(bench_);
    std::string word;
    double v = 0;
    in >> word >> v;
    char text[40];
    std::snprintf(text, sizeof text, format, v * scale);
    return text;
  }
  // Waits for text and the number prompt, then types the DMM's reading.
  void read_dmm(const std::string& text) {
    expect_screen(text);
    expect_prompt(kInput);
    typed_ = dmm();
    screen->send(typed_ + "\r");
  }
  // A second reading on the same screen: waits until the DMM has moved and the prompt is
  // back (and, when given, text is on the screen above it: once typed, the reading's
  // screen is gone).
  void read_dmm_again(const std::string& text = "") {
    ASSERT_TRUE(screen->wait_until(
        [&] {
          return dmm() != typed_ && screen->text_at(19).find(kInput) != std::string::npos &&
                 screen->screen_text().find(text) != std::string::npos;
        },
        kTimeoutMs))
        << "waiting for '" << text << "'\n" << screen->screen_text();
    typed_ = dmm();
    screen->send(typed_ + "\r");
  }
  // Written whole and then renamed into place, so the unit never reads half a file.
  // The unit takes the file at its next exchange with the station, so wait for the
  // change on the bench (or the screen) before acting again.
  void turn(const std::string& trimmer, double amount) {
    act(trimmer + " " + std::to_string(amount));
  }
  // Sets a bench knob (an instrument the operator sets up, a switch) to a value.
  void set(const std::string& name, double value) {
    act("set " + name + " " + std::to_string(value));
  }
  void act(const std::string& line) {
    const std::string tmp = bench_ + ".turn.tmp";
    std::ofstream(tmp) << line << "\n";
    std::filesystem::rename(tmp, bench_ + ".turn");
  }
  // The value of a bench line "NAME VALUE ..." as the bench file shows it now; nullopt
  // while the bench does not show it.
  std::optional<double> bench_value(const std::string& name) {
    std::ifstream in(bench_);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string first;
      double v = 0;
      if (words >> first && first == name && words >> v) return v;
    }
    return std::nullopt;
  }
  // Waits until the bench DMM shows something else than reads_now. The station may draw
  // nothing more while it waits for the next key, so the file is looked at in short
  // rounds, kTimeoutMs in all.
  void wait_dmm_change(const std::string& reads_now) {
    bool changed = false;
    for (int waited = 0; !changed && waited < kTimeoutMs; waited += 20)
      changed = screen->wait_until([&] { return dmm() != reads_now; }, 20);
    ASSERT_TRUE(changed) << screen->screen_text();
  }
  // The bench's value once it satisfies ok (the file is looked at in short rounds).
  double wait_bench(const std::string& name, const std::function<bool(double)>& ok) {
    std::optional<double> v;
    for (int waited = 0; waited < kTimeoutMs; waited += 20)
      if (screen->wait_until([&] { return (v = bench_value(name)) && ok(*v); }, 20)) return *v;
    ADD_FAILURE() << name << " never as expected, last " << v.value_or(NAN) << "\n"
                  << screen->screen_text();
    return NAN;
  }
  // Waits until the bench shows name with another value than was (or at all).
  void wait_bench_change(const std::string& name, std::optional<double> was) {
    bool changed = false;
    for (int waited = 0; !changed && waited < kTimeoutMs; waited += 20)
      changed = screen->wait_until([&] { return bench_value(name) != was; }, 20);
    ASSERT_TRUE(changed) << name << "\n" << screen->screen_text();
  }
  // Sets a bench value to what the bench shows under another name, then Return at text.
  void set_to(const std::string& text, const std::string& name, const std::string& shown) {
    expect_screen(text);
    expect_prompt(kReturnPrompt);
    set(name, wait_bench(shown, [](double) { return true; }));
    screen->send("\r");
  }
  // A test that ended failed: its error shown, then the keys at the next-step menu ("2\r"
  // goes on to the next test).
  void failed_with(const std::string& error, const std::string& next = "2\r") {
    expect_screen("APPLICATION TEST RETURNED ERROR");
    ret(error);
    menu("WHAT DO YOU WANT TO DO NEXT?", next);
  }
  void menu(const std::string& text, const std::string& keys) { answer(text, kMenuPrompt, keys); }
  void ret(const std::string& text) { answer(text, kReturnPrompt, "\r"); }
  // cal_voltage_ref from its linearity subtest to the end, every reading typed from the
  // bench and every default taken.
  void cal_voltage_ref_tail() {
    for (const char* step : {"DAC SETTING:2048 STEP", "DAC SETTING:2047 STEP"}) {
      read_dmm(step);
      menu("Repeat", "\r");
    }
    for (const char* step : {"/2 ATTENUATION STEP", "/4 ATTENUATION STEP", "/10 ATTENUATION STEP",
                             "/100 ATTENUATION STEP"}) {
      read_dmm(step);
      read_dmm_again();
      menu(std::string("PASSED ") + step, "\r");
    }
    read_dmm("BUFFER OFFSET SUBTEST");
    ret("PASSED BUFFER OFFSET SUBTEST");
    ret("CAL VOLTAGE REFERENCE TEST");
    finish();
  }
  // F3 at the next list entry, then leave from the completion menu.
  void finish() {
    expect_screen("SPECIFY TEST(S) TO BE RUN");
    expect_prompt("ENTER LIST:");
    screen->send_key("F3");
    completion_menu("SEQUENCE COMPLETED", "1\r");
    EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  }
  // The data log's records after the SH line, dates replaced by "@".
  std::vector<std::string> records() {
    static const std::regex kDate("[0-9]{2}/[0-9]{2}/[0-9]{2} [0-9]{6}");
    std::vector<std::string> out;
    std::ifstream in(root / "orbvelk" / "B012345.DLF");
    for (std::string l; std::getline(in, l);)
      if (l.rfind("SH;", 0) != 0) out.push_back(std::regex_replace(l, kDate, "@"));
    return out;
  }

  // The next list at the list entry of the same session.
  void next_list(const std::string& list) {
    answer("SPECIFY TEST(S) TO BE RUN", "ENTER LIST:", list + "\r");
  }
  // The records of each test run in the log, from its TH to its TF.
  std::vector<std::vector<std::string>> runs() {
    std::vector<std::vector<std::string>> out;
    for (const std::string& r : records()) {
      if (r.rfind("TH;", 0) == 0) out.emplace_back();
      if (!out.empty() && r.rfind("SF;", 0) != 0) out.back().push_back(r);
    }
    return out;
  }
  // The ';'-separated fields of a record.
  static std::vector<std::string> fields(const std::string& record) {
    std::vector<std::string> out;
    std::istringstream in(record);
    for (std::string f; std::getline(in, f, ';');) out.push_back(f);
    return out;
  }
  // Constant n as the unit's memory file (a profile's cal.nvram) holds it after a save:
  // its "N:V" line, empty when there is none.
  static std::string saved(const std::string& nvram, int n) {
    std::ifstream in(nvram);
    const std::string key = std::to_string(n) + ":";
    for (std::string l; std::getline(in, l);)
      if (l.rfind(key, 0) == 0) return l;
    return "";
  }

  static std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }

  std::string bench_;
  std::string typed_;
};

// The records of a run of one test that ended with an error: TH, the D records, TF with
// the error and the test's revision, SF.
inline std::vector<std::string> failed_run(const char* th, std::vector<std::string> d,
                                           const std::string& error, const char* rev = "2.0") {
  d.insert(d.begin(), std::string("TH;") + th + ";@");
  d.push_back("TF;0:" + error + ";" + rev + ";@");
  d.push_back("SF;0:FAIL;@");
  return d;
}
// The records of a run of one test that passed, or whose failed steps end it with message
// 101.
inline std::vector<std::string> framed(const char* th, std::vector<std::string> d, bool pass,
                                       const char* rev = "2.0") {
  if (!pass) return failed_run(th, std::move(d), "DUT ERROR-> FAILED TEST", rev);
  d.insert(d.begin(), std::string("TH;") + th + ";@");
  d.push_back(std::string("TF;1:PASS;") + rev + ";@");
  d.push_back("SF;1:PASS;@");
  return d;
}

// The cases of a table of units out of adjustment (rows with name and moves): each row as
// found, and adjusted where the row names what its adjustment moves.
template <class Row>
std::vector<std::pair<size_t, bool>> out_cases(const std::vector<Row>& rows) {
  std::vector<std::pair<size_t, bool>> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    out.emplace_back(i, false);
    if (*rows[i].moves) out.emplace_back(i, true);
  }
  return out;
}
// A case's name: its row's, then "AsFound" or "Adjusted".
template <class Row>
std::string out_case_name(const std::vector<Row>& rows, const std::pair<size_t, bool>& c) {
  return std::string(rows[c.first].name) + (c.second ? "Adjusted" : "AsFound");
}
