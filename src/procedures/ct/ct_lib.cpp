// The counter/timer procedures' shared code (see ct_lib.h).
#include "procedures/ct/ct_lib.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dutlink/dut.h"
#include "testlib/as_found.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "logging/limits.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr int16_t kErrUnexpected = 100;
constexpr int16_t kErrFailed = 101;
constexpr int16_t kErrTimeOut = 104;

constexpr int16_t kEventCounterDone = 468;
constexpr int16_t kEventMeasureDone = 463;
constexpr int16_t kEventNoReference = 351;
constexpr int16_t kEventReferenceUnlocked = 352;
constexpr int16_t kStatusOpComplete = 66;

// The CT step record.
constexpr const char* kCtRecord = "%s;%d;%16.9e;%s;%16.9e;%s;%16.9e;%s;%s;";

// External reference check.
constexpr const char* kClockExt = "CTCLOCK EXT10MHZ";
constexpr const char* kClockInternal = "CTCLOCK INTERNAL";
constexpr const char* kNoReference = "EXTERNAL COUNTER TIMER REFERENCE NOT CONNECTED";
constexpr const char* kTouchReset = "ABSTOUCH 9,0";
constexpr int16_t kReferenceWaitS = 2;

// CT measurement.
constexpr const char* kStillMeasuring = "                  COUNTER:  Still measuring.  ";
constexpr const char* kOpcmplOn = "SRQMASK OPCMPL: ON";
constexpr const char* kOpcmplOff = "SRQMASK OPCMPL: OFF";
constexpr const char* kCtMeas = "CTMEAS %s";
constexpr const char* kCtReset = "CTRESET";
constexpr const char* kCtResult = "CTRESULT?";
constexpr const char* kCtResultScan = "CTRESULT %s:%%lf";
constexpr int kCtWaits = 9;
constexpr int16_t kCtWaitS = 40;

// The end of the CT verification tests.
constexpr const char* kCtEnd[] = {"CTCLOCK INTERNAL", "CTMEAS OFF", "CLEAR ALL", nullptr};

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
constexpr int kTimingCommandCount = sizeof kTimingCommands / sizeof kTimingCommands[0];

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
constexpr const char* kTimingReset = "ctreset";
constexpr const char* kTimingResult = "ctresult?";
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
constexpr const char* kSetConstant = "mcalconstant %d: %g";
constexpr const char* kVerifying = "Verifying %s Accuracy";
constexpr const char* kVerifyLine = "%s meas: %.1fps lo spec: %.0fps hi spec:%.0fps";
constexpr const char* kPassedLine = "%s PASSED.";
constexpr const char* kFailedLine = "%s FAILED.";
constexpr const char* kTimingRecord = "%c;%d;%g;ps;%g;ps;%g;ps;%s;;";
constexpr int kCheckStep = 3;
constexpr int kVerifyStep = 1;
constexpr const char* kYesNo[] = {"Yes", "No", nullptr};

CtSteps g_steps;

[[nodiscard]] int16_t send_list(const char* const* commands) {
  for (; *commands; ++commands) VELK_TRY(DutWrite(*commands));
  return 0;
}

// Waits for an SRQ with the wanted event, passing over those that wait_again accepts.
[[nodiscard]] int16_t wait_for(int16_t wanted, bool (*wait_again)(int16_t), int16_t* event) {
  int16_t status = 0;
  do {
    status = DutWait(event, kTimingWaitS);
  } while (status > 0 && *event != wanted && wait_again(*event));
  return status;
}

}  // namespace

CtSteps& ct_steps() {
  return g_steps;
}

void ct_steps_reset(const char* unit) {
  g_steps = CtSteps{};
  g_steps.unit = unit;
}

int16_t ct_log_step() {
  char record[300];
  std::snprintf(record, sizeof record, kCtRecord, g_steps.verdict, g_steps.step, g_steps.meas,
                g_steps.unit, g_steps.lo, g_steps.unit, g_steps.hi, g_steps.unit, g_steps.desc);
  return Logd(record);
}

int16_t ct_send(const char* const* commands) {
  for (; *commands; ++commands) {
    if (*commands == kExtRefCheck)
      VELK_TRY(ext_ref_check(false));
    else
      VELK_TRY(DutWrite(*commands));
  }
  return 0;
}

