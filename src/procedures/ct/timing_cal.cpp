// The timing calibration: its command table and scripts 1..8, the timing measurement,
// the holdoff reference, the trigger-level preset and timing_cal (see ct_lib.h).
#include "procedures/ct/ct_lib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dutlink/dut.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "logging/limits.h"
#include "testlib/as_found.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr int16_t kErrTimeOut = 104;

constexpr int16_t kEventCounterDone = 468;
constexpr int16_t kEventMeasureDone = 463;

// Timing calibration command table; indexes without a command are nullptr.
constexpr const char* kTimingCommands[] = {
    "init",                       // 0
    "trace1 des:l1",              // 1
    "trace2 des:trace1 vs win1",  // 2
    "trace3 des:trace1 vs win2",  // 3
    "tbm time:5e-9",              // 4
    "tbm time:100e-9",            // 5
    "trm sen:high",               // 6
    "trm mode:auto",              // 7
    "trm lev:10",                 // 8
    "trm lev:0",                  // 9
    "hol ste:4e-6",               // 10
    "trm coup:dc",                // 11
    "hol ste:0",                  // 12
    "hol typ:step2ns",            // 13
    nullptr,                      // 14
    "ctm per",                    // 15
    "ctp upd:man",                // 16
    "ctti upd:man",               // 17
    "ctti ave:10e4",              // 18
    "ctp sou:aext ",              // 19
    "ctreset",                    // 20
    "ctresult?",                  // 21
    "mcalconstant330:0",          // 22
    "mcalconstant331:0",          // 23
    "mcalconstant332:0",          // 24
    "mcalconstant338:0",          // 25
    "chl1 sen:500e-3",            // 26
    "chl1 offs:500e-3",           // 27
    "chl1 sen:200e-3",            // 28
    "chl1 coup:ac",               // 29
    "chl1 imp:50",                // 30
    "wtm mode:tri",               // 31
    "meas?pp",                    // 32
    "meas?dut",                   // 33
    "msli pp,dut",                // 34
    "tr1d sen:high",              // 35
    "tr1d coup:dc",               // 36
    "tr1d lev:",                  // 37
    "tr2d sen:high",              // 38
    "tr2d coup:dc",               // 39
    "tr2d lev:",                  // 40
    "autom star",                 // 41
    "win1 delay:400e-9",          // 42
    "win2 delay:400e-9",          // 43
    "tbd time:5e-9",              // 44
    "trae lev:1.0",               // 45
    "ctm time",                   // 46
    "srqmask opcmpl:off",         // 47
    "srqmask opcmpl:on",          // 48
    "cttime reference:400e-9",    // 49
    "ctperiod reference:3.5e-6",  // 50
    "chl1 sens:20e-3",            // 51
    "cttime reference:500e-9",    // 52
};
// Taken from the table itself, so the range check in timing_command follows when a command is
// added. New entries belong at the end, since the scripts refer to commands by position.
constexpr int kTimingCommandCount = sizeof kTimingCommands / sizeof kTimingCommands[0];

// Each script lists table indexes in sending order and ends with -1, which cmd_script needs to
// stop. kScript2, for example, sends "hol ste:0", "hol typ:step2ns" and "ctperiod
// reference:3.5e-6". Index 14 must stay out of the scripts, because its null pointer would go
// straight to DutWrite.
constexpr int kScript1[] = {1, 4, 7, 6, 8, 45, 16, 19, 15, -1};
constexpr int kScript2[] = {12, 13, 50, -1};
constexpr int kScript3[] = {1, 6, 26, 27, 30, 5, 9, 7, -1};
constexpr int kScript4[] = {2, 42, 44, 18, 17, 46, 49, -1};
constexpr int kScript5[] = {1, 6, 28, 27, 30, 5, 9, 11, 7, -1};
constexpr int kScript6[] = {2, 42, 31, 44, 18, 17, 46, 51, 52, -1};
constexpr int kScript7[] = {1, 6, 28, 27, 30, 5, 9, 11, 7, -1};
constexpr int kScript8[] = {2, 3, 42, 43, 31, 44, 18, 17, 46, 51, -1};
constexpr const int* kScripts[] = {kScript1, kScript2, kScript3, kScript4,
                                   kScript5, kScript6, kScript7, kScript8};

