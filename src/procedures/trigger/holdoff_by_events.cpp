// Verifies the holdoff by events: the counter/timer's period of the A external signal with
// one start off and on against the limits file, and the holdoff counter chain judged by the
// operator on the screen.
#include <cstdio>
#include <cstring>
#include <string>

#include "dutlink/dut.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "logging/limits.h"
#include "testlib/instrument_setup.h"
#include "testlib/dut_format.h"
#include "testlib/eng_format.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Reads two spec records with their limits, sets up the unit and runs three steps: a period
// measurement, the operator's check of the counter chain, and a second period measurement. Each
// step fills a StepResult, which the main loop shows, offers to repeat and finally logs. The
// period steps start the counter, wait for its service request and then read the result, and they
// must switch the measurement off again when something goes wrong. One failed step fails the test,
// but the remaining steps still run.
constexpr const char* kRevision = rev::holdoff_by_events;
constexpr const char* kTitle = "HOLDOFF BY EVENTS TEST";
constexpr const char* kLoading = "Loading specifications....";
constexpr const char* kSpecKey = "holdoff_by_events";
constexpr int kSpecCount = 2;

constexpr const char* kSetUp[] = {
    "CTCLOCK ext10MHz ",
    "TRACE1 des:L1,vpos:-1",
    "CHL1 imp:50,sens:500E-3",
    "TRMAIN source:ext/5;TRMAIN source:L1,level:500E-3,mode:norm,sens:high",
    "TR1DELAY source:ext,level:0,sens:high",
    "TRAEXT level:1.5",
    "HOLDOFF type:event;HOEVENT mode:runs,count:dlytrig,start:maintrig",
    "CTPERIOD source:aext",
    nullptr};

// The period step.
constexpr const char* kTimebase = "TBMAIN time:5E-9,pos:4.4";
constexpr const char* kOneStartOffSpec = "one_start_off";
struct PeriodKind {
  // The record number. The period steps use 0 and 20 and the chain record has 10, so the numbers
  // rise in running order.
  int step;
  const char* title;
  // A format with one %d, filled with the spec's holdoff event count.
  const char* command;
  const char* ask;  // what the operator sets up first, or null
  double period;    // the same for a named generator: markers (s), or (< 0) the
                    // synthesizer's frequency (Hz)
};
// The first step counts the time marks the chain step asks for too: asked here as well,
// since a run after another finds the generator where the last step left it.
constexpr const char* kTimeMarks = "Please set the Time Mark Generator for 1us markers";
constexpr PeriodKind kOneStartOff = {0, "One Start OFF Step", "HOEVENT onestart:off;HOLDOFF event:%d",
                                     kTimeMarks, 1e-6};
// The negative sign marks a frequency: -100e6 is sent on as 100 MHz.
constexpr PeriodKind kOneStartOn = {20, "One Start ON Step", "HOEVENT onestart:on;HOLDOFF event:%d",
                                    "Please set the RF Synthesizer to 100MHz.", -100e6};
constexpr const char* kMeasure = "SRQMASK opcmpl:on;CTMEAS period;CTPERIOD UPDATE:manual";
constexpr const char* kMeasureOff = "CTMEAS off";
constexpr const char* kMaskOff = "SRQMASK opcmpl:off";
constexpr const char* kWaiting = "Waiting for operation complete SRQ.....";
constexpr int16_t kWaitSeconds = 10;
constexpr int16_t kCounterDone = 468;
constexpr const char* kUnexpected = "Unexpected srq=%d,event=%d";
constexpr const char* kLookingFor = "Looking for event=468 ";
constexpr const char* kResult = "CTRESULT?;CTMEAS off";
constexpr const char* kPeriod = "CTRESULT PERIOD:%lf";
constexpr const char* kPeriodRecord = "%c;%d;%e;s;%e;s;%e;s;%s;";

// The counter chain step.
constexpr const char* kChainTitle = "COUNTER CHAIN INTEGRITY STEP";
// Not null-terminated, and the middle line needs a count, so chain_step sends the three lines one
// by one instead of using dut_write_all.
constexpr const char* kChainSetUp[] = {"TBMAIN time:100E-9,pos:-2.3",
                                       "HOEVENT onestart:off;HOLDOFF event:%d", "ABS 2,17"};
