// Services shared by the internal calibrations and operator-judged tuning, and the
// trigger-sensitivity calibration that trig_sens_main and trig_sens_delay run.
#include "procedures/cal/cal_lib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dutlink/dut.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "testlib/instrument_setup.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "ui/errors.h"
#include "ui/prompts.h"

namespace {

const char* const kBrightAnswers[] = {"OK", "Extremely Dim", "Too Dim", "Too Bright",
                                      "Extremely Bright", nullptr};
// Both step tables are indexed by the menu answer, so their order must follow kBrightAnswers: a
// dim answer raises the value, a bright one lowers it.
constexpr double kBrightSteps[] = {0, 20, 10, -10, -20};
constexpr double kAutosetSteps[] = {0, 0.1, 0.05, -0.05, -0.1};

constexpr const char* kCounterFailed = "DUT Counter/Timer Failed";
constexpr int16_t kCounterEvents[] = {467, 468};
constexpr int16_t kCounterWaitSeconds = 5;

// With these two values a scan that never fires probes 11 levels, from mid - 0.05 to mid + 0.05.
constexpr double kScanHalfWindow = 0.05;
constexpr double kScanStep = 0.01;
// Levels are compared with a little room, so that the scan's sums of 0.01 do not lose the
// last step to rounding.
constexpr double kLevelSlack = 1e-9;

}  // namespace

const Judgement kBrightJudgement = {kBrightAnswers, kBrightSteps, false};
const Judgement kAutosetJudgement = {kBrightAnswers, kAutosetSteps, false};

// A value is written before the loop shows it again, so the one the operator accepts is already in
// the DUT. From 100 with the brightness steps, "Too Dim" writes 110, "Too Bright" then writes 100,
// and "OK" ends without a write.
int16_t tune_by_eye(const Judgement& j, double* value, const std::function<int16_t(double)>& show,
                    const std::function<int16_t(double)>& write) {
  for (;;) {
    VELK_TRY(show(*value));
    const int16_t answer = menu_select(j.answers, 0);
    *value += j.steps[answer];
    if (answer != 0 || j.write_after_ok) VELK_TRY(write(*value));
    if (answer == 0) return 0;
  }
}

// Gives an empty string when the log identity holds no instrument; autoset_window then takes its
// wider window.
std::string dut_model() {
  const LogText& model = log_ident().instrument;
  return model ? *model : std::string();
}

// The match is exact: a "58604A" gets 0.8 .. 2.1.
CalWindow autoset_window(const std::string& model) {
  return model == "58604" ? CalWindow{1.8, 2.1} : CalWindow{0.8, 2.1};
}

// For the 50 ns period that firing_test passes: 10.4 * 5e-8 + 3.5e-6 = 4.02e-6, its inverse is
// about 248756, and over 1000 the threshold is about 248.8.
double firing_threshold(double period) {
  return 1 / (10.4 * period + 3.5e-6) / 1000;
}

std::optional<double> counter_total(const char* reply) {
  const char* colon = std::strchr(reply, ':');
  if (!colon) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(colon + 1, &end);
  // strtod leaves `end` at its start when it finds no number there, which tells a missing total
  // from a real 0.
  if (end == colon + 1) return std::nullopt;
  return v;
}

// Once DutSrqOK has been called, each way out must pass through DutSrqNOK, the failed write
// included.
int16_t firing_test(bool* fires) {
  DutSrqOK();
  if (DutWrite("srqmask opcmpl:on;ctreset") == -1) {
    DutSrqNOK();
    return -1;
  }
  int16_t event = -1;
  const int16_t status = DutWait(&event, kCounterWaitSeconds);
  DutSrqNOK();
  if (status == -1) return -1;
  // Only a positive status has its event checked; a status of 0 goes on to read the counter.
  if (status > 0 && event != kCounterEvents[0] && event != kCounterEvents[1]) {
    set_error_text(kCounterFailed);
    return -1;
  }
  // Takes the operation-complete mask off again in the same write that asks for the total, undoing
  // the "opcmpl:on" sent with the reset.
  if (DutWrite("srqmask opcmpl:off;ctresult?") == -1) return -1;
  char reply[kDutReplySize];
  if (DutRead(reply) == -1) return -1;
  const std::optional<double> total = counter_total(reply);
  if (!total) return unexpected_response();
  *fires = *total > firing_threshold(5.0e-8);
  return 0;
}

