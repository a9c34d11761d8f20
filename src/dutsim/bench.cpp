// The simulated unit's analog bench: what its outputs and its A/D converter give for the
// settings the station made, with the unit's own errors and trimmer positions.
#include "dutsim/bench.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dutsim/bench/cal_model.h"
#include "dutsim/rack.h"

namespace dutsim {
namespace {

constexpr double kFullScale = 10.0;          // the reference swings -10 V .. +10 V - 1 LSB
constexpr double kLsb = 20.0 / 4096;         // nominal reference step
// A 500 ns delay gives 2.5 V.
constexpr double kAcvsVoltsPerSecond = 5e6;  // "win2 delay" to ACVS output
// 4096 counts over 20 V, the inverse of kLsb, so with the trimmers at zero and no mid-scale error
// the count read back equals the DAC code.
constexpr double kAtodCountsPerVolt = 204.8;
constexpr int kAtodMid = 2048;

// Succeeds only if the whole string is a number. The empty test is needed because strtod would
// stop at the terminator there and look successful.
bool number(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return *end == '\0';
}

}  // namespace

// The errors are copied, but constants and trimmers are references: both must outlive the bench,
// and later changes to them show in the next reading. The constants are indexed unchecked, up to
// 193.
Bench::Bench(const std::map<std::string, double>& errors, const std::vector<double>& constants,
             Trimmers& trimmers)
    : errors_(errors), constants_(constants), trimmers_(trimmers) {}

double Bench::error(const char* name) const {
  auto it = errors_.find(name);
  return it == errors_.end() ? 0.0 : it->second;
}

double Bench::trimmer(const std::string& name) const {
  return trimmers_.position(name);
}

bool Bench::turn(const std::string& name, double amount) {
  return trimmers_.turn(name, amount);
}

void Bench::command(const Command& c) {
  if (c.query) return;
  if (c.header == "setcvr") {
    for (const Arg& a : c.args) {
      double v = 0;
      if (!number(a.value, &v)) continue;
      const int n = static_cast<int>(v);
      // One argument carries three settings by range. Only 3..5 lifts the ground: after 6, a 1
      // changes the first stage but the output stays grounded until a 3, 4 or 5 arrives.
      if (a.name == "attn/gnd") {
        if (n >= 0 && n <= 2) cvr_stage_a_ = n;
        if (n >= 3 && n <= 5) {
          cvr_stage_b_ = n;
          cvr_grounded_ = false;
        }
        if (n == 6 || n == 7) cvr_grounded_ = true;
      } else if (a.name == "dac" && n >= 0 && n <= 4095) {
        dac_ = n;
      }
    }
    output_ = BenchOutput::kCvr;
  } else if (c.header == "factoryatod") {
    double v = 0;
    // The channel sits above the low byte, with 10 added: 6410 selects channel 25 and 5386 channel
    // 21.
    if (c.args.size() == 1 && number(c.args[0].value, &v))
      atod_channel_ = (static_cast<int>(v) - 10) / 256;
  } else if (c.header == "calibrator") {
    bool amplitude = false;
    for (const Arg& a : c.args) {
      double v = 0;
      if (a.name == "type") cal_type_ = a.value;
      if (a.name == "amplitude" && number(a.value, &v)) {
        cal_amplitude_ = v;
        amplitude = true;
      }
    }
    // The type persists between commands, so this also applies when the command names no type and
    // square was chosen earlier.
    if (!amplitude && cal_type_ == "square") cal_amplitude_ = 0;
    output_ = BenchOutput::kCalibrator;
  } else if (c.header == "win2") {
    for (const Arg& a : c.args) {
      double v = 0;
      if (a.name == "delay" && number(a.value, &v)) win2_delay_ = v;
    }
    output_ = BenchOutput::kAcvs;
  }
}

// With trimmers and errors at zero, code 0 gives -10 V, 2048 gives 0 V and 4095 about 9.9951 V.
// R333 is spread over 4095 steps, so its full amount appears only at the top code.
double Bench::dac_volts(int code) const {
  double v = -kFullScale + trimmer("R330") + code * (kLsb + trimmer("R333") / 4095);
  // A mid-scale bit with a weight error shows from code 2048 up.
  if (code >= 2048) v += error("dac_mid_lsb") * kLsb;
  return v;
}

double Bench::cvr_volts() const {
  const double buffer = error("buffer_offset");
  if (cvr_grounded_) return buffer;
  static const double kStageA[] = {1.0, 0.5, 0.25};
  static const double kStageB[] = {1.0, 0.1, 0.01};
  static const char* const kErrorA[] = {"", "attn_1", "attn_2"};
  static const char* const kErrorB[] = {"", "attn_4", "attn_5"};
  const int b = cvr_stage_b_ - 3;
  const double a_gain = kStageA[cvr_stage_a_] * (1 + error(kErrorA[cvr_stage_a_]));
  const double b_gain = kStageB[b] * (1 + error(kErrorB[b]));
  return dac_volts(dac_) * a_gain * b_gain + buffer;
}

double Bench::calibrator_volts() const {
  const double low = error("cal_low");
  // The constant is a fraction that cancels the error: an error of 0.02 with a constant of 0.02
  // gives the nominal amplitude.
  auto amplitude = [this](double nominal, int constant, const char* err) {
    return nominal * (1 + error(err) - constants_[constant]);
  };
  // Tested first, so a stored amplitude has no effect on the fast-rise output.
  if (cal_type_ == "fastrise") return low + amplitude(0.56, 193, "cal_fastrise");
  if (cal_amplitude_ == 0) return low;
  if (std::fabs(cal_amplitude_ - 5) < 1e-9) return low + amplitude(5.0, 192, "cal_5v");
  if (std::fabs(cal_amplitude_ - 0.5) < 1e-9) return low + amplitude(0.5, 191, "cal_0.5v");
  return low + cal_amplitude_;
}

double Bench::dmm_volts() const {
  switch (output_) {
    case BenchOutput::kCvr:
      return cvr_volts();
    case BenchOutput::kCalibrator:
      return calibrator_volts();
    case BenchOutput::kAcvs:
      return error("acvs_base") + win2_delay_ * kAcvsVoltsPerSecond +
             trimmer("R854") * win2_delay_ / 500e-9;
    case BenchOutput::kNone:
      break;
  }
  return 0.0;
}

// The constant must have a calibrated path, since the pointer is used without a test.
double Bench::left_over(int constant) const {
  const calmodel::CalibratedPath* p = calmodel::calibrated_path(constant);
  return calmodel::left_over(*p, error(p->error), constants_[constant]);
}

// Each slot has an offset constant followed by its gain: slot 2 uses 164 and 165. A slot of 3
// would reach the display path's pair.
double Bench::vertical_divisions(int slot, double divisions) const {
  const int offset = 160 + 2 * slot;
  return divisions * (1 + left_over(offset + 1)) + left_over(offset);
}

// The display gain also scales the slot's leftover offset, but not the display's own offset.
double Bench::displayed_divisions(int slot, double divisions) const {
  return vertical_divisions(slot, divisions) * (1 + left_over(167)) + left_over(166);
}

std::string Bench::dmm_text() const {
  static const char* const kNames[] = {"", "the calibration voltage reference",
                                       "the front-panel calibrator", "the ACVS output"};
  if (output_ == BenchOutput::kNone) return "DMM not connected";
  char text[120];
  std::snprintf(text, sizeof text, "DMM %.6f V at %s", dmm_volts(),
                kNames[static_cast<int>(output_)]);
  return text;
}

int Bench::atod_result() const {
  // Channel 25 reads the reference DAC; its gain error grows from the bottom of the range
  // (R1580 counts over the full 20 V). Channel 21 is the converter's grounded input.
  // Other channels read mid scale.
  const double offset = trimmer("R1582");
  double counts = kAtodMid;
  if (atod_channel_ == 25) {
    const double v = dac_volts(dac_);
    // At 5 V with zero trimmers this gives 3072. R1580 at 4 takes off 4 * 15 / 20 = 3 counts,
    // leaving 3069.
    counts = kAtodMid + v * kAtodCountsPerVolt - trimmer("R1580") * (v + kFullScale) / 20 - offset;
  } else if (atod_channel_ == 21)
    counts = kAtodMid - offset;
  // Rounds to the nearest count and does not clamp to the converter's range.
  return static_cast<int>(std::lround(counts));
}

}  // namespace dutsim
