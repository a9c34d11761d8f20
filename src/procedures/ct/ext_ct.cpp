// Verifies and calibrates the trigger comparators of the counter/timer's external inputs
// A and B, each through its EXT and EXT/5 path, against DC levels from the unit's own
// calibration DAC; then corrects each channel's offsets from the four slope means.
#include <cstdio>

#include "dutlink/dut.h"
#include "ui/menu.h"
#include "logging/datalog.h"
#include "procedures/ct/ct_lib.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Takes the chosen inputs through set-up, a check of their stored constants, the level calibration
// and a final offset correction. Each of the four input tables describes one path of one channel;
// fill_block copies it into the shared parameter block, which the search and calibration routines
// read and write. Within a channel EXT has to run before EXT/5, since the second table leaves some
// fields as the first set them and the offset correction takes results from both. A failing step
// ends the run, so the closing commands go out only after success.
constexpr const char* kRevision = rev::ext_ct;
constexpr const char* kStart[] = {"TRMAIN COUPLING:DC,SENSITIVITY:HIGH,MODE:NORM",
                                  "TR1DELAY COUPLING:DC,SENSITIVITY:HIGH",
                                  "CTTOTAL GATING:OFF,SOURCE:ABEXT;CTRESET", nullptr};
constexpr const char* kWhich = "Which External Counter/Timer input do you want";
constexpr const char* kWhich2 = "to verify/calibrate?";
// The order is fixed by ext_ct, which compares the returned index: 0 runs both channels, 1 only A
// and 2 only B.
constexpr const char* kMenu[] = {"All Inputs", "A Ext", "B Ext", nullptr};
constexpr const char* kFinish = "SETCVR ATTN/GND:16";
constexpr const char* kFinished = "Finished counter timer external inputs calibration";

constexpr const char* kOutOfRange = "calconstant %d value:%.0f low limit:%.0f high limit:%.0f";
constexpr const char* kSetDefault = "Calconstant out of range. Set it to its default?";
constexpr const char* kYesNo[] = {"Yes", "No", nullptr};
constexpr const char* kVerifying2 = "Counter Timer external inputs calibration";
constexpr const char* kALevelZero = "TRAEXT LEVEL:0";

constexpr const char* kAExtWrites[] = {"TRMAIN SOURCE:EXT,LEVEL:0; TR1DELAY SOURCE:EXT,LEVEL:0",
                                       "SETCVR ATTN/GND:11; SETCVR ATTN/GND:4; SETCVR ATTN/GND:1",
                                       nullptr};
constexpr const char* kAExt5Writes[] = {"TRMAIN SOURCE:EXT/5,LEVEL:0",
                                        "TR1DELAY SOURCE:EXT/5,LEVEL:0; TRBEXT LEVEL:0",
                                        "SETCVR ATTN/GND:3; SETCVR ATTN/GND:2", nullptr};
constexpr const char* kBExtWrites[] = {"TRMAIN SOURCE:EXT,LEVEL:0; TR1DELAY SOURCE:EXT,LEVEL:0",
                                       "SETCVR ATTN/GND:4; SETCVR ATTN/GND:1", nullptr};
constexpr const char* kBExt5Writes[] = {
    "TRMAIN SOURCE:EXT/5,LEVEL:0; TR1DELAY SOURCE:EXT/5,LEVEL:0",
    "SETCVR ATTN/GND:3; SETCVR ATTN/GND:2", nullptr};

// The DAC codes lie 1638 counts either side of the middle code 2048: 3686 - 2048 = 1638 and 2048 -
// 410 = 1638. At 4096 counts to the volt that is the level the search should find.
constexpr double kNominal = 1638.0 / 4096;  // 0.39990234375 V
// The tables use positive constant numbers, so -1 cannot be taken for one.
constexpr int kKeep = -1;