constexpr const char* kAlign[] = {"Adjust MAIN intensity if necessary to view the marker.",
                                  "Align the rising edge of the first time marker to the ",
                                  "center vertical graticule using the DUT right knob.", nullptr};
constexpr const char* kCountKey = "ABS 5,18";
// Twenty increments over the 0.4 divisions asked about afterwards make 0.02 division each, or 2 ns
// at 100 ns per division.
constexpr const char* kChange[] = {"Using the DUT left knob, change the holdoff count",
                                   "from 1150 to 1170 in increments of one,",
                                   "observing that the waveform moves evenly to the left",
                                   "on each increment.", nullptr};
constexpr const char* kSmoothly1 = "Did the waveform move smoothly to the left";
constexpr const char* kSmoothly2 = "0.4 divisions?";
constexpr const char* kChainRecord = "%c;10;%d;T/F;1;T/F;1;T/F;counter_chain_integrity;";

constexpr const char* kMenuYesNo[] = {"Yes", "No", nullptr};
constexpr const char* kMenuAdvance[] = {"Advance", "Repeat", nullptr};
constexpr const char* kPassed = "PASSED";

// What a step gives: its verdict, the two result lines and its record.
struct StepResult {
  char verdict = 'F';
  char line1[80] = "";
  char line2[120] = "";
  char record[300] = "";
};

// Stops the measurement and ends the step with -1; the error is the failed call's or text.
[[nodiscard]] int16_t measurement_failed(const char* text) {
  // With a null text, the error set by the failed call is kept.
  if (text) set_error_text(text);
  (void)dut_writef("%s", kMeasureOff);
  return -1;
}

[[nodiscard]] int16_t period_step(const SpecRecord& spec, StepResult* r) {
  VELK_TRY(dut_writef("%s", kTimebase));
  // Any spec name other than one_start_off is run as the ON step.
  const PeriodKind& kind = std::strcmp(spec.spec, kOneStartOffSpec) == 0 ? kOneStartOff : kOneStartOn;
  if (kind.ask && kind.period > 0) VELK_TRY(markers_setup_line(kind.ask, kind.period));
  if (kind.ask && kind.period < 0) VELK_TRY(synth_setup_line(kind.ask, -kind.period, 0));
  VELK_TRY(title_set(kTitle, kind.title));
  VELK_TRY(dut_writef(kind.command, static_cast<int>(spec.cal_hi)));
  // Service requests are accepted from before the measurement starts, so an early completion is
  // not missed. DutSrqNOK ends this after the wait, or at once when the start command fails.
  DutSrqOK();
  if (dut_writef("%s", kMeasure) == -1) {
    (void)dut_writef("%s", kMeasureOff);
    DutSrqNOK();
    return -1;
  }
  VELK_TRY(title_set(kWaiting, nullptr));
  int16_t event = 0;
  const int16_t status = DutWait(&event, kWaitSeconds);
  DutSrqNOK();
  VELK_TRY(dut_writef("%s", kMaskOff));
  // Tested only after the request handling and the mask are switched off, so a failed wait leaves
  // neither behind.
  if (status == -1) return measurement_failed(nullptr);
  // Another event means that the counter did not report its completion, so the result is not read.
  // The text shown on the screen also becomes the error text.
  if (event != kCounterDone) {
    char text[80];
    std::snprintf(text, sizeof text, kUnexpected, status, event);
    VELK_TRY(title_set(text, kLookingFor));
    return measurement_failed(text);
  }
  double period = 0;
  // The command string also ends the measurement, so the normal path needs no separate CTMEAS off.
  VELK_TRY(dut_query(nullptr, kResult, kPeriod, &period));
  // qc_lo holds the nominal period and qc_hi the tolerance, not two limits: 2e-6 and 1e-8 would
  // give 1.99e-6 to 2.01e-6. The limits themselves still pass.
  const double low = static_cast<double>(spec.qc_lo) - spec.qc_hi;
  const double high = static_cast<double>(spec.qc_lo) + spec.qc_hi;
  r->verdict = low <= period && period <= high ? 'P' : 'F';
  std::snprintf(r->line1, sizeof r->line1, "%s %s", r->verdict == 'P' ? "PASSED" : "FAILED",
                kind.title);
  char meas[32], lo[32], hi[32];
  // Each eng_format text is copied into its own buffer before the next call, so the line does not
  // depend on how long a returned text stays valid.
  std::snprintf(meas, sizeof meas, "meas=%ss,", eng_format(period, 4));
  std::snprintf(lo, sizeof lo, " lospec=%ss,", eng_format(low, 4));
  std::snprintf(hi, sizeof hi, " hispec=%ss,", eng_format(high, 4));
  std::snprintf(r->line2, sizeof r->line2, "%s%s%s", meas, lo, hi);
  std::snprintf(r->record, sizeof r->record, kPeriodRecord, r->verdict, kind.step, period, low,
                high, spec.spec);
  return 0;
}

