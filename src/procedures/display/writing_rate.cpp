// Checks that the fast-rise calibrator edge is visible at the writing rate constant 138
// (kept within 75 to 100) and lets the operator adjust it with the INC/DEC keys.
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/display/display_lib.h"
#include "testlib/as_found.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::writing_rate;
constexpr int kConstant = 138;
constexpr const char* kSetup[] = {
    "calibrator type:fastrise,freq:1e6", "trace1 desc:l1;chl1 imp:50,coup:ac,sens:30e-3",
    "tbmain time:5e-9,mag:on,pos:-2.0", "curs hor;h1abs div:-1;h2abs div:1", "abstouch 6,20"};
// setup() sends these last: main intensity to 0 and then 100, then the trigger mode, and the reset
// at the end so that the trigger is armed only after everything else has been sent.
constexpr const char* kRearm[] = {"intensity main:0", "intensity main:100", "trmain mode:sseq",
                                  "trmain reset:rdy"};
constexpr const char* kWriteConstant = "mcalconstant %d:%f";
// Sent after each key in the adjust loop. It leaves out the trigger mode because setup() has
// already sent that through kRearm.
constexpr const char* kKeyRearm[] = {"intensity main:0", "intensity main:100", "trmain reset:rdy"};
// Takes the verdict, the constant's number, its value and the number again. A value of 87.4 with
// verdict P gives "P;138;87;;0;;100;;Info Only - Calconstant 138;;", so the record holds the value
// rounded to a whole number, while kWriteConstant sends it with six decimals.
constexpr const char* kRecord = "%c;%d;%.0f;;0;;100;;Info Only - Calconstant %d;;";
constexpr const char* kValueLine = "writing rate value: %.0f Lo limit: 75 Hi limit: 100";
constexpr const char* kTooHigh = "WARNING! Further increase would cause value to exceed limit";
constexpr const char* kTooLow = "WARNING! Further decrease would cause value to exceed limit";

// The nullptr marks the end of the lines and has to stay last in each of these lists, since the
// length of the array is not passed along.
const char* const kAdjustCursors[] = {"Adjust MAIN INTENSITY, HORIZONTAL POS, and VERTICAL SIZE",
                                      "until the rising edge of the waveform touches the bottom",
                                      "of the left cursor and the top of the right cursor.",
                                      nullptr};
const char* const kVisibility[] = {"Shield the DUT CRT screen from overhead light glare using",
                                   "a visor or dark colored object.  Watch the screen and press",
                                   "the TRIGGER RESET button.  Check that the rising edge is",
                                   "momentarily visible on the screen.  After the waveform has",
                                   "swept, the readout will appear briefly.  To repeat the check",
                                   "press the RESET button again.",
                                   nullptr};
const char* const kAdjustBody[] = {"Shield the CRT screen from overhead light glare using an",
                                   "oscilloscope visor or dark colored object held above the",
                                   "screen.  Press TRIGGER RESET to view the rising edge.",
                                   "",
                                   "Use the INC key to increase sweep intensity.",
                                   "Use the DEC key to decrease sweep intensity.",
                                   "Use the DUT TRIGGER RESET button to view the rising edge",
                                   "without changing sweep intensity.",
                                   "",
                                   "PRESS CARRIAGE RETURN TO CONTINUE.",
                                   nullptr};

[[nodiscard]] int16_t setup() {
  VELK_TRY(wait_return_line("Connect front panel CALIBRATOR to CH1 of left plugin"));
  // The command goes through "%s" so that a percent sign in it would be sent as text and not be
  // read as a conversion.
  for (const char* c : kSetup) VELK_TRY(dut_writef("%s", c));
  VELK_TRY(touch_key(4));
  VELK_TRY(touch_key(6));
  VELK_TRY(wait_return(kAdjustCursors));
  for (const char* c : kRearm) VELK_TRY(dut_writef("%s", c));
  return 0;
}

