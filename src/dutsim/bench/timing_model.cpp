// The simulated unit's sweep and delay timing against the bench's sources.
#include "dutsim/bench/timing_model.h"

#include <cmath>
#include <cstdio>

namespace dutsim {
namespace {

// Turns the time-base settings and the bench's source and error values into what the screen shows:
// where crossings fall, what the cursors read and how far the delay windows are out of line. The
// functions keep no state, and both mark pitch and cursor readings start from the sweep that
// shown() picks.
constexpr double kLeftEdge = -5.0;

struct Prefix {
  int exponent;
  const char* letter;
};
constexpr Prefix kPrefixes[] = {{0, ""}, {-3, "m"}, {-6, "u"}, {-9, "n"}, {-12, "p"}};

}  // namespace

std::string speed_key(double seconds) {
  for (const Prefix& p : kPrefixes) {
    const double mantissa = seconds / std::pow(10.0, p.exponent);
    // The margin below 1 keeps a quotient that rounding leaves just short of 1 on the larger
    // prefix; the last prefix takes whatever is left, so zero gives "0p".
    if (mantissa >= 0.9995 || p.exponent == -12) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.4g%s", mantissa, p.letter);
      return buf;
    }
  }
  return "";
}

TimingErrors timing_errors(const std::map<std::string, double>& bench) {
  TimingErrors e;
  const std::string speed_prefix = "timing_";
  for (const auto& [name, value] : bench) {
    // Exact names go first, or "timing_main" would be filed as a speed called "main".
    if (name == "timing_main")
      e.main = value;
    else if (name == "timing_delayed")
      e.delayed = value;
    else if (name == "timing_x10")
      e.x10 = value;
    else if (name == "delay_gain")
      e.delay_gain = value;
    else if (name == "delay_offset")
      e.delay_offset = value;
    else if (name.rfind(speed_prefix, 0) == 0)
      e.by_speed[name.substr(speed_prefix.size())] = value;
  }
  return e;
}

const Timebase& shown(const TimingState& s) {
  return s.view_delayed ? s.delayed : s.main;
}

double shown_time_per_div(const TimingState& s) {
  const Timebase& tb = shown(s);
  return tb.time / (tb.magnified ? 10 : 1);
}

double actual_time_per_div(const TimingState& s, const TimingErrors& e) {
  const Timebase& tb = shown(s);
  double error = s.view_delayed ? e.delayed : e.main;
  if (tb.magnified) error += e.x10;
  // Keyed by the unmagnified setting: 10 ns with the magnifier on looks up "10n", not "1n".
  const auto it = e.by_speed.find(speed_key(tb.time));
  if (it != e.by_speed.end()) error += it->second;
  return shown_time_per_div(s) * s.scale * (1 + error);
}

double signal_period(const TimingState& s) {
  if (s.tmg > 0) return s.tmg;
  if (s.rf > 0) return 1 / s.rf;
  return 0;
}

Marks marks(const TimingState& s, const TimingErrors& e) {
  const double period = signal_period(s);
  const double per_div = actual_time_per_div(s, e);
  if (period <= 0 || per_div <= 0) return {};
  Marks m;
  m.pitch = period / per_div;
  // The trigger point moves with the position, so each portion shows its own phase.
  double phase = 0.3 + 0.17 * shown(s).position;
  // Wraps into [0, 1) for negative positions too: position -2 gives -0.04, then 0.96.
  phase -= std::floor(phase);
  m.first = kLeftEdge + phase * m.pitch;
  return m;
}

double cursor_delta(const TimingState& s) {
  return (s.cursor2 - s.cursor1) * shown_time_per_div(s);
}

double delay_misalignment(const TimingState& s, const TimingErrors& e) {
  const double period = signal_period(s);
  if (period <= 0) return 0;
  const double gain = 1 + e.delay_gain;
  const double apart = (s.win2 - s.win1) * gain + e.delay_offset;
  // Rounding picks the nearest edge, so the result can be negative: 380 ns apart at a 50 ns period
  // gives 380 - 8 x 50 = -20 ns.
  const double off = apart - period * std::round(apart / period);
  return off / gain;
}

}  // namespace dutsim