// Measures nothing: the unit is set up, the operator follows the instructions, and the answer to a
// yes/no question is the verdict.
[[nodiscard]] int16_t chain_step(const SpecRecord& spec, StepResult* r) {
  VELK_TRY(title_set(kTitle, kChainTitle));
  // The same 1 us markers as in the one-start-off step, so no change of generator is needed
  // between the two.
  VELK_TRY(markers_setup_line(kTimeMarks, 1e-6));
  VELK_TRY(dut_writef("%s", kChainSetUp[0]));
  VELK_TRY(dut_writef(kChainSetUp[1], static_cast<int>(spec.cal_hi)));
  VELK_TRY(dut_writef("%s", kChainSetUp[2]));
  VELK_TRY(wait_return(kAlign));
  VELK_TRY(dut_writef("%s", kCountKey));
  VELK_TRY(wait_return(kChange));
  VELK_TRY(title_set(kSmoothly1, kSmoothly2));
  const int answer = menu_select(kMenuYesNo, 0);
  // Leaving the menu without a Yes or No is an error, not a failed verdict.
  if (answer != 0 && answer != 1) {
    return test_internal_error();
  }
  r->verdict = answer == 0 ? 'P' : 'F';
  std::snprintf(r->line1, sizeof r->line1, "%s %s", answer == 0 ? "PASSED" : "FAILED",
                kChainTitle);
  r->line2[0] = '\0';
  // A yes is recorded as "P;10;1;T/F;1;T/F;1;T/F;counter_chain_integrity;", and a no has F and 0
  // as its value against the same limits of 1.
  std::snprintf(r->record, sizeof r->record, kChainRecord, r->verdict, answer == 0 ? 1 : 0);
  return 0;
}

}  // namespace

int16_t holdoff_by_events() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set(kTitle, kLoading));
  SpecRecord specs[kSpecCount];
  VELK_TRY(num_list(kSpecKey, specs, kSpecCount));
  const LogText& instrument = log_ident().instrument;
  // The instrument name may be absent; the limits are then looked up with an empty base name.
  const std::string base = instrument ? *instrument : std::string();
  for (SpecRecord& s : specs) {
    // Limits for both specs are read before the unit is set up, so a failed lookup ends the test
    // with the set-up unsent.
    VELK_TRY(eis_limits(base.c_str(), s.spec, "CAL", s.cal_lo, s.cal_hi));
    VELK_TRY(eis_limits(base.c_str(), s.spec, "QC", s.qc_lo, s.qc_hi));
  }
  VELK_TRY(dut_write_all(kSetUp));

  using Step = int16_t (*)(const SpecRecord&, StepResult*);
  struct Planned {
    Step step;
    const SpecRecord& spec;
  };
  // The first two steps share specs[0], and thus its event count. The order in the NUM list
  // matters, since the records are taken by position.
  const Planned steps[] = {{period_step, specs[0]}, {chain_step, specs[0]}, {period_step, specs[1]}};
  bool failed = false;
  for (const Planned& p : steps) {
    StepResult r;
    do {
      // Reset before each try, so a repeated step starts as failed and with empty texts.
      r = StepResult();
      VELK_TRY(p.step(p.spec, &r));
      VELK_TRY(title_set(r.line1, r.line2));
    } while (menu_select(kMenuAdvance, r.verdict == 'P' ? 0 : 1) != 0);
    // Evaluated after the repeat loop: a failure that was repeated into a pass does not count, and
    // the last try is the one logged.
    failed |= r.verdict == 'F';
    VELK_TRY(Logd(r.record));
  }
  if (failed) return test_failed();
  VELK_TRY(title_set(kTitle, kPassed));
  VELK_TRY(wait_return_line(""));
  return 0;
}
