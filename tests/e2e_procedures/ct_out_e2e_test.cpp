// The ct family's procedures on a unit out in what each measures, through velktest on a
// pty: as found (nothing adjusted, or "No") with the failing records, and adjusted (the
// level knob turned, the timing constant calibrated) with the records of the value
// measured after.
#include <cmath>
#include <functional>

#include "e2e_procedures/ct_fixture.h"

namespace {

// Each procedure of the family on a unit out in what it
// measures, as found (the operator does what the screens ask but adjusts nothing, or
// answers "No") and adjusted (the knob turned or the constant calibrated); the records
// carry the measured value before and after. A row whose fault no adjustment of the
// procedure reaches has no adjusted session.

// The session's operator (row, adjusted): the fixture's screens and bench in reach of the
// table's sessions.
class CtOutE2E : public CtE2E, public ::testing::WithParamInterface<std::pair<size_t, bool>> {
 public:
  using CtE2E::failed_with;
  using ProceduresE2E::act;
  using ProceduresE2E::bench_value;
  using ProceduresE2E::finish;
  using ProceduresE2E::menu;
  using ProceduresE2E::ret;
  using ProceduresE2E::set;
  using ProceduresE2E::turn;
  using StationE2E::expect_prompt;
  using StationE2E::expect_screen;
  using StationE2E::kReturnPrompt;
};

struct CtOut {
  const char* name;
  const char* list;
  const char* profile;
  const char* moves;  // the knob or the constant the adjustment moves ("": none)
  std::function<void(CtOutE2E&, bool adjust)> operate;
  std::vector<std::string> found;     // records as found
  std::vector<std::string> adjusted;  // records adjusted
};

constexpr const char* kFailedTest = "DUT ERROR-> FAILED TEST";

std::string ct_record(char v, int step, const char* meas, const char* unit, const char* lo,
                      const char* hi, const char* desc = "COUNTER TIMER MEASUREMENT") {
  return std::string("D;") + v + ";" + std::to_string(step) + "; " + meas + ";" + unit + "; " + lo +
         ";" + unit + "; " + hi + ";" + unit + ";" + desc + ";";
}
std::string f50(char v, int step, const char* meas) {
  return ct_record(v, step, meas, "Hz", "4.999999990e+07", "5.000000010e+07");
}
std::string f500(char v, int step, const char* meas) {
  return ct_record(v, step, meas, "Hz", "4.999999999e+08", "5.000000001e+08");
}
std::string ratio(char v, int step, const char* meas) {
  return step == 1 ? ct_record(v, step, meas, "Ratio", "9.999999900e-01", "1.000000010e+00")
                   : ct_record(v, step, meas, "Ratio", "9.999999990e-01", "1.000000001e+00");
}
// cal_ct_freq_acc's four steps; the DELAY1 level turned onto its Count In when asked to
// (turn), each verdict screen as the verdicts say.
void freq_acc_session(CtOutE2E& t, bool turn, const std::string& verdicts) {
  auto verdict = [&](int i) {
    t.ret(verdicts[i] == 'P' ? "COUNTER TIMER measurement PASSED"
                             : "COUNTER TIMER measurement FAILED");
  };
  auto delay1 = [&] {
    t.expect_screen("Adjust the DELAY1 trigger level for a symmetrical");
    t.expect_prompt(t.kReturnPrompt);
    const double off = t.bench_value("dly1_count_in").value_or(NAN);
    if (turn && std::fabs(off) > 0.005) t.turn("dly1_level", -off);
    t.ret("Adjust the DELAY1 trigger level for a symmetrical");
  };
  t.expect_screen("Set the Test knob to Trigger Freq Resp.");
  t.set("std_knob", 1);
  t.ret("should be 50 MHz.");
  verdict(0);
  delay1();
  verdict(1);
  t.ret("set the Test knob to Vert or Horiz Freq Resp.");
  t.expect_screen("adjust the amplitude of the RF Synthesizer to 75.0 mV RMS");
  t.set("rf_freq", 500e6);
  t.ret("On the RF Synthesizer set the frequency to 500 Mhz,");
  t.ret("If it is not 3.0 div adjust the RF Synthesizer.");
  verdict(2);
  delay1();
  verdict(3);
  if (verdicts.find('F') != std::string::npos) t.failed_with(kFailedTest);
  t.finish();
}

// cal_ct_sens_ext_r's two steps; the EXT A level turned onto its Count In when asked to.
void sens_ext_session(CtOutE2E& t, bool turn, const std::string& verdicts) {
  auto verdict = [&](int i) {
    t.ret(verdicts[i] == 'P' ? "COUNTER TIMER measurement PASSED"
                             : "COUNTER TIMER measurement FAILED");
  };
  t.expect_screen("On the RF Synthesizer set the Frequency to 50 Mhz,");
  t.act("set rf_freq 50000000\nset rf_ampl 0.075");
  t.ret("adjust the amplitude to 75.0 mV RMS.");
  t.expect_screen("Adjust the CT EXT A trigger level for a symmetrical");
  t.expect_prompt(t.kReturnPrompt);
  const double off = t.bench_value("aext_count_in").value_or(NAN);
  if (turn) t.turn("aext_level", -off);
  t.ret("Adjust the CT EXT A trigger level for a symmetrical");
  t.ret("Adjust the CT EXT B trigger level for a symmetrical");
  verdict(0);
  t.expect_screen("adjust the amplitude to 700 mV RMS.");
  t.act("set rf_freq 500000000\nset rf_ampl 0.7");
  t.ret("On the RF Synthesizer set the Frequency to 500 Mhz,");
  t.ret("Adjust the CT EXT A trigger level for a symmetrical");
  t.ret("Ratio results on the DUT");
  verdict(1);
  if (verdicts.find('F') != std::string::npos) t.failed_with(kFailedTest);
  t.finish();
}

// A timing calibration: "No" at the check (as found), or the default "Yes" and the
// verification.
std::function<void(CtOutE2E&, bool)> timing_cal(const char* first, const char* check,
                                                const char* verify) {
  return [=](CtOutE2E& t, bool adjust) {
    if (*first) t.ret(first);
    t.expect_screen("Do you want to adjust?");
    t.menu(check, adjust ? "\r" : "2\r");
    if (adjust) {
      t.ret(verify);
    } else {
      t.failed_with(kFailedTest);
    }
    t.finish();
  };
}

const std::vector<CtOut>& ct_out_table() {
  static const std::vector<CtOut> rows = {
      {"FreqAccDelay1CountInOff", kFreqAcc, "bench.ct_dly1_centre = 0.26\n", "dly1_level",
       [](CtOutE2E& t, bool adjust) { freq_acc_session(t, adjust, adjust ? "PPPP" : "PFPF"); },
       framed("CAL_CT_FREQ_ACC",
              {f50('P', 1, "5.000000000e+07"), f50('F', 2, "0.000000000e+00"),
               f500('P', 3, "5.000000000e+08"), f500('F', 4, "0.000000000e+00")},
              false, "2.2"),
       framed("CAL_CT_FREQ_ACC",
              {f50('P', 1, "5.000000000e+07"), f50('P', 2, "5.000000000e+07"),
               f500('P', 3, "5.000000000e+08"), f500('P', 4, "5.000000000e+08")},
              true, "2.2")},
      // Past its clean band by a millivolt the MAIN path misses a fifth of the cycles.
      {"FreqAccMainLevelSixMillivoltsOff",
       kFreqAcc,
       "bench.ct_main_centre = 0.206\n",
       "",
       [](CtOutE2E& t, bool) { freq_acc_session(t, false, "FPFP"); },
       framed("CAL_CT_FREQ_ACC",
              {f50('F', 1, "4.000000000e+07"), f50('P', 2, "5.000000000e+07"),
               f500('F', 3, "4.000000000e+08"), f500('P', 4, "5.000000000e+08")},
              false, "2.2"),
       {}},
      // A DELAY1 path too slow for 500 MHz counts every second cycle there.
      {"FreqAccDelay1PathTooSlow",
       kFreqAcc,
       "bench.ct_dly1_fmax = 400e6\n",
       "",
       [](CtOutE2E& t, bool) { freq_acc_session(t, false, "PPPF"); },
       framed("CAL_CT_FREQ_ACC",
              {f50('P', 1, "5.000000000e+07"), f50('P', 2, "5.000000000e+07"),
               f500('P', 3, "5.000000000e+08"), f500('F', 4, "2.500000000e+08")},
              false, "2.2"),
       {}},
      // The B input's level (0 at power on) off the edge: no stop, no interval.
      {"MinTiBInputOffTheEdge",
       kMinTi,
       "bench.ct_bext_centre = 0.6\n",
       "",
       [](CtOutE2E& t, bool) {
         t.expect_screen("meas 0.000000000e+00 lo 2.000000000e-09 hi 3.000000000e-09");
         t.ret("COUNTER TIMER measurement FAILED");
         t.failed_with(kFailedTest);
         t.finish();
       },
       framed("CAL_CT_MIN_TI",
              {ct_record('F', 1, "0.000000000e+00", "Sec", "2.000000000e-09", "3.000000000e-09"),
               ct_record('P', 4, "0.000000000e+00", "Sec", "0.000000000e+00", "3.000000000e-11",
                         "REPEATABILITY ERROR")},
              false, "2.0"),
       {}},
      // A 40 ps spread on the third reading: the limits pass, the repeatability does not.
      {"MinTiSpreadsBeyond30ps",
       kMinTi,
       "bench.ct_ti_spread = 40e-12\n",
       "",
       [](CtOutE2E& t, bool) {
         t.expect_screen("repeat error 4.000000000e-11 lo 0.0 hi 3.000000000e-11");
         t.ret("COUNTER TIMER measurement FAILED");
         t.failed_with(kFailedTest);
         t.finish();
       },
       framed("CAL_CT_MIN_TI",
              {ct_record('P', 3, "2.540000000e-09", "Sec", "2.000000000e-09", "3.000000000e-09"),
               ct_record('F', 4, "4.000000000e-11", "Sec", "0.000000000e+00", "3.000000000e-11",
                         "REPEATABILITY ERROR")},
              false, "2.0"),
       {}},
      // EXT A's Count In 2.5 mV above the preset level: A misses a quarter of the cycles.
      {"SensExtRACountInOff", kSensExtR, "bench.ct_aext_centre = 0.025\n", "aext_level",
       [](CtOutE2E& t, bool adjust) { sens_ext_session(t, adjust, adjust ? "PP" : "FF"); },
       framed("CAL_CT_SENS_EXT_R",
              {ratio('F', 1, "7.500000000e-01"), ratio('F', 2, "7.500000000e-01")}, false, "2.1"),
       framed("CAL_CT_SENS_EXT_R",
              {ratio('P', 1, "1.000000000e+00"), ratio('P', 2, "1.000000000e+00")}, true, "2.1")},
      // EXT B lacking half its sensitivity misses cycles of 700 mV at 500 MHz.
      {"SensExtRBInputInsensitive",
       kSensExtR,
       "bench.ct_bext_sens = 0.5\n",
       "",
       [](CtOutE2E& t, bool) { sens_ext_session(t, false, "PF"); },
       framed("CAL_CT_SENS_EXT_R",
              {ratio('P', 1, "1.000000000e+00"), ratio('F', 2, "1.153846154e+00")}, false, "2.1"),
       {}},
      {"Ct2nsHo", kCt2nsHo, "bench.tcal_332 = 300e-12\n", "calconst 332",
       timing_cal("", "2ns Holdoff meas: 300.0ps lo spec: -200.0ps hi spec:200.0ps",
                  "2ns Holdoff meas: 2.4ps lo spec: -100ps hi spec:100ps"),
       framed("CT_2NS_HO", {"D;F;3;300;ps;-200;ps;200;ps;2ns Holdoff;;"}, false, "2.0"),
       framed("CT_2NS_HO", {"D;P;1;2.4;ps;-100;ps;100;ps;2ns Holdoff;;"}, true, "2.0")},
      {"MDRuns", kMDRuns, "bench.tcal_331 = 700e-12\n", "calconst 331",
       timing_cal(kIntensity, "TIME M->D meas: 700.0ps lo spec: -500.0ps hi spec:500.0ps",
                  "TIME M->D meas: 5.6ps lo spec: -250ps hi spec:250ps"),
       framed("M_D_RUNS", {"D;F;3;700;ps;-500;ps;500;ps;TIME M->D;;"}, false, "2.0"),
       framed("M_D_RUNS", {"D;P;1;5.6;ps;-250;ps;250;ps;TIME M->D;;"}, true, "2.0")},
      {"MDTrig", kMDTrig,
       "bench.tcal_330 = -700e-12\nbench.ct_sig_pp = 0.4\nbench.ct_sig_duty = 25\n", "calconst 330",
       timing_cal("", "TIME M->D meas: -700.0ps lo spec: -500.0ps hi spec:500.0ps",
                  "TIME M->D meas: -5.6ps lo spec: -250ps hi spec:250ps"),
       framed("M_D_TRIG", {"D;F;3;-700;ps;-500;ps;500;ps;TIME M->D;;"}, false, "2.0"),
       framed("M_D_TRIG", {"D;P;1;-5.6;ps;-250;ps;250;ps;TIME M->D;;"}, true, "2.0")},
      {"D1D2Trig", kD1D2Trig, "bench.tcal_338 = 700e-12\n", "calconst 338",
       timing_cal("", "TIME D1->D2 meas: 700.0ps lo spec: -500.0ps hi spec:500.0ps",
                  "TIME D1->D2 meas: 5.6ps lo spec: -250ps hi spec:250ps"),
       framed("D1_D2_TRIG", {"D;F;3;700;ps;-500;ps;500;ps;TIME D1->D2;;"}, false, "2.0"),
       framed("D1_D2_TRIG", {"D;P;1;5.6;ps;-250;ps;250;ps;TIME D1->D2;;"}, true, "2.0")},
      // EXT A's comparator 150 counts off the offset the unit holds: every level 41 mV high.
      {"ExtCtAExtOffsetOff", kExtCt,
       "calconst.97 = 3675\ncalconst.98 = 735\ncalconst.107 = -2050\ncalconst.108 = -2050\n"
       "calconst.44 = -67\nbench.ext_offset_a = -1900\n",
       "calconsts 97, 107, 44",
       [](CtOutE2E& t, bool adjust) {
         t.menu("Which External Counter/Timer input do you want", "2\r");
         t.ret("TRMAIN EXT Level Accuracy FAILED");
         t.menu("Do You wish to recalibrate?", adjust ? "\r" : "2\r");
         if (!adjust) {
           t.failed_with("TRMAIN EXT Level Accuracy FAILED");
           t.finish();
           return;
         }
         t.ret("TRMAIN EXT Level Accuracy PASSED");
         t.ret("TRMAIN EXT/5 Level Accuracy PASSED");
         t.menu("Do You wish to recalibrate?", "\r");
         t.ret("Finished counter timer external inputs calibration");
         t.finish();
       },
       // As found, answered "No": the six levels logged, each outside its limits, and the
       // failure saying which input's levels.
       [] {
         std::vector<std::string> d =
             framed("EXT_CT",
                    {"D;F;10;0.4409;Volts;0.362;Volts;0.438;Volts;TRAEXT EXT;;",
                     "D;F;11;-0.3589;Volts;-0.438;Volts;-0.362;Volts;TRAEXT EXT;;",
                     "D;F;12;0.04102;Volts;-0.038;Volts;0.038;Volts;TRAEXT EXT;;",
                     "D;F;13;0.4409;Volts;0.362;Volts;0.438;Volts;TRAEXT EXT;;",
                     "D;F;14;-0.3589;Volts;-0.438;Volts;-0.362;Volts;TRAEXT EXT;;",
                     "D;F;15;0.04102;Volts;-0.038;Volts;0.038;Volts;TRAEXT EXT;;"},
                    false, "2.2");
         d[d.size() - 2] = "TF;0:TRMAIN EXT Level Accuracy FAILED;2.2;@";
         return d;
       }(),
       // Calibrated: the levels of a unit in adjustment, the plus high one a search step
       // off where the converged constants leave it.
       [] {
         std::vector<std::string> d = ext_records(10, true, "TRAEXT");
         d[0] = "D;P;10;0.4004;Volts;0.362;Volts;0.438;Volts;TRAEXT EXT;;";
         for (const std::string& r : ext_records(20, false, "TRAEXT")) d.push_back(r);
         return framed("EXT_CT", d, true, "2.2");
       }()},
  };
  return rows;
}

TEST_P(CtOutE2E, FailsAsFoundAndItsAdjustmentMovesWhatItMeasures) {
  const CtOut& row = ct_out_table()[GetParam().first];
  const bool adjust = GetParam().second;
  run_test(row.profile, row.list);
  row.operate(*this, adjust);
  EXPECT_EQ(records(), adjust ? row.adjusted : row.found) << row.moves << "\n" << joined(records());
}

INSTANTIATE_TEST_SUITE_P(Table, CtOutE2E, ::testing::ValuesIn(out_cases(ct_out_table())),
                         [](const ::testing::TestParamInfo<std::pair<size_t, bool>>& info) {
                           return out_case_name(ct_out_table(), info.param);
                         });

}  // namespace
