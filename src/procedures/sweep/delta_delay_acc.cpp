// Measures the accuracy of the unit's delta delay: for each delay range of the limits file,
// two windows on the delayed sweep are set ten intervals apart in turn, the operator aligns
// the signal's cycles in them with the horizontal delay knob, and the station reads the
// windows' delays back and judges their difference against the range's class.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dutlink/dut.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "logging/limits.h"
#include "procedures/sweep/timing_areas_lib.h"
#include "testlib/instrument_setup.h"
#include "procedures/sweep/timing_areas_menu.h"
#include "testlib/dut_format.h"
#include "testlib/eng_format.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Loads the delay ranges and their tolerance classes from the limits data, sets up the traces, and
// offers the ranges in a menu. A chosen range has the operator connect a signal and arrange the
// display, then goes through ten intervals. For each, the unit is sent two window delays, the
// operator aligns the cycles, and the delays read back give the measured difference. The range
// records carry data between the stages: their spec text is replaced by menu text early on, and
// the prompts and log records rely on that.
constexpr const char* kRevision = rev::delta_delay_acc;
constexpr const char* kTitle = "DELTA DELAY ACCURACY TEST";
// The menu is built under the sweep timing test's title line, with this test's own
// second line.
constexpr const char* kBuildTitle = "SWEEP TIMING ACCURACY TEST";
constexpr const char* kPreparing = "Preparing testing menu.....";
constexpr const char* kSelect = "Select the delay range to test.";

constexpr const char* kRangeKey = "delta_delay_acc";
constexpr const char* kClassKey = "h_delta_delay";
constexpr const char* kListEnd = "end";
constexpr int kMaxRanges = 60;
constexpr int kClassCount = 3;  // the first window's start, the fast and the slow class
constexpr int kIntervals = 10;

constexpr const char* kTraces =
    "TRMAIN coupling:ac;TRACE1 des:L;TRACE2 des:trace1 vs win1;TRACE3 des:trace1 vs win2";
constexpr const char* kIntensity = "INT main:%d,delay:%d";
constexpr const char* kTimebasesMagnified = "TBMAIN time:%e,mag:off;TBDELAY time:%e,mag:on";
constexpr const char* kTimebases = "TBMAIN time:%e,mag:off;TBDELAY time:%e,mag:off";
constexpr const char* kDisplayAuto = "TBDISPLAY view:delay,mux:auto";
constexpr const char* kDisplayAlt = "TBDISPLAY view:delay,mux:alt";
constexpr const char* kTriggerAuto = "TRMAIN mode:auto,slope:plus";
constexpr const char* kTriggerNorm = "TRMAIN mode:norm,slope:minus";
constexpr const char* kDelayKnob = "ABS 2,17";
constexpr const char* kWindows = "WIN1 delay:%le;WIN2 delay:%le;ABS 4,17";
constexpr const char* kWindowQuery = "WIN?";
constexpr const char* kWindowScan = "WIN1 DELAY:%lf;WIN2 DELAY:%lf";

constexpr const char* kRangeStep = "%s Delay Range Step";
constexpr const char* kUseSynthesizer = "Use RF Synthesizer at %sHz";
constexpr const char* kUseTimeMarks = "Use Time Mark Generator with %d%cs markers";
constexpr const char* kViewLines[] = {"Adjust DLY'D intensity to view delayed sweeps.",
                                      "Adjust Signal Standardizer for 4 to 6 div amplitude. ", "",
                                      "Position rising edge of delayed sweeps near center screen.",
                                      nullptr};
constexpr const char* kChecking = "Checking Delta Delay Accuracy:";
constexpr const char* kIntervalLine = "Checking %ss Delay Interval";
constexpr const char* kAlign = "Align cycles using the HORIZONTAL DELAY knob";
constexpr const char* kPassedLine = "PASSED %ss Delay Interval";
constexpr const char* kFailedLine = "FAILED %ss Delay Interval";
constexpr const char* kMeasLine = "meas=%ss, lospec=%ss, hispec=%ss";
constexpr const char* kStepRecord = "%c;%d;%1.4le;s;%1.4le;s;%1.4le;s;%s;";
constexpr const char* kAdvanceRepeat[] = {"Advance", "Repeat", nullptr};

// Used where the limits data can't be worked with: a range that doesn't decode, too few classes,
// or a tolerance that is too large. It ends the procedure rather than counting as a failed
// measurement.
[[nodiscard]] int16_t internal_error() {
  set_error_text(kDelayInternalError);
  return -1;
}

