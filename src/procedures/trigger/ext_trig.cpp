// Checks the trigger levels of the external trigger inputs (EXT and EXT/5 of the main and
// the delayed trigger) on the DUT's reference and, when the operator wants, re-adjusts
// their gain and offset constants until they are within their windows.
#include <cstdio>

#include "testlib/as_found.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "procedures/trigger/trigger_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Takes the operator's choice of inputs and works through a table of them, one after another. For
// each input, four trigger levels are searched into an array p, which is then judged on screen,
// used to correct the gain and offset constants if the operator wants that, and logged. The array
// holds levels before scaling, so whoever shows or judges them multiplies by the input's scale.
// Measuring must come before judging, and a correction is followed by a new measurement.
constexpr const char* kRevision = rev::ext_trig;

constexpr const char* kSetUp[] = {"TRMAIN COUPLING:DC,SENSITIVITY:HIGH,MODE:NORM",
                                  "TR1DELAY COUPLING:DC,SENSITIVITY:HIGH", "TRACE1 DESC:L1,VPOS:1",
                                  "TRACE2 DESC:TRACE1VSWIN1,VPOS:-1",
                                  "WIN1 DELAY:0;WTMODE MODE:TRIGGER", nullptr};
constexpr const char* kWhichTitle = "Which trigger to you wish to verify/calibrate?";
constexpr const char* kWhichMenu[] = {"All Ext Trigger Inputs", "A EXT Inputs", "B EXT Inputs",
                                      nullptr};
constexpr const char* kRelaysOff = "SETCVR ATTN/GND:16";

// One external input.
struct Input {
  const char* title;
  // At most two commands, since the list must end with a null pointer.
  const char* set_up[3];
  int trigger;  // 0 TRMAIN, 1 TR1DELAY
  const char* input;
  float resolution;
  // Factor between the levels in p and the volts shown: 0.4 on an EXT/5 input is displayed as 2.0
  // V. It also selects the relay list and enters the record number.
  float scale;
  // Numbers of the calibration constants passed to get_calconst and set_calconst.
  int gain_constant, offset_constant;
};
// The order matters. kChoices addresses this table by index, and the last entry sets only the
// sources, relying on the time bases and slope its predecessor has set.
constexpr Input kInputs[] = {
    {"CHECKING TRMAIN EXT/1", {"trmain source:ext", nullptr}, 0, "EXT", 0.0005f, 1, 93, 103},
    {"CHECKING TRMAIN EXT/5", {"trmain source:ext/5", nullptr}, 0, "EXT/5", 0.0025f, 5, 94, 104},
    {"CHECKING TR1DELAY EXT/1",
     {"tbmain time:0.5;trmain slope:plus,source:ext", "tbdelay time:0.2;tr1delay source:ext",
      nullptr},
     1, "EXT", 0.0005f, 1, 95, 105},
    {"checking trdelay ext/5",
     {"trmain source:ext/5;tr1delay source:ext/5", nullptr},
     1, "EXT/5", 0.0025f, 5, 96, 106},
};
// The inputs of each menu choice.
struct Choice {
  int first, count;
};
// Indexed by the menu choice, so it must keep the order of kWhichMenu. {2, 2} runs the two
// TR1DELAY inputs.
constexpr Choice kChoices[] = {{0, 4}, {0, 2}, {2, 2}};

constexpr const char* kRelaysX1[] = {"setcvr attn/gnd:15", "setcvr attn/gnd:11",
                                     "setcvr attn/gnd:4", "setcvr attn/gnd:1", nullptr};
constexpr const char* kRelaysX5[] = {"setcvr attn/gnd:3", "setcvr attn/gnd:2", nullptr};

// The measuring points, in measuring and display order.
struct Point {
  int dac;
  float nominal;
  int slope;
};
// The outer codes lie 1638 counts on either side of 2048, matching +0.4 and -0.4. The minus-slope
// point must stay last, because judge prints row 3 under the minus-slope heading.
constexpr Point kPoints[] = {{3686, 0.4f, 1}, {2048, 0.0f, 1}, {410, -0.4f, 1}, {2048, 0.0f, -1}};
constexpr const char* kDac = "setcvr dac: %d";
constexpr const char* kSlopeMinus = "trm slop:minus;tr1d slop:minus";
constexpr const char* kSlopePlus = "trm slop:plus;tr1d slop:plus";
constexpr const char* kGetting = "Getting trigger level at %.1fV";

