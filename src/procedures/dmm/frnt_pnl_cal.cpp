// Adjusts the front-panel calibrator's three outputs (5 V and 0.5 V square, 0.5 V fast
// rise) through their calibration constants until the DMM reads them within 0.4 %.
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/dmm/dmm_adjust_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Sets the three calibrator outputs by changing calibration constants in the unit while the
// operator watches a DMM. The low level is measured first, because it is added to the limits shown
// to the operator and subtracted from the final readings. Each output then goes through selection,
// key adjustment, a final reading, a verdict and a log record. An amplitude out of spec is
// remembered while the remaining outputs still run; a failed call ends the procedure at once.
constexpr const char* kRevision = rev::frnt_pnl_cal;
constexpr const char* kSquare = "calibrator type:square";
constexpr const char* kSetConstant = "mcalconstant %d:%f";
constexpr const char* kLowOutputFailed = "CALIBRATOR LOW OUTPUT FAILED.";
constexpr const char* kLowOutputLine = "Output: %.3f Lo Spec: -0.1 Hi Spec: 0.1";
constexpr const char* kLimitsLine = "Low limit: %.4f  High limit:%.4f";
constexpr const char* kAmplitudeLine = "Measured Amp: %.3f Lo Spec: %.3f Hi Spec: %.3f";
constexpr const char* kAmplitudeOutOfSpec = "FRONT PANEL CALIBRATOR AMPLITUDE OUT OF SPEC";
constexpr double kRefLimit = 0.1;
// The same 0.4 % as kErrorLimit, here as a fraction: this one makes the limits on the screen, the
// other decides the verdict, so they must change together.
constexpr double kWindow = 0.004;
constexpr double kErrorLimit = 0.4;

const char* const kJumperToFive[] = {"Connect jumper from TP1020 on the A10 Front Panel",
                                     "Interface board to +5V (U801 pin 16).", nullptr};
const char* const kReadMillivolts[] = {"Make sure the DMM is reading in mV, then",
                                       "enter DMM reading in mV.", nullptr};
const char* const kLowOutOfTolerance[] = {
    "The CALIBATOR output circuit low value is out of tolerance.", nullptr};
const char* const kUseKeys[] = {"Use the INC/DEC keys until the voltage on the DMM",
                                "reads between the voltages above.",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "PRESS CARRIAGE RETURN TO CONTINUE",
                                nullptr};

// One row per output, with the nominal amplitude in volts. A larger divisor makes a key step
// finer: a key value of 1 moves the constant by 1/400 = 0.0025 or 1/800 = 0.00125. The record
// format must take a char, an int and a double, in that order.
struct Output {
  const char* title;
  const char* command;
  int constant;
  double nominal;
  double divisor;
  const char* record;
  const char* failure_title;
};
constexpr Output kOutputs[] = {
    {"Adjusting calibrator 5V sq wave", "calibrator type:square,amplitude:5", 192, 5.0, 400,
     "%c;%d;%.2f;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;", "5V sq wave calibration failed"},
    {"Adjusting calibrator 500mV sq wave", "calibrator type:square,amplitude:0.5", 191, 0.5, 800,
     "%c;%d;%.3f;Volts;0.495;Volts;0.505;Volts;0.5V Sqwave;;", "500mV sq wave calibration failed"},
    {"Adjusting calibrator 500mV fast rise", "calibrator type:fastrise", 193, 0.56, 400,
     "%c;%d;%.3f;Volts;0.5;Volts; ; ;500mV Fastrise;;", "500mV fast rise calibration failed"},
};

// Moves output k's constant with the adjust keys, making the calibrator re-read it
// after every key, until Return.
[[nodiscard]] int16_t adjust_output(int k, float* constant) {
  const Output& o = kOutputs[k];
  // Selecting a different output and then this one again makes the new constant take effect.
  // Output 0 switches by way of output 1, the others by way of output 0.
  const Output& other = kOutputs[k == 0 ? 1 : 0];
  AdjustKeysShown keys;
  for (;;) {
    // A positive key value lowers the constant: 4 on the 5 V output takes off 4/400 = 0.01. Return
    // gives 0, which leaves the constant as it is.
    const int key = adjust_key_get();
    *constant = static_cast<float>(*constant - key / o.divisor);
    VELK_TRY(dut_writef(kSetConstant, o.constant, *constant));
    VELK_TRY(dut_writef("%s", other.command));
    VELK_TRY(dut_writef("%s", o.command));
    // Tested after the writes, so on leaving, the unit holds the final constant and has this
    // output selected.
    if (key == 0) return 0;
  }
}

