// Verifies where the main and the two delayed triggers fire on the DUT's calibrated
// reference at -5, 0 and +5 divisions (plus slope) and at 0 divisions (minus slope).
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/trigger/trigger_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::int_trig_acc_pc;
constexpr const char* kTitle = "Internal Trigger Level Accuracy Verification";

constexpr const char* kSlopesPlus = "trm slope:plus;tr1d slope:plus;tr2d slope:plus";
constexpr const char* kSlopesMinus = "trm slope:minus;tr1d slope:minus;tr2d slope:minus";
constexpr const char* kSetUpMain[] = {"intensity main:10,delay:10",
                                      "trace1 desc:l1;chl1 sens:1.0,impedance:1e6",
                                      "trmain mode: norm,sens:high;",
                                      "setcvr attn/gnd:15;setcvr attn/gnd:11",
                                      "setcvr attn/gnd:3;setcvr attn/gnd:0", nullptr};
constexpr const char* kSetUpDelay1[] = {"tbmain time: 0.5;trace2 desc:trace1vswin1",
                                        "win1 delay:0;wtmode mode:trigger", nullptr};
constexpr const char* kSetUpDelay2[] = {"tbmain time: 0.5;trace2 desc:trace1vswin2",
                                        "win2 delay:0;wtmode mode:trigger", nullptr};
// Indexed by trigger number. The two delayed set-ups repeat neither the trace 1 set-up nor the
// relay commands, so they rely on the main entry having been sent first.
constexpr const char* const* kSetUps[] = {kSetUpMain, kSetUpDelay1, kSetUpDelay2};

constexpr double kDivisions = 5.0;
// Codes count from kDacZero: -5 divisions gives 2048 - 1025 = 1023 and +5 divisions gives 3073.
constexpr int kCodesPerDivision = 205;
constexpr int kDacZero = 2048;
constexpr const char* kDac = "setcvr dac: %d";
constexpr const char* kDacZeroCommand = "setcvr dac:2048";
constexpr const char* kRelaysOff = "setcvr attn/gnd:16";
constexpr const char* kCheckingTitle = "Checking %s trigger accuracy at %.1f divs.";
constexpr const char* kMinusTitle = "Checking %s minus slope trigger accuracy.";
constexpr const char* kRecord = "%c;%d;%.3f;divs;%.3f;divs;%.3f;divs;int trig acc;%s %.2f divs;";
constexpr const char* kTableHeader = "Level   Measured  Lo Limit  Hi Limit   Pass/Fail";
constexpr const char* kTableMinus = "Minus slope accuracy";
constexpr const char* kRow = "%4.1f    %6.3f    %6.3f    %6.3f       %c";
constexpr const char* kTriggersResult = "%s triggers %s";
// The same limits that int_trig_window gives for 0 divisions.
constexpr Window kMinusWindow = {-0.44f, 0.44f};

constexpr const char* kPassedTitle = "Trigger Level Accuracy PASSED";
constexpr const char* kPassedBody = "The trigger level accuracy test has finished and passed.";
constexpr const char* kFailedTitle = "Trigger Level Accuracy FAILED";
constexpr const char* kFailedBody = "The trigger level accuracy test has failed.";

// The result table of one trigger: header, three rows, the minus-slope line, its row.
struct ResultTable {
  // Each row holds 60 characters, the bound measure() passes to snprintf. The lines array points
  // into this same object, so a copied table would still show the rows of the original.
  char rows[4][60];
  const char* lines[7] = {kTableHeader, rows[0], rows[1], rows[2], kTableMinus, rows[3], nullptr};
};

// Searches from x with slope s, logs the step and fills its row; *verdict is 'P' or 'F'.
[[nodiscard]] int16_t measure(int t, float x, int s, Window w, int step, char* row,
                              char* verdict) {
  // m goes in as the centre of the search and comes back as the level found.
  float m = x;
  VELK_TRY(trig_search(&m, t, s));
  *verdict = in_window(m, w);
  char record[200];
  // The description closes with the level found on plus slope and with 0.00 on minus slope.
  std::snprintf(record, sizeof record, kRecord, *verdict, step, m, w.low, w.high,
                kTriggerNames[t], s > 0 ? m : 0.0);
  VELK_TRY(Logd(record));
  // row is a plain pointer here, so sizeof would give the pointer's size; 60 has to match the
  // columns of ResultTable::rows.
  std::snprintf(row, 60, kRow, x, m, w.low, w.high, *verdict);
  return 0;
}

}  // namespace

// A level outside its window sets a flag and the run goes on to the remaining levels and triggers,
// while a call that returns an error ends the run at once.
int16_t int_trig_acc_pc() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set(kTitle, nullptr));
  VELK_TRY(enhanced_cal());
  bool failed = false;
  for (int t = 0; t < 3; ++t) {
    const char* name = kTriggerNames[t];
    ResultTable table;
    bool trigger_failed = false;
    // The previous trigger's pass ended on minus slope, so plus has to be restored before the next
    // three levels.
    VELK_TRY(dut_writef("%s", kSlopesPlus));
    VELK_TRY(dut_write_all(kSetUps[t]));
    for (int k = 0; k < 3; ++k) {
      const float v = static_cast<float>((k - 1) * kDivisions);
      char title[80];
      std::snprintf(title, sizeof title, kCheckingTitle, name, v);
      VELK_TRY(title_set(title, nullptr));
      VELK_TRY(dut_writef(kDac, static_cast<int>(v * kCodesPerDivision + kDacZero)));
      delay_seconds(1);
      char verdict = 'P';
      // The step number carries the trigger in its tens: 0 to 2, 10 to 12 and 20 to 22 here, with
      // 3, 13 and 23 for the minus slope.
      VELK_TRY(measure(t, v, +1, int_trig_window(v), 10 * t + k, table.rows[k], &verdict));
      trigger_failed |= verdict == 'F';
    }
    char title[80];
    std::snprintf(title, sizeof title, kMinusTitle, name);
    VELK_TRY(title_set(title, nullptr));
    VELK_TRY(dut_writef("%s", kSlopesMinus));
    // The loop left the DAC at +5 divisions (3073); the minus-slope search is centred on 0 and
    // needs the reference back there.
    VELK_TRY(dut_writef("%s", kDacZeroCommand));
    delay_seconds(1);
    char verdict = 'P';
    VELK_TRY(measure(t, 0.0f, -1, kMinusWindow, 10 * t + 3, table.rows[3], &verdict));
    trigger_failed |= verdict == 'F';

    std::snprintf(title, sizeof title, kTriggersResult, name, trigger_failed ? "FAILED" : "PASSED");
    VELK_TRY(title_set(title, nullptr));
    // The rows start out uninitialised, so the table can be shown only now that all four
    // measurements have filled them.
    VELK_TRY(wait_return(table.lines));
    VELK_TRY(title_body_clear());
    failed |= trigger_failed;
  }
  // Sent before the overall verdict is shown, so a passed and a failed run both end with this
  // relay command.
  VELK_TRY(dut_writef("%s", kRelaysOff));
  if (failed) {
    VELK_TRY(title_set(kFailedTitle, nullptr));
    VELK_TRY(wait_return_line(kFailedBody));
    return test_failed();
  }
  VELK_TRY(title_set(kPassedTitle, nullptr));
  VELK_TRY(wait_return_line(kPassedBody));
  return 0;
}
