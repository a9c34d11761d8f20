// The operator of the sweep family's tests on a whole unit: the sweeps' linearity.
#pragma once

#include "e2e_wholeunit/wholeunit_fixture.h"

namespace sweep_operator {

// The INC/DEC keys that move the timing by error_div divisions (0.01 division a key,
// 0.1 shifted).
inline std::string keys_for(double error_div) {
  const long n = std::lround(error_div / 0.01);
  const long a = std::labs(n);
  return std::string(static_cast<size_t>(a / 10), n > 0 ? 'K' : 'J') +
         std::string(static_cast<size_t>(a % 10), n > 0 ? 'k' : 'j');
}
// An adjustment with the INC/DEC keys under text (a linearity point, a sweep gain), once
// the unit drives ACVS value acvs: as many keys as the error the bench shows asks for;
// the keys.
inline std::string lin_adjust(WholeUnitE2E& t, const std::string& text, int acvs,
                              const std::string& error) {
  t.expect_screen(text);
  t.wait_bench("acvs_adjusting", [acvs](double v) { return v == acvs; });
  const std::string keys = keys_for(t.bench_value(error).value_or(0));
  t.screen->send(keys + "\r");
  return keys;
}
// A sweep's linearity corrected point by point with INC/DEC; the keys pressed.
inline std::string linearity(WholeUnitE2E& t, const char* knob, const char* error, int acvs) {
  t.ret("Note! When it is necessary to align a marker with a");
  t.ret("6 division display on  DUT.");
  t.expect_screen("Position end of useable trace to -4th graticule.");
  t.set(knob, 4.5);
  t.ret("the end of the sweep.");
  std::string keys = lin_adjust(t, "Adjusting default correction factors.", acvs, error);
  for (const char* title : {"Adjust timing at -50 divisions", "Adjust timing at -27 divisions",
                            "Adjust timing at 0 divisions", "Adjust timing at 20 divisions",
                            "Adjust timing at 41 divisions"})
    keys += lin_adjust(t, title, acvs, error);
  t.expect_screen("Is timing within +/- 0.17 divs?");
  return keys;
}

// a_swp_lin: the main sweep's linearity. It loads the default correction factors before
// each adjustment, so every run corrects it again, with the same keys on the same sweep.
// Its corrections count from base constant 23, which sweep_gain (later in the list) sets:
// once that has moved it, the same sweep takes other keys.
inline std::vector<std::string> a_swp_lin(WholeUnitE2E& t, const Unit&, Pass p) {
  const std::string keys = linearity(t, "main_position", "main_timing_error", 17);
  EXPECT_NE(keys, "");
  if (p == Pass::kAsFound) {
    t.notes["a_swp_lin"] = keys;
  } else if (t.notes["sweep_gain X10 main"].empty()) {
    EXPECT_EQ(keys, t.notes["a_swp_lin"]);
  }
  EXPECT_LT(t.bench_value("a_linearity").value_or(1), 0.01);
  t.menu("Is timing within +/- 0.17 divs?", "\r");
  return {"TH;A_SWP_LIN;@", "TF;1:PASS;2.0;@"};
}


// b_swp_lin_1ns, b_swp_lin_500ps: the delayed sweep's linearity at 10 and 5 ns/div. Like
// a_swp_lin they load the default correction factors before each adjustment, so every run
// corrects them again; their base constant 24 is one sweep_gain finds right on this unit,
// so the second run presses the same keys.
inline std::vector<std::string> delayed_linearity(WholeUnitE2E& t, Pass p, const std::string& name,
                                                  const char* worst) {
  const std::string keys = linearity(t, "delay_position", "delay_timing_error", 2);
  EXPECT_NE(keys, "");
  if (p == Pass::kAsFound)
    t.notes[name] = keys;
  else
    EXPECT_EQ(keys, t.notes[name]);
  EXPECT_LT(t.bench_value(worst).value_or(1), 0.01);
  t.menu("Is timing within +/- 0.17 divs?", "\r");
  std::string header = "TH;" + name + ";@";
  for (char& c : header) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return {header, "TF;1:PASS;2.0;@"};
}
inline std::vector<std::string> b_swp_lin_1ns(WholeUnitE2E& t, const Unit&, Pass p) {
  return delayed_linearity(t, p, "b_swp_lin_1ns", "b1ns_linearity");
}
inline std::vector<std::string> b_swp_lin_500ps(WholeUnitE2E& t, const Unit&, Pass p) {
  return delayed_linearity(t, p, "b_swp_lin_500ps", "b500ps_linearity");
}

// hi_spd_adj: the delayed sweep set up for the manual's check of R1410; nothing measured.
inline std::vector<std::string> hi_spd_adj(WholeUnitE2E& t, const Unit&, Pass) {
  t.ret("Check timing linearity. See manual for procedure");
  t.expect_screen("If necessary, adjust high speed timing pot R1410");
  EXPECT_EQ(t.bench_value("delay_position"), 2);
  t.ret("If necessary, adjust high speed timing pot R1410");
  return {"TH;HI_SPD_ADJ;@", "TF;1:PASS;2.0;@"};
}

// hor_gain: the plus fourth XY trace judged for the CENTER and then the RIGHT channel
// (within 0.06 div passes); a failed one adjusted with the keys (the default Yes), a passed
// one left (the default No).
inline std::vector<std::string> hor_gain(WholeUnitE2E& t, const Unit&, Pass p) {
  auto judge = [&] {
    t.expect_screen("plus fourth graticule line then the test PASSES.");
    const double e = t.wait_bench("xy_plus4_error", [](double) { return true; });
    const bool passed = std::fabs(e) <= 0.06;
    EXPECT_EQ(passed, p == Pass::kAsLeft) << e;
    t.menu("plus fourth graticule line then the test PASSES.", passed ? "1\r" : "2\r");
    t.menu(passed ? "HORIZONTAL GAIN verification PASSED." : "HORIZONTAL GAIN verification FAILED.",
           "\r");
    if (!passed) {
      EXPECT_NE(lin_adjust(t, "Using the increment/decrement keys on the keyboard", 18,
                        "xy_plus4_error"),
                "");
    }
  };
  t.ret("Adjust the LEFT Signal Standardizer");
  t.ret("Adjust CENTER Signal Standardizer to place bright trace");
  judge();
  t.ret("Turn off the DUT power and move the CENTER Signal");
  t.ret("Adjust RIGHT Signal Standardizer to place bright trace");
  judge();
  return {"TH;HOR_GAIN;@", "D;P;26;2000; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
          "D;P;27;2050; ; ; ; ; ;INFO ONLY - CAL CONSTANT;", "TF;1:PASS;2.0;@"};
}

// hor_mag_reg: the marker centered in 10X, the cursor on its peak in 10X and in 1X; a shift
// outside +/- 0.4 div adjusted (the default Yes) by turning R1411 back by the shift.
inline void mag_measure(WholeUnitE2E& t) {
  auto cursor_on_peak = [&] {
    t.expect_screen("Use the left knob to position the cursor at center");
    t.expect_prompt(t.kReturnPrompt);
    t.set("cursor1", t.bench_value("marker_peak").value_or(NAN));
    t.screen->send("\r");
  };
  t.expect_screen("Position peak of second marker to center graticule");
  t.set("main_position", 0);
  t.ret("Position peak of second marker to center graticule");
  t.wait_bench("main_magnifier", [](double m) { return m == 10; });
  cursor_on_peak();
  t.wait_bench("main_magnifier", [](double m) { return m == 1; });
  cursor_on_peak();
}
inline std::vector<std::string> hor_mag_reg(WholeUnitE2E& t, const Unit&, Pass p) {
  t.ret("for 5 div markers centered on screen.");
  mag_measure(t);
  t.expect_prompt(t.kMenuPrompt);
  const bool passed = t.on_screen("Mag Registration Passed.");
  EXPECT_EQ(passed, p == Pass::kAsLeft) << t.screen->screen_text();
  if (!passed) {
    const double shift = t.shown("Shift:");
    t.menu("Mag Registration Failed.  Do you want to adjust?", "\r");
    t.expect_screen("When the trace is in 10X, adjust front panel horizontal");
    const double was = t.bench_value("R1411").value_or(NAN);
    t.turn("R1411", -shift);
    t.wait_bench("R1411", [&](double r) { return std::fabs(r - (was - shift)) < 1e-6; });
    t.screen->send("\r");
    mag_measure(t);
  }
  t.expect_screen("Shift: 0.00  Lo Spec: -0.40  Hi Spec: 0.40");
  t.menu("Mag Registration Passed.  Do you want to adjust?", "\r");
  return {"TH;HOR_MAG_REG;@", "D;P;1;0.00;div;-0.4;div;0.4;div;X10 Mag Registration;;",
          "TF;1:PASS;2.0;@"};
}

// The bench put back as the station's set-ups start from, at the Return to text: the
// time-mark generator's 1 us markers connected (holdoff_by_events counts them without
// asking). The unit takes the change at its next exchange. The generator stays connected
// for the tests after (probe_skew_adj_rng reads the unit's one pair of cursors whatever
// is connected).
inline void markers_back_at(WholeUnitE2E& t, const std::string& text) {
  t.expect_screen(text);
  t.expect_prompt(t.kReturnPrompt);
  t.act("set TMG 1e-6");
  t.screen->send("\r");
  t.wait_bench("EXT_SOURCE_HZ", [](double v) { return v == 1e6; });
}

// probe_skew_adj_rng: skew, edge and cursors set as the screens ask; the unit's range
// (10 ns) inside the limits, whatever source the timing tests left connected. The edge
// moves on the magnified 5 ns/div sweep as the unit's constants make it run: as found
// (before sweep_gain and timing_5ns) the cursors read the range a little long, and the
// record holds what they read (the cursors' distance at the nominal 0.5 ns a division).
inline std::vector<std::string> probe_skew_adj_rng(WholeUnitE2E& t, const Unit&, Pass) {
  double cursors[2] = {NAN, NAN};
  auto cursor_on_edge = [&](const char* text, const char* cursor) {
    t.expect_screen(text);
    t.expect_prompt(t.kReturnPrompt);
    const double at = t.bench_value("edge_mid").value_or(NAN);
    cursors[cursor[6] == '2'] = at;
    t.set(cursor, at);
    t.screen->send("\r");
  };
  t.ret("Adjust MAIN intensity if necessary.");
  t.expect_screen("Adjust DUT right knob to set Skew = 100%");
  t.set("skew", 100);
  t.ret("Adjust DUT right knob to set Skew = 100%");
  t.expect_screen("Adjust DUT HORIZONTAL POSITION to place rising edge on");
  t.set("main_position", 0);
  t.ret("Adjust DUT HORIZONTAL POSITION to place rising edge on");
  t.wait_bench("edge_mid", [](double e) { return std::fabs(e) < 1e-6; });
  cursor_on_edge("Adjust DUT left knob to position left cursor", "cursor1");
  t.expect_screen("Adjust DUT right knob to set Skew = 0%");
  t.set("skew", 0);
  t.ret("Adjust DUT right knob to set Skew = 0%");
  t.wait_bench("skew", [](double s) { return s == 0; });
  cursor_on_edge("Adjust DUT right knob to position right cursor", "cursor2");
  const double range = (cursors[1] - cursors[0]) * 0.5e-9;
  EXPECT_NEAR(range, 10e-9, 0.1e-9);
  t.expect_screen("lospec=8.000ns, hispec=12.00ns");
  t.ret("PASSED PROBE SKEW ADJUSTMENT RANGE");
  char value[40];
  std::snprintf(value, sizeof value, "%e", range);
  return {"TH;PROBE_SKEW_ADJ_RNG;@",
          std::string("D;P;0;") + value +
              ";s;8.000000e-09;s;1.200000e-08;s;PROBE SKEW ADJUSTMENT RANGE;",
          "TF;1:PASS;2.0;@"};
}

// sweep_gain: the X1, X10 main and X10 delayed gains adjusted with the keys; on this unit
// the X1 gain (constant 22) and the X10 main gain (23, a_swp_lin's base) are off, the X10
// delayed one (24) is right.
inline std::vector<std::string> sweep_gain(WholeUnitE2E& t, const Unit&, Pass p) {
  const std::string x1 = lin_adjust(t, "Adjusting X1 Sweep Gain", 16, "main_timing_error");
  t.ret("Set generator for 0.1mS markers.");
  const std::string x10_main = lin_adjust(t, "Adjusting X10 Main Sweep Gain", 17, "main_timing_error");
  const std::string x10_delay =
      lin_adjust(t, "Adjusting X10 Delay Sweep Gain", 2, "delay_timing_error");
  EXPECT_EQ(x10_delay, "");
  if (p == Pass::kAsFound) {
    EXPECT_NE(x1, "");
    EXPECT_NE(x10_main, "");
    t.notes["sweep_gain X10 main"] = x10_main;
  } else {
    EXPECT_EQ(x1 + x10_main, "");
  }
  return {"TH;SWEEP_GAIN;@", "D;P;22;2000.000000;;;;;;Info Only - X1 A Sweep calconstant;;",
          "D;P;23;2000.000000;;;;;;Info Only - X10 A SWEEP calconstant;;",
          "D;P;24;2100.000000;;;;;;Info Only - X10 B SWEEP calconstant;;", "TF;1:PASS;2.0;@"};
}

// timing_5ns: the timing error the time-mark generator shows typed in (constant 344 takes
// it with the sweeps' recalibration), then the remaining deviation typed in.
inline void enter_5ns_error(WholeUnitE2E& t, const std::string& text, double expected) {
  t.expect_screen(text);
  t.expect_prompt(t.kInput);
  const double e = t.bench_value("timing_5ns_error").value_or(NAN);
  EXPECT_NEAR(e, expected, 1e-9);
  char value[40];
  std::snprintf(value, sizeof value, "%.3f", e);
  t.screen->send(std::string(value) + "\r");
}
inline std::vector<std::string> timing_5ns(WholeUnitE2E& t, const Unit&, Pass p) {
  t.ret("Place rising edge of marker on -4th graticule.");
  enter_5ns_error(t, "Adjust variable timing on time mark generator until",
                  p == Pass::kAsFound ? 1.5 : 0);
  t.expect_screen("Checking Sweep Accuracy");
  t.wait_bench("timing_5ns_error", [](double e) { return e == 0; });
  enter_5ns_error(t, "Checking Sweep Accuracy", 0);
  t.expect_screen("Timing Deviation: 0.00 Low Spec: -0.875  High Spec: 0.875");
  t.ret("5nS timing PASSED");
  t.ret("Turn off variable timing.");
  t.ret("5nS timing PASSED");
  return {"TH;TIMING_5NS;@", "D;P;2;2.500000;;;;;;5ns_timing;",
          "D;P;3;0.000;%;-0.875;%;0.875;%;timing check;", "TF;1:PASS;2.1;@"};
}

// ---- The timing areas of the limits files (sweep_timing_acc, delta_delay_acc) ----

// The words after key on its line of a station file (the limits files the station ships).
inline std::vector<std::string> station_words(const std::string& file, const std::string& key) {
  std::ifstream in(std::string(STATION_DIR) + "/" + file);
  for (std::string l; std::getline(in, l);) {
    std::istringstream words(l);
    std::string first;
    if (!(words >> first) || first != key) continue;
    std::vector<std::string> out;
    for (std::string w; words >> w;) out.push_back(w);
    return out;
  }
  ADD_FAILURE() << key << " not in " << file;
  return {};
}
// A spec number's CAL, QC and AUDIT pairs from a limits file.
inline std::vector<double> spec_of(const std::string& file, const std::string& spec) {
  std::vector<double> v;
  for (const std::string& w : station_words(file, spec)) v.push_back(std::stod(w));
  EXPECT_EQ(v.size(), 6u) << spec;
  v.resize(6);
  return v;
}
// The areas a list entry names in the model's spec-number file, up to "end".
inline std::vector<std::string> areas_of(const Unit& u, const std::string& key) {
  std::vector<std::string> out = station_words(u.model + ".NUM", key);
  out.erase(std::find(out.begin(), out.end(), "end"), out.end());
  return out;
}
inline std::string formatted(const char* format, double v) {
  char text[60];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// The source an area is measured with: the time-mark generator or the synthesizer, and
// its period (s).
struct Source {
  bool marks = true;
  double period = NAN;
};
// At the signal prompt: the source the screen asks for connected (the other one off).
inline Source connect_source(WholeUnitE2E& t) {
  static const std::regex kMarks("Use Time Mark Generator with ([0-9.]+)([pnum]?)s markers");
  static const std::regex kRf("Use RF Synthesizer at ([0-9.]+)([kMG]?)Hz");
  std::string text;
  std::smatch m;
  const bool asked = t.screen->wait_until(
      [&] {
        text = t.screen->screen_text();
        return t.on_screen(t.kReturnPrompt) &&
               (std::regex_search(text, m, kMarks) || std::regex_search(text, m, kRf));
      },
      t.kTimeoutMs);
  EXPECT_TRUE(asked) << text;
  if (!asked) return {};
  static const std::map<std::string, double> kPrefix = {{"", 1},     {"p", 1e-12}, {"n", 1e-9},
                                                        {"u", 1e-6}, {"m", 1e-3},  {"k", 1e3},
                                                        {"M", 1e6},  {"G", 1e9}};
  const double value = std::stod(m[1]) * kPrefix.at(m[2]);
  const bool marks = std::regex_search(text, kMarks);
  t.act("set TMG " + formatted("%.9g", marks ? value : 0) + "\nset RF " +
        formatted("%.9g", marks ? 0 : value));
  t.screen->send("\r");
  return {marks, marks ? value : 1 / value};
}
// A sweep area " M = 10ns", " M = 4.97ms", " M = 5ns,x10 Mag", " D = 1ms".
inline std::string sweep_area_text(const std::string& spec) {
  int number = 0;
  char unit = 0, sweep = 0, magnifier = 0;
  EXPECT_EQ(std::sscanf(spec.c_str(), "%d%c%c%c", &number, &unit, &sweep, &magnifier), 4) << spec;
  std::string text = number == 4970 ? std::string(" ") + sweep + " = 4.97ms"
                                    : std::string(" ") + sweep + " = " + std::to_string(number) +
                                          unit + "s";
  return text + (magnifier == 'm' ? ",x10 Mag" : "");
}

// sweep_timing_acc: every area of the list in turn (the menu's default is the next one),
// then "Exit Test". In each portion the cursors go on the first crossing and on the last
// one a whole number of cycles on, and that number is typed. The operator's expectation:
// the cursors' distance at the sweep's nominal time per division (the marks as the unit's
// time base puts them: after autocal_sweeps on the unit as found, the 5 ns/div sweep still
// runs fast by the timing that timing_5ns corrects later), against the cycles of the
// area's own time per cycle within the accuracy class (unmagnified; magnified below 20 ns;
// magnified) of the limits file. Nothing is adjusted.
inline std::vector<std::string> sweep_timing_acc(WholeUnitE2E& t, const Unit& u, Pass) {
  const std::string limits = "58604.EIS";  // the sweep areas' limits are the 58604's
  const std::vector<double> unmagnified = spec_of(limits, "hacc_u0");
  const std::vector<double> magnified_fast = spec_of(limits, "hacc_m1");
  const std::vector<double> magnified = spec_of(limits, "hacc_m0");
  std::vector<std::string> records = {"TH;SWEEP_TIMING_ACC;@"};
  bool delayed_set = false;  // a delayed area has set the delayed sweep's position
  for (const std::string& spec : areas_of(u, "sweep_timing_acc")) {
    SCOPED_TRACE(spec);
    const std::vector<double> area = spec_of(limits, spec);
    const double tpd = area[1], m = area[4];
    const double e = tpd / m;  // the displayed time per division
    const bool is_magnified = m != 1;
    const bool is_delayed = spec.find('D') != std::string::npos;
    const std::string text = sweep_area_text(spec);
    const std::vector<double>& cls =
        !is_magnified ? unmagnified : tpd < 1.999e-8 ? magnified_fast : magnified;
    t.menu("Select the sweep area to test.", "\r");
    t.expect_screen(text + " STEP");
    const Source source = connect_source(t);
    const double period = source.period;
    // The area's own time per cycle: a division for the time marks, the synthesizer's
    // cycle of whole divisions.
    const double cycle = source.marks ? e : e * static_cast<double>(std::lround(period / e));
    const int portions = e < 4.999e-9 ? 3 : 1;
    for (int i = 0; i < portions; ++i) {
      const char* names[] = {"CENTER", "LEFT", "RIGHT"};
      const std::string step = is_magnified
                                   ? std::string(names[i]) + " SWEEP PORTION: " + text + " STEP"
                                   : text + " STEP";
      t.expect_screen(step);
      t.expect_screen("Enter the number of complete waveform cycles being");
      t.expect_prompt(t.kInput);
      const double first = t.wait_bench("MARK_FIRST", [](double) { return true; });
      const double pitch = t.wait_bench("MARK_PITCH", [](double p) { return p > 0; });
      const int n = static_cast<int>(std::floor((5 - first) / pitch));
      t.act("set CURSOR1 " + formatted("%.9g", first) + "\nset CURSOR2 " +
            formatted("%.9g", first + n * pitch));
      // The set-up the unit reports with the reading: this portion's, as the bench shows it
      // while the station waits for the count.
      if (is_delayed) delayed_set = true;
      const std::string intensity = formatted("%g", t.bench_value("MAIN_INTENSITY").value_or(NAN));
      const std::string data =
          "INTENSITY MAIN:" + intensity + ",DELAY:" + intensity + ";TBMAIN POSITION:" +
          formatted("%f", t.bench_value("main_position").value_or(NAN)) + ";TBDELAY POSITION:" +
          (delayed_set ? formatted("%f", t.bench_value("delay_position").value_or(NAN)) : "0");
      t.screen->send(std::to_string(n) + "\r");
      t.expect_prompt(t.kMenuPrompt);
      EXPECT_TRUE(t.on_screen("PASSED " + step)) << t.screen->screen_text();
      t.screen->send("1\r");  // Advance
      const double expected = n * cycle;
      const double tolerance = 1.0005 * (expected * cls[4] / 100 + e * cls[5] / 10);
      records.push_back("D;P;" + std::to_string(static_cast<int>(area[0]) + i) + ";" +
                        formatted("%1.3e", n * pitch * e) + ";s;" +
                        formatted("%1.4e", expected - tolerance) + ";s;" +
                        formatted("%1.4e", expected + tolerance) + ";s;" + text + "," +
                        "CLR"[i] + ", DATA:" + data + ";");
    }
  }
  t.menu("Select the sweep area to test.", "\r");  // the default after the last: Exit Test
  markers_back_at(t, "PASSED");
  records.push_back("TF;1:PASS;2.2;@");
  return records;
}

// delta_delay_acc: every delay range of the list in turn, then "Exit Test"; in each of the
// ten intervals WIN2's delay turned until its edge lines up with WIN1's. The operator's
// expectation: the windows' delta as aligned (what d1_d2_trig left of WIN2's offset moves
// it off (i - 1) times the range by picoseconds), within the class's percent of that and
// tenths of the range (the fast class below 0.199 s). Nothing is adjusted.
inline std::vector<std::string> delta_delay_acc(WholeUnitE2E& t, const Unit& u, Pass) {
  const std::string limits = u.model + ".EIS";
  const std::vector<double> fast = spec_of(limits, "dd_acc_fast");
  const std::vector<double> slow = spec_of(limits, "dd_acc_slow");
  std::vector<std::string> records = {"TH;DELTA_DELAY_ACC;@"};
  for (const std::string& spec : areas_of(u, "delta_delay_acc")) {
    SCOPED_TRACE(spec);
    const std::vector<double> range = spec_of(limits, spec);
    const double r = range[1];
    const std::vector<double>& cls = r < 0.199 ? fast : slow;
    int number = 0;
    char unit = 0;
    EXPECT_EQ(std::sscanf(spec.c_str(), "ddr_%d%c", &number, &unit), 2) << spec;
    const std::string text = " " + std::to_string(number) + unit + "s range";
    t.menu("Select the delay range to test.", "\r");
    t.expect_screen(text + " Delay Range Step");
    connect_source(t);
    t.ret("Position rising edge of delayed sweeps near center screen.");
    for (int i = 0; i < 10; ++i) {
      t.expect_screen("Align cycles using the HORIZONTAL DELAY knob");
      t.expect_prompt(t.kReturnPrompt);
      const double lag = t.wait_bench("DLY_ALIGN", [](double) { return true; });
      // What the unit will read back: the windows as the knob leaves them, to the digits
      // of its "WIN?" reply.
      auto as_read = [](double v) { return std::stod(formatted("%.6E", v)); };
      const double w1 = t.bench_value("WIN1_DELAY").value_or(NAN);
      const double w2 = t.bench_value("WIN2_DELAY").value_or(NAN) - lag;
      if (lag != 0) t.act("WIN2_DELAY " + formatted("%.9g", -lag));
      t.screen->send("\r");
      t.expect_prompt(t.kMenuPrompt);
      EXPECT_TRUE(t.on_screen("PASSED ")) << t.screen->screen_text();
      t.screen->send("1\r");  // Advance
      const double expected = (i - 1) * r;
      const double tolerance = std::fabs(expected) * cls[4] / 100 + r * cls[5] / 10;
      records.push_back("D;P;" + std::to_string(static_cast<int>(range[0]) + i) + ";" +
                        formatted("%1.4e", as_read(w2) - as_read(w1)) + ";s;" +
                        formatted("%1.4e", expected - tolerance) + ";s;" +
                        formatted("%1.4e", expected + tolerance) + ";s;" + text + ";");
    }
  }
  t.menu("Select the delay range to test.", "\r");  // the default after the last: Exit Test
  markers_back_at(t, "PASSED");
  records.push_back("TF;1:PASS;2.1;@");
  return records;
}

inline Family family() {
  return {{{"a_swp_lin", a_swp_lin},
           {"b_swp_lin_1ns", b_swp_lin_1ns},
           {"b_swp_lin_500ps", b_swp_lin_500ps},
           {"delta_delay_acc", delta_delay_acc},
           {"hi_spd_adj", hi_spd_adj},
           {"hor_gain", hor_gain},
           {"hor_mag_reg", hor_mag_reg, true},
           {"probe_skew_adj_rng", probe_skew_adj_rng},
           {"sweep_gain", sweep_gain},
           {"sweep_timing_acc", sweep_timing_acc},
           {"timing_5ns", timing_5ns}},
          [](const Unit&) -> std::string {
            return "bench.x10_main_gain = 2000\ncalconst.23 = 1990.4\nbench.a_lin0 = 12\n"
                   "bench.a_lin1 = -5\nbench.a_lin3 = 7\nbench.a_lin4 = 20\n"
                   // b_swp_lin_1ns, b_swp_lin_500ps: the delayed sweep's own bends (its
                   // base gain right)
                   "bench.x10_delay_gain = 2100\ncalconst.24 = 2100\nbench.b1ns_lin0 = -9\n"
                   "bench.b1ns_lin3 = 6\nbench.b500ps_lin1 = 8\nbench.b500ps_lin4 = -14\n"
                   // sweep_gain: the X1 gain
                   "bench.x1_gain = 2000\ncalconst.22 = 2010\n"
                   // hor_gain: both plug-in channels
                   "bench.hgain_center = 2000\nbench.hgain_right = 2050\ncalconst.26 = 2010\n"
                   "calconst.27 = 2058\n"
                   // hor_mag_reg: the 1X trace shifted
                   "bench.mag_reg = 0.6\n"
                   // timing_5ns: constant 344 short of what the unit needs
                   "bench.timing_5ns = 2.5\ncalconst.344 = 1\n";
          }};
}

}  // namespace sweep_operator