// Reads the ranges (CAL: first step number, interval) and puts each one's menu text in
// place of its spec number.
[[nodiscard]] int16_t prepare_ranges(SpecRecord* ranges, int* count) {
  const std::string instrument = log_ident().instrument.value_or("");
  int n = 0;
  VELK_TRY(num_list(kRangeKey, ranges, kMaxRanges, &n));
  *count = 0;
  // The list ends at the "end" record or after n records, whichever comes first. Two ranges
  // followed by "end" give a count of 2, so the end marker never becomes a menu entry.
  for (int i = 0; i < n && std::strcmp(ranges[i].spec, kListEnd) != 0; ++i) {
    VELK_TRY(eis_record(instrument.c_str(), ranges[i]));
    DelaySpec s;
    if (!delay_spec_decode(ranges[i].spec, &s)) return internal_error();
    // Must come after eis_record() and the decoding, which both need the original spec number that
    // is overwritten here.
    delay_menu_text(s, ranges[i].spec, sizeof ranges[i].spec);
    ++*count;
  }
  return 0;
}

[[nodiscard]] int16_t prepare_classes(SpecRecord* classes) {
  const std::string instrument = log_ident().instrument.value_or("");
  int n = 0;
  VELK_TRY(num_list(kClassKey, classes, kClassCount, &n));
  // All three classes are needed: measure_interval() takes the first window's start from
  // classes[0] and indexes the array for the tolerance class.
  if (n < kClassCount) return internal_error();
  for (int i = 0; i < n; ++i)
    VELK_TRY(eis_limits(instrument.c_str(), classes[i].spec, "AUDIT", classes[i].audit_lo,
                        classes[i].audit_hi));
  return 0;
}

[[nodiscard]] int16_t signal_prompt(const char* area, double t) {
  DelaySpec s;
  // Here area is the menu text written by prepare_ranges(), not a spec number, so that text must
  // remain decodable by delay_area_decode().
  if (!delay_area_decode(area, &s)) return internal_error();
  char line[80];
  if (delay_uses_rf(t))
    std::snprintf(line, sizeof line, kUseSynthesizer, eng_format(1 / t, 2));
  else
    std::snprintf(line, sizeof line, kUseTimeMarks, s.number, s.unit);
  // The synthesizer is set to the frequency whose period is t: t = 2e-9 gives 1 / 2e-9 = 5e8 Hz,
  // one cycle per interval.
  if (delay_uses_rf(t)) return synth_setup_line(line, 1 / t, 0);
  // Turns the decoded number and unit letter into seconds: 5 and 'u' give 5 * 1e-6 = 5e-6. A
  // letter other than n, u or m counts as whole seconds.
  const double prefix = s.unit == 'n' ? 1e-9 : s.unit == 'u' ? 1e-6 : s.unit == 'm' ? 1e-3 : 1;
  return markers_setup_line(line, s.number * prefix);
}

[[nodiscard]] int16_t timebase_setup(double t) {
  const int intensity = sweep_intensity(log_ident().instrument.value_or("").c_str(), 1, t);
  VELK_TRY(dut_writef(kIntensity, intensity, intensity));
  // Both branches run the delayed sweep ten times faster than the main one: either at t with the
  // magnifier on, or directly at t / 10. For t = 1e-6 that is 1e-7 per division.
  if (delay_magnified(t))
    VELK_TRY(dut_writef(kTimebasesMagnified, t, t));
  else
    VELK_TRY(dut_writef(kTimebases, t, t / 10));
  VELK_TRY(DutWrite(delay_mux_auto(t) ? kDisplayAuto : kDisplayAlt));
  VELK_TRY(DutWrite(delay_trigger_auto(t) ? kTriggerAuto : kTriggerNorm));
  VELK_TRY(DutWrite(kDelayKnob));
  // Waits for the operator to finish the display before the first interval is measured.
  return wait_return(kViewLines);
}

[[nodiscard]] int16_t read_windows(double* w1, double* w2) {
  return dut_query(kDelayInternalError, kWindowQuery, kWindowScan, w1, w2);
}

