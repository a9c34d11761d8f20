// Measures the timing accuracy of the unit's main and delayed sweeps against a time-mark
// generator or an RF synthesizer: the areas come from the limits file, the operator puts
// the cursors on crossings of the signal and counts the cycles between them, the station
// reads the cursor delta and judges it against the sweep's accuracy class.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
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

// Loads the areas and accuracy classes once, sets coupling and cursors, and hands the areas to a
// menu that runs the chosen one. Running an area prompts for its signal and then measures its
// portions in order: set up the unit, take the cycle count, work out the expected time, read the
// cursors and judge. Two results travel separately: return codes carry errors and stop the run,
// while a failed measurement only sets the failed flag and lets the next portion go on.
// Preparation overwrites each area's spec key with its menu text, and later steps read the sweep
// letter from that text, so the limits must be fetched first.
constexpr const char* kRevision = rev::sweep_timing_acc;
constexpr const char* kTitle = "SWEEP TIMING ACCURACY TEST";
constexpr const char* kPreparing = "Preparing test menu....";
constexpr const char* kSelect = "Select the sweep area to test.";

// The areas and classes are always those of the 58604's limits file.
constexpr const char* kLimitsBase = "58604";
constexpr const char* kAreaKey = "sweep_timing_acc";
constexpr const char* kClassKey = "h_sweeps_CON_x1";
// The area list may close with this entry; it stops the loading and does not become a menu item.
constexpr const char* kListEnd = "end";
constexpr int kMaxAreas = 60;
constexpr int kClassCount = 6;

constexpr const char* kClearAll = "CLEAR ALL";
constexpr const char* kCoupling = "TRMAIN COUPLING:AC";
// Starts the cursors 8 divisions apart, at -4 and 4. This is sent once before the menu, and the
// operator moves them from there for each measurement.
constexpr const char* kCursors = "H1ABS DIV:-4;H2ABS DIV:4;CURSOR HORIZ;abstouch 1,17";
constexpr const char* kMainSetup = "TRACE1 des:%s;TBMAIN time:%e,mag:%s,pos:%f;TRMAIN mode:%s";
// Takes two times, main first and delayed second, where the main setup takes one. The arguments in
// portion_setup must keep this order.
constexpr const char* kDelayedSetup =
    "TRACE1 des:%s;TRACE2 des:TRACE1 vs WIN1;TBMAIN time:%e;TBDELAY time:%e,mag:%s,pos:%f;"
    "TBDISPLAY view:delay;TRMAIN mode:%s";
constexpr const char* kTraceSource = "L";
constexpr const char* kIntensity = "INT main:%d,delay:%d";
constexpr const char* kHdeltaQuery = "HDELTA? COORD";
constexpr const char* kHdeltaScan = "HDELTA COORD:%lf";
constexpr const char* kDataQuery = "INTEN? main,delay;TBMAIN?pos;TBDELAY?pos";

constexpr const char* kAreaStep = "%s STEP";
constexpr const char* kPortionStep = "%s SWEEP PORTION: %s STEP";
constexpr const char* kUseTimeMarks = "Use Time Mark Generator with %ss markers";
constexpr const char* kUseSynthesizer = "Use RF Synthesizer at %sHz";
constexpr const char* kCycleLines[] = {"Adjust DUT MAIN or DLY'D intensity if necessary.",
                                       "",
                                       "Adjust the cursors to crossings of the waveform on",
                                       "the center horizontal graticule line.",
                                       "",
                                       "Enter the number of complete waveform cycles being",
                                       "measured and press carriage return.",
                                       ""};
constexpr const char* kExcludeLine = "** EXCLUDE FIRST 4 DIVS ON LEFT X10 MAG STEPS **";
constexpr const char* kPassedLine = "PASSED %s";
constexpr const char* kFailedLine = "FAILED %s";
constexpr const char* kMeasLine = "meas=%ss, lospec=%ss, hispec=%ss";
// Verdict, step number, measured value, low and high limit, area text with portion letter, then
// the unit's state as it was read.
constexpr const char* kStepRecord = "%c;%d;%1.3le;s;%1.4e;s;%1.4e;s;%s,%c, DATA:%s;";
// The position matters: measure_portion treats 0 as Advance and preselects 1, Repeat, after a
// failure. The null pointer ends the list.
constexpr const char* kAdvanceRepeat[] = {"Advance", "Repeat", nullptr};

// The area's limits: CAL (first step number, time per division), AUDIT (magnification,
// marker period).
[[nodiscard]] int16_t read_area(SpecRecord& r) {
  // A limits line such as "10nMu 110 10e-9 0 0 1 10e-9" gives step number 110 and 10 ns per
  // division from CAL, and magnification 1 with a 10 ns marker period from AUDIT.
  VELK_TRY(eis_limits(kLimitsBase, r.spec, "CAL", r.cal_lo, r.cal_hi));
  return eis_limits(kLimitsBase, r.spec, "AUDIT", r.audit_lo, r.audit_hi);
}

