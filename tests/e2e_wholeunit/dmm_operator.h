// The operator of the DMM family's tests on a whole unit: the A to D converter's trimmers,
// the ACVS gain trimmer.
#pragma once

#include <utility>

#include "e2e_wholeunit/wholeunit_fixture.h"

namespace dmm_operator {

// a_d_gain_offset: OFFSET and then GAIN turned to 0 on their trimmers, as the readout
// shows them.
inline std::vector<std::string> a_d_gain_offset(WholeUnitE2E& t, const Unit&, Pass p) {
  t.expect_screen("TOL: +/- 3 CHECK");
  t.expect_prompt(t.kMenuPrompt);
  const bool passed = t.on_screen("CHECK PASSED");
  EXPECT_EQ(passed, p == Pass::kAsLeft) << t.screen->screen_text();
  t.screen->send("\r");
  if (!passed) {
    t.expect_screen("NOTE: There is some interaction between the adjustments.");
    t.expect_screen("GAIN = ");
    t.turn_to_zero("R1582", "OFFSET =");
    t.turn_to_zero("R1580", "GAIN =");
    t.expect_screen("GAIN = 0    OFFSET = 0");
    t.screen->send("\r");
    t.ret("GAIN: 0   OFFSET: 0   TOL: +/- 3 CHECK PASSED");
  }
  return {"TH;A_D_GAIN_OFFSET;@", "D;P;1;0; ;-1; ;1; ;Info Only A to D GAIN;;",
          "D;P;1;0; ;-1; ;1; ;Info Only A to D OFFSET;;", "TF;1:PASS;2.0;@"};
}

// acvs_gain: two readings, then R854 turned by what the gain is off.
inline std::vector<std::string> acvs_gain(WholeUnitE2E& t, const Unit&, Pass p) {
  t.read_dmm("Enter DMM reading in Volts.");
  t.read_dmm_again();
  t.expect_prompt(t.kMenuPrompt);
  const bool passed = t.on_screen("ACVS gain PASSED");
  EXPECT_EQ(passed, p == Pass::kAsLeft) << t.screen->screen_text();
  if (passed) {
    t.menu("ACVS gain PASSED.  Do you wish to adjust?", "\r");
  } else {
    const double gain = t.shown("Gain:");
    t.menu("ACVS gain FAILED.  Do you wish to adjust?", "\r");
    t.expect_screen("Adjust R854 on the A13 Logic Board clockwise 1/4 turn.");
    t.turn("R854", gain);
    t.ret("Adjusting ACVS Gain");
    t.read_dmm_again();
    t.read_dmm_again();
    t.menu("Gain: 0.0000 Lo spec: -0.001 Hi spec: 0.001", "\r");
  }
  t.ret("ACVS Gain PASSED");
  return {"TH;ACVS_GAIN;@", "D;P;1;0.000000;V;-0.002;V;0.002;V;Info Only;;", "TF;1:PASS;2.2;@"};
}

// The DMM's reading of the calibrator output of that nominal amplitude once it shows it
// and not reads_now: after each key the station sets the constant and selects the other
// output and this one again, so the DMM passes through the other's amplitude (the file
// is looked at in short rounds: the station may draw nothing while it waits for a key).
inline std::string calibrator_reading(WholeUnitE2E& t, double nominal,
                                      const std::string& reads_now = "") {
  std::string reads;
  auto shows = [&] {
    reads = t.dmm();
    return reads != reads_now && std::fabs(std::stod(reads) - nominal) < 0.05 * nominal;
  };
  bool shown = false;
  for (int waited = 0; !shown && waited < t.kTimeoutMs; waited += 20)
    shown = t.screen->wait_until(shows, 20);
  EXPECT_TRUE(shown) << reads << "\n" << t.screen->screen_text();
  return reads;
}

// cal_voltage_ref: each full-scale check read on the DMM; a failed one is adjusted on its
// trimmer (R330 the offset, R333 the gain) by what the reading is off the middle of its
// window, then read again. The unit comes with the reference 7 mV high and its gain
// 14 mV short over the range, an error the A to D converter's gain and offset do not see
// (their two reference codes' sum is kept), so a_d_gain_offset, run before, is not
// disturbed by it nor by its correction.
inline void full_scale(WholeUnitE2E& t, const char* check, const char* trimmer, Pass p,
                       std::vector<std::string>& want) {
  const std::string name = std::string(check) + " FULL SCALE CHECK";
  t.read_dmm(name);
  EXPECT_TRUE(t.screen->wait_until(
      [&] {
        return t.screen->text_at(19).find(t.kMenuPrompt) != std::string::npos &&
               (t.on_screen("PASSED " + name) || t.on_screen("FAILED " + name));
      },
      t.kTimeoutMs))
      << t.screen->screen_text();
  const bool passed = t.on_screen("PASSED " + name);
  EXPECT_EQ(passed, p == Pass::kAsLeft) << t.screen->screen_text();
  if (!passed) {
    const double meas = t.shown("meas=");
    const double mid = (t.shown("lospec=") + t.shown("hispec=")) / 2;
    t.screen->send("\r");  // Perform Adjustment
    t.expect_screen(std::string(trimmer) + " on A13 Scope Logic Board until");
    t.expect_prompt(t.kReturnPrompt);
    t.turn(trimmer, mid - meas);
    t.screen->send("\r");
    t.read_dmm(name);
  }
  t.menu("PASSED " + name, "\r");
  if (!passed)
    want.push_back(std::string(check) == "(-)"
                       ? "D;F;0;-9.9930;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;"
                       : "D;F;10;9.9811;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;");
  want.push_back(std::string(check) == "(-)"
                     ? "D;P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;"
                     : "D;P;10;9.9951;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;");
}
inline std::vector<std::string> cal_voltage_ref(WholeUnitE2E& t, const Unit&, Pass p) {
  std::vector<std::string> want = {"TH;CAL_VOLTAGE_REF;@"};
  full_scale(t, "(-)", "R330", p, want);
  full_scale(t, "(+)", "R333", p, want);
  for (const char* step : {"DAC SETTING:2048 STEP", "DAC SETTING:2047 STEP"}) {
    t.read_dmm(step);
    t.menu("Repeat", "\r");
  }
  for (const char* step : {"/2 ATTENUATION STEP", "/4 ATTENUATION STEP", "/10 ATTENUATION STEP",
                           "/100 ATTENUATION STEP"}) {
    t.read_dmm(step);
    t.read_dmm_again();
    t.menu(std::string("PASSED ") + step, "\r");
  }
  t.read_dmm("BUFFER OFFSET SUBTEST");
  t.ret("PASSED BUFFER OFFSET SUBTEST");
  t.ret("CAL VOLTAGE REFERENCE TEST");
  for (const char* r :
       {"D;P;400;-0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2048;;",
        "D;P;410;0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2047;;",
        "D;P;600;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /2 ATTENUATION;;",
        "D;P;610;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /4 ATTENUATION;;",
        "D;P;620;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /10 ATTENUATION;;",
        "D;P;630;-0.001;%;-0.050;%;0.050;%;INFO ONLY - /100 ATTENUATION;;",
        "D;P;800;0.00000;V;-0.00100;V;0.00100;V;INFO ONLY - BUFFER OFFSET;;", "TF;1:PASS;2.0;@"})
    want.push_back(r);
  return want;
}

// frnt_pnl_cal: each calibrator output brought into the window shown with the INC/DEC
// keys, one key at a time watched on the DMM, and on to the middle once a key's step is
// known. The unit comes with the 5 V square wave 0.75 % high, the 0.5 V one 0.5 % low and
// the fast rise 0.5 % high; a second run presses no key.
inline int calibrator_keys(WholeUnitE2E& t, double nominal) {
  // This output's window and its keys (not what an earlier output's screen left).
  EXPECT_TRUE(t.screen->wait_until(
      [&] {
        return std::fabs((t.shown("Low limit:") + t.shown("High limit:")) / 2 - nominal) <
                   0.01 * nominal &&
               t.on_screen("  INC");
      },
      t.kTimeoutMs))
      << t.screen->screen_text();
  const double low = t.shown("Low limit:"), high = t.shown("High limit:");
  const double mid = (low + high) / 2;
  double step = 0;
  int keys = 0;
  std::string reads = calibrator_reading(t, nominal);
  for (; keys < 20; ++keys) {
    const double v = std::stod(reads);
    const bool inside = low <= v && v <= high;
    if (inside && (step == 0 || std::fabs(v - mid) <= step / 2)) break;
    t.screen->send(v > mid ? "j" : "k");
    reads = calibrator_reading(t, nominal, reads);
    step = std::fabs(std::stod(reads) - v);
  }
  return keys;
}
inline std::vector<std::string> frnt_pnl_cal(WholeUnitE2E& t, const Unit&, Pass p) {
  t.ret("Connect jumper from TP1020 on the A10 Front Panel");
  t.answer("enter DMM reading in mV.", t.kInput, t.dmm("%.2f", 1000) + "\r");
  t.ret("Connect jumper from TP1020 to GND");
  const std::pair<const char*, double> outputs[] = {{"Adjusting calibrator 5V sq wave", 5.0},
                                                     {"Adjusting calibrator 500mV sq wave", 0.5},
                                                     {"Adjusting calibrator 500mV fast rise", 0.56}};
  for (const auto& [title, nominal] : outputs) {
    SCOPED_TRACE(title);
    t.expect_screen(title);
    const int keys = calibrator_keys(t, nominal);
    EXPECT_EQ(keys > 0, p == Pass::kAsFound);
    t.screen->send("\r");
    t.read_dmm("Enter final DMM reading:");
  }
  t.ret("Remove test leads and jumper.");
  return {"TH;FRNT_PNL_CAL;@", "D;P;0;5.00;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;",
          "D;P;1;0.500;Volts;0.495;Volts;0.505;Volts;0.5V Sqwave;;",
          "D;P;2;0.560;Volts;0.5;Volts; ; ;500mV Fastrise;;", "TF;1:PASS;2.1;@"};
}

inline Family family() {
  return {{{"a_d_gain_offset", a_d_gain_offset, true},
           {"acvs_gain", acvs_gain, true},
           {"cal_voltage_ref", cal_voltage_ref, true},
           {"frnt_pnl_cal", frnt_pnl_cal}},
          [](const Unit&) -> std::string {
            return "bench.R1580 = 5\nbench.R1582 = 2\nbench.R854 = -0.004\n"
                   // cal_voltage_ref: the reference's offset and gain trimmers.
                   "bench.R330 = 0.007\nbench.R333 = -0.014\n"
                   // frnt_pnl_cal: the calibrator's three amplitudes.
                   "bench.cal_5v = 0.0075\nbench.cal_0.5v = -0.005\nbench.cal_fastrise = 0.005\n";
          }};
}

}  // namespace dmm_operator