std::vector<int16_t> ignore_list_without_reference(const int16_t* list) {
  std::vector<int16_t> out;
  for (; list && *list >= 0; ++list)
    if (*list != kEventNoReference && *list != kEventReferenceUnlocked) out.push_back(*list);
  out.push_back(-1);
  return out;
}

int16_t ext_ref_check(bool srq_held) {
  // The DUT's ignore list passes over 351 and 352 everywhere else; while this check
  // looks for them it uses a copy without them, and the whole list is put back after.
  const int16_t* current = dut_state().ignore_list;
  const bool had_list = current != nullptr;
  std::vector<int16_t> saved;
  for (const int16_t* e = current; e && *e >= 0; ++e) saved.push_back(*e);
  saved.push_back(-1);
  const std::vector<int16_t> looking = ignore_list_without_reference(saved.data());
  VELK_TRY(DutIgnore(looking.data()));

  if (!srq_held) DutSrqOK();
  int16_t event = -1;
  int16_t status = DutWrite(kClockExt);
  if (status != -1) status = DutWait(&event, kReferenceWaitS);
  const bool missing =
      status > 0 && (event == kEventNoReference || event == kEventReferenceUnlocked);
  if (status != -1 && missing) {
    status = DutWrite(kClockInternal);
    if (status != -1) {
      delay_seconds(1);
      status = DutWait(&event, 0);
    }
  }
  if (!srq_held) DutSrqNOK();
  VELK_TRY(DutIgnore(had_list ? saved.data() : nullptr));
  if (status == -1) return -1;
  if (!missing) return 0;
  VELK_TRY(DutWrite(kTouchReset));
  set_error_text(kNoReference);
  return -1;
}

bool ct_result_value(const char* reply, const char* what, double* value) {
  char format[60];
  std::snprintf(format, sizeof format, kCtResultScan, what);
  return std::sscanf(reply, format, value) == 1;
}

char ct_verdict_of(double v, double lo, double hi) {
  return lo <= v && v <= hi ? 'P' : 'F';
}

int16_t ct_measure(const char* what, double lo, double hi, bool screens) {
  if (screens) {
    const char* body[] = {"", kStillMeasuring, nullptr};
    VELK_TRY(body_show(body));
  }
  VELK_TRY(DutWrite(kOpcmplOn));
  DutSrqOK();
  if (dut_writef(kCtMeas, what) == -1 || DutWrite(kCtReset) == -1) {
    DutSrqNOK();
    return -1;
  }
  int16_t status = 0, event = -1;
  bool done = false;
  for (int i = 0; i < kCtWaits && !done; ++i) {
    status = DutWait(&event, kCtWaitS);
    if (status == -1) {
      DutSrqNOK();
      return -1;
    }
    done = status == kStatusOpComplete && event == kEventCounterDone;
  }
  VELK_TRY(DutWrite(kOpcmplOff));
  DutSrqNOK();
  VELK_TRY(body_clear());

  CtSteps& s = g_steps;
  s.meas = 0;
  if (done) {
    char reply[kDutReplySize];
    VELK_TRY(DutWrite(kCtResult));
    VELK_TRY(DutRead(reply));
    if (!ct_result_value(reply, what, &s.meas)) {
      set_error_number(kErrUnexpected);
      return -1;
    }
  }
  s.lo = lo;
  s.hi = hi;
  const bool passed = ct_verdict_of(s.meas, lo, hi) == 'P';
  if (!passed) {
    s.failed = -1;
    std::snprintf(s.verdict, sizeof s.verdict, "F");
  }
  if (!screens) return 0;
  char line2[100];
  std::snprintf(line2, sizeof line2, kCtMeasLine, s.meas, s.lo, s.hi);
  VELK_TRY(title_set(passed ? kCtPassed : kCtFailed, line2));
  VELK_TRY(wait_return_line(""));
  return title_clear();
}

int16_t ct_finish() {
  VELK_TRY(title_body_clear());
  VELK_TRY(send_list(kCtEnd));
  if (g_steps.failed) {
    set_error_number(kErrFailed);
    return -1;
  }
  return 0;
}

const char* timing_command(int index) {
  return index >= 0 && index < kTimingCommandCount ? kTimingCommands[index] : nullptr;
}

