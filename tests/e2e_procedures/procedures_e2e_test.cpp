// Sessions of the adjustment and utility procedures through velktest on a pty: the DUT
// model and sequence chosen, one test run from the list, the operator typing the readings
// the simulated bench's DMM shows and turning its trimmers, the data log read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e_station/station_fixture_e2e.h"

namespace {

class ProceduresE2E : public StationE2E {
 protected:
  static constexpr const char* kInput = "INPUT:";

  void SetUp() override {
    StationE2E::SetUp();
    for (const auto& f : std::filesystem::directory_iterator(STATION_DIR))
      if (f.path().extension() == ".EIS")
        std::filesystem::copy_file(f.path(), root / "orbvelk" / f.path().filename());
    std::filesystem::create_directories(root / "c");
  }

  // Starts velktest on a 58604 with the given bench lines and runs the list text.
  void run_test(const std::string& bench_lines, const std::string& list) {
    bench_ = (root / "dmm.txt").string();
    const std::string profile = (root / "unit.profile").string();
    std::ofstream(profile) << "model = 58604\nfirmware = V2.8\npacing = off\nbench_file = "
                           << bench_ << "\n"
                           << bench_lines;
    for (auto& [name, value] : options.env)
      if (name == "VELKSIM") value = profile;
    start_to_date_check();
    screen->send("\r");
    answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, "1\r");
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
  // back.
  void read_dmm_again() {
    ASSERT_TRUE(screen->wait_until(
        [&] { return dmm() != typed_ && screen->text_at(19).find(kInput) != std::string::npos; },
        kTimeoutMs))
        << screen->screen_text();
    typed_ = dmm();
    screen->send(typed_ + "\r");
  }
  // Written whole and then renamed into place, so the unit never reads half a file.
  void turn(const std::string& trimmer, double amount) {
    const std::string tmp = bench_ + ".turn.tmp";
    std::ofstream(tmp) << trimmer << " " << amount << "\n";
    std::filesystem::rename(tmp, bench_ + ".turn");
  }
  void menu(const std::string& text, const std::string& keys) { answer(text, kMenuPrompt, keys); }
  void ret(const std::string& text) { answer(text, kReturnPrompt, "\r"); }
  // F3 at the next list entry, then leave from the completion menu.
  void finish() {
    expect_screen("SPECIFY TEST(S) TO BE RUN");
    expect_prompt("ENTER LIST:");
    screen->send_key("F3");
    answer("SEQUENCE COMPLETED", kMenuPrompt, "1\r");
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

  std::string bench_;
  std::string typed_;
};

TEST_F(ProceduresE2E, CalVoltageRefOnAUnitOutOfAdjustment) {
  run_test("bench.R330 = 0.007\nbench.R333 = -0.012\n", "15");
  read_dmm("(-) FULL SCALE CHECK");
  expect_screen("FAILED (-) FULL SCALE CHECK");
  expect_screen("meas=-9.9930V, lospec=-10.0050V, hispec=-9.9950V");
  menu("Perform Adjustment", "\r");
  expect_screen("Adjust CVR OFFSET R330 on A13 Scope Logic Board until");
  turn("R330", -0.007);
  ret("-10.0005V <=  DMM readout  <= -9.9995V");
  read_dmm("(-) FULL SCALE CHECK");
  menu("PASSED (-) FULL SCALE CHECK", "\r");
  read_dmm("(+) FULL SCALE CHECK");
  menu("FAILED (+) FULL SCALE CHECK", "\r");
  turn("R333", 0.012);
  ret("Adjust CVR GAIN R333 on A13 Scope Logic Board until");
  read_dmm("(+) FULL SCALE CHECK");
  menu("PASSED (+) FULL SCALE CHECK", "\r");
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
  const std::vector<std::string> want = {
      "TH;CAL_VOLTAGE_REF;@",
      "D;F;0;-9.9930;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
      "D;P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
      "D;F;10;9.9831;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;",
      "D;P;10;9.9951;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;",
      "D;P;400;-0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2048;;",
      "D;P;410;0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2047;;",
      "D;P;600;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /2 ATTENUATION;;",
      "D;P;610;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /4 ATTENUATION;;",
      "D;P;620;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /10 ATTENUATION;;",
      "D;P;630;-0.001;%;-0.050;%;0.050;%;INFO ONLY - /100 ATTENUATION;;",
      "D;P;800;0.00000;V;-0.00100;V;0.00100;V;INFO ONLY - BUFFER OFFSET;;",
      "TF;1:PASS;2.0;@",
      "SF;1:PASS;@"};
  EXPECT_EQ(records(), want);
}

}  // namespace
