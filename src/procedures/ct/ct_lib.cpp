// The CT verification tests' step variables and record, the CT measurement, the
// external reference check and the end of a CT test (see ct_lib.h).
#include "procedures/ct/ct_lib.h"

#include <cstdio>
#include <vector>

#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr int16_t kEventCounterDone = 468;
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
// The doubled percent sign survives the first formatting, so FREQUENCY turns this into the scan
// format "CTRESULT FREQUENCY:%lf".
constexpr const char* kCtResultScan = "CTRESULT %s:%%lf";
// Nine waits of 40 s bound a measurement at about 360 s before it counts as not completed.
constexpr int kCtWaits = 9;
constexpr int16_t kCtWaitS = 40;

// The end of the CT verification tests.
constexpr const char* kCtEnd[] = {"CTCLOCK INTERNAL", "CTMEAS OFF", "CLEAR ALL", nullptr};

CtSteps g_steps;

}  // namespace

CtSteps& ct_steps() {
  return g_steps;
}

void ct_steps_reset(const char* unit) {
  // Assigning a fresh struct also clears a failure left by the previous test. The unit is kept as
  // a pointer, so its text must outlive every record written with it.
  g_steps = CtSteps{};
  g_steps.unit = unit;
}

int16_t ct_log_step() {
  char record[300];
  // The unit is printed three times, after the value and after each limit. With %16.9e, 50000000.1
  // prints as 5.000000010e+07 behind one padding blank.
  std::snprintf(record, sizeof record, kCtRecord, g_steps.verdict, g_steps.step, g_steps.meas,
                g_steps.unit, g_steps.lo, g_steps.unit, g_steps.hi, g_steps.unit, g_steps.desc);
  return Logd(record);
}

int16_t ct_send(const char* const* commands) {
  for (; *commands; ++commands) {
    // This compares addresses, not text: a list must name kExtRefCheck itself, since another
    // string with the same characters would go to the DUT as a command.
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
  // The copy is taken before DutIgnore installs the reduced list, so the restore below does not
  // depend on what dut_state() points to by then.
  for (const int16_t* e = current; e && *e >= 0; ++e) saved.push_back(*e);
  saved.push_back(-1);
  const std::vector<int16_t> looking = ignore_list_without_reference(saved.data());
  VELK_TRY(DutIgnore(looking.data()));

  if (!srq_held) DutSrqOK();
  int16_t event = -1;
  int16_t status = DutWrite(kClockExt);
  if (status != -1) status = DutWait(&event, kReferenceWaitS);
  // Only these two events count as a missing reference; a wait that returns 0 or brings another
  // event passes the check.
  const bool missing =
      status > 0 && (event == kEventNoReference || event == kEventReferenceUnlocked);
  if (status != -1 && missing) {
    status = DutWrite(kClockInternal);
    if (status != -1) {
      delay_seconds(1);
      // This wait may overwrite event, but missing was settled before it, so the outcome stands.
      status = DutWait(&event, 0);
    }
  }
  // An I/O error is held in status until service requests and the ignore list are back as they
  // were; returning earlier would leave the reduced list installed.
  if (!srq_held) DutSrqNOK();
  // Null goes back as null, not as a list holding only -1.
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
  // A result of 1 needs both the literal prefix and a number, so a TIME reply read as FREQUENCY
  // gives 0 and leaves *value untouched.
  return std::sscanf(reply, format, value) == 1;
}

char ct_verdict_of(double v, double lo, double hi) {
  // Both limits belong to the passing range, and a NaN fails because each comparison with it is
  // false.
  return lo <= v && v <= hi ? 'P' : 'F';
}

int16_t ct_measure(const char* what, double lo, double hi, bool screens) {
  if (screens) {
    const char* body[] = {"", kStillMeasuring, nullptr};
    VELK_TRY(body_show(body));
  }
  VELK_TRY(DutWrite(kOpcmplOn));
  DutSrqOK();
  // CTRESET is skipped when CTMEAS fails, and either failure releases the service request hold
  // before returning.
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
    // Any other status or event uses up one of the nine waits and the loop goes on.
    done = status == kStatusOpComplete && event == kEventCounterDone;
  }
  VELK_TRY(DutWrite(kOpcmplOff));
  DutSrqNOK();
  VELK_TRY(body_clear());

  CtSteps& s = g_steps;
  // Clearing the value keeps the previous step's reading from being judged when no completion
  // came; 0 then fails limits such as 49999999.9 to 50000000.1.
  s.meas = 0;
  if (done) {
    char reply[kDutReplySize];
    VELK_TRY(DutWrite(kCtResult));
    VELK_TRY(DutRead(reply));
    if (!ct_result_value(reply, what, &s.meas)) {
      return unexpected_response();
    }
  }
  s.lo = lo;
  s.hi = hi;
  const bool passed = ct_verdict_of(s.meas, lo, hi) == 'P';
  if (!passed) {
    // A later passing step does not clear this, so ct_finish still reports the failure.
    s.failed = -1;
    std::snprintf(s.verdict, sizeof s.verdict, "F");
  }
  // Without screens an out-of-limits reading still returns 0; the caller finds it in the step
  // variables.
  if (!screens) return 0;
  char line2[100];
  std::snprintf(line2, sizeof line2, kCtMeasLine, s.meas, s.lo, s.hi);
  VELK_TRY(title_set(passed ? kCtPassed : kCtFailed, line2));
  VELK_TRY(wait_return_line(""));
  return title_clear();
}

int16_t ct_finish() {
  VELK_TRY(title_body_clear());
  // The counter is restored before the failure flag is looked at, so a failed test leaves the same
  // set-up as a passed one.
  VELK_TRY(ct_send(kCtEnd));
  if (g_steps.failed) {
    return test_failed();
  }
  return 0;
}
