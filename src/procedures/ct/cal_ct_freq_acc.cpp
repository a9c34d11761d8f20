// Checks the counter/timer's frequency accuracy against the RF synthesizer on the station's
// 10 MHz reference: 50 MHz and 500 MHz on the MAIN and the DELAY1 trigger.
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/ct/ct_lib.h"
#include "testlib/instrument_setup.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::cal_ct_freq_acc;
constexpr const char* kTitle = "Testing Counter Timer frequency accuracy";
// ct_measure sends this word after CTMEAS when it starts a reading, so the after lists can end on
// CTMEAS OFF.
constexpr const char* kMeasure = "FREQUENCY";

// Shown ahead of the third step only. The first step's text left the Test knob on Trigger Freq
// Resp, and the amplitude check that opens the 500 MHz text needs it back on the vertical or
// horizontal response.
constexpr const char* kKnobNote[] = {"On the LEFT Signal Standardizer plugin,",
                                     "set the Test knob to Vert or Horiz Freq Resp.", nullptr};
constexpr const char* kSynthesizerNote[] = {
    "On the RF Synthesizer set the frequency to 500 Mhz,",
    "adjust the amplitude of the RF Synthesizer to 75.0 mV RMS", nullptr};

// The full set-up, sent once. The later lists carry only what has to change, so the trigger
// couplings, slopes and sensitivities set here hold for all four steps. The reference check sits
// inside the list: without the 10 MHz reference the commands after it are not sent.
constexpr const char* kBefore0[] = {"TBMAIN TIME: 20.0e-9",
                                    "TRACE1 DESCRIPTION: L",
                                    "TRACE2 DESCRIPTION: TRACE1VSWIN1",
                                    "TRMAIN MODE: AUTO",
                                    "TRMAIN COUPLING: DC",
                                    "TRMAIN SOURCE: L",
                                    "TRMAIN SLOPE: PLUS",
                                    "TRMAIN SENSITIVITY: HIGH",
                                    "TRMAIN LEVEL: 0.2",
                                    "TBDELAY TIME: 20.0e-9",
                                    "TR1DELAY COUPLING: DC",
                                    "TR1DELAY SOURCE: L",
                                    "TR1DELAY SLOPE: PLUS",
                                    "TR1DELAY SENSITIVITY: HIGH",
                                    "TR1DELAY LEVEL: 0.2",
                                    "CTMEAS FREQUENCY",
                                    "CTFREQUENCY SOURCE: MAINTRIG",
                                    "CTFREQUENCY GATING: OFF",
                                    "CTFREQUENCY UPDATE: AUTO",
                                    "CTFREQUENCY AVERAGES: 0",
                                    kExtRefCheck,
                                    "TRACE3 DESCRIPTION: COUNTIN",
                                    "TRACE1 VPOSITION: 1.0",
                                    "TRACE2 VPOSITION: 4.0",
                                    "TRACE3 VPOSITION: -2.0",
                                    "WTMODE MODE: TRIGGER",
                                    "SELECT TRACE1",
                                    "ABSTOUCH 6,20",
                                    "ABSTOUCH 5,17",
                                    nullptr};
// Moves the counter to the DELAY1 trigger. Averages and update go back to 0 and AUTO because the
// step before ended on a large average and MANUAL, and the operator needs a live reading while
// turning the level.
constexpr const char* kBefore1[] = {"TRACE2 VPOSITION: 0.0",
                                    "CTFREQUENCY SOURCE: DLY1TRIG",
                                    "CTFREQUENCY AVERAGES: 0",
                                    "CTFREQUENCY UPDATE: AUTO",
                                    "SELECT TRACE2",
                                    "ABSTOUCH 5,17",
                                    nullptr};
// Takes back what the first two steps changed: trace 2 returns from 0.0 to 4.0, the main trigger
// from NORM to AUTO and the counter to MAINTRIG.
constexpr const char* kBefore2[] = {"TRACE2 VPOSITION: 4.0",
                                    "TBMAIN TIME: 10.0e-9",
                                    "TRMAIN MODE: AUTO",
                                    "CTFREQUENCY SOURCE: MAINTRIG",
                                    "CTFREQUENCY AVERAGES: 0",
                                    "CTFREQUENCY UPDATE: AUTO",
                                    "SELECT TRACE1",
                                    "ABSTOUCH 5,17",
                                    nullptr};
// The DELAY1 set-up is the same at both frequencies, since kBefore2 has already set the time base.
// An edit to kBefore1 changes steps 2 and 4 together.
constexpr const char* const* kBefore3 = kBefore1;

