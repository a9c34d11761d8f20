// Checks the counter/timer's minimum time interval between the external inputs A and B:
// three readings within 2 to 3 ns that repeat within 30 ps.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/ct/ct_lib.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Takes three time readings through ct_measure and then treats their spread as a fourth step.
// ct_send runs the set-up with the reference check as its last entry, so no reading starts without
// the reference. The shared CtSteps record carries each reading with its limits and verdict to
// ct_log_step, and its failed flag gathers failures until ct_finish turns it into the return
// value. The operator sees one result screen, after all readings.
constexpr const char* kRevision = rev::cal_ct_min_ti;
constexpr const char* kTitle = "Testing Counter Timer minimum time accuracy";
constexpr const char* kMeasure = "TIME";
constexpr const char* kRepeatLine = "repeat error %11.9e lo 0.0 hi %11.9e";

constexpr const char* kSetup[] = {"TBMAIN TIME: 10.0e-9",
                                  "TRACE1 DESCRIPTION: AEXT",
                                  "TRACE2 DESCRIPTION: BEXT",
                                  "TRACE3 DESCRIPTION: TRACE1VSWIN1",
                                  "TRMAIN MODE: NORM",
                                  "TRMAIN COUPLING: DC",
                                  "TRMAIN SOURCE: EXT",
                                  "TRMAIN SLOPE: PLUS",
                                  "TRMAIN SENSITIVITY: HIGH",
                                  "TBDELAY TIME: 10.0e-9",
                                  "TR1DELAY COUPLING: DC",
                                  "TR1DELAY SOURCE: EXT",
                                  "TR1DELAY SLOPE: PLUS",
                                  "TR1DELAY SENSITIVITY: HIGH",
                                  "CTMEAS TIME",
                                  "CTTIME AVERAGES: 1.0e8",
                                  "CTTIME SOURCE: ABEXT",
                                  "CTTIME UPDATE: MANUAL",
                                  "TRACE1 VPOSITION: 1.0",
                                  "TRACE2 VPOSITION: -1.0",
                                  "TRACE3 VPOSITION: 4.0",
                                  "WTMODE MODE: TRIGGER",
                                  "SELECT TRACE1",
                                  "CTMEAS OFF",
                                  kExtRefCheck,
                                  nullptr};

constexpr int kReadings = 3;
constexpr double kTimeLo = 2.0e-9;
constexpr double kTimeHi = 3.0e-9;
constexpr double kRepeatHi = 3.0e-11;
// The readings carry about thirteen digits: the spread is judged in attoseconds, so that
// the difference of two readings does not fail on the last bit of its binary form.
constexpr double kJudgedIn = 1e-18;

}  // namespace

// Rounds both figures to whole attoseconds before comparing. A limit of 3.0e-11 becomes 30000000,
// so 2.53e-9 - 2.5e-9 passes whatever its last bits, while 3.0000001e-11 becomes 30000001 and
// fails.
char repeat_verdict(double spread, double hi) {
  const double s = std::round(spread / kJudgedIn), h = std::round(hi / kJudgedIn);
  return s >= 0 && s <= h ? 'P' : 'F';
}

int16_t cal_ct_min_ti() {
  VELK_TRY(data_header(kRevision));
  ct_steps_reset("Sec");
  CtSteps& s = ct_steps();
  VELK_TRY(title_set(kTitle, nullptr));
  VELK_TRY(ct_send(kSetup));

  double readings[kReadings];
  char kept[100] = "";
  bool logged = false;
  for (double& r : readings) {
    ++s.step;
    // An out-of-limits reading does not leave the loop; it only sets the verdict and the failed
    // flag. All three values are needed for the spread.
    VELK_TRY(ct_measure(kMeasure, kTimeLo, kTimeHi, false));
    r = s.meas;
    // One record for the three readings: the first that failed, or the last.
    if (!logged && (s.verdict[0] == 'F' || &r == &readings[kReadings - 1])) {
      VELK_TRY(ct_log_step());
      // Formatted now because the next reading overwrites the shared record, while the screen is
      // only put up at the end.
      std::snprintf(kept, sizeof kept, kCtMeasLine, s.meas, s.lo, s.hi);
      logged = true;
    }
    // ct_measure sets F but never P, so without this a failed reading would also mark the
    // repeatability record. The failed flag stays set.
    std::snprintf(s.verdict, sizeof s.verdict, "P");
  }

  ++s.step;
  s.desc = kCtRepeatability;
  const auto [low, high] = std::minmax_element(readings, readings + kReadings);
  s.meas = *high - *low;
  s.lo = 0;
  s.hi = kRepeatHi;
  if (repeat_verdict(s.meas, s.hi) == 'F') {
    s.failed = -1;
    std::snprintf(s.verdict, sizeof s.verdict, "F");
  }
  char repeat[100];
  std::snprintf(repeat, sizeof repeat, kRepeatLine, s.meas, s.hi);
  VELK_TRY(title_set(s.failed ? kCtFailed : kCtPassed, nullptr));
  VELK_TRY(ct_log_step());
  const char* body[] = {kept, repeat, nullptr};
  VELK_TRY(wait_return(body));
  VELK_TRY(title_clear());
  return ct_finish();
}