// With mid 0, a first firing at -0.02 on the way up and at 0.03 on the way down gives a new mid of
// 0.005.
int16_t unstable_scan(double mid, const std::function<int16_t(double, bool, bool*)>& probe,
                      std::optional<double>* moved) {
  moved->reset();
  const double top = mid + kScanHalfWindow;
  double level = mid - kScanHalfWindow;
  bool fired = false;
  while (level <= top + kLevelSlack) {
    VELK_TRY(probe(level, true, &fired));
    if (fired) break;
    level += kScanStep;
  }
  // Nothing fired, so *moved stays empty, which adjust_sensitivity takes as a stable trigger.
  if (!fired) return 0;
  const double bottom = level;
  fired = false;
  level = top;
  while (level >= bottom - kLevelSlack) {
    VELK_TRY(probe(level, false, &fired));
    if (fired) break;
    level -= kScanStep;
  }
  *moved = (level + bottom) / 2;
  return 0;
}

namespace {

// The set-up commands of the trigger-sensitivity tests, by index.
const char* const kSensSetup[] = {
    "init",
    "mcalconstant 50:1250,51:1000,52:750",
    "mcalconstant 53:1250,54:1000,55:750",
    "trace1 desc:l1,vpo:1;trace2 desc:trace1vswin1,vpo:-1",
    "win1 delay:0;wtmode mode:trigger",
    "chl1 sens:50e-3,coup:dc,offs:0,bwhi:4e8,impedance:50",
    "tbdisplay view:both,mux:alt",
    "tbmain time:50e-9,mag:off,pos:0",
    "tbdelay time:50e-9,mag:off,pos:0",
    "trmain mode:norm,coup:dc,sens:high,slope:plus,level:0",
    "tr1delay coup:dc,sens:high,slope:plus,level:0",
    "abstouch 0,0;abstouch 5,17",
    "abstouch 2,0",
    "trmain source:ext/5;tr1delay source:ext/5",
    "trmain source:l1",
    "ctfrequency source:aext,update:manual",
    "ctfrequency source:dly2trig,update:manual",
    "trace3 desc:trace1vswin2",
    "tr2delay source:l2",
    "ctmeas frequency;srqmask opcmpl:off"};
constexpr int16_t kSensIgnore[] = {401, 659, 660, 661, -1};

struct Sensitivity {
  const char* name;       // in the titles
  const char* amplitude;  // the synthesizer's, mV
  const char* select;
};
// The order must match TrigSens::constants, since trig_sens indexes both with the same counter.
// The amplitude is text because it is printed in the prompt and also converted to volts: "38.9"
// becomes 0.0389.
constexpr Sensitivity kSensitivities[] = {
    {"High", "38.9", "tr1delay sens:high;trmain sens:high"},
    {"Medium", "74.2", "tr1delay sens:medium;trmain sens:medium"},
    {"Low", "116", "tr1delay sens:low;trmain sens:low"}};

constexpr const char* kSynthesizer = "Set Frequency Synthesizer amplitude for %s mV";
constexpr const char* kOutOfSpec = "Trigger Sensitivity Constant out of spec.";
constexpr const char* kOutOfSpecTitle = "Calconstant %d out of spec.";
constexpr const char* kNeverFiredTitle = "Calconstant %d: the trigger never fired.";
constexpr const char* kOutOfSpecValues = "Value: %.0f Lo spec: %.0f Hi spec: %.0f";
constexpr const char* kSensRecord = "%c;%d;%.0f;;%.0f;;%.0f;;Info Only - Trigger Calconstant %d;;";
constexpr int kRaiseStep = 10;
constexpr double kScanMillivolts = 1000;

const char* const kTopLines[] = {"Please adjust trigger level to the top of the stable",
                                 "trigger range.  (I.E. further increase of trigger level",
                                 "causes unstable trace and the appropriate trigger light",
                                 "to blink.)", nullptr};
const char* const kBottomLines[] = {"Please adjust trigger level to the bottom of the stable",
                                    "trigger range.  (I.E. further decrease of trigger level",
                                    "causes unstable trace and the appropriate trigger light",
                                    "to blink.)", nullptr};

// A trigger other than "MAIN" gets the delay trigger's commands and reply format.
bool is_main(const TrigSens& t) {
  return std::strcmp(t.trigger, "MAIN") == 0;
}

// Reads the trigger level the operator set ("TR%s?LEVEL"); error 100 for another reply.
[[nodiscard]] int16_t read_level(const TrigSens& t, double* level) {
  char query[40];
  std::snprintf(query, sizeof query, "TR%s?LEVEL", t.trigger);
  // The reply format's %f stores a float, so the level is read into one and widened only after the
  // query succeeded.
  float v = 0;
  VELK_TRY(dut_query(nullptr, query, is_main(t) ? "TRMAIN LEVEL:%f" : "TR1DELAY LEVEL:%f", &v));
  *level = v;
  return 0;
}

// Makes the DUT apply a new constant: the sensitivity queried, switched away and back,
// and the reply sent back as the command that restores it.
[[nodiscard]] int16_t reselect(const TrigSens& t) {
  // Going to low and then high forces a real change whichever sensitivity was selected. That
  // leaves the trigger on high, so the saved reply must go last to bring medium or low back.
  VELK_TRY(dut_writef("tr%s?sens", t.trigger));
  char reply[kDutReplySize];
  VELK_TRY(DutRead(reply));
  VELK_TRY(dut_writef("tr%s sens:low", t.trigger));
  VELK_TRY(dut_writef("tr%s sens:high", t.trigger));
  return DutWrite(reply) == -1 ? -1 : 0;
}

// How the raising loop of a sensitivity ended short of a constant to keep.
enum class RaiseEnd {
  kStopped,      // the trigger stopped firing: *value is the calibrated constant
  kPastLimit,    // still firing one step past the window's high limit: *value is that step
  kNeverFired,   // no firing at the starting constant: *value is the starting constant
};

// The sensitivity adjustment of constant k.
[[nodiscard]] int16_t adjust_sensitivity(const TrigSens& t, int k, const char* sensitivity,
                                         int16_t* value, RaiseEnd* end) {
  // Works in three stages: the operator marks both ends of the stable range, the constant is
  // raised at the middle level until firing stops, and a scan about that level checks for unstable
  // triggers. A return of 0 only means that the steps ran; the caller must look at *end for the
  // outcome.
  const bool main = is_main(t);
  VELK_TRY(dut_writef("%s", main ? "tbdisplay view: main;tbgateout main"
                                 : "tbdisplay view: delay;tbgateout delay"));
  float read = 0;
  // A failed read is tried once more; only a second failure ends the adjustment.
  if (get_calconst(k, &read) == -1) VELK_TRY(get_calconst(k, &read));
  *value = static_cast<int16_t>(read);

  char title[80];
  std::snprintf(title, sizeof title, "Adjusting TR%s %s Sensitivity", t.trigger, sensitivity);
  VELK_TRY(title_set(title, "Getting High Trigger Level"));
  VELK_TRY(dut_writef("%s", main ? "abstouch 5,17; abstouch 0,0" : "abstouch 5,17; abstouch 2,0"));
  VELK_TRY(wait_return(kTopLines));
  double high = 0, low = 0;
  VELK_TRY(read_level(t, &high));
  std::snprintf(title, sizeof title, "Adjusting TR%s Sensitivity", t.trigger);
  VELK_TRY(title_set(title, "Getting Low Trigger Level"));
  VELK_TRY(dut_writef("%s", main ? "abstouch 5,17; abstouch 0,0" : "abstouch 5,17; abstouch 2,0"));
  VELK_TRY(wait_return(kBottomLines));
  VELK_TRY(read_level(t, &low));
  double mid = (high + low) / 2;

  const CalWindow window = sensitivity_window(k);
  *end = RaiseEnd::kStopped;
  // Each pass after the first starts from the level the scan moved to and keeps the constant
  // already reached. The starting test is skipped then, because the last raise has already ended
  // in no firing at the old level.
  for (bool first = true;; first = false) {
    VELK_TRY(title_set("Adjusting trigger sensitivity.", nullptr));
    VELK_TRY(dut_writef("tr%s level:%f", t.trigger, mid));
    bool fires = true;
    // Raising stops where the trigger stops firing, so it must fire where raising
    // starts: a trigger that sees no signal would otherwise calibrate one step up.
    if (first) {
      VELK_TRY(firing_test(&fires));
      if (!fires) {
        *end = RaiseEnd::kNeverFired;
        return 0;
      }
    }
    // The raise comes before the test, so each pass adds at least one step of 10. Constant 52
    // starting at 750 is first tried at 760; if it still fires at 1500, the limit itself, it goes
    // to 1510 and stops there.
    do {
      *value = static_cast<int16_t>(*value + kRaiseStep);
      VELK_TRY(set_calconst(k, *value));
      VELK_TRY(reselect(t));
      VELK_TRY(firing_test(&fires));
    } while (!raising_stops(fires, *value, window));
    // Still firing here means that the window's limit ended the loop, not the trigger.
    if (fires) {
      *end = RaiseEnd::kPastLimit;
      return 0;
    }

    std::snprintf(title, sizeof title, "Checking TR%s Sensitivity", t.trigger);
    VELK_TRY(title_set(title, "Checking for unstable triggers"));
    std::optional<double> moved;
    // The probe sends the level and runs the firing test. Only the upward scan shows its progress,
    // in millivolts: 0.02 V reads as 20.
    VELK_TRY(unstable_scan(
        mid,
        [&](double level, bool up, bool* fired) -> int16_t {
          if (up) {
            VELK_TRY(dut_writef("tr%s level:%.3f", t.trigger, level));
            char line[60];
            std::snprintf(line, sizeof line, "checking trigger level: %.0f", level * kScanMillivolts);
            VELK_TRY(body_show_line(line));
          } else {
            VELK_TRY(dut_writef("tr%s level:%f", t.trigger, level));
          }
          return firing_test(fired);
        },
        &moved));
    VELK_TRY(body_clear());
    // No level fired, so the constant stands, with *end still kStopped.
    if (!moved) return title_body_clear();
    mid = *moved;
  }
}

}  // namespace

