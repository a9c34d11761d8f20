// The timing the spec-number-driven measurements see on the rack's time-mark generator or
// RF synthesizer (whichever is connected): the marks land on the screen where the unit's
// timing errors put them, the unit's cursors (the rack's) and the delay windows read back
// what the operator set them to.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dutsim/bench/ct_model.h"
#include "dutsim/bench/families.h"
#include "dutsim/bench/timing_model.h"
#include "dutsim/dut.h"

namespace dutsim {
namespace {

// Bench names.
constexpr const char* kWin1 = "WIN1_DELAY";
constexpr const char* kWin2 = "WIN2_DELAY";
// This name and the three after it are results worked out from the state: bench_get() reads them,
// but knob() has no entry for them, so they can't be set or turned.
constexpr const char* kMarkFirst = "MARK_FIRST";
constexpr const char* kMarkPitch = "MARK_PITCH";
constexpr const char* kHdelta = "HDELTA";
constexpr const char* kAlign = "DLY_ALIGN";

// Reads the number at the start of the text and ignores what follows it, so "5e-9s" gives 5e-9.
// Text that starts with no number, the empty string included, gives the fallback.
double number_of(const std::string& s, double fallback) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return end == s.c_str() ? fallback : v;
}

// The format must take exactly one double. Text beyond 63 characters is cut off. With "%.6E", 1e-8
// becomes "1.000000E-08".
std::string fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

class TimingFamily : public Family {
 public:
  TimingFamily(const Profile& profile, const TimeBases& sweeps)
      : bench_(profile.bench), errors_(timing_errors(profile.bench)), sweeps_(sweeps) {}
  const char* name() const override { return "timing"; }

  int command(Dut& d, const Command& c, int64_t tick) override {
    if (!c.query) return kNotMine;
    // "WIN?": both windows' delays in one reply.
    if (c.header == "win1" && c.args.empty() && c.text.rfind("win?", 0) == 0) {
      d.reply(c,
              "WIN1 DELAY:" + fmt("%.6E", state_.win1) + ";WIN2 DELAY:" + fmt("%.6E", state_.win2),
              tick);
      return 0;
    }
    // The unit's one pair of cursors: their time difference on the sweep on screen.
    if (c.header == "hdelta" && c.args.size() == 1 && c.args[0].name.empty() &&
        c.args[0].value == "coord") {
      d.reply(c, "HDELTA COORD:" + fmt("%.6E", cursor_delta(now(d))), tick);
      return 0;
    }
    return kNotMine;
  }

  void accepted(Dut&, const Command& c, int64_t) override {
    if (c.header == "init") {
      // The unit's settings go back to power-on; the rack's instruments stay as set.
      state_ = TimingState();
      return;
    }
    if (c.query) return;
    for (const Arg& a : c.args) {
      if (c.header == "tbdisplay" && a.name == "view") {
        state_.view_delayed = a.value.rfind("del", 0) == 0;
      } else if ((c.header == "win1" || c.header == "win2") && a.name == "delay") {
        (c.header == "win1" ? state_.win1 : state_.win2) = number_of(a.value, 0);
      }
    }
  }

  bool bench_set(Dut& d, const std::string& name, double value) override {
    if (double* v = knob(d, name)) {
      *v = value;
      return true;
    }
    return false;
  }
  bool bench_turn(Dut& d, const std::string& name, double amount) override {
    if (double* v = knob(d, name)) {
      *v += amount;
      return true;
    }
    return false;
  }

  std::optional<double> bench_get(const Dut& d, const std::string& name) const override {
    if (!source_on(d)) return std::nullopt;
    const TimingState s = now(d);
    const Marks m = marks(s, errors_);
    if (name == kWin1) return s.win1;
    if (name == kWin2) return s.win2;
    if (name == kHdelta) return cursor_delta(s);
    if (name == kMarkFirst) return m.first;
    if (name == kMarkPitch) return m.pitch;
    if (name == kAlign) return delay_misalignment(s, window_errors(d));
    return std::nullopt;
  }

  void bench_lines(const Dut& d, std::vector<std::string>& out) const override {
    if (!source_on(d)) return;
    const TimingState s = now(d);
    const Timebase& tb = shown(s);
    char sweep[120];
    std::snprintf(sweep, sizeof sweep, "SWEEP %.6g s/div %s sweep, magnifier %s, position %.3f div",
                  shown_time_per_div(s), s.view_delayed ? "delayed" : "main",
                  tb.magnified ? "on" : "off", tb.position);
    out.push_back(sweep);
    const Marks m = marks(s, errors_);
    out.push_back(std::string(kMarkFirst) + " " + fmt("%.6f", m.first) +
                  " div first crossing of the center line from the left");
    out.push_back(std::string(kMarkPitch) + " " + fmt("%.6f", m.pitch) +
                  " div from one crossing to the next");
    out.push_back(std::string(kHdelta) + " " + fmt("%.6E", cursor_delta(s)) +
                  " s between the cursors as the unit reads it");
    out.push_back(std::string(kWin1) + " " + fmt("%.9g", s.win1) + " s");
    out.push_back(std::string(kWin2) + " " + fmt("%.9g", s.win2) + " s");
    out.push_back(std::string(kAlign) + " " + fmt("%.6g", delay_misalignment(s, window_errors(d))) +
                  " s WIN2's edge lags WIN1's (turn WIN2_DELAY by minus this)");
  }

 private:
  static bool source_on(const Dut& d) { return d.rack().source() != SignalSource::kNone; }
  // The timing state with the unit's time bases as the sweep family has them now, what the
  // rack has connected and the unit's cursors.
  TimingState now(const Dut& d) const {
    TimingState s = state_;
    const Rack& rack = d.rack();
    s.tmg = rack.source() == SignalSource::kGenerator ? rack.marker_period() : 0;
    s.rf = rack.source() == SignalSource::kSynthesizer ? rack.synth_hz() : 0;
    s.cursor1 = rack.cursor(0);
    s.cursor2 = rack.cursor(1);
    s.main = sweeps_.main_sweep();
    s.delayed = sweeps_.delayed_sweep();
    s.scale = sweeps_.time_scale(d, s.view_delayed);
    return s;
  }
  // The windows' errors with what constant 338 leaves of WIN2's offset: the D1->D2 delay
  // that d1_d2_trig calibrates is the one between the windows.
  TimingErrors window_errors(const Dut& d) const {
    TimingErrors e = errors_;
    e.delay_offset += timing_delay_error(bench_, 338, d.constants()[338]);
    return e;
  }
  // The window delays a person turns, while a source is connected (otherwise they are
  // another family's to show).
  double* knob(const Dut& d, const std::string& name) {
    if (!source_on(d)) return nullptr;
    if (name == kWin1) return &state_.win1;
    if (name == kWin2) return &state_.win2;
    return nullptr;
  }

  std::map<std::string, double> bench_;  // the profile's bench lines
  TimingErrors errors_;
  const TimeBases& sweeps_;
  TimingState state_;  // its time bases are the sweep family's (see now())
};

}  // namespace

std::unique_ptr<Family> make_timing_family(const Profile& profile, const TimeBases& sweeps) {
  return std::make_unique<TimingFamily>(profile, sweeps);
}

}  // namespace dutsim
