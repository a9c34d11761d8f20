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
  static inline constexpr const char* kPassed = "COUNTER TIMER measurement PASSED";
  static inline constexpr const char* kFailed = "COUNTER TIMER measurement FAILED";

  // A failed test's error, then the runner goes on to the end of the list.
  void failed_with(const std::string& error) {
    expect_screen("APPLICATION TEST RETURNED ERROR");
    ret(error);
    menu("WHAT DO YOU WANT TO DO NEXT?", "2\r");
  }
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
