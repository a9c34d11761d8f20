// The timing the spec-number-driven measurements see on the rack's time-mark generator or
// RF synthesizer (whichever is connected): the marks land on the screen where the unit's
// timing errors put them, the unit's cursors (the rack's) and the delay windows read back
// what the operator set them to.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dutsim/bench/families.h"
#include "dutsim/bench/timing_model.h"
#include "dutsim/dut.h"

namespace dutsim {
namespace {

// Bench names.
constexpr const char* kWin1 = "WIN1_DELAY";
constexpr const char* kWin2 = "WIN2_DELAY";
constexpr const char* kMarkFirst = "MARK_FIRST";
constexpr const char* kMarkPitch = "MARK_PITCH";
constexpr const char* kHdelta = "HDELTA";
constexpr const char* kAlign = "DLY_ALIGN";

double number_of(const std::string& s, double fallback) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return end == s.c_str() ? fallback : v;
}

std::string fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

class TimingFamily : public Family {
 public:
  explicit TimingFamily(const Profile& profile) : errors_(timing_errors(profile.bench)) {}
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
      if (c.header == "tbmain" || c.header == "tbdelay") {
        Timebase& tb = c.header == "tbmain" ? state_.main : state_.delayed;
        if (a.name == "time") tb.time = number_of(a.value, tb.time);
        if (a.name == "magnifier") tb.magnified = a.value == "on";
        if (a.name == "position") tb.position = number_of(a.value, tb.position);
      } else if (c.header == "tbdisplay" && a.name == "view") {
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
    if (name == kAlign) return delay_misalignment(s, errors_);
    return std::nullopt;
  }

  void bench_lines(const Dut& d, std::vector<std::string>& out) const override {
    if (!source_on(d)) return;
    const TimingState state = now(d);
    const Timebase& tb = shown(state);
    char sweep[120];
    std::snprintf(sweep, sizeof sweep, "SWEEP %.6g s/div %s sweep, magnifier %s, position %.3f div",
                  shown_time_per_div(state), state.view_delayed ? "delayed" : "main",
                  tb.magnified ? "on" : "off", tb.position);
    out.push_back(sweep);
    const Marks m = marks(state, errors_);
    out.push_back(std::string(kMarkFirst) + " " + fmt("%.6f", m.first) +
                  " div first crossing of the center line from the left");
    out.push_back(std::string(kMarkPitch) + " " + fmt("%.6f", m.pitch) +
                  " div from one crossing to the next");
    out.push_back(std::string(kHdelta) + " " + fmt("%.6E", cursor_delta(state)) +
                  " s between the cursors as the unit reads it");
    out.push_back(std::string(kWin1) + " " + fmt("%.9g", state.win1) + " s");
    out.push_back(std::string(kWin2) + " " + fmt("%.9g", state.win2) + " s");
    out.push_back(std::string(kAlign) + " " + fmt("%.6g", delay_misalignment(state, errors_)) +
                  " s WIN2's edge lags WIN1's (turn WIN2_DELAY by minus this)");
  }

 private:
  static bool source_on(const Dut& d) { return d.rack().source() != SignalSource::kNone; }
  // The unit's settings with what the rack has connected and the unit's cursors.
  TimingState now(const Dut& d) const {
    TimingState s = state_;
    const Rack& rack = d.rack();
    s.tmg = rack.source() == SignalSource::kGenerator ? rack.marker_period() : 0;
    s.rf = rack.source() == SignalSource::kSynthesizer ? rack.synth_hz() : 0;
    s.cursor1 = rack.cursor(0);
    s.cursor2 = rack.cursor(1);
    return s;
  }
  // The window delays a person turns, while a source is connected (otherwise they are
  // another family's to show).
  double* knob(const Dut& d, const std::string& name) {
    if (!source_on(d)) return nullptr;
    if (name == kWin1) return &state_.win1;
    if (name == kWin2) return &state_.win2;
    return nullptr;
  }

  TimingErrors errors_;
  TimingState state_;
};

}  // namespace

std::unique_ptr<Family> make_timing_family(const Profile& profile) {
  return std::make_unique<TimingFamily>(profile);
}

}  // namespace dutsim
