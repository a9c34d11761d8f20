// Tunes constant 337, the trace intensity autoset chooses, from the operator's judgement
// of the trace: visible without much halo. A constant outside its window may first be
// set to the window's middle.
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/cal/cal_lib.h"
#include "testlib/as_found.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::autoset_bright;
constexpr int kConstant = 337;
constexpr const char* kOutOfRange1 = "Autoset calconstant out of range.";
constexpr const char* kOutOfRange2 = "Shall I set it to its default level?";
constexpr const char* kIntensity = "Current intensity: %.2f. Is trace intensity level OK?";
constexpr const char* kIntensity2 = "Trace should be visible without much halo.";
constexpr const char* kStepRecord = "P;%d;%f;;;;;;Info Only - Calconstant %d;";
const char* const kYesNo[] = {"Yes", "No", nullptr};

[[nodiscard]] int16_t show_intensity(double c) {
  char line[100];
  std::snprintf(line, sizeof line, kIntensity, c);
  return title_set(line, kIntensity2);
}

}  // namespace

// `found` keeps the constant as read before anything is written, and both the as-found entry and
// the changed flag at the end rest on it. A reset to the window's middle therefore counts as a
// change even if the operator then accepts the trace at once.
int16_t autoset_bright() {
  VELK_TRY(data_header(kRevision));
  const CalWindow w = autoset_window(dut_model());
  float read = 0;
  VELK_TRY(get_calconst(kConstant, &read));
  const float found = read;
  as_foundf(kStepRecord, kConstant, static_cast<double>(found), kConstant);
  if (read < w.low || read > w.high) {
    VELK_TRY(title_set(kOutOfRange1, kOutOfRange2));
    // On a 58604 a constant of 1.5 lies below 1.8, so "Yes" writes (1.8 + 2.1) / 2 = 1.95. "No"
    // writes nothing and tuning starts from the value found.
    if (menu_select(kYesNo, 0) == 0) VELK_TRY(set_calconst(kConstant, (w.low + w.high) / 2));
  }

  VELK_TRY(dut_writef("trace1 desc:l1"));
  // Read again because the reset may have replaced the value: tuning must start from what the unit
  // now holds.
  VELK_TRY(get_calconst(kConstant, &read));
  double c = read;
  VELK_TRY(dut_writef("autoset start:all"));
  VELK_TRY(tune_by_eye(kAutosetJudgement, &c, show_intensity,
                       [](double v) { return set_calconst(kConstant, v); }));
  char record[120];
  std::snprintf(record, sizeof record, kStepRecord, kConstant, c, kConstant);
  VELK_TRY(Logd(record));
  // The as-left entry reuses the text just logged, so the two agree.
  as_left(record, c != static_cast<double>(found));
  return 0;
}