// The default case serves 52 and 55, and also any other number passed in.
CalWindow sensitivity_window(int constant) {
  switch (constant) {
    case 50:
    case 53:
      return {1700, 2400};
    case 51:
    case 54:
      return {1250, 1900};
    default:
      return {750, 1500};
  }
}

// A value equal to the high limit does not stop the raising.
bool raising_stops(bool fires, int value, const CalWindow& window) {
  return !fires || value > window.high;
}

// The sensitivities run in the order high, medium, low, and the first one out of spec ends the
// calibration, leaving the later constants unadjusted and the closing trigger autocal not run.
int16_t trig_sens(const TrigSens& t) {
  VELK_TRY(data_header(t.revision));
  VELK_TRY(enhanced_cal_with({"Enhanced Accuracy NOT available until after warmup",
                              "Enhanced Accuarcy requires an 58K plug in.",
                              "Enhanced Accuarcy Failed.  See manual for cause."}));
  // The list ends at the first negative index; the others must lie within kSensSetup.
  for (const int* i = t.setup; *i >= 0; ++i) VELK_TRY(dut_writef("%s", kSensSetup[*i]));
  VELK_TRY(DutIgnore(kSensIgnore));

  for (int s = 0; s < 3; ++s) {
    const Sensitivity& sens = kSensitivities[s];
    const int k = t.constants[s];
    char line[100];
    std::snprintf(line, sizeof line, kSynthesizer, sens.amplitude);
    VELK_TRY(synth_setup_line(line, 0, std::atof(sens.amplitude) / 1000));
    VELK_TRY(dut_writef("%s", sens.select));
    int16_t value = 0;
    RaiseEnd end = RaiseEnd::kStopped;
    VELK_TRY(adjust_sensitivity(t, k, sens.name, &value, &end));

    const CalWindow w = sensitivity_window(k);
    // The window alone is not enough: constant 52 that never fired at 750 is inside 750 .. 1500
    // yet must fail. One that stopped below the low limit fails too, such as constant 50 at 1300
    // against 1700.
    const char verdict = end == RaiseEnd::kStopped && w.low <= value && value <= w.high ? 'P' : 'F';
    if (verdict == 'F') {
      set_error_text(kOutOfSpec);
      char title[60], values[100];
      std::snprintf(title, sizeof title, end == RaiseEnd::kNeverFired ? kNeverFiredTitle : kOutOfSpecTitle, k);
      std::snprintf(values, sizeof values, kOutOfSpecValues, static_cast<double>(value), w.low,
                    w.high);
      VELK_TRY(title_set(title, values));
      VELK_TRY(wait_return_line(""));
    }
    char record[120];
    std::snprintf(record, sizeof record, kSensRecord, verdict, k, static_cast<double>(value),
                  w.low, w.high, k);
    // Logged before the failure return, so a failing constant leaves its record as well.
    VELK_TRY(Logd(record));
    if (verdict == 'F') {
      // Set again so that the caller finds this text, whatever the prompts and logging since the
      // first setting did to it.
      set_error_text(kOutOfSpec);
      return -1;
    }
  }

  // The trigger autocal runs only after all three constants have passed, from a freshly
  // initialised DUT.
  VELK_TRY(init_dut());
  VELK_TRY(title_set("Rerunning Autocal Triggers", nullptr));
  VELK_TRY(autocal_run("triggers", 0));
  VELK_TRY(title_set("Trigger Sensitivity Calibration Completed", nullptr));
  VELK_TRY(wait_return_line(""));
  VELK_TRY(init_dut());
  return 0;
}
