// Tunes constant 130, the dot's intensity during the "triggers" autocal, from the
// operator's judgement of the dot: visible, without a halo.
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/cal/cal_lib.h"
#include "testlib/as_found.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/screen.h"

namespace {

// Reads the constant from the unit, records it as found, lets the operator adjust it by repeated
// judgement, then logs and records the value left. Tuning works through two callbacks, one that
// runs the autocal while the dot is watched and one that writes a trial value to the unit.
constexpr const char* kRevision = rev::autocal_bright;
constexpr int kConstant = 130;
constexpr const char* kRoutine = "triggers";
constexpr const char* kWatch1 = "Watch DUT crt for a \"dot\" during cal.  The dot should";
constexpr const char* kWatch2 = "be visible without a \"halo\".";
constexpr const char* kAsk1 = "There should have been a visible dot during cal, but should";
constexpr const char* kAsk2 = "not have had a \"halo\". Was intensity level during cal OK?";
constexpr const char* kWrite = "mcalconstant %d:%f";
constexpr const char* kStepRecord = "P;%d;%f; ; ; ; ; ;Info Only - Calconstant;";

// Ignores its argument because the routine runs with the constant the unit holds.
[[nodiscard]] int16_t show_dot(double) {
  VELK_TRY(title_set(kWatch1, kWatch2));
  VELK_TRY(autocal_run(kRoutine, 0));
  return title_set(kAsk1, kAsk2);
}

}  // namespace

int16_t autocal_bright() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(enhanced_cal());
  float read = 0;
  VELK_TRY(get_calconst(kConstant, &read));
  double c = read;
  as_foundf(kStepRecord, kConstant, c);
  VELK_TRY(tune_by_eye(kBrightJudgement, &c, show_dot,
                       [](double v) { return dut_writef(kWrite, kConstant, v); }));
  char record[120];
  std::snprintf(record, sizeof record, kStepRecord, kConstant, c);
  VELK_TRY(Logd(record));
  // Both sides are the same float widened to double, so an untouched constant compares exactly
  // equal and counts as unchanged.
  as_left(record, c != static_cast<double>(read));
  return 0;
}
