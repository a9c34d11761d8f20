// Adjusts the X1, X10 main and X10 delayed sweep gains with the INC/DEC keys until the
// markers sit on the +4th and -4th graticules, and stores each as its constant.
#include <cstdio>

#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "procedures/sweep/sweep_lib.h"
#include "testlib/as_found.h"
#include "testlib/instrument_setup.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::sweep_gain;
const char* const kSetup[] = {"tbmain time:1e-3", "trmain mode:auto,coup:ac,level:1.0",
                              "trace1 desc:l"};
constexpr const char* kStepRecord = "P;%d;%f;;;;;;Info Only - %s calconstant;;";
const char* const kAdjustBody[] = {"Using the INC/DEC keys, adjust gain until markers are ",
                                   "as close as possible to the +4th graticule and ",
                                   "-4th graticule.",
                                   " ",
                                   " ",
                                   " ",
                                   " ",
                                   "PRESS <RETURN> TO CONTINUE",
                                   nullptr};

// A gain step: its title, what is set up before it, its constant, ACVS value and name.
struct GainStep {
  const char* title;
  const char* ask;          // the operator's set-up, or nullptr
  const char* commands[2];  // sent in order (nullptr: none)
  int constant;
  int acvs;
  const char* log_name;
};
const GainStep kSteps[] = {
    {"Adjusting X1 Sweep Gain", nullptr, {nullptr, nullptr}, 22, 16, "X1 A Sweep"},
    {"Adjusting X10 Main Sweep Gain",
     "Set generator for 0.1mS markers.",
     {"TBMAIN MAGNIFIER:ON", nullptr},
     23,
     17,
     "X10 A SWEEP"},
    {"Adjusting X10 Delay Sweep Gain",
     nullptr,
     {"int main:0;trace2 description:trace1vswin1", "TBDELAY TIME:1e-3,MAGNIFIER:ON"},
     24,
     2,
     "X10 B SWEEP"},
};

[[nodiscard]] int16_t adjust_gain(const GainStep& step) {
  VELK_TRY(title_set(step.title, nullptr));
  if (step.ask != nullptr) VELK_TRY(markers_setup_line(step.ask, 1e-4));
  for (const char* c : step.commands)
    if (c != nullptr) VELK_TRY(DutWrite(c));

  float constant = 0;
  VELK_TRY(get_calconst(step.constant, &constant));
  VELK_TRY(body_show(kAdjustBody));
  int value = static_cast<int>(constant);
  as_foundf(kStepRecord, step.constant, static_cast<double>(value), step.log_name);
  VELK_TRY(acvs_adjust(step.acvs, &value, -1));
  VELK_TRY(set_calconst(step.constant, value));

  char record[100];
  std::snprintf(record, sizeof record, kStepRecord, step.constant, static_cast<double>(value),
                step.log_name);
  VELK_TRY(Logd(record));
  as_left(record, value != static_cast<int>(constant));
  VELK_TRY(body_clear());
  return 0;
}

}  // namespace

int16_t sweep_gain() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set("Adjusting Sweep Gain", nullptr));
  for (const char* c : kSetup) VELK_TRY(DutWrite(c));
  VELK_TRY(touch_key(6));
  for (const GainStep& step : kSteps) VELK_TRY(adjust_gain(step));
  return 0;
}
