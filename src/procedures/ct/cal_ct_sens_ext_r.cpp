// Checks the counter/timer's external inputs A and B for sensitivity: the ratio of their
// counts is 1 at 50 MHz and at 500 MHz once each trigger level sits on a symmetrical
// Count In.
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/ct/ct_lib.h"
#include "testlib/instrument_setup.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::cal_ct_sens_ext_r;
constexpr const char* kTitle = "Testing Counter Timer external sensitivity ";
constexpr const char* kMeasure = "RATIO";

// The first step runs at 50 MHz: asked for, since the test before it in a sequence may
// leave the synthesizer at 500 MHz, where the inputs count nothing at 75 mV.
constexpr const char* kSynthesizerNote50[] = {"On the RF Synthesizer set the Frequency to 50 Mhz,",
                                              "adjust the amplitude to 75.0 mV RMS.", nullptr};
constexpr const char* kSynthesizerNote[] = {"On the RF Synthesizer set the Frequency to 500 Mhz,",
                                            "adjust the amplitude to 700 mV RMS.", nullptr};

// The counter starts on the frequency of AEXT, so the operator can centre A first. Both trigger
// levels start at 22.5 mV and are turned from there. Without the 10 MHz reference the list ends at
// kExtRefCheck, and WTMODE and the touches are not sent.
constexpr const char* kSetup0[] = {"TBMAIN TIME: 5.0e-9",
                                   "TRACE1 DESCRIPTION: AEXT",
                                   "TRACE2 DESCRIPTION: BEXT",
                                   "TRMAIN MODE: NORM",
                                   "TRMAIN COUPLING: DC",
                                   "TRMAIN SOURCE: EXT",
                                   "TRMAIN SLOPE: PLUS",
                                   "TRMAIN SENSITIVITY: HIGH",
                                   "TBDELAY TIME: 5.0e-9",
                                   "TR1DELAY COUPLING: DC",
                                   "TR1DELAY SOURCE: EXT",
                                   "TR1DELAY SLOPE: PLUS",
                                   "TR1DELAY SENSITIVITY: HIGH",
                                   "CTMEAS FREQUENCY",
                                   "CTFREQUENCY SOURCE: AEXT",
                                   "CTFREQUENCY GATING: OFF",
                                   "CTFREQUENCY UPDATE: AUTO",
                                   "CTFREQUENCY AVERAGES: 0",
                                   "TRAEXT SLOPE: PLUS",
                                   "TRAEXT LEVEL: 22.5e-3",
                                   "TRBEXT SLOPE: PLUS",
                                   "TRBEXT LEVEL: 22.5e-3",
                                   "TBMAIN POSITION: -3.5",
                                   "TRACE1 VPOSITION: 2.0",
                                   "TRACE2 VPOSITION: 0.0",
                                   kExtRefCheck,
                                   "WTMODE MODE: TRIGGER",
                                   "ABSTOUCH 6,20",
                                   "SELECT TRACE1",
                                   "ABSTOUCH 1,17",
                                   "ABSTOUCH 5,17",
                                   "ABSTOUCH 8,14",
                                   "ABSTOUCH 8,14",
                                   "ABSTOUCH 8,14",
                                   nullptr};
// Sends no TRAEXT or TRBEXT level, so the second step keeps the levels the operator found at 50
// MHz. CTMEAS FREQUENCY is needed again because the first step went over to the ratio.
constexpr const char* kSetup1[] = {"CTMEAS FREQUENCY", "SELECT TRACE1", "ABSTOUCH 1,17",
                                   "ABSTOUCH 5,17",    "ABSTOUCH 8,14", "ABSTOUCH 8,14",
                                   "ABSTOUCH 8,14",    nullptr};

constexpr const char* kAdjustA[] = {"Adjust the CT EXT A trigger level for a symmetrical",
                                    "Count In waveform.", nullptr};
// Averages 0 and update AUTO give the operator a live ratio. They have to be sent in both steps,
// as kRatioEnd leaves 1.0e8 and MANUAL behind.
constexpr const char* kRatioSetup[] = {"CTMEAS RATIO",
                                       "CTRATIO AVERAGES: 0",
                                       "CTRATIO SOURCE: ABEXT",
                                       "CTRATIO GATING: OFF",
                                       "CTRATIO UPDATE: AUTO",
                                       "ABSTOUCH 8,14",
                                       nullptr};
constexpr const char* kAdjustB[] = {"Adjust the CT EXT B trigger level for a symmetrical",
                                    "Count In waveform.  Ratio results on the DUT", "should be 1.",
                                    nullptr};
constexpr const char* kRatioEnd[] = {"CTRATIO AVERAGES: 1.0e8", "CTRATIO UPDATE: MANUAL",
                                     "CTMEAS OFF", nullptr};
// Follows kRatioEnd in the second step, so 1.0e8 is sent first and 1.0e10 is the average that
// stands.
constexpr const char* kRatioEnd500[] = {"CTMEAS OFF", "CTRATIO AVERAGES: 1.0e10", nullptr};

struct Step {
  const char* const* setup;
  const char* const* extra_end;  // after the common end of the ratio set-up
  double lo, hi;
  // The note's words and the pair hz and volts_rms state one setting twice; a change to either has
  // to be made in both.
  const char* const* note;  // the synthesizer's setting for the step
  double hz, volts_rms;     // the same, for a named synthesizer
};
constexpr Step kSteps[] = {
    {kSetup0, nullptr, 0.99999999, 1.00000001, kSynthesizerNote50, 50e6, 0.075},
    {kSetup1, kRatioEnd500, 0.999999999, 1.000000001, kSynthesizerNote, 500e6, 0.7},
};

}  // namespace

// Each step lets the operator centre A on a frequency display, then B on the ratio display, and
// only then takes the averaged reading. A failed VELK_TRY ends the run there; a ratio out of its
// limits is logged and the next step still runs.
int16_t cal_ct_sens_ext_r() {
  VELK_TRY(data_header(kRevision));
  ct_steps_reset("Ratio");
  // ct_steps() is shared with the ct_lib calls: the step and verdict written through this
  // reference are what ct_log_step puts in the record.
  CtSteps& s = ct_steps();
  VELK_TRY(title_set(kTitle, nullptr));
  for (const Step& step : kSteps) {
    ++s.step;
    VELK_TRY(synth_setup(step.note, step.hz, step.volts_rms));
    VELK_TRY(ct_send(step.setup));
    VELK_TRY(wait_return(kAdjustA));
    VELK_TRY(ct_send(kRatioSetup));
    VELK_TRY(wait_return(kAdjustB));
    VELK_TRY(ct_send(kRatioEnd));
    if (step.extra_end) VELK_TRY(ct_send(step.extra_end));
    VELK_TRY(ct_measure(kMeasure, step.lo, step.hi, true));
    VELK_TRY(ct_log_step());
    // Each step's record carries its own verdict.
    std::snprintf(s.verdict, sizeof s.verdict, "P");
  }
  // Returns -1 if either step failed, although the verdict has been set back to P by now.
  return ct_finish();
}