constexpr const char* kTableHeader = "Level   Measured    Lo Spec   Hi Spec  Pass/Fail";
constexpr const char* kTableMinus = "Minus Slope accuracy";
constexpr const char* kRow = "%4.1fV    %7.4fV   %6.3fV   %6.3fV    %s";
constexpr const char* kInterimTitle = "%s %s INTERIM ACCURACY";
constexpr const char* kResultTitle = "%s %s ACCURACY %s";
constexpr const char* kReadjustTitle = "Do You wish to readjust?";
constexpr const char* kMenuYesNo[] = {"Yes", "No", nullptr};
constexpr const char* kRecord = "%c;%d;%7.4f;Volts;%6.3f;Volts;%6.3f;Volts;%s %s;";
constexpr const char* kFailedSpecs = "%s %s ACCURACY FAILED SPECS";

// The judgement's answer state.
enum Answer { kAsk = 0, kInterim = -1, kFinal = 1 };

// The four levels of one input.
[[nodiscard]] int16_t measure(const Input& in, float p[4]) {
  VELK_TRY(dut_write_all(in.scale == 1 ? kRelaysX1 : kRelaysX5));
  for (int i = 0; i < 4; ++i) {
    const Point& pt = kPoints[i];
    VELK_TRY(dut_writef(kDac, pt.dac));
    delay_seconds(1);
    VELK_TRY(dut_writef("%s", pt.slope < 0 ? kSlopeMinus : kSlopePlus));
    char line[60];
    std::snprintf(line, sizeof line, kGetting, pt.nominal * in.scale);
    VELK_TRY(body_show_line(line));
    // In and out: the search gets the nominal level as its start and leaves the level it found,
    // still unscaled.
    p[i] = pt.nominal;
    VELK_TRY(ext_trig_search(&p[i], in.trigger, pt.slope, in.resolution, in.scale));
  }
  return 0;
}

// Shows the four results in the answer state; *flag becomes -1 when any point fails.
// In the ask state *answer is the operator's choice (0 readjust, 1 not).
[[nodiscard]] int16_t judge(const Input& in, const float p[4], int state, int* flag, int* answer) {
  char rows[4][100];
  *flag = 0;
  for (int i = 0; i < 4; ++i) {
    const double measured = static_cast<double>(p[i]) * in.scale;
    const Window w = ext_trig_window(kPoints[i].nominal, in.scale);
    const char v = in_window(measured, w);
    if (v == 'F') *flag = -1;
    // As-found values are recorded in the ask state only, before a constant has been changed. The
    // numbering is the one log_points uses.
    if (state == kAsk)
      as_foundf(kRecord, v, (in.trigger == 0 ? 10 : 20) + static_cast<int>(in.scale) + i,
                measured, w.low, w.high, kTriggerHeaders[in.trigger], in.input);
    // While adjusting, the rows read INTERIM whatever the verdict; a failed point still sets the
    // flag.
    std::snprintf(rows[i], sizeof rows[i], kRow, kPoints[i].nominal * in.scale, measured, w.low,
                  w.high, state == kInterim ? "INTERIM" : v == 'P' ? "PASS" : "FAIL");
  }
  const char* table[] = {kTableHeader, rows[0], rows[1], rows[2], kTableMinus, rows[3], nullptr};
  const char* header = kTriggerHeaders[in.trigger];
  char title[80];
  if (state == kInterim)
    std::snprintf(title, sizeof title, kInterimTitle, header, in.input);
  else
    std::snprintf(title, sizeof title, kResultTitle, header, in.input,
                  *flag == 0 ? "PASSED" : "FAILED");
  VELK_TRY(title_set(title, nullptr));
  // Interim results stay for a second without a key, so the adjustment runs on by itself. The
  // other states wait for Return.
  if (state == kInterim) {
    VELK_TRY(body_show(table));
    delay_seconds(1);
  } else {
    VELK_TRY(wait_return(table));
  }
  if (state == kAsk) {
    VELK_TRY(title_set(kReadjustTitle, nullptr));
    *answer = menu_select(kMenuYesNo, static_cast<int16_t>(*flag));
    VELK_TRY(title_body_clear());
  }
  return 0;
}