const int* timing_script(int n) {
  return n >= 1 && n <= 8 ? kScripts[n - 1] : nullptr;
}

int16_t cmd_script(int n) {
  const int* script = timing_script(n);
  for (; script && *script >= 0; ++script) VELK_TRY(DutWrite(timing_command(*script)));
  return 0;
}

bool number_after_colon(const char* reply, double* value) {
  const char* colon = std::strchr(reply, ':');
  if (!colon) return false;
  char* end = nullptr;
  *value = std::strtod(colon + 1, &end);
  return end != colon + 1;
}

int16_t timing_measure(double* m) {
  VELK_TRY(DutWrite(kTimingOpcmplOn));
  DutSrqOK();
  if (DutWrite(kTimingReset) == -1) {
    DutSrqNOK();
    return -1;
  }
  int16_t event = -1;
  const int16_t status = wait_for(
      kEventCounterDone, [](int16_t e) { return e >= 200; }, &event);
  DutSrqNOK();
  if (status == -1) return -1;
  if (status == 0) {
    set_error_number(kErrTimeOut);
    return -1;
  }
  if (event != kEventCounterDone) {
    set_error_number(kErrUnexpected);
    return -1;
  }
  char reply[kDutReplySize];
  VELK_TRY(DutWrite(kTimingResult));
  VELK_TRY(DutRead(reply));
  VELK_TRY(DutWrite(kTimingOpcmplOff));
  if (!number_after_colon(reply, m)) {
    set_error_number(kErrUnexpected);
    return -1;
  }
  return 0;
}

[[nodiscard]] static int16_t query_number(const char* query, double* value) {
  char reply[kDutReplySize];
  VELK_TRY(DutWrite(query));
  VELK_TRY(DutRead(reply));
  if (!number_after_colon(reply, value)) {
    set_error_number(kErrUnexpected);
    return -1;
  }
  return 0;
}

int16_t holdoff_reference() {
  VELK_TRY(send_list(kHoldoffCommands));
  double step = 0;
  VELK_TRY(query_number(kHoldoffQuery, &step));
  return dut_writef(kPeriodReference, step);
}

double preset_level(double pp, double duty_percent) {
  return (pp / 0.2) * (0.5 - duty_percent / 100);
}

int16_t trigger_level_preset(double* level) {
  VELK_TRY(DutIgnore(nullptr));
  VELK_TRY(DutWrite(kTimingOpcmplOn));
  DutSrqOK();
  if (send_list(kPresetStart) == -1) {
    DutSrqNOK();
    return -1;
  }
  int16_t event = -1;
  const int16_t status = wait_for(
      kEventMeasureDone, [](int16_t e) { return e >= 400; }, &event);
  DutSrqNOK();
  if (status == -1) return -1;
  if (status == 0) {
    set_error_number(kErrTimeOut);
    return -1;
  }
  if (event < 400) {
    set_error_number(kErrUnexpected);
    return -1;
  }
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
  if (*verdict == 'F') set_error_number(kErrFailed);
  return 0;
}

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
  VELK_TRY(eis_limits(base, spec_number[0], kSpecTypeQc, qc_lo, qc_hi));
  VELK_TRY(eis_limits(base, spec_number[0], kSpecTypeCal, cal_lo, cal_hi));

  char line1[100], line2[100];
  std::snprintf(line1, sizeof line1, kChecking, name);
  VELK_TRY(title_set(line1, nullptr));
  double m = 0;
  VELK_TRY(measure_timing(holdoff, &m));

  const SiPrefix p = check_prefix(m);
  std::snprintf(line1, sizeof line1, kCheckLine, name, m * p.factor, p.letter, qc_lo * p.factor,
                p.letter, qc_hi * p.factor, p.letter);
  VELK_TRY(title_set(line1, kAskAdjust));
  const bool outside = ct_verdict_of(m, qc_lo, qc_hi) == 'F';
  char verdict = 'P';
  char found[200];
  (void)timing_record(found, sizeof found, kCheckStep, m * 1e12, qc_lo * 1e12, qc_hi * 1e12, name);
  as_found(found);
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
  do {
    VELK_TRY(measure_timing(holdoff, &m));
    value += m;
    VELK_TRY(dut_writef(kSetConstant, constant, value));
  } while (!(cal_lo <= m && m <= cal_hi));

  std::snprintf(line1, sizeof line1, kVerifying, name);
  VELK_TRY(title_set(line1, nullptr));
  VELK_TRY(measure_timing(holdoff, &m));
  VELK_TRY(log_timing(kVerifyStep, m * 1e12, qc_lo * 5e11, qc_hi * 5e11, name, &verdict));
  // As left in the check's own step and limits, so it stands beside what was found.
  (void)timing_record(found, sizeof found, kCheckStep, m * 1e12, qc_lo * 1e12, qc_hi * 1e12, name);
  as_left(found, true);
  std::snprintf(line1, sizeof line1, kVerifyLine, name, m * 1e12, qc_lo * 5e11, qc_hi * 5e11);
  std::snprintf(line2, sizeof line2, verdict == 'P' ? kPassedLine : kFailedLine, name);
  VELK_TRY(title_set(line1, line2));
  VELK_TRY(wait_return_line(""));
  if (verdict == 'P') return 0;
  set_error_number(kErrFailed);
  return -1;
}

