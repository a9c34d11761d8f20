// Finds the levels at which the main and the delayed trigger fire on the power line by
// counting trigger events, and recalibrates the line path's gain and offset constants when
// the operator asks for it. Its records are information only.
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/trigger/trigger_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/screen.h"

namespace {

// Runs the same verify, optional recalibrate and verify again sequence for two triggers. Each
// table entry is copied into the shared object behind line_trigger(), which the library functions
// read for headers, constant numbers and record numbers. That copy has to come before any of those
// calls.
constexpr const char* kRevision = rev::line_trig;
constexpr const char* kIntensity = "INTENSITY Main:25,DELAY:25";

struct Pass {
  LineTrigger trigger;
  // Ends with a null; the delayed trigger's five commands and their null fill it completely.
  const char* set_up[6];
  const char* verify_title;
  const char* recal_title;
};
constexpr const char* kSetUpBoth[] = {"CTMEAS TOTAL",
                                      "CTTOTAL GATING:OFF,SOURCE:MDTRIG,UPD:STOP;CTRESET",
                                      "TRMAIN SOURCE:Line,COUPLING:DC,SENS:HIGH",
                                      "TRMAIN MODE:NORM",
                                      "TBMAIN TIME:2E-3,MAG:OFF,POS:0",
                                      "TBDISPLAY VIEW:BOTH,MUX:ALT",
                                      nullptr};
constexpr const char* kSetUpTrace[] = {"TRACE1 DES:L1,VPO:2", "CHL1 COUPLING:OFF", nullptr};
// The main trigger has an empty list of its own, as kSetUpBoth covers it. The last number is the
// first of two record numbers, giving 1 and 2, then 3 and 4.
const Pass kPasses[] = {
    {{"TRMAIN", 101, 111, "main", "Main", 1},
     {nullptr},
     "Main Line Trigger Verification",
     "Main Line Trigger Calibration"},
    {{"TR1DELAY", 102, 112, "delay", "Delayed", 3},
     {"TRACE2 DES:TRACE1 VS WIN1,VPO:-2", "WTMODE MODE:TRIGGER", "WIN1 DELAY:0",
      "TBDELAY TIME:1E-3,MAG:OFF,POS:0", "TR1DELAY SOURCE:Line,COUPLING:DC,SENS:HIGH", nullptr},
     "Delay Line Trigger Verification",
     "Delay Line Trigger Calibration"},
};

}  // namespace

int16_t line_trig() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(dut_writef("%s", kIntensity));
  for (const Pass& p : kPasses) {
    line_trigger() = p.trigger;
    VELK_TRY(dut_write_all(kSetUpTrace));
    VELK_TRY(dut_write_all(p.set_up));
    VELK_TRY(dut_write_all(kSetUpBoth));
    VELK_TRY(title_set(p.verify_title, nullptr));
    const int16_t r = line_verify(true);
    VELK_TRY(r);
    if (r == 1) {
      VELK_TRY(title_set(p.recal_title, nullptr));
      VELK_TRY(line_recal());
      VELK_TRY(line_verify(false));
    }
  }
  return 0;
}