// The amplitude has to be checked before the knob goes to Trigger Freq Resp. The knob then stays
// there, so the DELAY1 text that follows does not mention it.
constexpr const char* kMainText50[] = {"Verify that the vertical signal amplitude is 0.7 divs.",
                                       "If it is not 0.7 div adjust the RF Synthesizer.",
                                       " ",
                                       "On the LEFT Signal Standardizer plugin,",
                                       "Set the Test knob to Trigger Freq Resp.",
                                       " ",
                                       "Adjust the MAIN trigger level for a symmetrical",
                                       "Count In waveform.  Frequency results on the DUT",
                                       "should be 50 MHz.",
                                       nullptr};
constexpr const char* kDelayText50[] = {"Adjust the DELAY1 trigger level for a symmetrical",
                                        "Count In waveform.  Frequency results on the DUT",
                                        "should be 50 MHz.", nullptr};
constexpr const char* kMainText500[] = {"Verify that the vertical signal amplitude is 3.0 divs.",
                                        "If it is not 3.0 div adjust the RF Synthesizer.",
                                        " ",
                                        "On the LEFT Signal Standardizer plugin.",
                                        "Set the Test knob to Trigger Freq Resp.",
                                        " ",
                                        "Adjust the MAIN trigger level for a symmetrical",
                                        "Count In waveform.  Frequency results on the DUT",
                                        "should be 500 MHz.",
                                        nullptr};
constexpr const char* kDelayText500[] = {"Adjust the DELAY1 trigger level for a symmetrical",
                                         "Count In waveform.  Frequency results on the DUT",
                                         "should be 500 MHz.", nullptr};

constexpr const char* kAfterMain50[] = {"TRMAIN MODE: NORM", "CTFREQUENCY AVERAGES: 1.0e8",
                                        "CTFREQUENCY UPDATE: MANUAL", "CTMEAS OFF", nullptr};
constexpr const char* kAfterDelay50[] = {"CTFREQUENCY AVERAGES: 1.0e8",
                                         "CTFREQUENCY UPDATE: MANUAL", "CTMEAS OFF", nullptr};
// The average is 100 times that at 50 MHz, 1.0e10 against 1.0e8, and the limits are ten times
// tighter in proportion: 0.1 Hz is 2 parts in 10^9 of 50 MHz but 2 parts in 10^10 of 500 MHz.
constexpr const char* kAfterMain500[] = {"TRMAIN MODE: NORM", "CTFREQUENCY AVERAGES: 1.0e10",
                                         "CTFREQUENCY UPDATE: MANUAL", "CTMEAS OFF", nullptr};
constexpr const char* kAfterDelay500[] = {"CTFREQUENCY AVERAGES: 1.0e10",
                                          "CTFREQUENCY UPDATE: MANUAL", "CTMEAS OFF", nullptr};

struct Step {
  const char* const* before;
  const char* const* text;
  const char* const* after;
  double lo, hi;
  bool notes;  // the operator's notes before the set-up
};
constexpr Step kSteps[] = {
    {kBefore0, kMainText50, kAfterMain50, 49999999.9, 50000000.1, false},
    {kBefore1, kDelayText50, kAfterDelay50, 49999999.9, 50000000.1, false},
    {kBefore2, kMainText500, kAfterMain500, 499999999.9, 500000000.1, true},
    {kBefore3, kDelayText500, kAfterDelay500, 499999999.9, 500000000.1, false},
};

}  // namespace

// Each step sends its set-up, waits while the operator centres the trigger level on a live
// display, then switches to a long average and measures. A failed VELK_TRY ends the run at that
// point; a frequency out of its limits is logged and the next step still runs.
int16_t cal_ct_freq_acc() {
  VELK_TRY(data_header(kRevision));
  // The step count starts again from 0 here, which the test for step 1 below relies on. "Hz" is
  // the unit written in the records.
  ct_steps_reset("Hz");
  VELK_TRY(title_set(kTitle, nullptr));
  for (const Step& s : kSteps) {
    ++ct_steps().step;
    if (s.notes) {
      VELK_TRY(wait_return(kKnobNote));
      VELK_TRY(synth_setup(kSynthesizerNote, 500e6, 0.075));
    } else if (ct_steps().step == 1) {
      // A named synthesizer starts where the first step's words assume it.
      VELK_TRY(synth_setup(nullptr, 50e6, 0.075));
    }
    VELK_TRY(ct_send(s.before));
    VELK_TRY(wait_return(s.text));
    VELK_TRY(ct_send(s.after));
    VELK_TRY(ct_measure(kMeasure, s.lo, s.hi, true));
    VELK_TRY(ct_log_step());
    // Has to come after ct_log_step, which logs the verdict of the step just measured. Without it
    // a failed step would pass its F on to the next record.
    std::snprintf(ct_steps().verdict, sizeof ct_steps().verdict, "P");
  }
  return ct_finish();
}