// ---- The counter/timer's external inputs ----

namespace {

ExtBlock g_block;

constexpr const char* kLevelCommand = "%s LEV: %.4f";
constexpr const char* kTotalStart = "CTRESE;CTTO UPD:STAR";
constexpr const char* kTotalRead = "CTTO UPD:STOP;CTRESU?";
constexpr const char* kTotalsAB = "CTRESULT TOTAL:%ld,BTOTAL:%ld";
constexpr const char* kTotalsD1 = "CTRESULT TOTAL:%ld,D1TOTAL:%ld";
constexpr int kFineStart = 15;
constexpr int kFineSteps = 55;
constexpr const char* kFineLine = "fine trigger count = %d";
constexpr const char* kRanOut = "RAN OUT OF LOOP - LEVEL = %f";
constexpr double kNotFound = 9999.0;

constexpr int kPasses = 11;
constexpr const char* kSourceCommand = "%s SOURCE: %s";
constexpr const char* kSlopeCommand[] = {"%s SLOPE:PLUS", "%s SLOPE:MINUS"};
constexpr const char* kSlopeName[] = {"plus", "minus"};
constexpr const char* kDacCommand = "SETCVR DAC:%s";
constexpr const char* kDacMiddle = "2048";
constexpr int kPointDivs[] = {8, -8, 0};
constexpr const char* kSearching = "Searching for %s triggers at %d divs";
constexpr const char* kAccuracyPassed = "%s %s Level Accuracy PASSED";
constexpr const char* kAccuracyFailed = "%s %s Level Accuracy FAILED";
constexpr const char* kPlusHeading = "Counter Timer Trigger Accuracy Plus Slope";
constexpr const char* kMinusHeading = "Counter Timer Trigger Accuracy Minus Slope";
constexpr const char* kRecalibrate = "Do You wish to recalibrate?";
constexpr const char* kCalibratingInput = "Calibrating %s %s Counter/Timer Triggers";
constexpr const char* kGainOffset = "MCALCONSTANT %d:%.0f,%d:%.0f";
constexpr const char* kChannelConstant = "MCALCONSTANT %d:%.0f";
constexpr const char* kNoConvergence = "Cannot converge on mcalconstant values  -  aborting run";
constexpr const char* kFixAndStartOver = "Fix the problem and start over";
constexpr const char* kDisplayLine = "%4.0f%s level:%8.3f%s Specs Lo:%7.2f%s Hi:%7.2f%s %s";
constexpr const char* kLevelRecord = "%c;%d;%.4g;Volts;%.3g;Volts;%.3g;Volts;%s %s;;";

constexpr const char* kOffsetsOut = "Adjustment to CT EXT offsets out of bounds";
constexpr const char* kOffsetsAbort = "Aborting Run - Fix problem and start over";
constexpr const char* kChannelWrite = "MCALCONSTANT %d:%d";
constexpr double kChannelBound = 100;

// The last fine search of the current pass that found no counting level, as its title
// said it ("" when every search found one).
char g_ran_out[80] = "";

// An input that ends on its levels: the error names why, since the error screen replaces
// the title that said it: a search that found nothing, else the accuracy verdict.
[[nodiscard]] int16_t levels_failed() {
  char text[100];
  if (g_ran_out[0]) {
    std::snprintf(text, sizeof text, "%s", g_ran_out);
  } else {
    std::snprintf(text, sizeof text, kAccuracyFailed, g_block.scope_header, g_block.source);
  }
  set_error_text(text);
  return -1;
}

// The six levels of a pass: plus high, low, middle, minus high, low, middle.
struct PassLevels {
  double x[2][3];
};

[[nodiscard]] int16_t measure_pass(PassLevels* levels, LevelFit fits[2]) {
  ExtBlock& b = g_block;
  g_ran_out[0] = '\0';
  const char* codes[] = {b.dac_hi, b.dac_lo, kDacMiddle};
  for (int slope = 0; slope < 2; ++slope) {
    VELK_TRY(dut_writef(kSlopeCommand[slope], b.ct_header));
    for (int p = 0; p < 3; ++p) {
      VELK_TRY(dut_writef(kDacCommand, codes[p]));
      char line[80];
      std::snprintf(line, sizeof line, kSearching, kSlopeName[slope], kPointDivs[p]);
      VELK_TRY(body_show_line(line));
      delay_seconds(1);
      VELK_TRY(totals_search(slope == 0 ? 1 : -1, &levels->x[slope][p]));
    }
    const double* x = levels->x[slope];
    fits[slope] = fit_levels(x[kPointHigh], x[kPointLow], x[kPointMiddle], b.n_hi, b.n_lo);
    (slope == 0 ? b.plus_mean : b.minus_mean) = fits[slope].mean;
  }
  return 0;
}

// Shows the verification title and the six display lines; returns whether all passed.
[[nodiscard]] int16_t show_levels(const PassLevels& levels, bool* all_passed, char* title,
                                  int title_size) {
  const ExtBlock& b = g_block;
  char lines[6][100];
  *all_passed = true;
  for (int slope = 0; slope < 2; ++slope)
    for (int p = 0; p < 3; ++p)
      if (display_line(lines[slope * 3 + p], sizeof lines[0], static_cast<ExtPoint>(p), b.ext,
                       levels.x[slope][p]) == 'F')
        *all_passed = false;
  std::snprintf(title, static_cast<size_t>(title_size),
                *all_passed ? kAccuracyPassed : kAccuracyFailed, b.scope_header, b.source);
  VELK_TRY(title_set(title, nullptr));
  const char* body[] = {kPlusHeading,  lines[0], lines[1], lines[2], "",
                        kMinusHeading, lines[3], lines[4], lines[5], nullptr};
  return wait_return(body);
}

// Logs the six levels; *result is -1 when one is outside its log limits.
[[nodiscard]] int16_t log_levels(int base, const PassLevels& levels, int16_t* result,
                                 bool adjusted) {
  *result = 0;
  for (int slope = 0; slope < 2; ++slope) {
    for (int p = 0; p < 3; ++p) {
      char record[200];
      if (level_record(record, sizeof record, base + slope * 3 + p, static_cast<ExtPoint>(p),
                       g_block, levels.x[slope][p]) == 'F')
        *result = -1;
      VELK_TRY(Logd(record));
      as_left(record, adjusted);
    }
  }
  if (*result == -1) (void)levels_failed();
  return 0;
}

}  // namespace