// kVisible and kNotVisible are answers about the edge. kReadjust replaces either of them when the
// operator chooses to adjust, so it says nothing about what was seen.
enum Visibility { kVisible, kReadjust, kNotVisible };

// The operator's check of the edge, with the readjust offer or without it.
[[nodiscard]] int16_t visibility(bool offer, double v, Visibility* out) {
  VELK_TRY(wait_return(kVisibility));
  VELK_TRY(title_set("Was the rising edge visible?", nullptr));
  const bool visible = menu_yes(true);
  *out = visible ? kVisible : kNotVisible;
  // The as-found record is made before the readjust question, because a Yes there overwrites *out
  // with kReadjust and the caller can no longer tell what the first answer was.
  if (offer) as_foundf(kRecord, visible ? 'P' : 'F', kConstant, v, kConstant);
  if (offer) {
    VELK_TRY(title_set("Do you wish to readjust?", nullptr));
    if (menu_yes(!visible)) *out = kReadjust;
  }
  return 0;
}

[[nodiscard]] int16_t log_constant(char verdict, double v) {
  char record[100];
  std::snprintf(record, sizeof record, kRecord, verdict, kConstant, v, kConstant);
  return Logd(record);
}

[[nodiscard]] int16_t show_value(double v, const char* line2) {
  char line[80];
  std::snprintf(line, sizeof line, kValueLine, v);
  return title_set(line, line2);
}

}  // namespace

// Looks at the edge once and, if the operator does not readjust, logs the value and returns
// without writing the constant to the DUT. Otherwise the key loop changes v, writes it and rearms
// the trigger on each pass, and a second look, this time without the offer, decides the result.
int16_t writing_rate() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(setup());
  float constant = 0;
  VELK_TRY(get_calconst(kConstant, &constant));
  // From here on v is the one value that is shown, logged and written; the constant as it was read
  // is not used again.
  double v = writing_rate_start(constant);

  Visibility r = kVisible;
  VELK_TRY(visibility(true, v, &r));
  if (r != kReadjust) {
    VELK_TRY(log_constant(r == kVisible ? 'P' : 'F', v));
    as_leftf(false, kRecord, r == kVisible ? 'P' : 'F', kConstant, v, kConstant);
    return r == kVisible ? 0 : test_failed();
  }

  VELK_TRY(body_show(kAdjustBody));
  {
    // keys lives only inside this block, so it is destroyed when the loop ends, or on an early
    // return from it, and before the second look begins.
    AdjustKeysShown keys;
    VELK_TRY(show_value(v, nullptr));
    int k = 0;
    // The body also runs for the key 0 that ends the loop, so the constant is written and the
    // trigger rearmed at least once, even when the operator accepts the starting value straight
    // away.
    do {
      k = adjust_key_get();
      int warning = 0;
      v = writing_rate_step(v, k, &warning);
      if (warning != 0) beep();
      // The sign of warning picks the second line: above 0 is the upper limit, below 0 the lower
      // one, and 0 passes no text.
      VELK_TRY(show_value(v, warning > 0 ? kTooHigh : warning < 0 ? kTooLow : nullptr));
      VELK_TRY(dut_writef(kWriteConstant, kConstant, v));
      for (const char* c : kKeyRearm) VELK_TRY(dut_writef("%s", c));
    } while (k != 0);
  }
  VELK_TRY(log_constant('P', v));
  VELK_TRY(visibility(false, v, &r));
  // Without the offer r can only be kVisible or kNotVisible here, so comparing with kVisible
  // covers both outcomes. The first argument is true after an adjustment and false on the path
  // above that skips it.
  as_leftf(true, kRecord, r == kVisible ? 'P' : 'F', kConstant, v, kConstant);
  VELK_TRY(show_value(v, r == kVisible ? "Intensity Limit Calibration PASSED"
                                       : "Intensity Limit Calibration FAILED"));
  VELK_TRY(wait_return_line(""));
  return r == kVisible ? 0 : test_failed();
}
