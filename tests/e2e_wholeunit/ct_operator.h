// The operator of the counter/timer's tests on a whole unit: the synthesizer, the
// standardizer's Test knob and the trigger levels turned onto a symmetrical Count In for
// the verifications, the timing calibrations answered, the external inputs calibrated.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "e2e_wholeunit/wholeunit_fixture.h"

namespace ct_operator {

// What the unit out of adjustment is off by (the profile's lines below say the same).
constexpr double kDly1Centre = 0.26;     // V: the DELAY1 path's Count In centre
constexpr double kAextCentre = 0.03;     // V: the EXT A input's
constexpr double kBextCentre = 0.015;    // V: the EXT B input's
constexpr double kHoldoff2ns = 300e-12;  // s: the 2 ns holdoff step (constant 332)
constexpr double kMDRuns = 700e-12;      // s: main to delay, delay running (331)
constexpr double kMDTrig = -700e-12;     // s: main to delay, delay triggered (330)
constexpr double kD1D2 = 800e-12;        // s: delay 1 to delay 2 (338)

constexpr const char* kPassed = "COUNTER TIMER measurement PASSED";

// How far a channel trigger level may sit from a symmetrical Count In (V) before the
// operator turns it, and an EXT input's.
constexpr double kSymmetric = 0.005;
constexpr double kSymmetricExt = 0.002;

// ---- Counter/timer verifications ----

// The Count In of a trigger path as the bench shows it: turned by minus its distance from
// the symmetrical Count In when it is off by more than the band; the amount turned. The
// unit takes the turn at the station's next command, which comes before the measurement.
inline double symmetrical_count_in(WholeUnitE2E& t, const std::string& path, double band) {
  const double off = t.bench_value(path + "_count_in").value_or(NAN);
  EXPECT_FALSE(std::isnan(off)) << path;
  if (!(std::fabs(off) > band)) return 0;
  t.turn(path + "_level", -off);
  return -off;
}
// The verdict screen of a CT measurement with its measurement line.
inline void ct_passed(WholeUnitE2E& t, const std::string& meas_line) {
  t.expect_screen(meas_line);
  t.ret(kPassed);
}

inline std::string freq_record(int step, const char* meas, bool high) {
  return std::string("D;P;") + std::to_string(step) + ";" + meas + ";Hz;" +
         (high ? " 4.999999999e+08;Hz; 5.000000001e+08" : " 4.999999990e+07;Hz; 5.000000010e+07") +
         ";Hz;COUNTER TIMER MEASUREMENT;";
}

// cal_ct_freq_acc: 50 MHz on the MAIN and the DELAY1 trigger, then 500 MHz. The station
// presets the DELAY1 level to 0.2 V on every run, so the operator turns it onto the
// unit's Count In on every run, the same amount (the unit itself is not adjusted).
inline std::vector<std::string> cal_ct_freq_acc(WholeUnitE2E& t, const Unit&, Pass p) {
  t.expect_screen("Set the Test knob to Trigger Freq Resp.");
  t.set("std_knob", 1);
  t.ret("should be 50 MHz.");
  ct_passed(t, "meas 5.000000000e+07 lo 4.999999990e+07 hi 5.000000010e+07");
  t.wait_bench("std_knob", [](double v) { return v == 1; });

  t.expect_screen("Adjust the DELAY1 trigger level for a symmetrical");
  t.expect_prompt(t.kReturnPrompt);
  const double turned = symmetrical_count_in(t, "dly1", kSymmetric);
  EXPECT_NEAR(turned, kDly1Centre - 0.2, 1e-4)
      << "turned on the " << (p == Pass::kAsFound ? 1 : 2) << ". run";
  t.ret("Adjust the DELAY1 trigger level for a symmetrical");
  ct_passed(t, "meas 5.000000000e+07 lo 4.999999990e+07 hi 5.000000010e+07");

  // The knob back for the synthesizer's amplitude, the synthesizer to 500 MHz (the
  // settings are written again together: the unit takes them at the next command).
  t.expect_screen("set the Test knob to Vert or Horiz Freq Resp.");
  t.set("std_knob", 0);
  t.ret("set the Test knob to Vert or Horiz Freq Resp.");
  t.expect_screen("adjust the amplitude of the RF Synthesizer to 75.0 mV RMS");
  t.act("set std_knob 0\nset rf_freq 500000000\nset rf_ampl 0.075");
  t.ret("adjust the amplitude of the RF Synthesizer to 75.0 mV RMS");
  t.expect_screen("should be 500 MHz.");
  t.wait_bench("rf_freq", [](double v) { return v == 500e6; });
  t.set("std_knob", 1);
  t.ret("should be 500 MHz.");
  ct_passed(t, "meas 5.000000000e+08 lo 4.999999999e+08 hi 5.000000001e+08");

  // The DELAY1 level stays where it was turned.
  t.expect_screen("Adjust the DELAY1 trigger level for a symmetrical");
  t.expect_prompt(t.kReturnPrompt);
  EXPECT_EQ(symmetrical_count_in(t, "dly1", kSymmetric), 0);
  t.ret("Adjust the DELAY1 trigger level for a symmetrical");
  ct_passed(t, "meas 5.000000000e+08 lo 4.999999999e+08 hi 5.000000001e+08");
  return {"TH;CAL_CT_FREQ_ACC;@",
          freq_record(1, " 5.000000000e+07", false),
          freq_record(2, " 5.000000000e+07", false),
          freq_record(3, " 5.000000000e+08", true),
          freq_record(4, " 5.000000000e+08", true),
          "TF;1:PASS;2.2;@"};
}

// cal_ct_min_ti: three readings of the A to B interval, their spread. Nothing sets the EXT
// levels in this test: at 0 (power on) each input meets the 1 V/ns edge before its mid
// point, A by kAextCentre / (1 V/ns), B by kBextCentre / (1 V/ns), so the interval reads
// their difference more than the unit's own 2.5 ns.
inline std::vector<std::string> cal_ct_min_ti(WholeUnitE2E& t, const Unit&, Pass) {
  char reads[40];
  std::snprintf(reads, sizeof reads, "%.9e", 2.5e-9 + (kAextCentre - kBextCentre) / 1e9);
  t.expect_screen(std::string("meas ") + reads + " lo 2.000000000e-09 hi 3.000000000e-09");
  t.expect_screen("repeat error 0.000000000e+00 lo 0.0 hi 3.000000000e-11");
  t.ret(kPassed);
  return {"TH;CAL_CT_MIN_TI;@",
          std::string("D;P;3; ") + reads +
              ";Sec; 2.000000000e-09;Sec; 3.000000000e-09;Sec;"
              "COUNTER TIMER MEASUREMENT;",
          "D;P;4; 0.000000000e+00;Sec; 0.000000000e+00;Sec; 3.000000000e-11;Sec;"
          "REPEATABILITY ERROR;",
          "TF;1:PASS;2.0;@"};
}

// cal_ct_sens_ext_r: the ratio of the EXT inputs' counts at 50 MHz, then at 500 MHz and
// 700 mV. The station presets both EXT levels to 22.5 mV on every run, so the operator
// turns both onto their Count In on every run. Its first step asks for 50 MHz at 75 mV
// (after cal_ct_freq_acc the synthesizer is still at 500 MHz).
inline std::vector<std::string> cal_ct_sens_ext_r(WholeUnitE2E& t, const Unit&, Pass) {
  t.expect_screen("On the RF Synthesizer set the Frequency to 50 Mhz,");
  t.expect_prompt(t.kReturnPrompt);
  t.act("set rf_freq 50000000\nset rf_ampl 0.075");
  t.ret("adjust the amplitude to 75.0 mV RMS.");
  t.expect_screen("Adjust the CT EXT A trigger level for a symmetrical");
  t.expect_prompt(t.kReturnPrompt);
  const double a = t.bench_value("aext_count_in").value_or(NAN);
  EXPECT_NEAR(a, 0.0225 - kAextCentre, 1e-4);
  char line[160];
  std::snprintf(line, sizeof line, "aext_level %.6f", -a);
  t.act(line);
  t.ret("Adjust the CT EXT A trigger level for a symmetrical");
  t.expect_screen("Adjust the CT EXT B trigger level for a symmetrical");
  t.expect_prompt(t.kReturnPrompt);
  t.wait_bench("aext_count_in", [](double v) { return std::fabs(v) <= kSymmetricExt; });
  EXPECT_NEAR(symmetrical_count_in(t, "bext", kSymmetricExt), kBextCentre - 0.0225, 1e-4);
  t.ret("Adjust the CT EXT B trigger level for a symmetrical");
  ct_passed(t, "meas 1.000000000e+00 lo 9.999999900e-01 hi 1.000000010e+00");

  t.expect_screen("adjust the amplitude to 700 mV RMS.");
  t.wait_bench("bext_count_in", [](double v) { return std::fabs(v) <= kSymmetricExt; });
  t.act("set rf_freq 500000000\nset rf_ampl 0.7");
  t.ret("adjust the amplitude to 700 mV RMS.");
  // Both levels stay where they were turned.
  t.expect_screen("Adjust the CT EXT A trigger level for a symmetrical");
  t.expect_prompt(t.kReturnPrompt);
  EXPECT_EQ(symmetrical_count_in(t, "aext", kSymmetricExt), 0);
  t.ret("Adjust the CT EXT A trigger level for a symmetrical");
  t.ret("Ratio results on the DUT");
  ct_passed(t, "meas 1.000000000e+00 lo 9.999999990e-01 hi 1.000000001e+00");
  return {"TH;CAL_CT_SENS_EXT_R;@",
          "D;P;1; 1.000000000e+00;Ratio; 9.999999900e-01;Ratio; 1.000000010e+00;Ratio;"
          "COUNTER TIMER MEASUREMENT;",
          "D;P;2; 1.000000000e+00;Ratio; 9.999999990e-01;Ratio; 1.000000001e+00;Ratio;"
          "COUNTER TIMER MEASUREMENT;",
          "TF;1:PASS;2.1;@"};
}

// ---- Timing calibrations ----

// One timing calibration: the check line, answered with the default ("Yes" when it is
// outside its spec, "No" inside). As found the check reads the unit's error and the
// calibration follows, its verification within the calibration window (noted); as left
// the check reads what the verification read and nothing is adjusted. The record of the
// verification (step 1) or of the check (step 3).
struct Timing {
  const char* name;  // as the screens show it
  const char* note;  // the note of the verified reading
  double error;      // the unit's error as found (s)
  double qc, cal;    // the QC and CAL windows' half widths (s)
};
inline std::string ps(const char* format, double v) {
  char text[40];
  std::snprintf(text, sizeof text, format, v);
  return text;
}
inline std::string timing(WholeUnitE2E& t, const Timing& k, Pass p) {
  const std::string qc =
      " lo spec: " + ps("%.1f", -k.qc * 1e12) + "ps hi spec:" + ps("%.1f", k.qc * 1e12) + "ps";
  const std::string name = k.name;
  const auto noted = t.notes.find(k.note);
  if (p == Pass::kAsLeft && noted == t.notes.end()) {
    ADD_FAILURE() << "no verified reading of " << k.note << " from the first run";
    return "";
  }
  const double reads = p == Pass::kAsFound ? k.error * 1e12 : std::stod(noted->second);
  t.expect_screen(name + " meas: " + ps("%.1f", reads) + "ps" + qc);
  t.menu("Do you want to adjust?", "\r");
  if (p == Pass::kAsLeft)
    return "D;P;3;" + ps("%g", reads) + ";ps;" + ps("%g", -k.qc * 1e12) + ";ps;" +
           ps("%g", k.qc * 1e12) + ";ps;" + name + ";;";

  const std::string half = ps("%.0f", k.qc * 5e11);
  t.expect_screen(name + " PASSED.");
  t.expect_screen(" lo spec: -" + half + "ps hi spec:" + half + "ps");
  t.expect_prompt(t.kReturnPrompt);
  const double verified = t.shown("meas:");
  EXPECT_LE(std::fabs(verified), k.cal * 1e12) << t.screen->screen_text();
  t.notes[k.note] = ps("%g", verified);
  t.screen->send("\r");
  return "D;P;1;" + ps("%g", verified) + ";ps;-" + half + ";ps;" + half + ";ps;" + name + ";;";
}

inline std::vector<std::string> ct_2ns_ho(WholeUnitE2E& t, const Unit& u, Pass p) {
  const bool m58605 = u.m58605();
  const std::string r = timing(t,
                               {"2ns Holdoff", "ct_2ns_ho", kHoldoff2ns, m58605 ? 150e-12 : 200e-12,
                                m58605 ? 40e-12 : 50e-12},
                               p);
  return {"TH;CT_2NS_HO;@", r, "TF;1:PASS;2.0;@"};
}
inline std::vector<std::string> m_d_runs(WholeUnitE2E& t, const Unit&, Pass p) {
  t.ret("Adjust main intensity to see waveform if necessary.");
  const std::string r = timing(t, {"TIME M->D", "m_d_runs", kMDRuns, 500e-12, 100e-12}, p);
  return {"TH;M_D_RUNS;@", r, "TF;1:PASS;2.0;@"};
}
inline std::vector<std::string> m_d_trig(WholeUnitE2E& t, const Unit&, Pass p) {
  const std::string r = timing(t, {"TIME M->D", "m_d_trig", kMDTrig, 500e-12, 100e-12}, p);
  return {"TH;M_D_TRIG;@", r, "TF;1:PASS;2.0;@"};
}
inline std::vector<std::string> d1_d2_trig(WholeUnitE2E& t, const Unit&, Pass p) {
  const std::string r = timing(t, {"TIME D1->D2", "d1_d2_trig", kD1D2, 500e-12, 100e-12}, p);
  return {"TH;D1_D2_TRIG;@", r, "TF;1:PASS;2.0;@"};
}

// ---- The external inputs ----


// The six levels an input's screen shows (V), in the order the station logs them: plus
// high, low, middle, then minus.
inline std::vector<double> shown_levels(const std::string& screen) {
  static const std::regex kLevel("(-?[0-9]+)(mV|V) level: *(-?[0-9.]+)(mV|V)");
  std::vector<double> out;
  for (std::sregex_iterator i(screen.begin(), screen.end(), kLevel), e; i != e; ++i)
    out.push_back(std::stod((*i)[3]) * ((*i)[4] == "mV" ? 1e-3 : 1));
  return out;
}

// The record of one level as the log must hold it: verdict P, its step, the log limits
// (0.038 V about 0.4 V, 0 and -0.4 V on EXT; 0.19 V about 2 V, 0 and -2 V on EXT/5),
// the input; its value the level the screen showed (to the screen's last digit and the
// record's fourth). An empty string when the record is not that.
inline std::string level_record(const std::string& record, int step, int point, bool ext,
                                const std::string& header, double level) {
  static const char* const kLimits[2][3] = {
      {"1.81;Volts;2.19", "-2.19;Volts;-1.81", "-0.19;Volts;0.19"},
      {"0.362;Volts;0.438", "-0.438;Volts;-0.362", "-0.038;Volts;0.038"}};
  const std::string head = "D;P;" + std::to_string(step) + ";";
  const std::string tail = std::string(";Volts;") + kLimits[ext][point] + ";Volts;" + header +
                           (ext ? " EXT;;" : " EXT/5;;");
  if (record.size() <= head.size() + tail.size() || record.rfind(head, 0) != 0 ||
      record.compare(record.size() - tail.size(), tail.size(), tail) != 0)
    return "";
  const std::string value = record.substr(head.size(), record.size() - head.size() - tail.size());
  char* end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  if (*end != '\0' || !(std::fabs(v - level) <= 5e-7 + 5e-4 * std::fabs(level))) return "";
  return record;
}

// ext_ct: all inputs. As found each input's first check fails and is recalibrated (the
// default "Yes"); as left each passes and is not (the default "No"). Each input logs the
// levels of its last screen. The channel step after each channel writes its offsets on
// every run by design: on a calibrated unit they move by a count between runs (the
// searches' 0.5 and 2.5 mV steps are coarser than a count), so the levels as left are
// taken from the screen rather than known beforehand.
inline std::vector<std::string> ext_ct(WholeUnitE2E& t, const Unit&, Pass p) {
  t.menu("Which External Counter/Timer input do you want", "\r");  // All Inputs
  struct Input {
    const char* title;
    int base;
    bool ext;
    const char* header;
  };
  static const Input kInputs[] = {{"TRMAIN EXT Level Accuracy ", 10, true, "TRAEXT"},
                                  {"TRMAIN EXT/5 Level Accuracy ", 20, false, "TRAEXT"},
                                  {"TR1DELAY EXT Level Accuracy ", 30, true, "TRBEXT"},
                                  {"TRMAIN EXT/5 Level Accuracy ", 40, false, "TRBEXT"}};
  std::vector<std::vector<double>> levels;
  for (const Input& in : kInputs) {
    SCOPED_TRACE(std::string(in.title) + std::to_string(in.base));
    const std::string passed = std::string(in.title) + "PASSED";
    const std::string failed = std::string(in.title) + "FAILED";
    auto levels_screen = [&](bool either) {
      EXPECT_TRUE(t.screen->wait_until(
          [&] {
            return t.screen->text_at(19).find(t.kReturnPrompt) != std::string::npos &&
                   t.on_screen("Counter Timer Trigger Accuracy Minus Slope") &&
                   (t.on_screen(passed) || (either && t.on_screen(failed)));
          },
          t.kTimeoutMs))
          << t.screen->screen_text();
      return t.screen->screen_text();
    };
    std::string shown = levels_screen(true);
    const bool found_passing = shown.find(passed) != std::string::npos;
    EXPECT_EQ(found_passing, p == Pass::kAsLeft) << shown;
    t.screen->send("\r");
    t.menu("Do You wish to recalibrate?", "\r");
    if (!found_passing) {
      shown = levels_screen(false);
      t.screen->send("\r");
    }
    levels.push_back(shown_levels(shown));
    EXPECT_EQ(levels.back().size(), 6u) << shown;
    levels.back().resize(6, NAN);
  }
  t.ret("Finished counter timer external inputs calibration");

  // The log's records of this test: the header, six levels an input.
  std::vector<std::string> want = {"TH;EXT_CT;@"};
  std::vector<std::string> log = t.records();
  const auto header = std::find(log.rbegin(), log.rend(), "TH;EXT_CT;@");
  EXPECT_NE(header, log.rend());
  log.erase(log.begin(), header.base() - (header != log.rend() ? 1 : 0));
  for (size_t i = 0; i < 4; ++i)
    for (int k = 0; k < 6; ++k) {
      const size_t at = 1 + i * 6 + static_cast<size_t>(k);
      const std::string r = at < log.size() ? log[at] : "";
      const Input& in = kInputs[i];
      const std::string ok = level_record(r, in.base + k, k % 3, in.ext, in.header, levels[i][k]);
      EXPECT_NE(ok, "") << r << " for the level shown " << levels[i][k];
      want.push_back(ok.empty() ? "level " + std::to_string(levels[i][k]) : ok);
    }
  want.push_back("TF;1:PASS;2.2;@");
  return want;
}

inline Family family() {
  return {{{"cal_ct_freq_acc", cal_ct_freq_acc},
           {"cal_ct_min_ti", cal_ct_min_ti},
           {"cal_ct_sens_ext_r", cal_ct_sens_ext_r},
           {"ct_2ns_ho", ct_2ns_ho},
           {"d1_d2_trig", d1_d2_trig},
           {"ext_ct", ext_ct},
           {"m_d_runs", m_d_runs},
           {"m_d_trig", m_d_trig}},
          [](const Unit&) -> std::string {
            char timing[240];
            std::snprintf(timing, sizeof timing,
                          "bench.tcal_332 = %g\nbench.tcal_331 = %g\nbench.tcal_330 = %g\n"
                          "bench.tcal_338 = %g\nbench.ct_dly1_centre = %g\n"
                          "bench.ct_aext_centre = %g\nbench.ct_bext_centre = %g\n",
                          kHoldoff2ns, kMDRuns, kMDTrig, kD1D2, kDly1Centre, kAextCentre,
                          kBextCentre);
            return std::string(timing) +
                   // m_d_trig, d1_d2_trig: the calibrator waveform the levels are preset on
                   "bench.ct_sig_pp = 0.4\nbench.ct_sig_duty = 25\n"
                   // ext_ct: constants inside their windows, the inputs needing others
                   "calconst.97 = 3675\ncalconst.98 = 735\ncalconst.99 = 3675\n"
                   "calconst.100 = 735\ncalconst.107 = -2050\ncalconst.108 = -2050\n"
                   "calconst.109 = -2050\ncalconst.110 = -2050\ncalconst.44 = -67\n"
                   "calconst.45 = -67\n"
                   "bench.ext_gain_a = 3712.4\nbench.ext_offset_a = -2011.3\n"
                   "bench.ext_channel_a = -41.2\nbench.ext_gain_a5 = 741.3\n"
                   "bench.ext_offset_a5 = -2110.6\n"
                   "bench.ext_gain_b = 3630.5\nbench.ext_offset_b = -2098.7\n"
                   "bench.ext_channel_b = -95.3\nbench.ext_gain_b5 = 727.6\n"
                   "bench.ext_offset_b5 = -1985.4\n";
          }};
}

}  // namespace ct_operator