[[nodiscard]] int16_t show_result(const char* interval, char verdict, double value, double low,
                                  double high) {
  char line1[80], line2[120], meas[32], lo[32], hi[32];
  std::snprintf(line1, sizeof line1, verdict == 'P' ? kPassedLine : kFailedLine, interval);
  // Each text is copied out before the next eng_format() call, so the line built below doesn't
  // depend on an earlier result staying valid.
  std::snprintf(meas, sizeof meas, "%s", eng_format(value, 4));
  std::snprintf(lo, sizeof lo, "%s", eng_format(low, 4));
  std::snprintf(hi, sizeof hi, "%s", eng_format(high, 4));
  std::snprintf(line2, sizeof line2, kMeasLine, meas, lo, hi);
  return title_set(line1, line2);
}

// Measures interval i until the operator advances; *failed is set when the accepted
// measurement failed.
[[nodiscard]] int16_t measure_interval(const SpecRecord& range, const SpecRecord* classes, int i,
                                       bool* failed) {
  // In a range record cal_hi holds the interval in seconds and cal_lo the number of the first
  // step.
  const double t = range.cal_hi;
  const double expected = delay_expected(t, i);
  char interval[32];
  std::snprintf(interval, sizeof interval, "%s", eng_format(expected, 2));
  char line2[80];
  std::snprintf(line2, sizeof line2, kIntervalLine, interval);
  const DelayWindows w = delay_windows(t, classes[0].audit_lo, i);
  for (;;) {
    VELK_TRY(title_set(kChecking, line2));
    // Sent again on every pass, so Repeat starts from the calculated window positions and not from
    // where the knob was left.
    VELK_TRY(dut_writef(kWindows, w.win1, w.win2));
    VELK_TRY(wait_return_line(kAlign));
    double w1 = 0, w2 = 0;
    VELK_TRY(read_windows(&w1, &w2));
    // Only the difference is judged, so an offset common to both windows cancels: 1.2e-6 and
    // 6.2e-6 give 5.0e-6.
    const double measured = w2 - w1;
    const SpecRecord& cls = classes[delay_class_index(t)];
    const double tolerance = delay_tolerance(t, i, cls.audit_lo, cls.audit_hi);
    if (tolerance > kDelayMaxTolerance) return internal_error();
    // The limits lie evenly around the expected delay: 5e-6 with a tolerance of 1e-8 gives 4.99e-6
    // to 5.01e-6.
    const double low = expected - tolerance, high = expected + tolerance;
    const char verdict = spec_verdict(measured, low, high);
    VELK_TRY(show_result(interval, verdict, measured, low, high));
    // The second argument is the index of Advance after a pass and of Repeat after a failure. The
    // operator may still advance on a failure; a repeated measurement is dropped without being
    // logged.
    if (menu_select(kAdvanceRepeat, verdict == 'P' ? 0 : 1) == 0) {
      char record[300];
      // Step numbers run on from the range's first one: with cal_lo = 11 the ten intervals are
      // logged as 11 to 20.
      std::snprintf(record, sizeof record, kStepRecord, verdict, static_cast<int>(range.cal_lo) + i,
                    measured, low, high, range.spec);
      VELK_TRY(Logd(record));
      // Set but never cleared here, so a later interval that passes can't hide an earlier failure.
      if (verdict == 'F') *failed = true;
      return 0;
    }
  }
}

[[nodiscard]] int16_t run_range(const SpecRecord& range, const SpecRecord* classes, bool* failed) {
  char line2[80];
  std::snprintf(line2, sizeof line2, kRangeStep, range.spec);
  VELK_TRY(title_set(kTitle, line2));
  const double t = range.cal_hi;
  // A range the classes do not cover is refused before the operator sets anything up.
  if (!delay_range_ok(t)) return internal_error();
  VELK_TRY(signal_prompt(range.spec, t));
  VELK_TRY(timebase_setup(t));
  // An interval out of tolerance doesn't end the loop; a non-zero status does.
  for (int i = 0; i < kIntervals; ++i) VELK_TRY(measure_interval(range, classes, i, failed));
  return 0;
}

}  // namespace

int16_t delta_delay_acc() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set(kBuildTitle, kPreparing));
  SpecRecord ranges[kMaxRanges];
  int count = 0;
  VELK_TRY(prepare_ranges(ranges, &count));
  SpecRecord classes[kClassCount];
  VELK_TRY(prepare_classes(classes));

  // Sent once, as the trace setup is the same for all ranges, and after the limits data has been
  // read, so unusable data ends the procedure before this command.
  VELK_TRY(DutWrite(kTraces));
  return entry_menu(kTitle, kSelect, ranges, count, nullptr,
                    [&](const SpecRecord& range, bool* failed) {
                      // The callback refers to the local classes array, so it must not be called
                      // after this function has returned.
                      return run_range(range, classes, failed);
                    });
}