// One input: its writes, its part of the parameter block (kKeep / nullptr: the EXT
// input's value stays), its titles and step base.
struct Input {
  const char* const* writes;
  const char* ct_header;
  const char* scope_header;
  const char* source;
  double nominal;
  // k turns volts into counts of the offset constants. gain and offset are the numbers of
  // calibration constants, not their values.
  int k, gain, offset;
  int channel_ext_offset, channel_ext5_offset, channel;
  bool ext;
  const char* dac_hi;
  const char* dac_lo;
  // All three are in volts: u bounds the search on both sides of zero, r is the span at which
  // halving stops and also the fine step, and w is how far outside the quiet bound the level is
  // armed.
  double u, r, w;
  const char* title;
  // The first of six consecutive log steps, one for each slope and point, so two bases must lie at
  // least six apart.
  int base;
  bool a;
};
constexpr Input kAExt{.writes = kAExtWrites,
                      .ct_header = "TRAEXT",
                      .scope_header = "TRMAIN",
                      .source = "EXT",
                      .nominal = kNominal,
                      .k = 3700,
                      .gain = 97,
                      .offset = 107,
                      .channel_ext_offset = 107,
                      .channel_ext5_offset = kKeep,
                      .channel = 44,
                      .ext = true,
                      .dac_hi = "3686",
                      .dac_lo = "410",
                      .u = 0.5,
                      .r = 0.0005,
                      .w = 0.05,
                      .title = "Verifying CT A EXT trigger input",
                      .base = 10,
                      .a = true};
// The voltages are five times those of EXT and k is a fifth, so the search covers the same range
// in counts: 2.5 V * 740 = 0.5 V * 3700 = 1850. The null DAC codes keep 3686 and 410 in the block.
constexpr Input kAExt5{.writes = kAExt5Writes,
                       .ct_header = "TRAEXT",
                       .scope_header = "TRMAIN",
                       .source = "EXT/5",
                       .nominal = 5 * kNominal,
                       .k = 740,
                       .gain = 98,
                       .offset = 108,
                       .channel_ext_offset = kKeep,
                       .channel_ext5_offset = 108,
                       .channel = kKeep,
                       .ext = false,
                       .dac_hi = nullptr,
                       .dac_lo = nullptr,
                       .u = 2.5,
                       .r = 0.0025,
                       .w = 0.25,
                       .title = "Verifying CT A EXT/5 trigger input",
                       .base = 20,
                       .a = true};
constexpr Input kBExt{.writes = kBExtWrites,
                      .ct_header = "TRBEXT",
                      .scope_header = "TR1DELAY",
                      .source = "EXT",
                      .nominal = kNominal,
                      .k = 3700,
                      .gain = 99,
                      .offset = 109,
                      .channel_ext_offset = 109,
                      .channel_ext5_offset = kKeep,
                      .channel = 45,
                      .ext = true,
                      .dac_hi = "3686",
                      .dac_lo = "410",
                      .u = 0.5,
                      .r = 0.0005,
                      .w = 0.05,
                      .title = "Verifying CT B EXT trigger input",
                      .base = 30,
                      .a = false};
constexpr Input kBExt5{.writes = kBExt5Writes,
                       .ct_header = "TRBEXT",
                       .scope_header = "TRMAIN",
                       .source = "EXT/5",
                       .nominal = 5 * kNominal,
                       .k = 740,
                       .gain = 100,
                       .offset = 110,
                       .channel_ext_offset = kKeep,
                       .channel_ext5_offset = 110,
                       .channel = kKeep,
                       .ext = false,
                       .dac_hi = nullptr,
                       .dac_lo = nullptr,
                       .u = 2.5,
                       .r = 0.0025,
                       .w = 0.25,
                       .title = "Verifying CT B EXT/5 trigger input",
                       .base = 40,
                       .a = false};