// Reads the areas and puts each one's menu text in place of its spec number.
[[nodiscard]] int16_t prepare_areas(SpecRecord* areas, int* count) {
  int n = 0;
  VELK_TRY(num_list(kAreaKey, areas, kMaxAreas, &n));
  *count = 0;
  // Stops at the end entry or after n entries, whichever comes first. The count grows only after
  // an area is complete, so it leaves out the end entry.
  for (int i = 0; i < n && std::strcmp(areas[i].spec, kListEnd) != 0; ++i) {
    // Must come before the menu text is written, because the spec is still the key for the lookup
    // here.
    VELK_TRY(read_area(areas[i]));
    SweepSpec s;
    // Decoding into a separate struct lets the next call write the menu text over the very buffer
    // the spec came from. A spec that cannot be decoded ends the whole test, not just this area.
    if (!sweep_spec_decode(areas[i].spec, &s)) return test_internal_error();
    sweep_menu_text(s, areas[i].spec, sizeof areas[i].spec);
    ++*count;
  }
  return 0;
}

[[nodiscard]] int16_t prepare_classes(SpecRecord* classes, int* count) {
  VELK_TRY(num_list(kClassKey, classes, kClassCount, count));
  // Only the AUDIT pair is read, as it holds the two numbers sweep_tolerance takes for a class.
  // Unlike the area list, this one has no end entry to look for.
  for (int i = 0; i < *count; ++i)
    VELK_TRY(eis_limits(kLimitsBase, classes[i].spec, "AUDIT", classes[i].audit_lo,
                        classes[i].audit_hi));
  return 0;
}

[[nodiscard]] int16_t signal_prompt(const SweepSignal& s) {
  char line[80];
  // The formatted value carries its own prefix, so 10e-9 reads "10ns markers" and 100e6 reads
  // "100MHz".
  if (s.time_marks)
    std::snprintf(line, sizeof line, kUseTimeMarks, eng_format(s.value, 1));
  else
    std::snprintf(line, sizeof line, kUseSynthesizer, eng_format(s.value, 3));
  if (s.time_marks) return markers_setup_line(line, s.value);
  return synth_setup_line(line, s.value, 0);
}

// Time base, trigger and intensity of one portion of an area.
[[nodiscard]] int16_t portion_setup(const SpecRecord& area, char portion) {
  const double t = area.cal_hi;
  const int m = static_cast<int>(area.audit_lo);
  const char sweep = sweep_area_letter(area.spec);
  // The letter is taken from the menu text, so this works only on areas that prepare_areas has
  // finished.
  if (sweep == 0) return test_internal_error();
  const char* mode = sweep_trigger_mode(t);
  const char* magnifier = m == 1 ? "OFF" : "ON";
  const double position = sweep_portion_position(t, m, portion);
  // For a delayed area the main sweep runs at twice the time per division of the delayed one: 10
  // ns delayed goes with 20 ns main. The area's own time and magnification then apply to the
  // delayed sweep.
  if (sweep == 'M')
    VELK_TRY(dut_writef(kMainSetup, kTraceSource, t, magnifier, position, mode));
  else
    VELK_TRY(dut_writef(kDelayedSetup, kTraceSource, 2 * t, t, magnifier, position, mode));
  // An instrument that is not known counts as an empty name. The temporary string lives until the
  // call ends, so its c_str() stays valid for it. Main and delayed get the same intensity.
  const int intensity = sweep_intensity(log_ident().instrument.value_or("").c_str(), m, t);
  return dut_writef(kIntensity, intensity, intensity);
}

// The cursor delta the unit reads, made positive.
[[nodiscard]] int16_t read_hdelta(double* value) {
  // The operator may place the cursors in either order; a reading of -80 ns counts as 80 ns, to
  // match an expected value built from a positive cycle count.
  VELK_TRY(dut_query(kTestInternalError, kHdeltaQuery, kHdeltaScan, value));
  *value = std::fabs(*value);
  return 0;
}

[[nodiscard]] int16_t show_result(const char* step_title, char verdict, double value, double low,
                                  double high) {
  char line1[120], line2[120], meas[32], lo[32], hi[32];
  std::snprintf(line1, sizeof line1, verdict == 'P' ? kPassedLine : kFailedLine, step_title);
  // Each formatted number is copied before the next is made, so the line does not rely on
  // eng_format keeping three results at once.
  std::snprintf(meas, sizeof meas, "%s", eng_format(value, 4));
  std::snprintf(lo, sizeof lo, "%s", eng_format(low, 5));
  std::snprintf(hi, sizeof hi, "%s", eng_format(high, 5));
  std::snprintf(line2, sizeof line2, kMeasLine, meas, lo, hi);
  return title_set(line1, line2);
}

