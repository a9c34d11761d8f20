// The ct family's session fixture: velktest on a pty with the simulated unit, the operator
// answering the counter/timer's and the timing calibrations' screens (procedures_fixture.h),
// and the tests' numbers in the 58604's list.
#pragma once

#include "e2e_procedures/procedures_fixture.h"

class CtE2E : public ProceduresE2E {
 protected:
  // A timing calibration: the operator's first screen (if any), the check line answered
  // with keys ("\r" takes the default), the verification line when it calibrates.
  void timing_session(const std::string& first, const std::string& check, const std::string& keys,
                      const std::string& verify) {
    if (!first.empty()) ret(first);
    expect_screen("Do you want to adjust?");
    menu(check, keys);
    if (!verify.empty()) ret(verify);
    finish();
  }
  // The frequency accuracy test's 50 MHz steps on a unit that passes them: the Trigger
  // Freq Resp knob, the count and the DELAY1 level, up to the second knob's screen.
  void freq_acc_50mhz_steps_pass() {
    expect_screen("Set the Test knob to Trigger Freq Resp.");
    set("std_knob", 1);
    ret("should be 50 MHz.");
    expect_screen("meas 5.000000000e+07 lo 4.999999990e+07 hi 5.000000010e+07");
    ret(kPassed);
    ret("Adjust the DELAY1 trigger level for a symmetrical");
    ret(kPassed);
    ret("set the Test knob to Vert or Horiz Freq Resp.");
  }
  static inline constexpr const char* kPassed = "COUNTER TIMER measurement PASSED";
  static inline constexpr const char* kFailed = "COUNTER TIMER measurement FAILED";

  static std::string freq_record(char v, int step, const char* meas, bool high) {
    return std::string("D;") + v + ";" + std::to_string(step) + ";" + meas + ";Hz;" +
           (high ? " 4.999999999e+08;Hz; 5.000000001e+08"
                 : " 4.999999990e+07;Hz; 5.000000010e+07") +
           ";Hz;COUNTER TIMER MEASUREMENT;";
  }
};

// Test numbers in the 58604's list.
inline constexpr const char* kFreqAcc = "11";
inline constexpr const char* kMinTi = "12";
inline constexpr const char* kSensExtR = "13";
inline constexpr const char* kCt2nsHo = "17";
inline constexpr const char* kD1D2Trig = "18";
inline constexpr const char* kMDRuns = "30";
inline constexpr const char* kMDTrig = "31";
inline constexpr const char* kExtCt = "20";
inline constexpr const char* kIntensity = "Adjust main intensity to see waveform if necessary.";

// The levels a unit in adjustment shows, by input: plus high, low, middle, minus high,
// low, middle.
inline std::vector<std::string> ext_records(int base, bool ext, const char* header) {
  // A middle level found on a step of the search is logged as 0, not as rounding noise.
  static const char* const kExt[] = {"0.3999", "-0.3999", "0", "0.3999", "-0.3999", "0"};
  static const char* const kExt5[] = {"2.002", "-2", "0", "2", "-2.002", "-0.002441"};
  std::vector<std::string> out;
  for (int i = 0; i < 6; ++i) {
    const int point = i % 3;
    const char* limits = ext ? (point == 0   ? "0.362;Volts;0.438"
                                : point == 1 ? "-0.438;Volts;-0.362"
                                             : "-0.038;Volts;0.038")
                             : (point == 0   ? "1.81;Volts;2.19"
                                : point == 1 ? "-2.19;Volts;-1.81"
                                             : "-0.19;Volts;0.19");
    out.push_back("D;P;" + std::to_string(base + i) + ";" + (ext ? kExt : kExt5)[i] + ";Volts;" +
                  limits + ";Volts;" + header + (ext ? " EXT;;" : " EXT/5;;"));
  }
  return out;
}

inline constexpr const char* kExtInAdjustment =
    "calconst.97 = 3675\ncalconst.98 = 735\ncalconst.99 = 3675\ncalconst.100 = 735\n"
    "calconst.107 = -2050\ncalconst.108 = -2050\ncalconst.109 = -2050\ncalconst.110 = -2050\n"
    "calconst.44 = -67\ncalconst.45 = -67\n";
