// Checks the electrostatic shield and the graticule light at U421 on the test scope, and
// lets the operator adjust the graticule light (ACVS 20) into constant 3 (value / 16).
#include <cstdio>

#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "procedures/display/display_lib.h"
#include "testlib/as_found.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Darkens the display, drives ACVS 20 from the stored constant and turns two operator judgements
// into a failure state, a log and a return value. The unit's main and character intensities are
// read first, held through the checks and written back near the end. One ACVS value runs through
// the whole procedure: it starts from constant 3, may be changed by the adjustment, and is
// converted back for the constant and the records. A failed judgement does not stop the run; it is
// kept in the state and reported last.
constexpr const char* kRevision = rev::grat_light;
constexpr int kConstant = 3;
constexpr int kAcvs = 20;
constexpr const char* kMainQuery = "INTENSITY? MAIN";
constexpr const char* kMainReply = "INTENSITY MAIN:%d";
constexpr const char* kCharQuery = "INTENSITY? CHARACTER";
constexpr const char* kCharReply = "INTENSITY CHARACTER:%d";
constexpr const char* kIntensities = "INTENSITY MAIN:%d, CHARACTER:%d";
constexpr const char* kSetAcvs = "SETACVS 20:%d";
constexpr const char* kWriteConstant = "MCALCONSTANT %d:%d";
constexpr const char* kShieldPassed = "P;1;1;T/F; ; ; ; ;ELECTROSTATIC SHIELD CHECK;";
constexpr const char* kShieldFailed = "F;1;0;T/F; ; ; ; ;ELECTROSTATIC SHIELD CHECK;";
constexpr const char* kLightPassed = "P;2;1;T/F; ; ; ; ;GRATICULE LIGHT CHECK;";
constexpr const char* kLightFailed = "F;2;0;T/F; ; ; ; ;GRATICULE LIGHT CHECK;";
// Takes the constant's value first and its number second. An ACVS value of 2400 gives 150 and so
// "P;3;150; ; ; ; ; ;INFO ONLY - CAL CONSTANT 3;".
constexpr const char* kConstantRecord = "P;3;%d; ; ; ; ; ;INFO ONLY - CAL CONSTANT %d;";

// These lists are passed without a length, so the closing nullptr marks their end and must stay
// last when lines are added.
const char* const kScopeSetup[] = {"Set test scope vertical to 1V/div, timebase for 2mS/div",
                                   "and line trigger.", "",
                                   "Adjust the test scope for a stable display", nullptr};
const char* const kAmplitudes[] = {"Are the line-frequency spikes (if any) less than 3 Vp-p",
                                   "                   AND                        ",
                                   "is the envelope of the waveform about 1 Vp-p.",
                                   "",
                                   "Ignore the large intermittant spikes.",
                                   nullptr};
const char* const kAdjustBody[] = {"Use the inc/dec keys to adjust the test scope display for",
                                   "line-frequency spikes (if any) of less than 3 Vp-p AND an",
                                   "envelope of about 1 Vp-p.",
                                   "",
                                   "Ignore the large intermittent spikes.",
                                   nullptr};
// By failure state: 1 shield, 2 graticule light, 3 both.
const char* const kStateErrors[] = {nullptr, "FAILED ELECTROSTATIC SHIELD CHECK",
                                    "FAILED GRATICULE LIGHT CHECK",
                                    "FAILED ELECTROSTATIC SHIELD AND GRATICULE LIGHT CHECK"};

[[nodiscard]] int16_t read_intensity(const char* query, const char* format, int* value) {
  return dut_query(nullptr, query, format, value);
}

}  // namespace

int16_t grat_light() {
  VELK_TRY(data_header(kRevision));
  int main = 0, character = 0;
  VELK_TRY(read_intensity(kMainQuery, kMainReply, &main));
  VELK_TRY(read_intensity(kCharQuery, kCharReply, &character));
  // Must follow both queries, or the zeros would be read back as the settings to restore.
  VELK_TRY(dut_writef(kIntensities, 0, 0));

  float constant = 0;
  VELK_TRY(get_calconst(kConstant, &constant));
  int v = grat_light_start(constant);
  VELK_TRY(dut_writef(kSetAcvs, v));

  int state = 0;
  VELK_TRY(title_set("Is the signal random with little", "evidence of a stable sinewave."));
  const bool shield = menu_yes(true);
  VELK_TRY(title_clear());
  // The state works as two flags: 1 for the shield, 2 for the light. With both failed, the light
  // check below turns 1 into 3.
  if (!shield) state = 1;
  VELK_TRY(Logd(shield ? kShieldPassed : kShieldFailed));

  VELK_TRY(wait_return(kScopeSetup));
  VELK_TRY(wait_return(kAmplitudes));
  VELK_TRY(title_set("Are the amplitudes OK?", nullptr));
  const bool light = menu_yes(true);
  VELK_TRY(title_body_clear());
  if (!light) state = state == 1 ? 3 : 2;
  VELK_TRY(Logd(light ? kLightPassed : kLightFailed));
  // The as-found entries must be made here, while v still holds the value from the stored
  // constant. The adjustment below changes it.
  as_found(light ? kLightPassed : kLightFailed);
  as_foundf(kConstantRecord, grat_light_constant(v), kConstant);

  VELK_TRY(title_set("Do you wish to adjust?", nullptr));
  // Yes is preselected only when the light failed, so Return alone adjusts a bad unit and leaves a
  // good one as it is.
  const bool adjust = menu_yes(!light);
  VELK_TRY(title_body_clear());
  if (adjust) {
    VELK_TRY(body_show(kAdjustBody));
    VELK_TRY(acvs_adjust(kAcvs, &v, -1));
    // The constant is written only after an adjustment, with v as acvs_adjust left it. Without one
    // the stored value is not touched.
    VELK_TRY(dut_writef(kWriteConstant, kConstant, grat_light_constant(v)));
    // An adjustment counts as curing the light, with no further question, but it has no bearing on
    // the shield: 2 becomes 0, while 3 falls back to 1 and the procedure still fails.
    if (state == 2) state = 0;
    if (state == 3) state = 1;
  }

  char record[80];
  std::snprintf(record, sizeof record, kConstantRecord, grat_light_constant(v), kConstant);
  VELK_TRY(Logd(record));
  // The condition groups as (adjust || light), so the light is recorded as passed if it was good
  // at first or has been adjusted.
  as_left(adjust || light ? kLightPassed : kLightFailed, adjust);
  as_left(record, adjust);
  VELK_TRY(dut_writef(kIntensities, main, character));
  VELK_TRY(wait_return_line("Remove scope probe from U421."));
  // A failed judgement is returned only here, after the records are written and the intensities
  // restored. State 0 leaves first, so the null entry of kStateErrors is not used as a text.
  if (state == 0) return 0;
  set_error_text(kStateErrors[state]);
  return -1;
}