ExtBlock& ext_block() {
  return g_block;
}

ConstWindow const_window(int constant) {
  switch (constant) {
    case 97:
    case 99:
      return {3550, 3800, 3675};
    case 98:
    case 100:
      return {700, 770, 735};
    case 107:
    case 108:
    case 109:
    case 110:
      return {-2200, -1900, -2050};
    default:
      return {-135, 0, -67.5};
  }
}

LevelFit fit_levels(double x_hi, double x_lo, double x_0, double n_hi, double n_lo) {
  const double sn = n_lo + n_hi, sx = x_lo + x_0 + x_hi;
  const double snx = n_lo * x_lo + n_hi * x_hi, snn = n_lo * n_lo + n_hi * n_hi;
  const double d = 3 * snn - sn * sn;
  return {(x_lo + 4 * x_0 + x_hi) / 6, (3 * snx - sn * sx) / d, (sx * snn - sn * snx) / d};
}

Corrections corrections(const LevelFit& plus, const LevelFit& minus, int k) {
  const double o = plus.intercept * k;
  return {(plus.slope + minus.slope) / 2, o, minus.intercept * k - o};
}

bool converged(const Corrections& c, bool ext) {
  return std::fabs(c.g - 1) <= 0.001 && std::fabs(c.o) < 1 && (!ext || std::fabs(c.h) < 1);
}

