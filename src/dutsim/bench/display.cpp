// The simulated unit's display system as an operator at the bench judges it: the vertical
// gain of the plug-in slots (constant 21, ACVS 19, through each slot's vertical channel and
// the display path that autocal disp_path calibrates, constants 160..167), the graticule
// light (constant 3, ACVS 20), the writing rate (constant 138), the MCP current and
// intensity warning (A/D channels 8..10, constant 336, event 659) and the beam's cutoffs and
// protection (constants 334, 335), the intensity knobs with the character intensity's
// ceiling (constant 131), the cursors and their deltas, the stored-waveform vector display
// with trimmers R183/R184, and the spot-shift switch (constants 1000 and 2000) with
// trimmers R600/R1527.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

#include "dutsim/bench/families.h"
#include "dutsim/dut.h"

namespace dutsim {
namespace {

// How far the plus third trace moves per count of the vertical gain code (divisions).
constexpr double kTraceDivPerCount = 0.002;
constexpr double kPlusThird = 3.0;
// How much the graticule light's envelope at U421 moves per ACVS count (Vp-p).
constexpr double kEnvelopeVoltsPerCount = 0.001;
constexpr int kEventIntensityWarning = 659;
constexpr int64_t kWarningDelayMs = 50;
constexpr int64_t kStormPeriodMs = 200;

// Accepts a string only when strtod uses it up. The empty string is refused first, because it
// would otherwise pass as 0. *v is written even when trailing text makes the parse fail, so
// callers must look at the result before using it.
bool parse_num(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return *end == '\0';
}

// Formats one double, so the format must have exactly one floating-point conversion. Text beyond
// 47 characters is cut off.
std::string fmt(const char* format, double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

class DisplayFamily : public Family {
 public:
  explicit DisplayFamily(const Profile& p) {
    const auto c = [&](int n) {
      auto it = p.constants.find(n);
      return it == p.constants.end() ? 0.0 : it->second;
    };
    vg_code_[0] = value(p, "vg_left_code", c(21));
    vg_code_[1] = value(p, "vg_center_code", c(21));
    grat_code_ = value(p, "grat_code", std::floor(c(3) * 16));
    grat_spikes_ = value(p, "grat_spikes", 1.0);
    shield_ = value(p, "shield", 1);
    wr_threshold_ = value(p, "wr_threshold", 0);
    mcp_ad10_ = value(p, "mcp_ad10", 3000);
    mcp_ad9_ = value(p, "mcp_ad9", 2900);
    mcp_intensity_ = value(p, "mcp_intensity", 45.5);
    mcp_slope_ = value(p, "mcp_slope", 20);
    mcp_center_ = value(p, "mcp_center", 1972);
    mcp_limit_ = value(p, "mcp_limit", 60);
    crt_sep_ = value(p, "crt_sep", 0.05);
    spot_[0] = value(p, "spot_v", 0);
    spot_[1] = value(p, "spot_h", 0);
    cursor_gain_[0] = value(p, "cursor_v_gain", 1);
    cursor_gain_[1] = value(p, "cursor_h_gain", 1);
    auto it = p.options.find("display.inwarn");
    storm_ = it != p.options.end() && it->second == "storm";
    power_on();
  }
  const char* name() const override { return "display"; }

  int command(Dut& d, const Command& c, int64_t t) override {
    if (c.header == "mcalconstant" && !c.query) return switches(d, c);
    if (c.header == "curve" && !c.query) {
      curve_.clear();
      for (const Arg& a : c.args) {
        double v = 0;
        if (!a.name.empty() || !parse_num(a.value, &v)) return 1;
        curve_.push_back(v);
      }
      stored_[input_] = curve_;
      return 0;
    }
    if (!c.query) return kNotMine;
    if (c.header == "atodresult" && c.args.empty() && atod_channel_ >= 8 && atod_channel_ <= 10) {
      d.reply(c, "ATODRESULT " + std::to_string(atod(d)), t);
      return 0;
    }
    if (c.header == "intensity") {
      std::string out;
      for (const Arg& a : c.args) {
        if (!a.name.empty()) return 1;
        const bool main = a.value.rfind("mai", 0) == 0;
        if (main || a.value.rfind("cha", 0) == 0) {
          out += (out.empty() ? "" : ",") + std::string(main ? "MAIN:" : "CHARACTER:") +
                 fmt("%g", main ? int_main_ : int_char_);
          continue;
        }
        // The other intensities (delay, ...) have no knob here: what was set last.
        std::string value = "0";
        if (const std::vector<Arg>* set = d.setting("intensity"))
          for (const Arg& s : *set)
            if (!s.name.empty() && s.name.rfind(a.value, 0) == 0) value = s.value;
        out += (out.empty() ? "" : ",") + to_upper(a.value) + ":" + value;
      }
      if (out.empty())
        out = "MAIN:" + fmt("%g", int_main_) + ",CHARACTER:" + fmt("%g", int_char_);
      d.reply(c, "INTENSITY " + out, t);
      return 0;
    }
    if (c.header == "vdelta" || c.header == "hdelta") {
      const int axis = c.header == "vdelta" ? 0 : 1;
      const double delta = cursor(d, axis, 1) - cursor(d, axis, 0);
      d.reply(c, to_upper(c.header) + " DIV:" + fmt("%.3f", delta), t);
      return 0;
    }
    return kNotMine;
  }

  void accepted(Dut& d, const Command& c, int64_t t) override {
    const std::string first = c.args.empty() ? "" : c.args[0].value;
    if (c.header == "init") {
      power_on();
    } else if (c.header == "setacvs" && !c.query && !c.args.empty()) {
      double v = 0;
      parse_num(first, &v);
      if (c.args[0].name == "19") acvs19_ = v;
      if (c.args[0].name == "20") acvs20_ = v;
    } else if (c.header == "mcalconstant" && !c.query) {
      // Writing the constant loads the DAC the ACVS value was driving.
      for (const Arg& a : c.args) {
        if (a.name == "21") acvs19_ = -1;
        if (a.name == "3") acvs20_ = -1;
      }
      // A lower character intensity ceiling holds the characters down at once.
      int_char_ = std::min(int_char_, char_ceiling(d));
    } else if (c.header == "trace1") {
      for (const Arg& a : c.args)
        if (a.name == "description") trace1_ = a.value;
    } else if (c.header == "intensity" && !c.query) {
      for (const Arg& a : c.args) {
        double v = 0;
        if (!parse_num(a.value, &v)) continue;
        if (a.name == "main") int_main_ = v;
        if (a.name == "character") int_char_ = std::min(v, char_ceiling(d));
      }
    } else if (c.header == "factoryatod" && !c.query) {
      double v = 0;
      if (parse_num(first, &v)) atod_channel_ = static_cast<int>(v) / 256;
    } else if (c.header == "srqmask" && !c.query) {
      for (const Arg& a : c.args)
        if (a.name == "inwarn") set_inwarn(d, a.value == "on", t);
    } else if (c.header == "display" && !c.query) {
      vector_ = first == "vector";
    } else if (c.header == "input" && !c.query) {
      input_ = first;
    } else if (c.header == "cursor" && !c.query) {
      cursor_mode_ = first.rfind("ver", 0) == 0 ? 0 : first.rfind("hor", 0) == 0 ? 1 : -1;
    } else if ((c.header == "v1abs" || c.header == "v2abs" || c.header == "h1abs" ||
                c.header == "h2abs") &&
               !c.query) {
      // The horizontal ones are the unit's pair, which the rack follows.
      const int which = c.header[1] == '1' ? 0 : 1;
      double v = 0;
      for (const Arg& a : c.args)
        if (c.header[0] == 'v' && a.name == "div" && parse_num(a.value, &v)) vcursor_[which] = v;
    } else if (c.header == "abstouch" && c.args.size() == 2 && first == "7" &&
               c.args[1].value == "20") {
      if (inwarn_ && intensity_warning(d))
        d.at(t + kWarningDelayMs * kTicksPerMs,
             [&d](int64_t w) { d.raise_class(kEventIntensityWarning, "inwarn", w); });
    }
  }

  bool bench_set(Dut& d, const std::string& name, double value) override {
    if (double* p = knob(name)) {
      *p = value;
      int_char_ = std::min(int_char_, char_ceiling(d));
      return true;
    }
    if (const auto [axis, which] = cursor_index(name); axis >= 0) {
      // The operator moves the cursor on the screen; the unit counts it in its own
      // divisions.
      set_cursor(d, axis, which, value * cursor_gain_[axis]);
      return true;
    }
    return false;
  }
  bool bench_turn(Dut& d, const std::string& name, double amount) override {
    if (double* p = knob(name)) {
      *p += amount;
      int_char_ = std::min(int_char_, char_ceiling(d));
      return true;
    }
    if (const auto [axis, which] = cursor_index(name); axis >= 0) {
      set_cursor(d, axis, which, cursor(d, axis, which) + amount * cursor_gain_[axis]);
      return true;
    }
    return false;
  }
  std::optional<double> bench_get(const Dut& d, const std::string& name) const override {
    if (name == "TRACE3") return trace3(d);
    if (name == "SHIELD") return shield_;
    if (name == "GRAT_ENVELOPE") return envelope(d);
    if (name == "GRAT_SPIKES") return grat_spikes_;
    if (name == "EDGE_VISIBLE") return edge_visible(d) ? 1.0 : 0.0;
    if (name == "MCP_CURRENT") return static_cast<double>(atod_mcp());
    if (name == "TRACE_SEP") return trace_sep(d);
    if (name == "SPOT_SHIFT") return spot_shift(d);
    if (name == "SPOT_TOGGLES") return static_cast<double>(toggles_);
    if (const auto [axis, which] = cursor_index(name); axis >= 0)
      return cursor(d, axis, which) / cursor_gain_[axis];
    if (name == "MAIN_INTENSITY") return int_main_;
    if (name == "CHAR_INTENSITY") return int_char_;
    return std::nullopt;
  }
  void bench_lines(const Dut& d, std::vector<std::string>& out) const override {
    if (auto v = trace3(d))
      out.push_back("TRACE3 " + fmt("%.3f", *v) + " div, plus third trace off its line (" +
                    (trace1_[0] == 'l' ? "left" : "center") + " slot)");
    out.push_back("SHIELD " + fmt("%g", shield_) +
                  (shield_ != 0 ? " signal at U421 random" : " stable sinewave at U421"));
    out.push_back("GRAT_ENVELOPE " + fmt("%.3f", envelope(d)) + " Vp-p at U421");
    out.push_back("GRAT_SPIKES " + fmt("%.3f", grat_spikes_) + " Vp-p line-frequency spikes");
    out.push_back("EDGE_VISIBLE " + std::string(edge_visible(d) ? "1" : "0") +
                  " rising edge at writing rate " + fmt("%g", d.constants()[138]));
    out.push_back("MCP_CURRENT " + std::to_string(atod_mcp()) + " A/D counts at main intensity " +
                  fmt("%g", int_main_));
    out.push_back("MAIN_INTENSITY " + fmt("%g", int_main_) + " knob");
    out.push_back("CHAR_INTENSITY " + fmt("%g", int_char_) + " knob");
    if (cursor_mode_ >= 0) {
      const char* names[2][2] = {{"V1", "V2"}, {"H1", "H2"}};
      for (int w = 0; w < 2; ++w)
        out.push_back(std::string(names[cursor_mode_][w]) + " " +
                      fmt("%.3f", cursor(d, cursor_mode_, w) / cursor_gain_[cursor_mode_]) +
                      " div, cursor on the screen");
    }
    if (auto s = trace_sep(d))
      out.push_back("TRACE_SEP " + fmt("%.3f", *s) + " div between the stored vectors");
    if (auto s = spot_shift(d))
      out.push_back("SPOT_SHIFT " + fmt("%.3f", *s) + " div between the spots, switched " +
                    std::to_string(toggles_) + " times");
  }

 private:
  // A 0 written in the profile is a value in its own right; the fallback applies only when the key
  // is absent.
  static double value(const Profile& p, const char* key, double fallback) {
    auto it = p.bench.find(key);
    return it == p.bench.end() ? fallback : it->second;
  }

  void power_on() {
    acvs19_ = acvs20_ = -1;
    trace1_.clear();
    int_main_ = 50;
    int_char_ = 40;
    atod_channel_ = -1;
    inwarn_ = true;
    vector_ = false;
    cursor_mode_ = -1;
    vcursor_[0] = vcursor_[1] = 0;
    switch1000_ = 0;
    switch2000_ = 0;
    toggles_ = 0;
  }

  double* knob(const std::string& name) {
    if (name == "MAIN_INTENSITY") return &int_main_;
    if (name == "CHAR_INTENSITY") return &int_char_;
    return nullptr;
  }
  static std::pair<int, int> cursor_index(const std::string& name) {
    if (name.size() != 2 || (name[0] != 'V' && name[0] != 'H') ||
        (name[1] != '1' && name[1] != '2'))
      return {-1, -1};
    return {name[0] == 'V' ? 0 : 1, name[1] - '1'};
  }

  // mcalconstant with the switch numbers: they are not constants, the rest of the command
  // writes constants as usual. Other writes go to the unit.
  int switches(Dut& d, const Command& c) {
    bool mine = false;
    for (const Arg& a : c.args) mine = mine || a.name == "1000" || a.name == "2000";
    if (!mine) return kNotMine;
    std::vector<std::pair<std::string, double>> writes;
    for (const Arg& a : c.args) {
      double v = 0;
      char* end = nullptr;
      const long n = std::strtol(a.name.c_str(), &end, 10);
      if (a.name.empty() || *end != '\0' || !parse_num(a.value, &v)) return 1;
      if ((n < 0 || n > 447) && n != 1000 && n != 2000) return 2;
      writes.emplace_back(a.name, v);
    }
    for (const auto& [n, v] : writes) {
      if (n == "1000") {
        // Counts changes between zero and non-zero, not writes. From 0, the values 4095, 4095, 0
        // make two toggles.
        if ((v != 0) != (switch1000_ != 0)) ++toggles_;
        switch1000_ = v;
      } else if (n == "2000") {
        switch2000_ = v;
      } else {
        d.constants()[std::stoi(n)] = v;
      }
    }
    return 0;
  }

  void set_inwarn(Dut& d, bool on, int64_t t) {
    const bool was = inwarn_;
    inwarn_ = on;
    // Starting on the change alone means that repeating "on" does not add a second chain of
    // warnings.
    if (on && !was && storm_) storm(d, t);
  }
  // A unit whose intensity warning never stops while it is asked for.
  void storm(Dut& d, int64_t t) {
    // Each wake-up raises one warning and schedules the next, and the first comes a full period
    // after the start. The flag is checked on waking, so turning the mask off ends the chain at
    // its next wake-up. The callback uses this object and the unit, and both must still exist
    // then.
    d.at(t + kStormPeriodMs * kTicksPerMs, [this, &d](int64_t w) {
      if (!inwarn_) return;
      d.raise_class(kEventIntensityWarning, "inwarn", w);
      storm(d, w);
    });
  }

  std::optional<double> trace3(const Dut& d) const {
    if (trace1_.empty() || (trace1_[0] != 'l' && trace1_[0] != 'c')) return std::nullopt;
    const double code = acvs19_ >= 0 ? acvs19_ : d.constants()[21];
    const int slot = trace1_[0] == 'l' ? 0 : 1;
    // The gain code moves the trace on the slot's input side; the slot's vertical channel
    // and the display path then add what their constants leave over of their errors.
    const double at_input = kPlusThird + (code - vg_code_[slot]) * kTraceDivPerCount;
    return d.bench().displayed_divisions(slot, at_input) - kPlusThird;
  }
  double envelope(const Dut& d) const {
    const double code = acvs20_ >= 0 ? acvs20_ : std::floor(d.constants()[3] * 16);
    return 1.0 + (code - grat_code_) * kEnvelopeVoltsPerCount;
  }
  bool edge_visible(const Dut& d) const { return d.constants()[138] >= wr_threshold_; }
  int atod_mcp() const {
    return static_cast<int>(std::lround(mcp_center_ - (int_main_ - mcp_intensity_) * mcp_slope_));
  }
  // The intensity warning when the check is pressed: constant 336 below the tube's limit,
  // or the MCP protection tripping on a standing current (A/D channel 10) or a fast trace's
  // (channel 9) above its threshold, constants 334 and 335 (0: never calibrated, off).
  bool intensity_warning(const Dut& d) const {
    const auto trips = [&d](int constant, double current) {
      return d.constants()[constant] > 0 && current > d.constants()[constant];
    };
    return d.constants()[336] < mcp_limit_ || trips(334, mcp_ad10_) || trips(335, mcp_ad9_);
  }
  // The MCP current senses of A/D channels 10 and 9: the beam protection holds each at its
  // cutoff, constant 334 / 335 (0: never calibrated, no cutoff), so the readings are the
  // circuit's own only while the cutoff lies above them (mcp_cutoff presets 4098, beyond
  // the converter's range, before it reads them).
  int atod(const Dut& d) const {
    auto cut = [&](double reading, int constant) {
      const double c = d.constants()[constant];
      return static_cast<int>(c > 0 ? std::min(reading, c) : reading);
    };
    if (atod_channel_ == 10) return cut(mcp_ad10_, 334);
    if (atod_channel_ == 9) return cut(mcp_ad9_, 335);
    return atod_mcp();
  }
  // The character intensity's ceiling, constant 131 (0: never calibrated, none): the knob
  // and "intensity character:" go no higher (mcp_ro_limit lifts it to 110 before the
  // operator turns the knob).
  static double char_ceiling(const Dut& d) {
    const double c = d.constants()[131];
    return c > 0 ? c : std::numeric_limits<double>::infinity();
  }
  // The vector display of sto1 against sto2 holds the two curves a vector test sends: the
  // vertical one rising then falling, the horizontal one alternating.
  std::optional<double> trace_sep(const Dut& d) const {
    if (!vector_ || trace1_ != "sto1vssto2") return std::nullopt;
    auto a = stored_.find("sto1"), b = stored_.find("sto2");
    if (a == stored_.end() || b == stored_.end()) return std::nullopt;
    const std::vector<double>& v = a->second;
    const std::vector<double>& h = b->second;
    if (v.size() != 1000 || h.size() != 1000) return std::nullopt;
    for (size_t i = 0; i < 1000; ++i) {
      const double want_v = (i < 500) == (i % 2 == 0) ? -300 : 300;
      const double want_h = i % 2 == 0 ? 300 : -300;
      if (v[i] != want_v || h[i] != want_h) return std::nullopt;
    }
    const Rack& r = d.rack();
    return std::fabs(crt_sep_ + r.trimmer("R183") + 0.1 * r.trimmer("R184"));
  }
  std::optional<double> spot_shift(const Dut& d) const {
    if (switch2000_ == 0) return std::nullopt;
    const Rack& r = d.rack();
    return std::fabs(spot_[0] + r.trimmer("R600")) + std::fabs(spot_[1] + r.trimmer("R1527"));
  }
  // A cursor in the unit's divisions: axis 0 vertical (this family's), 1 horizontal (the
  // unit's one pair, kept by the rack).
  double cursor(const Dut& d, int axis, int which) const {
    return axis == 0 ? vcursor_[which] : d.rack().cursor(which);
  }
  void set_cursor(Dut& d, int axis, int which, double v) {
    if (axis == 0)
      vcursor_[which] = v;
    else
      d.rack().set_cursor(which, v);
  }

  // The unit as built (profile).
  double vg_code_[2];
  double grat_code_, grat_spikes_, shield_, wr_threshold_;
  // A/D channel 8 (MCP current) reads mcp_center_ at main intensity mcp_intensity_ and
  // falls by mcp_slope_ per unit of intensity.
  double mcp_ad10_, mcp_ad9_, mcp_intensity_, mcp_slope_, mcp_center_, mcp_limit_;
  double crt_sep_;
  double spot_[2];
  double cursor_gain_[2];
  bool storm_ = false;
  std::map<std::string, std::vector<double>> stored_;  // survive init

  // Its state since power-on or "init".
  double acvs19_ = -1, acvs20_ = -1;  // -1: the constant drives the DAC
  std::string trace1_;
  double int_main_ = 50, int_char_ = 40;
  int atod_channel_ = -1;
  bool inwarn_ = true;
  bool vector_ = false;
  std::string input_;
  std::vector<double> curve_;
  int cursor_mode_ = -1;      // 0 vertical, 1 horizontal
  double vcursor_[2] = {};    // the vertical cursors in the unit's divisions
  // Zero is off and any other value is on.
  double switch1000_ = 0, switch2000_ = 0;
  int toggles_ = 0;
};

}  // namespace

std::unique_ptr<Family> make_display_family(const Profile& profile) {
  return std::make_unique<DisplayFamily>(profile);
}

}  // namespace dutsim
