// The sweep family's session fixture: velktest on a pty with the simulated unit, the
// operator reading timing errors, markers and edges from the bench file, pressing INC/DEC
// as often as the error asks and setting the unit's knobs and cursors
// (procedures_fixture.h).
#pragma once

#include <cmath>
#include <cstdio>
#include <functional>

#include "e2e_procedures/procedures_fixture.h"

class SweepE2E : public ProceduresE2E {
 protected:
  // Each INC lowers the value one count, which moves the mark 0.01 div.
  static std::string keys_for(double error_div) {
    const long n = std::lround(error_div / 0.01);
    const long a = std::labs(n);
    return std::string(static_cast<size_t>(a / 10), n > 0 ? 'K' : 'J') +
           std::string(static_cast<size_t>(a % 10), n > 0 ? 'k' : 'j');
  }
  // Under the text, once the unit drives ACVS value acvs, presses INC/DEC until the
  // error the bench shows is gone (or not at all), then Return.
  void adjust(const std::string& text, int acvs, const std::string& error, bool press = true) {
    expect_screen(text);
    wait_bench("acvs_adjusting", [acvs](double v) { return v == acvs; });
    screen->send((press ? keys_for(bench_value(error).value_or(0)) : "") + "\r");
  }
  // A test that ended failed: its error shown, then on to the next test and the end.
  void failed_to_end(const std::string& error) {
    failed_with(error);
    finish();
  }

  // The linearity correction from the note to the last point, the operator adjusting
  // (or only looking, press false).
  void linearity(const char* knob, const char* error, int acvs, bool press) {
    ret("Note! When it is necessary to align a marker with a");
    ret("6 division display on  DUT.");
    expect_screen("Position end of useable trace to -4th graticule.");
    set(knob, 4.5);
    ret("the end of the sweep.");
    adjust("Adjusting default correction factors.", acvs, error, press);
    for (const char* title : {"Adjust timing at -50 divisions", "Adjust timing at -27 divisions",
                              "Adjust timing at 0 divisions", "Adjust timing at 20 divisions",
                              "Adjust timing at 41 divisions"})
      adjust(title, acvs, error, press);
    expect_screen("Is timing within +/- 0.17 divs?");
  }

  // hor_gain: the operator judges the plus fourth trace and answers the adjust question.
  void judge_xy(const char* adjust_keys) {
    expect_screen("plus fourth graticule line then the test PASSES.");
    const double e = wait_bench("xy_plus4_error", [](double) { return true; });
    menu("plus fourth graticule line then the test PASSES.", std::fabs(e) <= 0.06 ? "1\r" : "2\r");
    menu("Do you wish to adjust?", adjust_keys);
  }

  // hor_mag_reg: the marker centered in 10X, the cursor on its peak in 10X and in 1X.
  void mag_measure() {
    expect_screen("Position peak of second marker to center graticule");
    set("main_position", 0);
    ret("Position peak of second marker to center graticule");
    wait_bench("main_magnifier", [](double m) { return m == 10; });
    set_to("Use the left knob to position the cursor at center", "cursor1", "marker_peak");
    wait_bench("main_magnifier", [](double m) { return m == 1; });
    set_to("Use the left knob to position the cursor at center", "cursor1", "marker_peak");
  }

  // probe_skew_adj_rng: skew, edge and cursors set as the screens ask.
  void probe_skew_steps() {
    ret("Adjust MAIN intensity if necessary.");
    expect_screen("Adjust DUT right knob to set Skew = 100%");
    set("skew", 100);
    ret("Adjust DUT right knob to set Skew = 100%");
    expect_screen("Adjust DUT HORIZONTAL POSITION to place rising edge on");
    set("main_position", 0);
    ret("Adjust DUT HORIZONTAL POSITION to place rising edge on");
    wait_bench("edge_mid", [](double e) { return std::fabs(e) < 1e-6; });
    set_to("Adjust DUT left knob to position left cursor", "cursor1", "edge_mid");
    expect_screen("Adjust DUT right knob to set Skew = 0%");
    set("skew", 0);
    ret("Adjust DUT right knob to set Skew = 0%");
    wait_bench("skew", [](double s) { return s == 0; });
    set_to("Adjust DUT right knob to position right cursor", "cursor2", "edge_mid");
  }

  // timing_5ns: the operator types the timing error the time-mark generator shows.
  void enter_timing(const std::string& text, const char* typed = nullptr) {
    expect_screen(text);
    expect_prompt(kInput);
    char value[40];
    std::snprintf(value, sizeof value, "%.3f", bench_value("timing_5ns_error").value_or(NAN));
    screen->send(std::string(typed ? typed : value) + "\r");
  }
};

inline constexpr const char* kLinearUnit =
    "bench.x10_main_gain = 2000\ncalconst.23 = 1990.4\nbench.a_lin0 = 12\nbench.a_lin1 = -5\n"
    "bench.a_lin3 = 7\nbench.a_lin4 = 20\n";
