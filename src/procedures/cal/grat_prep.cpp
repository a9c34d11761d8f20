// Calibrates the graticule detector: for each detector step the operator judges where
// the beam crosses the graticule, its position and the centre spike's amplitude while the
// DUT runs the detector, and the levels and constants move until each looks right.
#include <cstdio>
#include <string>

#include "dutlink/dut.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "procedures/cal/cal_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/screen.h"

namespace {

// Asks which part to run, then takes the detector steps of that part one by one in run_part. A
// step is a chain of phases, each a tune_by_eye loop in which show runs the detector and puts the
// question, and write sends the constant. The level is settled first, because the later phases run
// the detector at it. Position and amplitude carry over from step to step, while each step has a
// level of its own.
constexpr const char* kRevision = rev::grat_prep;
constexpr const char* kSetup = "trace1 desc:sto1;display vectors";
constexpr const char* kWhich = "Which calibration step(s) do you wish to run?";
const char* const kParts[] = {" Both", " Vertical only", " Horizontal only", " None", nullptr};
// Must keep the order of kParts, since the index menu_select returns is compared with these
// values.
enum Choice { kBoth, kVerticalOnly, kHorizontalOnly, kNone };
constexpr const char* kRunDetector = "srqmask opcmpl:on;gratdetect %s: %d";
constexpr int16_t kDetectorSeconds = 120;
constexpr const char* kWriteConstant = "mcalconstant %d:%f";
constexpr int kAmplitudeConstant = 6;
// Title line 1 of a step: "Calibrating gratdetect %s, step %d of 2" in the vertical part,
// "... of 8" in the horizontal part.
constexpr const char* kStepTitle = "Calibrating gratdetect %s, step %d of %d";

const char* const kHighLow[] = {" OK",      " VERY HIGH", " TOO HIGH", " TOO LOW",
                                " VERY LOW", " REPEAT STEP", nullptr};
const char* const kLeftRight[] = {" OK",           " VERY FAR LEFT",  " TOO FAR LEFT",
                                  " TOO FAR RIGHT", " VERY FAR RIGHT", " REPEAT STEP", nullptr};
// Indexed like kHighLow: " TOO HIGH" is answer 2 and lowers the level by 25. " REPEAT STEP" adds 0
// but is not answer 0, so the loop runs the detector again at the same level.
constexpr double kVerticalLevelSteps[] = {0, -75, -25, 25, 75, 0};
constexpr double kHorizontalLevelSteps[] = {0, 75, 25, -25, -75, 0};
constexpr double kLeftRightPositionSteps[] = {0, 20, 10, -10, -20, 0};
constexpr double kHighLowPositionSteps[] = {0, -20, -10, 10, 20, 0};
constexpr double kAmplitudeSteps58604[] = {0, -10, -5, 5, 10, 0};
constexpr double kAmplitudeStepsOther[] = {0, -5, -2, 2, 5, 0};

const Judgement kVerticalLevel = {kHighLow, kVerticalLevelSteps, false};
const Judgement kHorizontalLevel = {kLeftRight, kHorizontalLevelSteps, false};
// The true makes "OK" send the constant as well, so a position or amplitude phase that ends well
// has written its constant at least once. The level judgements use false, as their phases have no
// constant to send.
const Judgement kLeftRightPosition = {kLeftRight, kLeftRightPositionSteps, true};
const Judgement kHighLowPosition = {kHighLow, kHighLowPositionSteps, true};
const Judgement kAmplitude58604 = {kHighLow, kAmplitudeSteps58604, true};
const Judgement kAmplitudeOther = {kHighLow, kAmplitudeStepsOther, true};

constexpr const char* kAmplitudeWatch = "Wait for grat detect to stop then note waveform amplitude";
constexpr const char* kAmplitudeAsk = "Is center spike greater than 3 divs or barely clipped?";

struct DetectorStep {
  const char* name;
  int level_constant;
};

// One part of the calibration: its steps and what its phases show and ask.
struct Part {
  const DetectorStep* steps;
  // Must equal the number of entries in steps and stay within 8, the size of the levels array in
  // run_part.
  int count;
  const char* level_watch;
  const char* level_ask;
  const Judgement* level;
  int position_constant;
  const char* position_watch;
  const char* position_ask;
  const Judgement* position;
};

constexpr DetectorStep kVerticalSteps[] = {{"vplus3", 132}, {"vminus3", 133}};
constexpr DetectorStep kHorizontalSteps[] = {
    {"hx1plus4", 115},   {"hx1minus4", 116}, {"hx10aplus4", 117}, {"hx10aminus4", 118},
    {"hgcplus4", 121},   {"hgcminus4", 122}, {"hgrplus4", 123},   {"hgrminus4", 124}};

const Part kVertical = {kVerticalSteps,
                        2,
                        "Watch the DUT CRT for vertical location of the beam",
                        "Did trace cross proper graticule? ( + or - 3rd grat)",
                        &kVerticalLevel,
                        10,
                        "Watch the DUT CRT for horizontal position of the beam",
                        "Is trace 0.1 - 0.3 divs left of center vertical graticule?",
                        &kLeftRightPosition};
const Part kHorizontal = {kHorizontalSteps,
                          8,
                          "Watch the DUT CRT for horizontal location of the beam",
                          "Did trace cross proper graticule? ( + or - 4th grat)",
                          &kHorizontalLevel,
                          9,
                          "Watch the DUT CRT for vertical position of the beam",
                          "Is trace 0.1 - 0.3 divs below of center graticule?",
                          &kHighLowPosition};

// Runs the DUT's detector for a step at a level and waits for it to finish.
[[nodiscard]] int16_t run_detector(const char* name, int level) {
  // DutSrqOK comes before the command that asks for the operation-complete request, and DutSrqNOK
  // follows whether the write fails or the wait ends. Only -1 from DutWait counts as a failure.
  DutSrqOK();
  if (dut_writef(kRunDetector, name, level) == -1) {
    DutSrqNOK();
    return -1;
  }
  const int16_t status = DutWait(nullptr, kDetectorSeconds);
  DutSrqNOK();
  return status == -1 ? -1 : 0;
}

// One phase: the watch text, the detector run at the step's level, the question and the
// operator's judgement, until "OK". The tuned value is the level itself (constant -1) or
// a constant written after each answer.
[[nodiscard]] int16_t phase(const char* line1, const char* name, const double* level,
                            const char* watch, const char* ask, const Judgement& j, int constant,
                            double* value) {
  // The title changes from the watch text to the question once the detector run is over, just
  // before tune_by_eye opens the menu. In a level phase v is the level itself; otherwise v is the
  // constant being tuned, and the detector runs at the level already settled.
  auto show = [&](double v) -> int16_t {
    VELK_TRY(title_set(line1, watch));
    VELK_TRY(run_detector(name, static_cast<int>(constant < 0 ? v : *level)));
    return title_set(line1, ask);
  };
  // A negative constant marks a level phase. Nothing is sent then, because the new level reaches
  // the DUT as the argument of the next detector command.
  auto write = [&](double v) -> int16_t {
    return constant < 0 ? 0 : dut_writef(kWriteConstant, constant, v);
  };
  return tune_by_eye(j, value, show, write);
}

[[nodiscard]] int16_t run_part(const Part& p) {
  const std::string model = dut_model();
  float read = 0;
  double levels[8] = {};
  for (int i = 0; i < p.count; ++i) {
    VELK_TRY(get_calconst(p.steps[i].level_constant, &read));
    levels[i] = read;
  }
  VELK_TRY(get_calconst(p.position_constant, &read));
  double position = read;
  VELK_TRY(get_calconst(kAmplitudeConstant, &read));
  // rfind at position 0 is a prefix test, so a 58604A starts 10 lower just as a 58604 does: 100
  // becomes 90, and 95 on other models. The choice of steps below goes by the exact name, so a
  // 58604A takes kAmplitudeOther.
  double amplitude = read - (model.rfind("58604", 0) == 0 ? 10 : 5);
  VELK_TRY(set_calconst(kAmplitudeConstant, amplitude));
  const Judgement& amplitude_judgement = model == "58604" ? kAmplitude58604 : kAmplitudeOther;

  for (int i = 0; i < p.count; ++i) {
    const char* name = p.steps[i].name;
    char line1[80];
    std::snprintf(line1, sizeof line1, kStepTitle, name, i + 1, p.count);
    VELK_TRY(phase(line1, name, &levels[i], p.level_watch, p.level_ask, *p.level, -1, &levels[i]));
    // One position constant serves the whole part, so it is judged in the first step only, after
    // that step's level is settled.
    if (i == 0)
      VELK_TRY(phase(line1, name, &levels[i], p.position_watch, p.position_ask, *p.position,
                     p.position_constant, &position));
    VELK_TRY(phase(line1, name, &levels[i], kAmplitudeWatch, kAmplitudeAsk, amplitude_judgement,
                   kAmplitudeConstant, &amplitude));
  }
  return 0;
}

}  // namespace

int16_t grat_prep() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(dut_writef("%s", kSetup));
  VELK_TRY(title_set(kWhich, nullptr));
  const int16_t choice = menu_select(kParts, kBoth);
  if (choice == kNone) return 0;
  if (choice == kBoth || choice == kVerticalOnly) VELK_TRY(run_part(kVertical));
  // After " Both", this part reads constant 6 afresh, as the vertical part left it, and takes its
  // own 10 or 5 off that.
  if (choice == kBoth || choice == kHorizontalOnly) VELK_TRY(run_part(kHorizontal));
  return 0;
}
