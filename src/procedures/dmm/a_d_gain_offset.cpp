// Checks the A/D converter's gain and offset against the calibration voltage reference
// and lets the operator adjust R1580 (gain) and R1582 (offset) on a live readout.
#include <cstdio>

#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "procedures/dmm/dmm_adjust_lib.h"
#include "testlib/as_found.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::a_d_gain_offset;
constexpr const char* kTitle = "Adjust A to D converter gain and offset";
constexpr const char* kAttnGnd = "setcvr attn/gnd:%d";
constexpr const char* kDac = "setcvr dac: %d";
constexpr const char* kReadoutLine = "GAIN = %d    OFFSET = %d";
constexpr const char* kCheckLine = "GAIN: %d   OFFSET: %d   TOL: +/- %d CHECK %s";
constexpr const char* kStepRecord = "%c;1;%d; ;-1; ;1; ;Info Only A to D %s;;";
// Both verdicts use this number but treat it differently: atod_check_passes() wants values
// strictly inside it, while atod_log_verdict() accepts the limit itself.
constexpr int kTolerance = 3;
constexpr int kSettings[] = {0, 3, 7};
// The low and high codes add up to 4096, the same figure from which atod_gain() subtracts the sum
// of the two readings.
constexpr int kLowDac = 548;
constexpr int kHighDac = 3548;
constexpr int kReferenceChannel = 25;
constexpr int kGroundChannel = 21;

const char* const kAdjustBody[] = {"Adjust A to D offset (R1582) and gain (R1580) on the",
                                   "A11 Main Processor Board until both GAIN and OFFSET",
                                   "read zero error (plus or minus 1 count).",
                                   "",
                                   "NOTE: There is some interaction between the adjustments.",
                                   "Press <Return> when finished",
                                   nullptr};

// Reads the reference channel at the low and the high DAC code, then the ground channel, and shows
// the result in the title. *gain and *offset are set only after all three reads, so a failure on
// the way leaves the previous values in place.
[[nodiscard]] int16_t measure(int* gain, int* offset) {
  int a0 = 0, a1 = 0, a2 = 0;
  VELK_TRY(cvr_set_dac(kDac, kLowDac));
  // Gives the reference a second to reach the new code; read at once, the channel could still show
  // the old level.
  delay_seconds(1);
  VELK_TRY(read_atod(kReferenceChannel, &a0));
  VELK_TRY(cvr_set_dac(kDac, kHighDac));
  delay_seconds(1);
  VELK_TRY(read_atod(kReferenceChannel, &a1));
  VELK_TRY(read_atod(kGroundChannel, &a2));
  *gain = atod_gain(a0, a1);
  *offset = atod_offset(a2);
  char line[60];
  std::snprintf(line, sizeof line, kReadoutLine, *gain, *offset);
  return title_set(line, nullptr);
}

[[nodiscard]] int16_t show_check(int gain, int offset, const char* line2, bool* passed) {
  *passed = atod_check_passes(gain, offset);
  char line[80];
  std::snprintf(line, sizeof line, kCheckLine, gain, offset, kTolerance,
                *passed ? "PASSED" : "FAILED");
  return title_set(line, line2);
}

}  // namespace

// A count of 2 passes and 3 fails. This verdict serves the screen and the default answer to the
// readjust question, while the log and the test's result come from atod_log_verdict(), so a gain
// of 3 shows FAILED and is logged as P.
bool atod_check_passes(int gain, int offset) {
  return -kTolerance < gain && gain < kTolerance && -kTolerance < offset && offset < kTolerance;
}

char atod_log_verdict(int value) {
  return value < -kTolerance || value > kTolerance ? 'F' : 'P';
}

// Zero when the two readings lie evenly about 2048. Readings of 547 and 3546 sum to 4093 and give
// 3. A shift of one count in both readings moves the gain by two.
int atod_gain(int a0, int a1) {
  return 4096 - (a0 + a1);
}
int atod_offset(int a2) {
  return 2048 - a2;
}

int16_t a_d_gain_offset() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set(kTitle, nullptr));
  for (int s : kSettings) VELK_TRY(dut_writef(kAttnGnd, s));

  int gain = 0, offset = 0;
  VELK_TRY(measure(&gain, &offset));
  as_foundf(kStepRecord, atod_log_verdict(gain), gain, "GAIN");
  as_foundf(kStepRecord, atod_log_verdict(offset), offset, "OFFSET");
  bool passed = false;
  VELK_TRY(show_check(gain, offset, "Do you wish to readjust?", &passed));
  const bool adjusting = ask_yes_no(!passed);
  if (adjusting) {
    VELK_TRY(body_show(kAdjustBody));
    // measure() repeats as the live readout and writes through the captured references, so the
    // values of its last pass are the ones shown, judged and logged below.
    VELK_TRY(repeat_until_return([&gain, &offset] { return measure(&gain, &offset); }));
    VELK_TRY(title_body_clear());
    VELK_TRY(show_check(gain, offset, nullptr, &passed));
    VELK_TRY(wait_return_line(""));
  }

  // Worked out from the current values, which an adjustment has replaced; without one these
  // verdicts equal the as-found ones.
  const char gain_verdict = atod_log_verdict(gain);
  const char offset_verdict = atod_log_verdict(offset);
  char record[100];
  std::snprintf(record, sizeof record, kStepRecord, gain_verdict, gain, "GAIN");
  VELK_TRY(Logd(record));
  as_left(record, adjusting);
  std::snprintf(record, sizeof record, kStepRecord, offset_verdict, offset, "OFFSET");
  VELK_TRY(Logd(record));
  as_left(record, adjusting);
  if (gain_verdict == 'F' || offset_verdict == 'F') return test_failed();
  return 0;
}