// Timing measurement and its helpers.
constexpr const char* kTimingOpcmplOn = "srqmask opcmpl:on";
constexpr const char* kTimingOpcmplOff = "srqmask opcmpl:off";
constexpr const char* kTimingStart[] = {"ctreset", nullptr};
// The events the measurements pass over while they wait.
constexpr int16_t kTimingPassFrom = 200;
constexpr int16_t kPresetPassFrom = 400;
constexpr const char* kTimingResult = "ctresult?";
// This limit applies to each single wait. An event that is passed over starts a new one, so a
// measurement can take longer than this in total.
constexpr int16_t kTimingWaitS = 300;
constexpr const char* kHoldoffCommands[] = {"holdoff ste:1e-3", "holdoff ste:0", nullptr};
constexpr const char* kHoldoffQuery = "holdoff?ste";
constexpr const char* kPeriodReference = "ctperiod reference:%g";
constexpr const char* kPresetStart[] = {"msli pp,dut", "autom star", nullptr};
constexpr const char* kPpQuery = "meas?pp";
constexpr const char* kDutyQuery = "meas?dut";

// timing_cal's screens and record.
constexpr const char* kSpecTypeQc = "QC";
constexpr const char* kSpecTypeCal = "CAL";
constexpr const char* kChecking = "Checking %s Accuracy";
constexpr const char* kCheckLine = "%s meas: %.1f%cs lo spec: %.1f%cs hi spec:%.1f%cs";
constexpr const char* kAskAdjust = "Do you want to adjust?";
constexpr const char* kCalibrating = "Calibrating %s Accuracy";
// %g sends six significant digits, while timing_cal keeps its running sum in a double, so the
// rounding of one write is not carried into the next.
constexpr const char* kSetConstant = "mcalconstant %d: %g";
constexpr const char* kVerifying = "Verifying %s Accuracy";
constexpr const char* kVerifyLine = "%s meas: %.1fps lo spec: %.0fps hi spec:%.0fps";
constexpr const char* kPassedLine = "%s PASSED.";
constexpr const char* kFailedLine = "%s FAILED.";
constexpr const char* kTimingRecord = "%c;%d;%g;ps;%g;ps;%g;ps;%s;;";
constexpr int kCheckStep = 3;
constexpr int kVerifyStep = 1;
constexpr const char* kYesNo[] = {"Yes", "No", nullptr};

// Sends the start lines with operation complete armed, then waits for an SRQ with the
// wanted event, passing over others from pass_from up. -1 with the DUT I/O error, error
// 104 when none came in time, 100 for an event below pass_from.
[[nodiscard]] int16_t run_to_event(const char* const* start, int16_t wanted, int16_t pass_from) {
  // Operation complete is armed and SRQs are accepted before the start lines go out; in the other
  // order a quick completion could be missed.
  VELK_TRY(DutWrite(kTimingOpcmplOn));
  DutSrqOK();
  // Tested by hand instead of with VELK_TRY, because an early return would leave SRQs accepted.
  if (ct_send(start) == -1) {
    DutSrqNOK();
    return -1;
  }
  int16_t status = 0, event = -1;
  // With 463 wanted and 400 as the lower bound, a 468 is passed over and the wait goes on, while a
  // 250 ends the loop and is reported as unexpected. A timeout or an I/O error ends it through the
  // status.
  do {
    status = DutWait(&event, kTimingWaitS);
  } while (status > 0 && event != wanted && event >= pass_from);
  DutSrqNOK();
  if (status == -1) return -1;
  if (status == 0) {
    set_error_number(kErrTimeOut);
    return -1;
  }
  if (event != wanted) return unexpected_response();
  return 0;
}

}  // namespace

// Returns nullptr both for an index outside the table and for the empty entry, so a caller cannot
// tell the two apart.
const char* timing_command(int index) {
  return index >= 0 && index < kTimingCommandCount ? kTimingCommands[index] : nullptr;
}

const int* timing_script(int n) {
  return n >= 1 && n <= 8 ? kScripts[n - 1] : nullptr;
}

// A number outside 1 to 8 has no script, so nothing is sent and the result is still 0. The first
// failing write ends the script, leaving the later commands unsent.
int16_t cmd_script(int n) {
  const int* script = timing_script(n);
  for (; script && *script >= 0; ++script) VELK_TRY(DutWrite(timing_command(*script)));
  return 0;
}

