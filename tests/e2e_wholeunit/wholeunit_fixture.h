// A whole unit through velktest: the scripted operator's answers to every test of a run
// (one function per procedure, each reading the simulated bench and acting on it as the
// procedure's screens ask), runs repeated on the same unit, the data log checked.
#pragma once

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "e2e_procedures/procedures_fixture.h"
#include "report/run_velkrpt.h"

class WholeUnitE2E : public ProceduresE2E {
 protected:
  void SetUp() override {
    ProceduresE2E::SetUp();
    nvram_ = (root / "unit.nvram").string();
    // bench/sequence: VELK_BENCH_TIME=FILE runs velktest under GNU time, each run of it
    // adding a line "wall user system peak-KiB" to FILE; the data log is kept as FILE.DLF.
    if (const char* file = std::getenv("VELK_BENCH_TIME")) {
      bench_time_ = file;
      options.argv = {"/usr/bin/time", "-a", "-f", "%e %U %S %M", "-o", bench_time_,
                      VELKTEST_PROGRAM};
    }
  }
  void TearDown() override {
    if (!bench_time_.empty()) {
      std::error_code ec;
      std::filesystem::copy_file(root / "orbvelk" / "B012345.DLF", bench_time_ + ".DLF",
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
    ProceduresE2E::TearDown();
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
  void wait_bench_change(const std::string& name, std::optional<double> was) {
    bool changed = false;
    for (int waited = 0; !changed && waited < kTimeoutMs; waited += 20)
      changed = screen->wait_until([&] { return bench_value(name) != was; }, 20);
    ASSERT_TRUE(changed) << name << "\n" << screen->screen_text();
  }
  // The trimmers' positions as the bench shows them now, as profile lines: the unit as
  // the operator left it on the bench.
  std::string trimmers_as_left(const std::vector<std::string>& names) {
    std::string lines;
    for (const std::string& n : names) {
      const std::optional<double> v = bench_value(n);
      EXPECT_TRUE(v) << n;
      char line[80];
      std::snprintf(line, sizeof line, "bench.%s = %.9g\n", n.c_str(), v.value_or(NAN));
      lines += line;
    }
    return lines;
  }

  // The number after label on the screen (the first one), NAN when it is not there.
  double shown(const std::string& label) {
    const std::regex number(label + " *(-?[0-9.]+)");
    std::smatch m;
    const std::string text = screen->screen_text();
    return std::regex_search(text, m, number) ? std::stod(m[1]) : NAN;
  }
  // Turns the trimmer by what the readout after label shows until it shows 0; the
  // readout is looked at again once it has changed (the adjustments interact, and a
  // reading may be taken while the unit settles).
  void turn_to_zero(const std::string& trimmer, const std::string& label) {
    for (int turns = 0; turns < 8; ++turns) {
      const double was = shown(label);
      if (was == 0) return;
      turn(trimmer, -was);
      EXPECT_TRUE(screen->wait_until([&] { return shown(label) != was; }, kTimeoutMs))
          << screen->screen_text();
    }
    ADD_FAILURE() << label << " never 0\n" << screen->screen_text();
  }
  // a_d_gain_offset: OFFSET and then GAIN turned to 0 on their trimmers, as the readout
  // shows them; whether the first check passed.
  bool a_d_gain_offset() {
    expect_screen("TOL: +/- 3 CHECK");
    expect_prompt(kMenuPrompt);
    const bool passed = on_screen("CHECK PASSED");
    screen->send("\r");
    if (passed) return true;
    expect_screen("NOTE: There is some interaction between the adjustments.");
    expect_screen("GAIN = ");
    turn_to_zero("R1582", "OFFSET =");
    turn_to_zero("R1580", "GAIN =");
    expect_screen("GAIN = 0    OFFSET = 0");
    screen->send("\r");
    ret("GAIN: 0   OFFSET: 0   TOL: +/- 3 CHECK PASSED");
    return false;
  }

  // a_swp_lin: the linearity corrected point by point with INC/DEC.
  static std::string keys_for(double error_div) {
    const long n = std::lround(error_div / 0.01);
    const long a = std::labs(n);
    return std::string(static_cast<size_t>(a / 10), n > 0 ? 'K' : 'J') +
           std::string(static_cast<size_t>(a % 10), n > 0 ? 'k' : 'j');
  }
  void lin_adjust(const std::string& text, int acvs, const std::string& error) {
    expect_screen(text);
    wait_bench("acvs_adjusting", [acvs](double v) { return v == acvs; });
    const std::string keys = keys_for(bench_value(error).value_or(0));
    lin_keys_ += keys;
    screen->send(keys + "\r");
  }
  void linearity(const char* knob, const char* error, int acvs) {
    ret("Note! When it is necessary to align a marker with a");
    ret("6 division display on  DUT.");
    expect_screen("Position end of useable trace to -4th graticule.");
    set(knob, 4.5);
    ret("the end of the sweep.");
    lin_adjust("Adjusting default correction factors.", acvs, error);
    for (const char* title : {"Adjust timing at -50 divisions", "Adjust timing at -27 divisions",
                              "Adjust timing at 0 divisions", "Adjust timing at 20 divisions",
                              "Adjust timing at 41 divisions"})
      lin_adjust(title, acvs, error);
    expect_screen("Is timing within +/- 0.17 divs?");
  }
  // a_swp_lin: the INC/DEC keys pressed, all points.
  std::string a_swp_lin() {
    lin_keys_.clear();
    linearity("main_position", "main_timing_error", 17);
    EXPECT_LT(bench_value("a_linearity").value_or(1), 0.01);
    menu("Is timing within +/- 0.17 divs?", "\r");
    return lin_keys_;
  }

  // acvs_gain: two readings, then R854 turned by what the gain is off; whether the first
  // check passed.
  bool acvs_gain() {
    read_dmm("Enter DMM reading in Volts.");
    read_dmm_again();
    expect_prompt(kMenuPrompt);
    const bool passed = on_screen("ACVS gain PASSED");
    if (passed) {
      menu("ACVS gain PASSED.  Do you wish to adjust?", "\r");
    } else {
      const double gain = shown("Gain:");
      menu("ACVS gain FAILED.  Do you wish to adjust?", "\r");
      expect_screen("Adjust R854 on the A13 Logic Board clockwise 1/4 turn.");
      turn("R854", gain);
      ret("Adjusting ACVS Gain");
      read_dmm_again();
      read_dmm_again();
      menu("Gain: 0.0000 Lo spec: -0.001 Hi spec: 0.001", "\r");
    }
    ret("ACVS Gain PASSED");
    return passed;
  }

  // autocal_bright: the dot judged after each autocal until it is right; how many asked.
  static std::string dot_answer(double b) {
    return b < 70 ? "2\r" : b < 90 ? "3\r" : b > 130 ? "5\r" : b > 110 ? "4\r" : "\r";
  }
  int autocal_bright() {
    std::optional<double> seen;
    for (int asked = 1;; ++asked) {
      wait_bench_change("dot", seen);
      expect_screen("Was intensity level during cal OK?");
      expect_prompt(kMenuPrompt);
      seen = bench_value("dot");
      const std::string keys = dot_answer(*seen);
      screen->send(keys);
      if (keys == "\r") return asked;
    }
  }
  void autocal_sweeps() { ret("Autocal sweeps calibration completed."); }
  void autocal_trig() { ret("Autocal triggers calibration completed."); }
  void autocal_vert() { ret("Autocal disp_path calibration completed."); }

  // autoset_bright: the default level taken when offered, the trace judged until right;
  // whether the default was offered.
  static std::string trace_answer(double i) {
    return i < 1.7 ? "2\r" : i < 1.875 ? "3\r" : i > 2.2 ? "5\r" : i > 2.025 ? "4\r" : "\r";
  }
  bool autoset_bright() {
    wait_autoset_question();
    const bool offered = on_screen("Shall I set it to its default level?");
    if (offered) screen->send("\r");
    std::optional<double> seen;
    for (bool first = true;; first = false) {
      if (!first) wait_bench_change("trace", seen);
      expect_screen("Is trace intensity level OK?");
      expect_prompt(kMenuPrompt);
      seen = bench_value("trace");
      EXPECT_TRUE(seen) << screen->screen_text();
      const std::string keys = trace_answer(seen.value_or(2.0));
      screen->send(keys);
      if (keys == "\r") return offered;
    }
  }
  // Waits for the first question of autoset_bright (the default level or the trace).
  void wait_autoset_question() {
    EXPECT_TRUE(screen->wait_until(
        [&] {
          return screen->text_at(19).find(kMenuPrompt) != std::string::npos &&
                 (on_screen("Shall I set it to its default level?") ||
                  on_screen("Is trace intensity level OK?"));
        },
        kTimeoutMs))
        << screen->screen_text();
  }

  void save_factory() { ret("Calibration Constants Saved in EEROM"); }

  // The unit's saved constant n (its memory file's line "n:V"), nullopt when not there.
  std::optional<double> saved(int n) {
    std::ifstream in(nvram_);
    int at = 0;
    char colon = 0;
    double v = 0;
    while (in >> at >> colon >> v)
      if (at == n) return v;
    return std::nullopt;
  }

  // velkrpt's report of the data log.
  Outcome report() {
    return run_velkrpt({"B012345.DLF"}, (root / "orbvelk").string());
  }

  std::string nvram_;
  std::string lin_keys_;
  std::string bench_time_;
};