double whole_count(double v) {
  return std::round(v);
}

LevelLimits display_limits(ExtPoint p, bool ext) {
  const double n = ext ? 0.4 : 2.0;
  const double nominal = p == kPointHigh ? n : p == kPointLow ? -n : 0;
  const double t = p == kPointMiddle ? n * 0.025 : ext ? 0.022 : 0.11;
  return {nominal, nominal - t, nominal + t};
}

LevelLimits log_limits(ExtPoint p, bool ext) {
  const double n = ext ? 0.4 : 2.0;
  const double nominal = p == kPointHigh ? n : p == kPointLow ? -n : 0;
  const double t = ext ? 0.038 : 0.19;
  return {nominal, nominal - t, nominal + t};
}

char display_line(char* out, int size, ExtPoint p, bool ext, double level) {
  const LevelLimits l = display_limits(p, ext);
  const char v = ct_verdict_of(level, l.low, l.high);
  const bool mv = -1 < l.nominal && l.nominal < 1;
  const double f = mv ? 1000 : 1;
  const char* unit = mv ? "mV" : "V";
  std::snprintf(out, static_cast<size_t>(size), kDisplayLine, l.nominal * f, unit, level * f, unit,
                l.low * f, unit, l.high * f, unit, v == 'P' ? "PASS" : "FAIL");
  return v;
}

char level_record(char* out, int size, int step, ExtPoint p, const ExtBlock& b, double level) {
  const LevelLimits l = log_limits(p, b.ext);
  const char v = ct_verdict_of(level, l.low, l.high);
  std::snprintf(out, static_cast<size_t>(size), kLevelRecord, v, step, level, l.low, l.high,
                b.ct_header, b.source);
  return v;
}

ChannelCorrections channel_corrections(double u1, double u2, double u3, double u4) {
  return {(3 * u1 + u2 + u3 - u4) / 4, (u1 - u2 + 3 * u3 + u4) / 4, (u1 - u2 + u3 - u4) / 2};
}

bool totals_count(const char* reply, const char* header, long* count) {
  const bool ab = std::strncmp(header, "TRA", 3) == 0 || std::strncmp(header, "TRB", 3) == 0;
  long first = 0, second = 0;
  if (std::sscanf(reply, ab ? kTotalsAB : kTotalsD1, &first, &second) != 2) return false;
  const bool takes_second =
      std::strncmp(header, "TRBE", 4) == 0 || std::strncmp(header, "TR1", 3) == 0;
  *count = takes_second ? second : first;
  return true;
}

double arm_level(double q, double w, double u, int s) {
  const double v = q + w * s;
  return std::fabs(v) > u ? u * s : v;
}

int16_t read_totals(long* count) {
  char reply[kDutReplySize];
  VELK_TRY(DutWrite(kTotalRead));
  VELK_TRY(DutRead(reply));
  if (!totals_count(reply, g_block.ct_header, count)) {
    set_error_number(kErrUnexpected);
    return -1;
  }
  return 0;
}

