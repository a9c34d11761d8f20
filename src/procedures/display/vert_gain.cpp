// Checks the vertical gain of the left and center plug-in slots on the operator's view of
// the plus third trace, and lets the operator adjust it (ACVS 19) into constant 21.
#include <cstdio>

#include "testlib/as_found.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "procedures/display/display_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Has the operator judge each slot, and on request adjusts both and judges them again. The
// verdicts live in a two-entry array indexed by slot number, filled by verify and read by the
// summary, the records and the return value. A second verification overwrites the first, so the
// as-found entries are made before it. Both slots share one constant, which is why their two
// adjusted values are merged before storing.
constexpr const char* kRevision = rev::vert_gain;
constexpr int kConstant = 21;
constexpr int kAcvs = 19;
constexpr const char* kTimebase = "TBMAIN TIME:5e-5";
constexpr const char* kTrace = "TRACE1 DESC:%c";
constexpr const char* kStandardizer = "On %s Signal Standardizer,";
constexpr const char* kSummary = "Vertical Gain %s";
constexpr const char* kConstantRecord = "P;%d;%d; ; ; ; ; ;INFO ONLY - CAL CONSTANT;";
constexpr const char* kSlotRecord = "%c;%d;;;;;;; %s channel %s;;";
constexpr const char* kFailed = "VERTICAL GAIN DID NOT MEET SPEC.";

// The order matters: the chosen index is stored as the slot's result, so Pass must be 0 and Fail
// must be 1.
const char* const kPassFail[] = {"Pass", "Fail", nullptr};
const char* const kAdjustBody[] = {"Using the increment/decrement keys on the keyboard, adjust",
                                   "gain until traces are -EXACTLY- on the graticules.",
                                   "Press <Return> when finished.", nullptr};

[[nodiscard]] int16_t slot_setup(const VertSlot& slot) {
  VELK_TRY(dut_writef("%s", kTimebase));
  // The first letter of the display name selects the trace, so LEFT sends "TRACE1 DESC:L".
  // Renaming a slot would change the command as well as the prompt.
  VELK_TRY(dut_writef(kTrace, slot.display_name[0]));
  char line[60];
  std::snprintf(line, sizeof line, kStandardizer, slot.display_name);
  return wait_return_line(line);
}

[[nodiscard]] int16_t verify(int results[2]) {
  results[0] = results[1] = 0;
  VELK_TRY(title_set("Verifying Vertical Gain", nullptr));
  for (const VertSlot& slot : kVertSlots) {
    VELK_TRY(slot_setup(slot));
    VELK_TRY(title_set("If the plus third trace is within 0.06 divisions of the",
                       "plus third graticule line then the test PASSES."));
    results[slot.number] = menu_select(kPassFail, 0);
    VELK_TRY(title_body_clear());
  }
  return 0;
}

[[nodiscard]] int16_t adjust() {
  VELK_TRY(title_set("Adjusting vertical gain", nullptr));
  float constant = 0;
  VELK_TRY(get_calconst(kConstant, &constant));
  // One v serves both slots, so the center starts where the left ended. If the left was brought
  // from 400 to 440, the center begins at 440.
  int v = static_cast<int>(constant);
  int final_v[2] = {0, 0};
  for (const VertSlot& slot : kVertSlots) {
    VELK_TRY(slot_setup(slot));
    VELK_TRY(body_show(kAdjustBody));
    VELK_TRY(acvs_adjust(kAcvs, &v, +1));
    final_v[slot.number] = v;
  }
  // The values kept for each slot are combined here, as v alone holds just the last slot's
  // setting.
  v = vert_gain_mean(final_v[0], final_v[1]);
  VELK_TRY(set_calconst(kConstant, v));
  VELK_TRY(body_clear());
  char record[80];
  std::snprintf(record, sizeof record, kConstantRecord, kConstant, v);
  return Logd(record);
}

// Writes a record for both slots before deciding the result, so a failed left slot does not hide
// the center one. One failure is enough to return -1.
[[nodiscard]] int16_t slot_records(const int results[2], bool adjusted) {
  for (const VertSlot& slot : kVertSlots) {
    const bool failed = results[slot.number] != 0;
    char record[80];
    std::snprintf(record, sizeof record, kSlotRecord, failed ? 'F' : 'P', slot.number, slot.name,
                  failed ? "FAILED" : "PASSED");
    VELK_TRY(Logd(record));
    as_left(record, adjusted);
  }
  if (!results[0] && !results[1]) return 0;
  set_error_text(kFailed);
  return -1;
}

}  // namespace

int16_t vert_gain() {
  VELK_TRY(data_header(kRevision));
  int results[2];
  VELK_TRY(verify(results));
  // Must come before any adjustment, while results still holds the first judgement.
  for (const VertSlot& slot : kVertSlots)
    as_foundf(kSlotRecord, results[slot.number] != 0 ? 'F' : 'P', slot.number, slot.name,
              results[slot.number] != 0 ? "FAILED" : "PASSED");
  char summary[60];
  std::snprintf(summary, sizeof summary, kSummary, vert_gain_summary(results[0], results[1]));
  VELK_TRY(title_set(summary, "Do you want to readjust vertical gain accuracy?"));
  const bool passed = !results[0] && !results[1];
  // Yes is preselected only after a failure. Declining makes the first results final, so a unit
  // that passed returns 0 and one that failed returns -1.
  if (!menu_yes(!passed)) return slot_records(results, false);

  VELK_TRY(adjust());
  // This second judgement decides the outcome. No further adjustment is offered if a slot fails
  // again.
  VELK_TRY(verify(results));
  std::snprintf(summary, sizeof summary, kSummary, vert_gain_summary(results[0], results[1]));
  VELK_TRY(title_set(summary, nullptr));
  VELK_TRY(wait_return_line(""));
  return slot_records(results, true);
}
