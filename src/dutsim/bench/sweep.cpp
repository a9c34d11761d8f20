// The simulated unit's time bases, horizontal channels, cursors and markers: the main and
// delayed sweeps with their speeds, magnifier and position; their gains and the linearity
// of the fast magnified sweeps, which the calibration constants (or the ACVS value being
// adjusted) set against what this unit needs; the plug-in channels' horizontal gain; the
// registration of the magnified and unmagnified main sweep with its trimmer R1411; the
// 5 ns/div timing that "autocal sweeps" takes from constant 344; the probe skew range;
// and "h1abs?div" / "h2abs?div" on the unit's cursors (the rack's, as the operator put them).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dutsim/bench/families.h"
#include "dutsim/dut.h"

namespace dutsim {
namespace {

// One ACVS count of a sweep or horizontal gain moves a mark at the 8th division (or the
// plus fourth XY trace) by this much.
constexpr double kDivPerCount = 0.01;

// The fast magnified sweeps whose linearity the unit corrects point by point: the
// constants of the correction table of each, and what the unit needs there.
struct LinearSweep {
  const char* name;       // bench prefix and profile prefix ("a" -> bench.a_lin0..4)
  bool delayed;           // the sweep it belongs to
  double time;            // its time per division
  int acvs;               // the ACVS value that drives its gain while adjusted
  int base;               // the base gain constant
  int position[5];        // constants holding the points' positions (tenths of a division)
  int correction[5];      // constants holding the points' corrections (counts over base)
  const char* need_gain;  // the base gain this unit needs (profile name)
};

constexpr LinearSweep kLinearSweeps[] = {
    {"a", false, 10e-9, 17, 23, {63, 65, 67, 69, 71}, {64, 66, 68, 70, 72}, "x10_main_gain"},
    {"b1ns", true, 10e-9, 2, 24, {73, 75, 77, 79, 81}, {74, 76, 78, 80, 82}, "x10_delay_gain"},
    {"b500ps", true, 5e-9, 2, 24, {83, 85, 87, 89, 91}, {84, 86, 88, 90, 92}, "x10_delay_gain"},
};

// The plain gains: unmagnified (either sweep) and magnified at the slower speeds.
struct PlainGain {
  int acvs;
  int constant;
  const char* need;
};
constexpr PlainGain kX1Gain = {16, 22, "x1_gain"};
constexpr PlainGain kX10MainGain = {17, 23, "x10_main_gain"};
constexpr PlainGain kX10DelayGain = {2, 24, "x10_delay_gain"};

// The horizontal gain of the plug-in channel shown against the left one.
struct XyChannel {
  const char* description;  // trace1 description
  int constant;
  const char* need;
};
constexpr XyChannel kXyChannels[] = {{"lvsc", 26, "hgain_center"}, {"lvsr", 27, "hgain_right"}};
constexpr int kXyAcvs = 18;

constexpr int kTiming5nsConstant = 344;
constexpr double kTiming5nsSpeed = 5e-9;     // the time base setting constant 344 times
constexpr double kMarkDivisions = 8;         // the timing errors are a mark's at the 8th division
constexpr double kDefaultEnd = 4.1;          // end of the usable trace (divisions)
constexpr double kDefaultSkewRange = 10e-9;  // probe skew range (seconds)

bool same_time(double a, double b) {
  return std::fabs(a - b) <= 1e-6 * std::fabs(b);
}

// The five points of a linearity curve, (position, value), sorted by position.
using Nodes = std::array<std::pair<double, double>, 5>;

Nodes sorted(Nodes nodes) {
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

double interpolate(const Nodes& nodes, double x) {
  if (x <= nodes.front().first) return nodes.front().second;
  if (x >= nodes.back().first) return nodes.back().second;
  for (size_t i = 1; i < nodes.size(); ++i) {
    const auto& [x0, y0] = nodes[i - 1];
    const auto& [x1, y1] = nodes[i];
    if (x <= x1) return x1 == x0 ? y1 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
  }
  return nodes.back().second;
}

struct Sweep {
  double time = 1e-3;
  bool magnifier = false;
  double position = 0;  // divisions
};

class SweepFamily : public Family, public TimeBases {
 public:
  explicit SweepFamily(const Profile& p) : errors_(p.bench), built_(p.constants) {
    const auto it = p.constants.find(kTiming5nsConstant);
    applied_5ns_ = it == p.constants.end() ? 0 : it->second;
    for (size_t i = 0; i < std::size(kLinearSweeps); ++i) needs_[i] = needs_of(kLinearSweeps[i]);
  }
  const char* name() const override { return "sweep"; }

  Timebase main_sweep() const override { return {main_.time, main_.magnifier, main_.position}; }
  Timebase delayed_sweep() const override {
    return {delay_.time, delay_.magnifier, delay_.position};
  }
  // A mark that belongs at the 8th division lands at 8 + error: the sweep covers 8 / (8 +
  // error) of its nominal time a division. The main sweep at 5 ns/div runs fast by the
  // 5 ns timing error (%) besides.
  double time_scale(const Dut& d, bool delayed) const override {
    const Sweep& s = delayed ? delay_ : main_;
    double scale = kMarkDivisions / std::max(kMarkDivisions + timing_error(d, s, delayed), 0.08);
    if (!delayed && same_time(s.time, kTiming5nsSpeed))
      scale /= 1 + (need("timing_5ns", 0) - applied_5ns_) / 100;
    return scale;
  }

  int command(Dut& d, const Command& c, int64_t t) override {
    if (!c.query) return kNotMine;
    const bool one = c.args.size() == 1 && c.args[0].name.empty();
    if ((c.header == "tbmain" || c.header == "tbdelay") && one && c.args[0].value == "position") {
      const Sweep& s = c.header == "tbmain" ? main_ : delay_;
      d.reply(c, to_upper(c.header) + " POSITION:" + number(s.position), t);
      return 0;
    }
    if ((c.header == "h1abs" || c.header == "h2abs") && one && c.args[0].value == "div") {
      d.reply(c,
              to_upper(c.header) + " DIV:" + number(d.rack().cursor(c.header == "h1abs" ? 0 : 1)),
              t);
      return 0;
    }
    return kNotMine;
  }

  void accepted(Dut& d, const Command& c, int64_t) override {
    // At power on (its first command) the unit takes constant 344 from its memory.
    if (!powered_) {
      powered_ = true;
      applied_5ns_ = d.constants()[kTiming5nsConstant];
    }
    if (c.query) return;
    if (c.header == "init") {
      main_ = delay_ = Sweep();
      live_.clear();
      adjusting_ = 0;
      trace1_.clear();
    } else if (c.header == "tbmain" || c.header == "tbdelay") {
      follow(c.header == "tbmain" ? main_ : delay_, c);
    } else if (c.header == "setacvs" && !c.args.empty()) {
      adjusting_ = std::atoi(c.args[0].name.c_str());
      live_[adjusting_] = std::atof(c.args[0].value.c_str());
    } else if (c.header == "mcalconstant") {
      live_.clear();  // the unit works from its constants again
      adjusting_ = 0;
    } else if (c.header == "autocal" && !c.args.empty() && c.args[0].value == "sweeps") {
      live_.clear();
      adjusting_ = 0;
      applied_5ns_ = d.constants()[kTiming5nsConstant];
    } else if (c.header == "trace1") {
      for (const Arg& a : c.args)
        if (a.name == "description") trace1_ = a.value;
    }
  }

  bool bench_set(Dut&, const std::string& name, double value) override {
    if (double* knob = knob_of(name)) {
      *knob = value;
      return true;
    }
    return false;
  }
  bool bench_turn(Dut&, const std::string& name, double amount) override {
    if (double* knob = knob_of(name)) {
      *knob += amount;
      return true;
    }
    return false;
  }

  std::optional<double> bench_get(const Dut& d, const std::string& name) const override {
    if (name == "main_position") return main_.position;
    if (name == "main_magnifier") return main_.magnifier ? 10 : 1;
    if (name == "delay_position") return delay_.position;
    if (name == "main_timing_error") return timing_error(d, main_, false);
    if (name == "delay_timing_error") return timing_error(d, delay_, true);
    if (name == "main_trace_end") return trace_end(main_, false);
    if (name == "delay_trace_end") return trace_end(delay_, true);
    for (const LinearSweep& l : kLinearSweeps)
      if (name == std::string(l.name) + "_linearity") return worst_linearity(d, l);
    if (name == "xy_plus4_error") return xy_error(d);
    if (name == "marker_peak") return marker_peak(d);
    if (name == "acvs_adjusting") return adjusting_;
    if (name == "skew") return skew_;
    if (name == "edge_mid") return edge_mid(d);
    if (name == "timing_5ns_error") return need("timing_5ns", 0) - applied_5ns_;
    return std::nullopt;
  }

  void bench_lines(const Dut& d, std::vector<std::string>& out) const override {
    auto line = [&](const char* name, const char* format, const char* words) {
      char text[120];
      std::snprintf(text, sizeof text, format, name, *bench_get(d, name), words);
      out.push_back(text);
    };
    line("acvs_adjusting", "%s %.0f %s", "(ACVS value being adjusted, 0: none)");
    line("main_position", "%s %.3f div %s", "(horizontal position, main sweep)");
    line("main_magnifier", "%s %.0f %s", "(main sweep magnified 10 or 1 times)");
    line("main_timing_error", "%s %.3f div %s", "(mark at the 8th division, main sweep)");
    line("main_trace_end", "%s %.2f div %s", "(end of usable main trace on screen)");
    line("delay_position", "%s %.3f div %s", "(horizontal position, delayed sweep)");
    line("delay_timing_error", "%s %.3f div %s", "(mark at the 8th division, delayed sweep)");
    line("delay_trace_end", "%s %.2f div %s", "(end of usable delayed trace on screen)");
    line("a_linearity", "%s %.3f div %s", "(worst timing, main 10 ns/div x10)");
    line("b1ns_linearity", "%s %.3f div %s", "(worst timing, delayed 10 ns/div x10)");
    line("b500ps_linearity", "%s %.3f div %s", "(worst timing, delayed 5 ns/div x10)");
    line("xy_plus4_error", "%s %.3f div %s",
         xy_channel() ? "(plus fourth XY trace off its graticule)" : "(no XY display)");
    line("marker_peak", "%s %.3f div %s", "(center marker's peak on screen)");
    line("skew", "%s %.1f %% %s", "(probe skew)");
    line("edge_mid", "%s %.3f div %s", "(rising edge's midpoint on screen)");
    line("timing_5ns_error", "%s %.3f %% %s", "(5 ns/div timing, fast is plus)");
  }

 private:
  static std::string number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
  }

  static void follow(Sweep& s, const Command& c) {
    for (const Arg& a : c.args) {
      if (a.name == "time")
        s.time = std::atof(a.value.c_str());
      else if (a.name == "magnifier")
        s.magnifier = a.value == "on";
      else if (a.name == "position")
        s.position = std::atof(a.value.c_str());
    }
  }

  double* knob_of(const std::string& name) {
    if (name == "main_position") return &main_.position;
    if (name == "delay_position") return &delay_.position;
    if (name == "skew") return &skew_;
    return nullptr;
  }

  double need(const std::string& name, double fallback) const {
    const auto it = errors_.find(name);
    return it == errors_.end() ? fallback : it->second;
  }

  // The gain value a circuit needs: its profile line, else the constant as the unit was
  // built (its calconst line), so that a unit without sweep lines is in adjustment.
  double need_gain(const std::string& name, int constant) const {
    const auto it = built_.find(constant);
    return need(name, it == built_.end() ? 0 : it->second);
  }

  const LinearSweep* linear_sweep(const Sweep& s, bool delayed) const {
    if (!s.magnifier) return nullptr;
    for (const LinearSweep& l : kLinearSweeps)
      if (l.delayed == delayed && same_time(s.time, l.time)) return &l;
    return nullptr;
  }

  std::optional<double> live(int acvs) const {
    const auto it = live_.find(acvs);
    if (it == live_.end()) return std::nullopt;
    return it->second;
  }

  // What this unit needs along a linear sweep (fixed by its profile): the base gain, the
  // end of the usable trace (divisions) and its own error at the points -5, -2.7, 0, half
  // the end and the end of the usable trace (tenths of a division).
  struct Needs {
    double gain;
    double end;
    Nodes nodes;
  };
  Needs needs_of(const LinearSweep& l) const {
    const std::string p = l.name;
    const double end = need(p + "_end", kDefaultEnd);
    const double at[5] = {-50, -27, 0, 10 * end / 2, 10 * end};
    Nodes nodes;
    for (int i = 0; i < 5; ++i) nodes[i] = {at[i], need(p + "_lin" + std::to_string(i), 0)};
    return {need_gain(l.need_gain, l.base), end, sorted(nodes)};
  }
  const Needs& needs(const LinearSweep& l) const { return needs_[&l - kLinearSweeps]; }

  // The gain the unit needs along a linear sweep at x (tenths of a division).
  double needed_gain(const LinearSweep& l, double x) const {
    const Needs& n = needs(l);
    return n.gain + interpolate(n.nodes, x);
  }

  // The correction table a linear sweep works with from the constants, sorted.
  static Nodes constant_nodes(const Dut& d, const LinearSweep& l) {
    Nodes nodes;
    for (int i = 0; i < 5; ++i)
      nodes[i] = {d.constants()[l.position[i]], d.constants()[l.correction[i]]};
    return sorted(nodes);
  }
  // The gain the unit works with along a linear sweep from its constants: the base and
  // the correction table, interpolated between the stored positions.
  static double constant_gain(const Dut& d, const LinearSweep& l, const Nodes& nodes, double x) {
    return d.constants()[l.base] + interpolate(nodes, x);
  }

  // Where a mark that belongs at the 8th division lands, off it in divisions (plus: the
  // gain value is too high), at the sweep's present speed, magnifier and position.
  double timing_error(const Dut& d, const Sweep& s, bool delayed) const {
    if (const LinearSweep* l = linear_sweep(s, delayed)) {
      const double x = 10 * s.position;
      const double gain = live(l->acvs).value_or(constant_gain(d, *l, constant_nodes(d, *l), x));
      return (gain - needed_gain(*l, x)) * kDivPerCount;
    }
    const PlainGain& g = !s.magnifier ? kX1Gain : delayed ? kX10DelayGain : kX10MainGain;
    const double gain = live(g.acvs).value_or(d.constants()[g.constant]);
    return (gain - need_gain(g.need, g.constant)) * kDivPerCount;
  }

  // The worst timing error from -50 magnified divisions to the end of the usable trace,
  // from the constants.
  double worst_linearity(const Dut& d, const LinearSweep& l) const {
    const double end = 10 * needs(l).end;
    const Nodes nodes = constant_nodes(d, l);
    double worst = 0;
    for (double x = -50; x <= end + 1e-9; x += 0.5)
      worst = std::max(worst,
                       std::fabs((constant_gain(d, l, nodes, x) - needed_gain(l, x)) * kDivPerCount));
    return worst;
  }

  // The end of the usable trace on screen (the magnifier expands about the center).
  double trace_end(const Sweep& s, bool delayed) const {
    const LinearSweep* l = linear_sweep(s, delayed);
    const double u = needs(l ? *l : kLinearSweeps[delayed ? 1 : 0]).end - s.position;
    return s.magnifier ? 10 * u : u;
  }

  const XyChannel* xy_channel() const {
    for (const XyChannel& x : kXyChannels)
      if (trace1_ == x.description) return &x;
    return nullptr;
  }
  double xy_error(const Dut& d) const {
    const XyChannel* x = xy_channel();
    if (!x) return 0;
    const double gain = live(kXyAcvs).value_or(d.constants()[x->constant]);
    return (gain - need_gain(x->need, x->constant)) * kDivPerCount;
  }

  // The marker at the sweep's center: magnified about the center, or unmagnified and
  // shifted by the unit's registration error and R1411.
  double marker_peak(const Dut& d) const {
    const double u = -main_.position;
    return main_.magnifier ? 10 * u : u + need("mag_reg", 0) + d.rack().trimmer("R1411");
  }

  // The rising edge: at the sweep's start with 100 % skew, later by the unit's skew range
  // as the skew goes to 0 %, on the main sweep as its constants make it run.
  double edge_mid(const Dut& d) const {
    const double t = (100 - skew_) / 100 * need("probe_skew", kDefaultSkewRange);
    const double u = t / (main_.time * time_scale(d, false)) - main_.position;
    return main_.magnifier ? 10 * u : u;
  }

  std::map<std::string, double> errors_;
  std::map<int, double> built_;  // the profile's calconst lines
  Needs needs_[std::size(kLinearSweeps)];
  Sweep main_, delay_;
  std::map<int, double> live_;  // ACVS values set since the constants were last written
  int adjusting_ = 0;           // the ACVS value set last of them (0: none)
  double applied_5ns_ = 0;      // constant 344 as the last sweep calibration took it
  bool powered_ = false;        // the first command has come
  std::string trace1_;
  double skew_ = 100;
};

}  // namespace

std::unique_ptr<Family> make_sweep_family(const Profile& profile) {
  return std::make_unique<SweepFamily>(profile);
}

}  // namespace dutsim