int16_t totals_search(int s, double* level) {
  const ExtBlock& b = g_block;
  double q = b.u * s, c = -b.u * s;
  long count = 0;
  do {
    const double m = (q + c) / 2;
    VELK_TRY(dut_writef(kLevelCommand, b.ct_header, arm_level(q, b.w, b.u, s)));
    VELK_TRY(DutWrite(kTotalStart));
    VELK_TRY(dut_writef(kLevelCommand, b.ct_header, m));
    VELK_TRY(read_totals(&count));
    (count != 0 ? c : q) = m;
  } while (std::fabs(q - c) > b.r);

  VELK_TRY(dut_writef(kLevelCommand, b.ct_header, q + b.w * s));
  VELK_TRY(DutWrite(kTotalStart));
  // The fine levels are counted in whole steps of R from the quiet bound, not summed, so
  // that a level on a step (0 among them) is that level and not the sum's rounding.
  const auto fine = [&](int steps) { return q + steps * b.r * s; };
  double y = fine(kFineStart);
  for (int k = 1; k <= kFineSteps; ++k) {
    VELK_TRY(dut_writef(kLevelCommand, b.ct_header, y + b.w * s));
    VELK_TRY(DutWrite(kTotalStart));
    VELK_TRY(dut_writef(kLevelCommand, b.ct_header, y));
    VELK_TRY(read_totals(&count));
    if (count != 0) {
      *level = fine(kFineStart - k + 2);
      return body_clear();
    }
    y = fine(kFineStart - k);
    if (k % 5 == 0) {
      char line[60];
      std::snprintf(line, sizeof line, kFineLine, k);
      VELK_TRY(body_show_line(line));
    }
  }
  std::snprintf(g_ran_out, sizeof g_ran_out, kRanOut, y);
  VELK_TRY(title_set(g_ran_out, nullptr));
  *level = kNotFound;
  return 0;
}

int16_t level_cal(int base) {
  ExtBlock& b = g_block;
  char title[100];
  PassLevels levels{};
  LevelFit fits[2];
  int16_t result = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    VELK_TRY(dut_writef(kSourceCommand, b.scope_header, b.source));
    VELK_TRY(measure_pass(&levels, fits));
    if (pass == 0) {
      for (int i = 0; i < 6; ++i) {
        char found[200];
        (void)level_record(found, sizeof found, base + i, static_cast<ExtPoint>(i % 3), b,
                           levels.x[i / 3][i % 3]);
        as_found(found);
      }
      bool all_passed = true;
      VELK_TRY(show_levels(levels, &all_passed, title, sizeof title));
      VELK_TRY(title_set(title, kRecalibrate));
      const bool yes = menu_select(kYesNo, all_passed ? 1 : 0) == 0;
      VELK_TRY(title_body_clear());
      if (!yes) {
        VELK_TRY(log_levels(base, levels, &result, false));
        return result;
      }
      std::snprintf(title, sizeof title, kCalibratingInput, b.scope_header, b.source);
      VELK_TRY(title_set(title, nullptr));
    }
    const Corrections k = corrections(fits[0], fits[1], b.k);
    float g = 0, o = 0, h = 0;
    VELK_TRY(get_calconst(b.gain, &g));
    VELK_TRY(get_calconst(b.offset, &o));
    VELK_TRY(get_calconst(b.channel, &h));
    if (converged(k, b.ext)) {
      VELK_TRY(log_levels(base, levels, &result, pass > 0));
      bool all_passed = true;
      VELK_TRY(show_levels(levels, &all_passed, title, sizeof title));
      if (all_passed) return result;
      return levels_failed();
    }
    // The new constants are the nearest whole counts.
    VELK_TRY(dut_writef(kGainOffset, b.gain, whole_count(g * k.g), b.offset, whole_count(o + k.o)));
    if (b.ext) VELK_TRY(dut_writef(kChannelConstant, b.channel, whole_count(h - k.h)));
  }
  VELK_TRY(title_set(kNoConvergence, kFixAndStartOver));
  set_error_text(kNoConvergence);
  return -1;
}

int16_t channel_offsets() {
  const ExtBlock& b = g_block;
  const ChannelCorrections p = channel_corrections(b.u1, b.u2, b.u3, b.u4);
  if (std::fabs(p.p1) > kChannelBound || std::fabs(p.p2) > kChannelBound ||
      std::fabs(p.p3) > kChannelBound) {
    VELK_TRY(title_set(kOffsetsOut, kOffsetsAbort));
    set_error_number(kErrFailed);
    return -1;
  }
  const int constants[] = {b.channel_ext_offset, b.channel_ext5_offset, b.channel};
  const double corrections_of[] = {p.p1, p.p2, p.p3};
  int values[3];
  for (int i = 0; i < 3; ++i) {
    float old = 0;
    VELK_TRY(get_calconst(constants[i], &old));
    values[i] = static_cast<int>(whole_count(old + corrections_of[i]));
  }
  for (int i = 0; i < 3; ++i) VELK_TRY(dut_writef(kChannelWrite, constants[i], values[i]));
  return 0;
}