// Reads the number behind the first colon and ignores what follows it, so "X:1.5E-9,Y:2" gives
// 1.5e-9. Without a colon the value is left as it was; with a colon but no number strtod sets it
// to 0, so the caller must go by the result.
bool number_after_colon(const char* reply, double* value) {
  const char* colon = std::strchr(reply, ':');
  if (!colon) return false;
  char* end = nullptr;
  *value = std::strtod(colon + 1, &end);
  // strtod leaves end at its starting point when it converts nothing, which separates a missing
  // number from a real 0.
  return end != colon + 1;
}

int16_t timing_measure(double* m) {
  VELK_TRY(run_to_event(kTimingStart, kEventCounterDone, kTimingPassFrom));
  char reply[kDutReplySize];
  VELK_TRY(DutWrite(kTimingResult));
  VELK_TRY(DutRead(reply));
  VELK_TRY(DutWrite(kTimingOpcmplOff));
  // The reply is scanned only after operation complete has been switched off, so a reply that does
  // not scan does not leave it on.
  if (!number_after_colon(reply, m)) return unexpected_response();
  return 0;
}

[[nodiscard]] static int16_t query_number(const char* query, double* value) {
  char reply[kDutReplySize];
  VELK_TRY(DutWrite(query));
  VELK_TRY(DutRead(reply));
  if (!number_after_colon(reply, value)) return unexpected_response();
  return 0;
}

// Steps the holdoff to 1e-3 and back to 0, asks the unit for the step it then holds, and sends
// that number back as the period reference. The query must follow both moves to describe the final
// setting.
int16_t holdoff_reference() {
  VELK_TRY(ct_send(kHoldoffCommands));
  double step = 0;
  VELK_TRY(query_number(kHoldoffQuery, &step));
  return dut_writef(kPeriodReference, step);
}

// The level is 0 at a duty cycle of 50 percent, positive below it and negative above. With pp =
// 0.5 and 40 percent it is 2.5 * (0.5 - 0.4) = 0.25.
double preset_level(double pp, double duty_percent) {
  return (pp / 0.2) * (0.5 - duty_percent / 100);
}

// One measurement serves both queries, so the peak-to-peak and duty values belong to the same
// waveform. The level is stored only after both replies have scanned; on a failure the caller's
// value is untouched.
int16_t trigger_level_preset(double* level) {
  VELK_TRY(DutIgnore(nullptr));
  VELK_TRY(run_to_event(kPresetStart, kEventMeasureDone, kPresetPassFrom));
  VELK_TRY(DutWrite(kTimingOpcmplOff));
  double pp = 0, duty = 0;
  VELK_TRY(query_number(kPpQuery, &pp));
  VELK_TRY(query_number(kDutyQuery, &duty));
  *level = preset_level(pp, duty);
  return 0;
}

SiPrefix check_prefix(double m) {
  if (m >= 1) return {' ', 1};
  if (m >= 1e-3) return {'m', 1e3};
  if (m >= 1e-6) return {'u', 1e6};
  if (m >= 1e-9) return {'n', 1e9};
  return {'p', 1e12};
}

char timing_record(char* out, int size, int step, double value, double lo, double hi,
                   const char* name) {
  // The verdict comes from the full value and not from the printed one, so a value just outside a
  // limit can look equal to it in the record.
  const char v = ct_verdict_of(value, lo, hi);
  std::snprintf(out, static_cast<size_t>(size), kTimingRecord, v, step, value, lo, hi, name);
  return v;
}

namespace {

[[nodiscard]] int16_t log_timing(int step, double value, double lo, double hi, const char* name,
                                 char* verdict) {
  char record[200];
  *verdict = timing_record(record, sizeof record, step, value, lo, hi, name);
  VELK_TRY(Logd(record));
  // Called for its effect only. The verdict goes back through the pointer, so timing_cal can still
  // finish its screens and choose its own return value.
  if (*verdict == 'F') (void)test_failed();
  return 0;
}

// The reference is taken anew ahead of each reading when holdoff is set, so a changed holdoff step
// cannot carry over from the reading before.
[[nodiscard]] int16_t measure_timing(bool holdoff, double* m) {
  if (holdoff) VELK_TRY(holdoff_reference());
  return timing_measure(m);
}

}  // namespace