// Measures one portion until the operator advances; *failed is set when the accepted
// measurement failed.
[[nodiscard]] int16_t measure_portion(const SpecRecord& area, const SpecRecord* classes,
                                      int class_count, int index, bool* failed) {
  const char portion = kPortionLetters[index];
  const double t = area.cal_hi, m = area.audit_lo;
  // Cuts the magnification to a whole number just as portion_setup does, so the step title and the
  // magnifier setting agree.
  const bool magnified = static_cast<int>(m) != 1;
  const SweepSignal signal = sweep_signal(t, m, area.audit_hi);
  char step_title[80];
  if (magnified)
    std::snprintf(step_title, sizeof step_title, kPortionStep, sweep_portion_name(portion),
                  area.spec);
  else
    std::snprintf(step_title, sizeof step_title, kAreaStep, area.spec);
  // Copied into a vector because the left portion of a magnified area gets one more line. The null
  // pointer must be added last, as input_number receives only the start of the list.
  std::vector<const char*> lines(std::begin(kCycleLines), std::end(kCycleLines));
  if (magnified && portion == 'L') lines.push_back(kExcludeLine);
  lines.push_back(nullptr);
  // Setup and title are sent again on each round, so Repeat starts from the portion's own position
  // and intensity and not from what the operator left behind.
  for (;;) {
    VELK_TRY(portion_setup(area, portion));
    VELK_TRY(title_set(kTitle, step_title));
    double cycles = 0;
    VELK_TRY(input_number(lines.data(), &cycles));
    // For example, 8 cycles with k = 1 and e = 10 ns give an expected delta of 80 ns.
    const double expected = cycles * signal.k * signal.e;
    const int cls = sweep_class_index(t, magnified);
    // Checked against the number of classes actually read, since the file may list fewer than the
    // table can hold.
    if (cls < 0 || cls >= class_count) return test_internal_error();
    const double tolerance =
        sweep_tolerance(expected, signal.e, classes[cls].audit_lo, classes[cls].audit_hi);
    // A tolerance above the limit ends the test as an internal error before anything is judged.
    if (tolerance > kSweepMaxTolerance) return test_internal_error();
    // The limits lie evenly around the expected time: 80 ns with a tolerance of 2.4 ns gives 77.6
    // to 82.4 ns.
    const double low = expected - tolerance, high = expected + tolerance;
    double value = 0;
    // Read after the cycle count is entered, when the cursors are in their final place.
    VELK_TRY(read_hdelta(&value));
    const char verdict = spec_verdict(value, low, high);
    if (verdict == 'F') {
      beep();
      beep();
    }
    VELK_TRY(show_result(step_title, verdict, value, low, high));
    char data[200];
    VELK_TRY(DutWrite(kDataQuery));
    VELK_TRY(DutRead(data));
    // The step number is the area's first number plus the portion index, so an area starting at
    // 110 records its second portion as 111.
    char record[700];
    std::snprintf(record, sizeof record, kStepRecord, verdict,
                  static_cast<int>(area.cal_lo) + index, value, low, high, area.spec, portion,
                  data);
    // Enter alone advances after a pass and repeats otherwise. The record is logged only on
    // Advance, so repeated attempts leave no entry. The flag is only ever set, so a later pass
    // does not clear an earlier portion's failure.
    if (menu_select(kAdvanceRepeat, verdict == 'P' ? 0 : 1) == 0) {
      VELK_TRY(Logd(record));
      if (verdict == 'F') *failed = true;
      return 0;
    }
  }
}

[[nodiscard]] int16_t run_area(const SpecRecord& area, const SpecRecord* classes, int class_count,
                               bool* failed) {
  char line2[80];
  std::snprintf(line2, sizeof line2, kAreaStep, area.spec);
  VELK_TRY(title_set(kTitle, line2));
  if (!sweep_area_text_ok(area.spec)) return test_internal_error();
  // A magnification below 1 would divide the sweep by nothing.
  if (area.audit_lo < 1) return test_internal_error();
  // Asked once per area: the signal depends on time, magnification and marker period, which all
  // its portions share.
  VELK_TRY(signal_prompt(sweep_signal(area.cal_hi, area.audit_lo, area.audit_hi)));
  const int portions = sweep_portion_count(area.cal_hi, area.audit_lo);
  // An error ends the area at once, while a failed portion does not keep the rest from being
  // measured.
  for (int i = 0; i < portions; ++i)
    VELK_TRY(measure_portion(area, classes, class_count, i, failed));
  return 0;
}

}  // namespace

int16_t sweep_timing_acc() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set(kTitle, kPreparing));
  SpecRecord areas[kMaxAreas];
  int count = 0;
  VELK_TRY(prepare_areas(areas, &count));
  SpecRecord classes[kClassCount];
  int class_count = 0;
  VELK_TRY(prepare_classes(classes, &class_count));

  VELK_TRY(DutWrite(kCoupling));
  VELK_TRY(DutWrite(kCursors));
  // The class table is read once and reaches each run through the capture, by reference; it lives
  // in this function, which outlasts the menu.
  return entry_menu(kTitle, kSelect, areas, count, kClearAll,
                    [&](const SpecRecord& area, bool* failed) {
                      return run_area(area, classes, class_count, failed);
                    });
}