// Logs the four points; -1 with the input's error text when any failed.
[[nodiscard]] int16_t log_points(const Input& in, const float p[4], bool adjusted) {
  const char* header = kTriggerHeaders[in.trigger];
  // Record numbers do not overlap: TRMAIN EXT gives 10 + 1 + i = 11 to 14 and EXT/5 gives 15 to
  // 18; TR1DELAY gives 21 to 24 and 25 to 28.
  const int base = (in.trigger == 0 ? 10 : 20) + static_cast<int>(in.scale);
  bool failed = false;
  for (int i = 0; i < 4; ++i) {
    const double measured = static_cast<double>(p[i]) * in.scale;
    const Window w = ext_trig_window(kPoints[i].nominal, in.scale);
    const char v = in_window(measured, w);
    failed |= v == 'F';
    char record[200];
    std::snprintf(record, sizeof record, kRecord, v, base + i, measured, w.low, w.high, header,
                  in.input);
    VELK_TRY(Logd(record));
    as_left(record, adjusted);
  }
  // Reported after the loop, so the four points are logged even if the first one failed.
  if (failed) return error_textf(kFailedSpecs, header, in.input);
  return 0;
}

// Checks one input and re-adjusts it when the operator asks to.
[[nodiscard]] int16_t check_input(const Input& in) {
  VELK_TRY(title_set(in.title, nullptr));
  VELK_TRY(dut_write_all(in.set_up));
  float p[4];
  int flag = 0, answer = 1;
  VELK_TRY(measure(in, p));
  VELK_TRY(judge(in, p, kAsk, &flag, &answer));
  // Any answer but "Yes" logs the first measurement as it stands, marked as not adjusted.
  if (answer != 0) return log_points(in, p, false);
  // Re-adjusted until the interim judgement passes, or kExtReadjustPasses times: a unit
  // whose constants do not converge ends with its final judgement failed.
  int pass = 0;
  // The body runs at least once, so an input that passed is still adjusted when the operator asks
  // for it.
  do {
    // Left before the constants are touched again, so p and flag still belong to the constants now
    // set.
    if (pass++ == kExtReadjustPasses) break;
    float gain = 0, offset = 0;
    VELK_TRY(get_calconst(in.gain_constant, &gain));
    VELK_TRY(get_calconst(in.offset_constant, &offset));
    // Worked out from the latest p and applied to the constants just read, so corrections build up
    // from pass to pass. A gain factor of 1 and an offset of 0 V would leave both constants
    // unchanged.
    const ExtCorrection c = ext_correction(p);
    VELK_TRY(set_calconst(in.gain_constant, gain * c.gain_factor));
    VELK_TRY(set_calconst(in.offset_constant, offset - c.offset_volts * kExtOffsetCounts));
    VELK_TRY(measure(in, p));
    VELK_TRY(judge(in, p, kInterim, &flag, &answer));
  } while (flag != 0);
  // Judges the same p again without measuring, this time with PASS or FAIL and a wait for Return.
  VELK_TRY(judge(in, p, kFinal, &flag, &answer));
  return log_points(in, p, true);
}

}  // namespace

int16_t ext_trig() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(enhanced_cal());
  VELK_TRY(dut_write_all(kSetUp));
  VELK_TRY(title_set(kWhichTitle, nullptr));
  const int choice = menu_select(kWhichMenu, 0);
  if (choice < 0 || choice > 2) {
    return test_internal_error();
  }
  // An input that ends in failure returns -1 and stops the run, so the inputs after it are not
  // checked.
  for (int i = 0; i < kChoices[choice].count; ++i)
    VELK_TRY(check_input(kInputs[kChoices[choice].first + i]));
  // Maps whatever dut_writef returns other than -1 to 0.
  return dut_writef("%s", kRelaysOff) == -1 ? -1 : 0;
}