int16_t timing_cal(const char* name, int constant, const char* spec, bool holdoff) {
  char spec_number[1][kSpecSlot];
  VELK_TRY(num_list(spec, spec_number, 1));
  const LogText& instrument = log_ident().instrument;
  const char* base = instrument ? instrument->c_str() : "";
  float qc_lo = 0, qc_hi = 0, cal_lo = 0, cal_hi = 0;
  // Two windows are in use: the QC limits decide the verdicts and the CAL limits end the
  // adjustment loop. Both are fetched before the first measurement, so a failed lookup stops the
  // run with the constant unchanged.
  VELK_TRY(eis_limits(base, spec_number[0], kSpecTypeQc, qc_lo, qc_hi));
  VELK_TRY(eis_limits(base, spec_number[0], kSpecTypeCal, cal_lo, cal_hi));

  char line1[100], line2[100];
  std::snprintf(line1, sizeof line1, kChecking, name);
  VELK_TRY(title_set(line1, nullptr));
  double m = 0;
  VELK_TRY(measure_timing(holdoff, &m));

  // The prefix is chosen from the reading and applied to the limits as well, so the three numbers
  // on the line share a unit and can be compared directly.
  const SiPrefix p = check_prefix(m);
  std::snprintf(line1, sizeof line1, kCheckLine, name, m * p.factor, p.letter, qc_lo * p.factor,
                p.letter, qc_hi * p.factor, p.letter);
  VELK_TRY(title_set(line1, kAskAdjust));
  const bool outside = ct_verdict_of(m, qc_lo, qc_hi) == 'F';
  char verdict = 'P';
  char found[200];
  (void)timing_record(found, sizeof found, kCheckStep, m * 1e12, qc_lo * 1e12, qc_hi * 1e12, name);
  // Stored before the question, so the state in which the unit arrived is kept whichever way the
  // operator answers.
  as_found(found);
  // A reading outside the QC limits preselects "Yes" and one inside preselects "No". Any result
  // other than "Yes" leaves the constant alone, and the first reading is then logged as the final
  // one.
  if (menu_select(kYesNo, outside ? 0 : 1) != 0) {
    VELK_TRY(log_timing(kCheckStep, m * 1e12, qc_lo * 1e12, qc_hi * 1e12, name, &verdict));
    as_left(found, false);
    return verdict == 'P' ? 0 : -1;
  }

  // The loop ends when a reading lies in the calibration window; F1 breaks in otherwise.
  std::snprintf(line1, sizeof line1, kCalibrating, name);
  VELK_TRY(title_set(line1, nullptr));
  float c = 0;
  VELK_TRY(get_calconst(constant, &c));
  double value = c;
  // The reading is the remaining error and is added to the constant, on the last pass too. From 0,
  // a reading of 3e-9 sends 3e-9; if the next is 1e-10 and lies in the window, 3.1e-9 is sent and
  // the loop ends. Hence the fresh measurement afterwards: the last reading predates the last
  // write.
  do {
    VELK_TRY(measure_timing(holdoff, &m));
    value += m;
    VELK_TRY(dut_writef(kSetConstant, constant, value));
  } while (!(cal_lo <= m && m <= cal_hi));

  std::snprintf(line1, sizeof line1, kVerifying, name);
  VELK_TRY(title_set(line1, nullptr));
  VELK_TRY(measure_timing(holdoff, &m));
  // The factor 5e11 is half of 1e12, so an adjusted unit is held to half the QC limits in
  // picoseconds. A limit of 100e-12 is 100 ps in the check but 50 ps here, and a reading of 70 ps
  // passes the first and fails this one.
  VELK_TRY(log_timing(kVerifyStep, m * 1e12, qc_lo * 5e11, qc_hi * 5e11, name, &verdict));
  // As left in the check's own step and limits, so it stands beside what was found.
  (void)timing_record(found, sizeof found, kCheckStep, m * 1e12, qc_lo * 1e12, qc_hi * 1e12, name);
  as_left(found, true);
  std::snprintf(line1, sizeof line1, kVerifyLine, name, m * 1e12, qc_lo * 5e11, qc_hi * 5e11);
  std::snprintf(line2, sizeof line2, verdict == 'P' ? kPassedLine : kFailedLine, name);
  VELK_TRY(title_set(line1, line2));
  VELK_TRY(wait_return_line(""));
  if (verdict == 'P') return 0;
  return test_failed();
}