// After kAExt and then kAExt5 the block holds 107, 108 and 44 as the channel's two offset
// constants and its channel constant, the three that channel_offsets rewrites. A new field that
// differs between inputs must be copied here, or the previous input's value stays in force.
void fill_block(const Input& in) {
  ExtBlock& b = ext_block();
  b.ct_header = in.ct_header;
  b.scope_header = in.scope_header;
  b.source = in.source;
  b.n_hi = in.nominal;
  b.n_lo = -in.nominal;
  b.k = in.k;
  b.gain = in.gain;
  b.offset = in.offset;
  if (in.channel_ext_offset != kKeep) b.channel_ext_offset = in.channel_ext_offset;
  if (in.channel_ext5_offset != kKeep) b.channel_ext5_offset = in.channel_ext5_offset;
  if (in.channel != kKeep) b.channel = in.channel;
  b.ext = in.ext;
  if (in.dac_hi) b.dac_hi = in.dac_hi;
  if (in.dac_lo) b.dac_lo = in.dac_lo;
  b.u = in.u;
  b.r = in.r;
  b.w = in.w;
}

// A constant outside its window is offered to be set to the window's midpoint.
[[nodiscard]] int16_t check_constant(int n) {
  float value = 0;
  VELK_TRY(get_calconst(n, &value));
  const ConstWindow w = const_window(n);
  // Both limits belong to the window: 3550 is accepted, 3549 brings up the question.
  if (w.low <= value && value <= w.high) return 0;
  char line1[100];
  std::snprintf(line1, sizeof line1, kOutOfRange, n, static_cast<double>(value), w.low, w.high);
  VELK_TRY(title_set(line1, kSetDefault));
  // Yes is preselected. With any other answer the constant stays as it is and the calibration goes
  // on from it.
  if (menu_select(kYesNo, 0) == 0) VELK_TRY(set_calconst(n, w.mid));
  return 0;
}

// When level_cal returns 0, the slope means in the block come from its last pass, and no constant
// has been written since. They therefore describe the unit as it now stands.
[[nodiscard]] int16_t one_input(const Input& in) {
  VELK_TRY(dut_write_all(in.writes));
  fill_block(in);
  ExtBlock& b = ext_block();
  // These checks come first because the calibration scales or shifts the stored values instead of
  // computing them afresh. On an EXT/5 input b.channel is still the one set by EXT, so that
  // constant is checked a second time.
  for (int n : {b.gain, b.offset, b.channel}) VELK_TRY(check_constant(n));
  VELK_TRY(title_set(in.title, kVerifying2));
  VELK_TRY(level_cal(in.base));
  if (b.ext) {
    // Means in volts become counts, for example 0.002 V * 3700 = 7.4. EXT fills u1 (plus) and u2
    // (minus), EXT/5 fills u3 and u4, so neither overwrites the other.
    b.u1 = b.plus_mean * b.k;
    b.u2 = b.minus_mean * b.k;
  } else {
    b.u3 = b.plus_mean * b.k;
    b.u4 = b.minus_mean * b.k;
  }
  if (in.a) VELK_TRY(DutWrite(kALevelZero));
  return 0;
}

// The offset correction also runs when the operator declined to recalibrate, as long as both
// inputs ended with their levels inside the log limits.
[[nodiscard]] int16_t one_channel(const Input& ext, const Input& ext5) {
  VELK_TRY(one_input(ext));
  VELK_TRY(one_input(ext5));
  VELK_TRY(channel_offsets());
  return title_body_clear();
}

}  // namespace

int16_t ext_ct() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(dut_write_all(kStart));
  VELK_TRY(title_set(kWhich, kWhich2));
  const int16_t choice = menu_select(kMenu, 0);
  // An index outside 0 to 2 matches neither line and runs no channel. With All Inputs, a failure
  // on A returns before B is begun.
  if (choice == 0 || choice == 1) VELK_TRY(one_channel(kAExt, kAExt5));
  if (choice == 0 || choice == 2) VELK_TRY(one_channel(kBExt, kBExt5));
  VELK_TRY(DutWrite(kFinish));
  VELK_TRY(title_set(kFinished, nullptr));
  VELK_TRY(wait_return_line(""));
  return 0;
}