// One output: adjust, read the final value, judge and log. *failed is set on a failure.
[[nodiscard]] int16_t calibrate_output(int k, double ref, bool* failed) {
  const Output& o = kOutputs[k];
  VELK_TRY(title_set(o.title, nullptr));
  VELK_TRY(dut_writef("%s", o.command));
  float c = 0;
  VELK_TRY(get_calconst(o.constant, &c));

  char limits[80];
  // The DMM sees the low level plus the amplitude, so the window is moved by ref: with ref = 0.05
  // the 5 V output shows 5.0298 to 5.0702.
  std::snprintf(limits, sizeof limits, kLimitsLine, (o.nominal + ref) * (1 - kWindow),
                (o.nominal + ref) * (1 + kWindow));
  VELK_TRY(title_set(o.title, limits));
  VELK_TRY(body_show(kUseKeys));
  VELK_TRY(adjust_output(k, &c));
  VELK_TRY(body_clear());

  double reading = 0;
  VELK_TRY(dmm_reading("Enter final DMM reading:", &reading));
  // Takes the low level out again before judging: a reading of 5.03 with ref = 0.05 is 4.98 V, or
  // -0.4 %, which still passes.
  const double amplitude = reading - ref;
  const char verdict = calibrator_verdict(calibrator_error(amplitude, o.nominal));
  if (verdict == 'F') {
    set_error_text(kAmplitudeOutOfSpec);
    char line[80];
    std::snprintf(line, sizeof line, kAmplitudeLine, amplitude, o.nominal * (1 - kWindow),
                  o.nominal * (1 + kWindow));
    VELK_TRY(title_set(o.failure_title, line));
    VELK_TRY(wait_return_line(""));
    *failed = true;
  }
  char record[120];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Passed and failed outputs are both logged, with k (0 to 2) as the step number. The format
  // comes from the table, hence the silenced warning.
  std::snprintf(record, sizeof record, o.record, verdict, k, amplitude);
#pragma GCC diagnostic pop
  return Logd(record);
}

}  // namespace

double calibrator_error(double amplitude, double nominal) {
  // Signed error in percent: 5.02 against 5 gives 0.4. The nominal must not be zero.
  return (amplitude / nominal - 1) * 100;
}

char calibrator_verdict(double error) {
  // A reading exactly 0.4 % off passes: the division leaves it a few parts in 1e16 beyond.
  constexpr double kResolution = 1e-9;
  return window_verdict(error, -kErrorLimit - kResolution, kErrorLimit + kResolution);
}

int16_t frnt_pnl_cal() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(dut_writef("%s", kSquare));

  VELK_TRY(title_set("Getting low level reference.", nullptr));
  VELK_TRY(wait_return(kJumperToFive));
  double millivolts = 0;
  VELK_TRY(input_number(kReadMillivolts, &millivolts));
  const double ref = millivolts * 0.001;
  // A low level out of limits is reported but doesn't stop the adjustment. The same ref is still
  // used for the outputs, and the return value depends on their amplitudes alone.
  if (window_verdict(ref, -kRefLimit, kRefLimit) == 'F') {
    char line[80];
    std::snprintf(line, sizeof line, kLowOutputLine, ref);
    VELK_TRY(title_set(kLowOutputFailed, line));
    VELK_TRY(wait_return(kLowOutOfTolerance));
    set_error_text(kLowOutputFailed);
  }
  VELK_TRY(wait_return_line("Connect jumper from TP1020 to GND"));

  bool failed = false;
  // An amplitude failure sets the flag and lets the loop go on, while a non-zero status from a
  // call leaves the procedure here.
  for (int k = 0; k < 3; ++k) VELK_TRY(calibrate_output(k, ref, &failed));

  VELK_TRY(wait_return_line("Remove test leads and jumper."));
  // Each failed output has recorded the amplitude text as the current error.
  return failed ? -1 : 0;
}
