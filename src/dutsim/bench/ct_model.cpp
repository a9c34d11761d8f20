// The simulated counter/timer's state and readings (see ct_model.h).
#include "dutsim/bench/ct_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dutsim {
namespace {

// Text that does not start with a number gives 0, and whatever follows the number is ignored, so a
// bad value is never reported here.
double value_of(const std::string& s) {
  return std::strtod(s.c_str(), nullptr);
}

// True when word is a beginning of full, so the order of the arguments matters: starts("minus",
// "mi") accepts a short form typed by the user. An empty word has to be ruled out because rfind
// would find it at 0 in any text.
bool starts(const std::string& full, const std::string& word) {
  return !word.empty() && full.rfind(word, 0) == 0;
}

// The headers whose level and source the counter's paths follow.
int path_of(const std::string& header) {
  // -1 means the header belongs to no trigger path; the result must be checked before it is used
  // as an index.
  if (header == "trmain") return CtModel::kMain;
  if (header == "tr1delay") return CtModel::kDly1;
  if (header == "tr2delay") return CtModel::kDly2;
  if (header == "traext") return CtModel::kAext;
  if (header == "trbext") return CtModel::kBext;
  return -1;
}

// The smallest synthesizer amplitude (V RMS) a path counts cleanly at a frequency: the
// scope channel behind the standardizer, or the counter's own external inputs.
double min_amplitude(bool ext_input, double freq) {
  // Exactly 100 MHz still belongs to the lower band. The bench's starting 0.075 V at 50 MHz is
  // enough for both kinds of input; at 200 MHz it is enough for the scope channel (0.06) but not
  // for an external input (0.5).
  if (ext_input) return freq > 100e6 ? 0.5 : 0.05;
  return freq > 100e6 ? 0.06 : 0.02;
}

constexpr double kSymmetricL = 0.005;    // V, level from the Count In's centre
constexpr double kSymmetricExt = 0.002;  // V
// Past the clean band the comparator misses more cycles the further the level lies, none
// counted one band further out.
constexpr double kPathBandwidth = 1.5e9;  // Hz, every path of a unit in order
constexpr double kTiSwing = 0.25;         // V: how far from its centre a level meets the edge
constexpr double kTriggeredDelay = 100e-9;
constexpr double kLevelSlew = 2e-9;  // s of delay per unit of trigger level off its mid point
// s: the counter's resolution for the delays it measures against a reference (its A->B
// interval readings carry their digits in full)
constexpr double kResolution = 1e-15;

// Rounds to whole femtoseconds, 1.23456e-12 to 1.235e-12, so that the leftovers of subtracting
// nearly equal delays do not fill the twelve decimals of the reply.
double resolved(double t) {
  return std::round(t / kResolution) * kResolution;
}

// Indexed by CtModel::Path, so the order must match that enum. The names are also the stems of the
// bench names, as in main_level.
const char* const kPathNames[] = {"main", "dly1", "dly2", "aext", "bext"};

// The format must take exactly one double. Text beyond 119 characters is cut.
std::string line(const char* format, double v) {
  char buf[120];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

CtModel::CtModel(const Profile& p) : errors_(p.bench) {
  auto err = [&](const char* name, double fallback) {
    auto it = errors_.find(name);
    return it == errors_.end() ? fallback : it->second;
  };
  centre_[kMain] = err("ct_main_centre", 0.2);
  centre_[kDly1] = err("ct_dly1_centre", 0.2);
  centre_[kDly2] = err("ct_dly2_centre", 0.2);
  centre_[kAext] = err("ct_aext_centre", 0.0225);
  centre_[kBext] = err("ct_bext_centre", 0.0225);
  for (int i = 0; i < kPaths; ++i) {
    const std::string n = std::string("ct_") + kPathNames[i];
    fmax_[i] = err((n + "_fmax").c_str(), kPathBandwidth);
    sens_loss_[i] = err((n + "_sens").c_str(), 0);
  }
  ti_slew_ = err("ct_ti_slew", 1e9);
  delay_gain_ = err("delay_gain", 0);
  delay_offset_ = err("delay_offset", 0);
  clock_ppm_ = err("ct_clock_ppm", 0);
  ab_delay_ = err("ct_ab_delay", 2.5e-9);
  ti_spread_ = err("ct_ti_spread", 0);
  ti_drift_ = err("ct_ti_drift", 0);
  min_holdoff_ = err("ct_min_holdoff", 3.0e-6);
  sig_pp_ = err("ct_sig_pp", 0.5);
  sig_duty_ = err("ct_sig_duty", 40);
  auto opt = [&](const char* key) {
    auto it = p.options.find(key);
    return it == p.options.end() ? std::string() : it->second;
  };
  const std::string stuck = opt("ct.stuck");
  stuck_ = stuck == "all" ? -1 : std::atoi(stuck.c_str());
  // The constant values each external input needs (A EXT, A EXT/5, B EXT, B EXT/5).
  const char* const kInputs[] = {"a", "a5", "b", "b5"};
  for (int i = 0; i < 4; ++i) {
    const bool five = i % 2 == 1;
    ext_gain_[i] = err(("ext_gain_" + std::string(kInputs[i])).c_str(), five ? 735.1 : 3675.2);
    ext_offset_[i] = err(("ext_offset_" + std::string(kInputs[i])).c_str(), -2050.2);
    ext_mid_[i] = err(("ext_mid_" + std::string(kInputs[i])).c_str(), 0);
  }
  ext_channel_[0] = err("ext_channel_a", -68);
  ext_channel_[1] = err("ext_channel_b", -68);
  const std::string ext_stuck = opt("ct.ext_stuck");
  if (!ext_stuck.empty()) {
    ext_stuck_ = std::atoi(ext_stuck.c_str());
    auto it = p.constants.find(ext_stuck_);
    stuck_value_ = it == p.constants.end() ? 0 : it->second;
  }
  const std::string ref = opt("ct.reference");
  reference_ = ref == "missing" ? 1 : ref == "unlocked" ? 2 : 0;
}

void CtModel::follow(const Command& c, const std::vector<double>& k) {
  if (c.query) return;
  const int p = path_of(c.header);
  if (c.header == "init") {
    // Settings back to power-on; the bench, the unit's errors and its counts stay.
    for (double& l : level_) l = 0;
    // The measurement number and the count of time readings are left alone, so ct.stuck and the
    // position within a group of three readings carry on across an init.
    for (std::string& s : source_) s.clear();
    mode_ = "frequency";
    freq_source_ = "maintrig";
    time_source_.clear();
    time_reference_ = period_reference_ = holdoff_step_ = 0;
    holdoff_type_.clear();
    win1_delay_ = win2_delay_ = 0;
    win2_set_ = triggered_ = ext_clock_ = false;
    configured_.clear();
    // Mid scale, which ext_input() turns into 0 V.
    dac_code_ = 2048;
    ext5_ = totalizing_ = false;
    minus_[0] = minus_[1] = false;
    totals_[0] = totals_[1] = 0;
    return;
  }
  static const std::pair<const char*, const char*> kModeHeaders[] = {{"ctfrequency", "frequency"},
                                                                     {"cttime", "time"},
                                                                     {"ctratio", "ratio"},
                                                                     {"ctperiod", "period"},
                                                                     {"cttotal", "totalize"}};
  // The header needs at least one argument to count as set-up. ctmeas is not in the table:
  // choosing a mode with it alone leaves result() without an answer.
  for (const auto& [h, m] : kModeHeaders)
    if (c.header == h && !c.args.empty()) configured_.insert(m);
  for (const Arg& a : c.args) {
    if (p >= 0) {
      if (a.name == "level") {
        const double v = value_of(a.value);
        const int ch = p == kAext ? 0 : p == kBext ? 1 : -1;
        // It is the level that moves past a steady input, so both states must be worked out before
        // level_ is overwritten. With 0 V in and constants equal to the needed gain and offset,
        // going from 0.01 to -0.01 turns false into true and adds one on the plus slope.
        if (ch >= 0 && totalizing_) {
          // The totalizer counts the comparator's edges on the input's slope.
          const bool before = ext_above(ch, level_[p], k), after = ext_above(ch, v, k);
          if (minus_[ch] ? before && !after : !before && after) ++totals_[ch];
        }
        level_[p] = v;
      }
      if (a.name == "source") source_[p] = a.value;
      if (a.name == "slope" && (p == kAext || p == kBext))
        minus_[p - kAext] = starts("minus", a.value);
    } else if (c.header == "setcvr" && a.name == "dac") {
      dac_code_ = std::atoi(a.value.c_str());
    } else if (c.header == "setcvr" && a.name == "attn/gnd") {
      // Relay numbers other than 1 and 2 leave the range as it is.
      const int relay = std::atoi(a.value.c_str());
      if (relay == 1) ext5_ = false;
      if (relay == 2) ext5_ = true;
    } else if (c.header == "cttotal" && a.name == "update") {
      // Anything but a short form of "start" stops the counting. The totals are kept for reading;
      // start_measurement() and init clear them.
      totalizing_ = starts("start", a.value);
      mode_ = "totalize";
    } else if (c.header == "ctmeas" && a.name.empty()) {
      // The words begin with different letters, so even a single letter selects at most one mode.
      for (const char* m : {"frequency", "time", "ratio", "period", "off"})
        if (starts(m, a.value)) mode_ = m;
    } else if (c.header == "cttotal") {
      mode_ = "totalize";
    } else if (c.header == "ctfrequency" && a.name == "source") {
      freq_source_ = a.value;
    } else if (c.header == "cttime" && a.name == "source") {
      time_source_ = a.value;
    } else if (c.header == "cttime" && a.name == "reference") {
      time_reference_ = value_of(a.value);
    } else if (c.header == "ctperiod" && a.name == "reference") {
      period_reference_ = value_of(a.value);
    } else if (c.header == "holdoff" && a.name == "step") {
      holdoff_step_ = value_of(a.value);
    } else if (c.header == "holdoff" && a.name == "type") {
      holdoff_type_ = a.value;
    } else if (c.header == "win1" && a.name == "delay") {
      win1_delay_ = value_of(a.value);
    } else if (c.header == "win2" && a.name == "delay") {
      win2_delay_ = value_of(a.value);
      // Needed as a flag because a delay of 0 is also a setting. It stays on until init and takes
      // precedence over the triggered mode in result().
      win2_set_ = true;
    } else if (c.header == "wtmode" && a.name == "mode") {
      triggered_ = starts("trigger", a.value);
    }
  }
}

int CtModel::set_clock(bool ext, const Rack& rack) {
  ext_clock_ = false;
  if (!ext) return 0;
  if (!rack.reference_10mhz()) return 1;
  if (reference_ == 2) return 2;
  ext_clock_ = true;
  return 0;
}

bool CtModel::start_measurement() {
  // Counted before the comparison, so the first measurement is number 1. With ct.stuck at 3 only
  // the third fails to complete, and the fourth works again.
  ++measurements_;
  totals_[0] = totals_[1] = 0;
  return !(stuck_ == -1 || stuck_ == measurements_);
}

double CtModel::count_share(Path p, const Rack& rack) const {
  const bool ext_input = p == kAext || p == kBext || starts(source_[p], "ext");
  // The scope's own channel gets the synthesizer through the standardizer only when its
  // Test knob is on Trigger Freq Resp.
  if (!ext_input && rack.standardizer_knob() != 1) return 0;
  const double rf_freq = rack.synth_hz(), rf_ampl = rack.synth_volts_rms();
  if (rf_freq <= 0) return 0;
  // Short of the amplitude the path needs it misses cycles, down to none at half of it.
  const double need = min_amplitude(ext_input, rf_freq) * (1 + sens_loss_[p]);
  double share = std::clamp((rf_ampl - need / 2) / (need / 2), 0.0, 1.0);
  const double band = ext_input ? kSymmetricExt : kSymmetricL;
  const double off = std::fabs(level_[p] - centre_[p]);
  if (off > band) share *= std::max(0.0, 1 - (off - band) / band);
  // Too slow a comparator switches on every n-th cycle only.
  if (rf_freq > fmax_[p]) share /= std::ceil(rf_freq / fmax_[p]);
  return share;
}

double CtModel::ab_interval() const {
  const double a = level_[kAext] - centre_[kAext], b = level_[kBext] - centre_[kBext];
  if (std::fabs(a) > kTiSwing || std::fabs(b) > kTiSwing) return 0;
  return ab_delay_ + (b - a) / ti_slew_;
}

double timing_delay_error(const std::map<std::string, double>& bench, int n, double c) {
  auto it = bench.find("tcal_" + std::to_string(n));
  const double own = it == bench.end() ? 0 : it->second;
  auto g = bench.find("tcal_gain");
  return own - (g == bench.end() ? 0.8 : g->second) * c;
}

double CtModel::delay_error(int n, double c) const {
  return timing_delay_error(errors_, n, c);
}

double CtModel::level_error() const {
  // Trigger levels away from the waveform's mid point move the triggered delays.
  const double mid = sig_pp_ / 0.2 * (0.5 - sig_duty_ / 100);
  const Path a = win2_set_ ? kDly1 : kMain;
  const Path b = win2_set_ ? kDly2 : kDly1;
  return kLevelSlew * ((level_[a] - mid) + (level_[b] - mid));
}

double CtModel::ext_input() const {
  // Code 3072 gives 1024 / 4096 = 0.25 V, or 1.25 V on the /5 range.
  return (dac_code_ - 2048) / 4096.0 * (ext5_ ? 5 : 1);
}

bool CtModel::ext_above(int ch, double level, const std::vector<double>& k) const {
  // The unit turns a level into a comparator code with the input's gain and offset
  // constants (on the minus slope of an EXT input less its channel constant); the
  // comparator switches where that code meets the one the input's level needs.
  const int input = ch * 2 + (ext5_ ? 1 : 0);
  auto constant = [&](int n) { return n == ext_stuck_ ? stuck_value_ : k[n]; };
  const bool channel = minus_[ch] && !ext5_;
  const double code =
      level * constant(97 + input) + constant(107 + input) - (channel ? constant(44 + ch) : 0);
  const double bow = dac_code_ == 2048 ? ext_mid_[input] * ext_gain_[input] : 0;
  const double need = ext_input() * ext_gain_[input] + ext_offset_[input] + bow -
                      (channel ? ext_channel_[ch] : 0);
  return code < need;
}

double CtModel::holdoff_step_reply() const {
  return min_holdoff_ + holdoff_step_;
}

std::optional<std::string> CtModel::result(const std::vector<double>& k, const Rack& rack) {
  // A counter the station never set up answers as the unit's plain counter does.
  if (!configured_.count(mode_)) return std::nullopt;
  const double clock = ext_clock_ ? 1.0 : 1.0 + clock_ppm_ * 1e-6;
  char buf[80];
  if (mode_ == "frequency") {
    Path p = kMain;
    if (starts(freq_source_, "dly1")) p = kDly1;
    if (freq_source_ == "aext") p = kAext;
    if (freq_source_ == "bext") p = kBext;
    std::snprintf(buf, sizeof buf, "FREQUENCY:%.12E", rack.synth_hz() * count_share(p, rack) * clock);
  } else if (mode_ == "ratio") {
    // A's counts over B's on the same signal (0 while B counts nothing).
    const double b = count_share(kBext, rack);
    std::snprintf(buf, sizeof buf, "RATIO:%.12E", b > 0 ? count_share(kAext, rack) / b : 0.0);
  } else if (mode_ == "time") {
    double t = 0;
    if (time_source_ == "abext") {
      // Three readings in a row: the last one carries the unit's spread, and each one the
      // drift of those before it.
      const int n = time_readings_++ % 3;
      t = ab_interval();
      if (t != 0) t += (n == 2 ? ti_spread_ : 0) + n * ti_drift_;
    } else if (win2_set_) {
      // D1->D2: the windows as the delay generator makes them.
      t = (win2_delay_ - win1_delay_) * (1 + delay_gain_) + delay_offset_ +
          delay_error(338, k[338]) + level_error();
    } else if (triggered_) {
      t = win1_delay_ * (1 + delay_gain_) + kTriggeredDelay + delay_error(330, k[330]) +
          level_error();
    } else {
      t = win1_delay_ * (1 + delay_gain_) + delay_error(331, k[331]);
    }
    t = (t - time_reference_) / clock;
    std::snprintf(buf, sizeof buf, "TIME:%.12E", time_source_ == "abext" ? t : resolved(t));
  } else if (mode_ == "period") {
    double t = min_holdoff_ + holdoff_step_;
    if (holdoff_type_ == "step2ns") t += delay_error(332, k[332]);
    std::snprintf(buf, sizeof buf, "PERIOD:%.12E", resolved((t - period_reference_) / clock));
  } else if (mode_ == "totalize") {
    std::snprintf(buf, sizeof buf, "TOTAL:%ld,BTOTAL:%ld", totals_[0], totals_[1]);
  } else {
    return std::nullopt;
  }
  return std::string(buf);
}

bool CtModel::bench_set(const std::string& name, double value) {
  for (int p = 0; p < kPaths; ++p) {
    if (name == std::string(kPathNames[p]) + "_level") {
      level_[p] = value;
      return true;
    }
  }
  return false;
}

std::optional<double> CtModel::bench_get(const std::string& name) const {
  for (int p = 0; p < kPaths; ++p) {
    if (name == std::string(kPathNames[p]) + "_level") return level_[p];
    if (name == std::string(kPathNames[p]) + "_count_in") return level_[p] - centre_[p];
  }
  return std::nullopt;
}

void CtModel::bench_lines(std::vector<std::string>& out) const {
  for (Path p : {kMain, kDly1, kAext, kBext}) {
    const std::string n = kPathNames[p];
    out.push_back(line((n + "_level %.4f V trigger level").c_str(), level_[p]));
    out.push_back(
        line((n + "_count_in %.4f V from a symmetrical Count In").c_str(), level_[p] - centre_[p]));
  }
}

}  // namespace dutsim
