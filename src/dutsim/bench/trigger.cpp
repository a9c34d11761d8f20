// The simulated unit's trigger circuits, the line trigger and holdoff by events.
//
// The main and the two delayed triggers each hold a level, a slope, a source and a fired
// flag. "reset:rdy" on the main trigger re-arms all three; after every accepted command an
// armed trigger whose comparator condition holds fires (a delayed trigger on a DC input only
// after the main one), and "<header>?reset" answers RDY until it has. Internal triggers see
// the calibration voltage reference on L1 (in divisions of the channel's sensitivity)
// through the left slot's vertical channel and the trigger pickoff, their comparators
// working with what the "triggers" autocal's constants (140-147) leave over of their
// errors; external ones the reference through EXT or EXT/5 with their gain and offset constants
// (93-96, 103-106); the reference reaches the inputs after relays 11/15 and leaves them at
// 16. The line source is the power line through the line path, whose gain and offset
// constants (101/102, 111/112) it takes up when a trigger's source becomes "line". While
// the counter totalizes MDTRIG it counts line triggers between "update:start" and
// "update:stop"; with holdoff by events the counter's period follows the holdoff count,
// the one-start mode and the external source (the rack's time-mark generator or RF
// synthesizer, whichever is connected).
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dutsim/bench/cal_model.h"
#include "dutsim/bench/families.h"
#include "dutsim/bench/trigger_model.h"
#include "dutsim/dut.h"

namespace dutsim {
namespace {

namespace tm = trigger_model;

constexpr const char* kHeaders[] = {"trmain", "tr1delay", "tr2delay"};
constexpr double kStartSyncSeconds = 50e-9;  // an unsynchronised holdoff start settles
constexpr const char* kNames[] = {"main", "delay1", "delay2"};
constexpr int kExtGain = 93, kExtOffset = 103;        // + 2 * trigger + (EXT/5 ? 1 : 0)
constexpr int kLineGain = 101, kLineOffset = 111;     // + trigger
constexpr int kIntPaths = 140;                        // offset, gain: + 2 * trigger
constexpr int kIntPickoff = 146;                      // offset, gain
constexpr int64_t kPeriodSettleTicks = 100 * kTicksPerMs;

// True only when the whole string is a number. An empty string is refused first because strtod
// would stop at its terminator and pass for success. With trailing text *v is still written, so
// callers use it only after a true result.
bool number(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return *end == '\0';
}

// Accepts abbreviations: the word typed must be a leading part of the full keyword, so "man"
// matches "manual" but "manuals" does not. An empty word would match every keyword and is refused.
bool starts(const std::string& word, const char* full) {
  return !word.empty() && std::string(full).rfind(word, 0) == 0;
}

int trigger_index(const std::string& header) {
  for (int i = 0; i < 3; ++i)
    if (header == kHeaders[i]) return i;
  return -1;
}

struct Trigger {
  double level = 0;
  int slope = 1;
  std::string source = "l1";
  bool fired = false;
};

class TriggerFamily : public Family {
 public:
  // A missing option reads as an empty string, which leaves the default in place. The line
  // frequency is replaced only by a positive number.
  explicit TriggerFamily(const Profile& p) {
    auto opt = [&p](const char* key) {
      auto it = p.options.find(key);
      return it == p.options.end() ? std::string() : it->second;
    };
    double hz = 0;
    if (number(opt("trigger.line_hz"), &hz) && hz > 0) line_hz_ = hz;
    garbage_reset_ = opt("trigger.reset_reply") == "garbage";
    garbage_counter_ = opt("trigger.counter") == "garbage";
    line_stuck_ = opt("trigger.line_constants") == "ignored";
  }
  const char* name() const override { return "trigger"; }

  int command(Dut& d, const Command& c, int64_t t) override {
    // The constructor sees only the profile, so the line constants are first copied here, when the
    // first command brings the unit itself.
    if (!started_) {
      started_ = true;
      take_up_line(d, 0);
      take_up_line(d, 1);
    }
    const int i = trigger_index(c.header);
    // Claims only a query with a single unnamed argument of at least three letters of "reset":
    // "res" is taken, "re" is not. Other commands to these headers are left as not this family's,
    // and their settings are picked up in accepted().
    if (i < 0 || !c.query || c.args.size() != 1 || !c.args[0].name.empty() ||
        !starts(c.args[0].value, "reset") || c.args[0].value.size() < 3)
      return kNotMine;
    const std::string head = to_upper(c.header) + " RESET:";
    d.reply(c, garbage_reset_ ? to_upper(c.header) + " ?" : head + (trig_[i].fired ? "TRIG" : "RDY"),
            t);
    return 0;
  }

  void accepted(Dut& d, const Command& c, int64_t t) override {
    // Queries stop here, so asking for a trigger's state cannot fire it.
    if (c.query) return;
    // Returns before evaluate(): after "init" the triggers stay ready at least until the next
    // accepted command.
    if (c.header == "init") return power_on(d);
    const int i = trigger_index(c.header);
    if (i >= 0) trigger_command(d, i, c);
    if (c.header == "setcvr") {
      for (const Arg& a : c.args) {
        if (a.name != "attn/gnd") continue;
        if (a.value == "11" || a.value == "15") routed_ = true;
        if (a.value == "16") routed_ = false;
      }
    }
    // Clears only the banked totals; a run in progress keeps its start time.
    if (c.header == "ctreset") totals_[0] = totals_[1] = 0;
    if (c.header == "cttotal") counter_update(d, c, t);
    if (c.header == "ctperiod" && holdoff_active(d)) period_update(d, c, t);
    // Must come last, so that new levels, sources, relays and a re-arm from this same command are
    // all in force when the comparators are read.
    evaluate(d);
  }

  std::optional<std::string> counter_reply(Dut& d, int64_t t) override {
    char text[80];
    if (line_counting(d)) {
      // The unfinished run is added to copies, not to totals_. Reading the counter repeatedly
      // during a run therefore never counts the same events twice; only "update:stop" banks them.
      int main_total = totals_[0], delay_total = totals_[1];
      if (running_) {
        main_total += run_events(d, 0, t);
        delay_total += run_events(d, 1, t);
      }
      if (garbage_counter_) return std::string("TOTAL:?");
      std::snprintf(text, sizeof text, "TOTAL:%d,D1TOTAL:%d", main_total, delay_total);
      return std::string(text);
    }
    if (holdoff_active(d) && measuring_period(d)) {
      if (garbage_counter_) return std::string("PERIOD:?");
      std::snprintf(text, sizeof text, "PERIOD:%.6E", period(d));
      return std::string(text);
    }
    return std::nullopt;
  }

  bool bench_set(Dut&, const std::string& name, double value) override {
    if (name == "LINE_HZ" && value > 0) {
      line_hz_ = value;
      return true;
    }
    return false;
  }
  bool bench_turn(Dut& d, const std::string& name, double amount) override {
    auto v = bench_get(d, name);
    return v && bench_set(d, name, *v + amount);
  }
  std::optional<double> bench_get(const Dut& d, const std::string& name) const override {
    if (name == "LINE_HZ") return line_hz_;
    if (name == "HOLDOFF_SMOOTH") return smooth(d) ? 1.0 : 0.0;
    if (name == "PERIODS_MEASURED") return periods_measured_;
    if (name == "TRIG_INPUT") return input_volts(d);
    return std::nullopt;
  }
  void bench_lines(const Dut& d, std::vector<std::string>& out) const override {
    char line[120];
    std::snprintf(line, sizeof line, "TRIG_INPUT %.4f V from the reference%s", input_volts(d),
                  routed_ ? "" : " (not connected)");
    out.push_back(line);
    for (int i = 0; i < 3; ++i) {
      std::snprintf(line, sizeof line, "TRIG_%s %d %s level %g slope %s source %s",
                    to_upper(kNames[i]).c_str(), trig_[i].fired ? 1 : 0,
                    trig_[i].fired ? "fired" : "ready", trig_[i].level,
                    trig_[i].slope > 0 ? "plus" : "minus", trig_[i].source.c_str());
      out.push_back(line);
    }
    std::snprintf(line, sizeof line, "LINE_HZ %g power line", line_hz_);
    out.push_back(line);
    std::snprintf(line, sizeof line, "PERIODS_MEASURED %d by the counter with holdoff by events",
                  periods_measured_);
    out.push_back(line);
    std::snprintf(line, sizeof line, "HOLDOFF_SMOOTH %d %s", smooth(d) ? 1 : 0,
                  smooth(d) ? "waveform moves evenly with the holdoff count"
                            : "waveform jumps as the holdoff count changes");
    out.push_back(line);
  }

 private:
  // An error the profile doesn't mention counts as zero.
  static double error(const Dut& d, const std::string& name) {
    auto it = d.profile().bench.find(name);
    return it == d.profile().bench.end() ? 0.0 : it->second;
  }

  // Resets only the unit's side. The line and source frequencies belong to the bench and survive,
  // as does the number of periods measured.
  void power_on(Dut& d) {
    for (Trigger& tr : trig_) tr = Trigger();
    routed_ = false;
    running_ = false;
    totals_[0] = totals_[1] = 0;
    take_up_line(d, 0);
    take_up_line(d, 1);
  }

  void take_up_line(const Dut& d, int i) {
    // taken_up_ is not cleared by power_on(), so with line_stuck_ the first constants copied stay
    // in force through "init" as well.
    if (line_stuck_ && taken_up_[i]) return;
    taken_up_[i] = true;
    line_gain_[i] = tm::gain_in_force(d.constants()[kLineGain + i]);
    line_offset_[i] = d.constants()[kLineOffset + i];
  }

  void trigger_command(Dut& d, int i, const Command& c) {
    bool rearm = false;
    for (const Arg& a : c.args) {
      double v = 0;
      if (a.name == "level" && number(a.value, &v)) trig_[i].level = v;
      if (a.name == "slope") trig_[i].slope = starts(a.value, "minus") ? -1 : 1;
      if (a.name == "source") {
        trig_[i].source = a.value;
        // New line constants have no effect until the source is set to "line" again, even if it
        // already is. The third trigger has no line constants, hence the bound on i.
        if (a.value == "line" && i < 2) take_up_line(d, i);
      }
      if (a.name == "reset" && a.value == "rdy" && i == 0) rearm = true;
    }
    // Only the main trigger's reset gets here, and it clears all three flags. A trigger whose
    // condition still holds fires again in the evaluate() that follows.
    if (rearm)
      for (Trigger& tr : trig_) tr.fired = false;
  }

  double input_volts(const Dut& d) const {
    const Bench& dmm = d.rack().dmm();
    return routed_ && dmm.output() == BenchOutput::kCvr ? dmm.dmm_volts() : 0.0;
  }

  // The result is always positive, with 1 standing in for a missing, unreadable or non-positive
  // setting, so condition() can divide by it.
  double channel_sensitivity(const Dut& d) const {
    if (const auto* s = d.setting("chl1"))
      for (const Arg& a : *s) {
        double v = 0;
        if (a.name == "sensitivity" && number(a.value, &v) && v > 0) return v;
      }
    return 1.0;
  }

  // Needs i below 2, because the line arrays have two entries; condition() checks this before
  // calling. The slope plays no part: the level only has to lie strictly inside the line's swing.
  bool fires_on_line(const Dut& d, int i) const {
    const std::string e = i == 0 ? "line_main" : "line_delay";
    const auto swing = tm::line_swing(line_gain_[i], line_offset_[i], error(d, e + "_gain"),
                                      error(d, e + "_offset"));
    return trig_[i].source == "line" && tm::line_fires(swing, trig_[i].level);
  }

  bool condition(const Dut& d, int i) const {
    const Trigger& tr = trig_[i];
    if (tr.source == "line") return i < 2 && fires_on_line(d, i);
    if (tr.source == "ext" || tr.source == "ext/5") {
      if (i > 1) return false;
      const bool five = tr.source == "ext/5";
      const int k = 2 * i + (five ? 1 : 0);
      const std::string e = std::string(five ? "ext5_" : "ext_") + (i == 0 ? "main" : "delay");
      const double x = input_volts(d) / (five ? 5.0 : 1.0);
      const double th = tm::external_threshold(tr.level, tm::gain_in_force(d.constants()[kExtGain + k]),
                                               d.constants()[kExtOffset + k],
                                               error(d, e + "_gain"), error(d, e + "_offset"));
      return tm::dc_fires(x, th, tr.slope);
    }
    const double th = tm::internal_threshold(tr.level, left_over(d, kIntPaths + 2 * i + 1),
                                             left_over(d, kIntPaths + 2 * i));
    return tm::dc_fires(at_pickoff(d), th, tr.slope);
  }

  // What the "triggers" autocal's constant leaves over of the unit's error it corrects.
  static double left_over(const Dut& d, int constant) { return d.bench().left_over(constant); }

  // The reference on L1 (divisions of its sensitivity) through the left slot's vertical
  // channel and the trigger pickoff, as the internal comparators see it.
  double at_pickoff(const Dut& d) const {
    const double x = d.bench().vertical_divisions(0, input_volts(d) / channel_sensitivity(d));
    return x * (1 + left_over(d, kIntPickoff + 1)) + left_over(d, kIntPickoff);
  }

  void evaluate(const Dut& d) {
    // The main trigger goes first, so its firing can let a delayed one fire in the same pass. A
    // fired flag stays set until a re-arm or "init".
    for (int i = 0; i < 3; ++i) {
      if (trig_[i].fired || !condition(d, i)) continue;
      // On a DC input a delayed trigger is armed by the main one.
      if (i > 0 && trig_[i].source != "line" && !trig_[0].fired) continue;
      trig_[i].fired = true;
    }
  }

  bool line_counting(const Dut& d) const {
    bool total = false, mdtrig = false;
    if (const auto* s = d.setting("ctmeas"))
      for (const Arg& a : *s) total |= a.name.empty() && starts(a.value, "totalize");
    if (const auto* s = d.setting("cttotal"))
      for (const Arg& a : *s) mdtrig |= a.name == "source" && a.value == "mdtrig";
    return total && mdtrig;
  }

  // Line trigger events over a run of the counter from run_start_ to t.
  int run_events(const Dut& d, int i, int64_t t) const {
    const double s = static_cast<double>(t - run_start_) / (1000.0 * kTicksPerMs);
    // The whole run is judged by the level, source and constants in force at this call. 2.5 s at
    // 60 Hz gives 150 events if the line fires the trigger, otherwise none.
    return fires_on_line(d, i) ? tm::line_events(s, line_hz_) : 0;
  }

  void counter_update(const Dut& d, const Command& c, int64_t t) {
    for (const Arg& a : c.args) {
      // Two letters would fit both "start" and "stop", so at least three are needed. A second
      // start doesn't move the start time, and a stop without a run adds nothing.
      if (a.name != "update" || a.value.size() < 3) continue;
      if (starts(a.value, "start") && !running_) {
        running_ = true;
        run_start_ = t;
      } else if (starts(a.value, "stop") && running_) {
        running_ = false;
        for (int i = 0; i < 2; ++i) totals_[i] += run_events(d, i, t);
      }
    }
  }

  bool holdoff_active(const Dut& d) const {
    if (const auto* s = d.setting("holdoff"))
      for (const Arg& a : *s)
        if (a.name == "type" && a.value == "event") return true;
    return false;
  }
  bool measuring_period(const Dut& d) const {
    if (const auto* s = d.setting("ctmeas"))
      for (const Arg& a : *s)
        if (a.name.empty() && starts(a.value, "period")) return true;
    return false;
  }
  int holdoff_count(const Dut& d) const {
    if (const auto* s = d.setting("holdoff"))
      for (const Arg& a : *s) {
        double v = 0;
        if (a.name == "event" && number(a.value, &v)) return static_cast<int>(v);
      }
    return 0;
  }
  // "hoevent onestart:on" synchronises the chain's start to the counted source; off (as at
  // power on), or with a one-start stage that does not hold, the start lets the events of
  // its resynchronisation time pass uncounted: none of the 1 us markers, some of a
  // 100 MHz source.
  bool one_start(const Dut& d) const {
    if (error(d, "holdoff_onestart_fault") != 0) return false;
    if (const auto* s = d.setting("hoevent"))
      for (const Arg& a : *s)
        if (a.name == "onestart") return a.value == "on";
    return false;
  }
  double period(const Dut& d) const {
    int extra = static_cast<int>(std::lround(error(d, "holdoff_extra_events")));
    const double source_hz = d.rack().source_hz();
    if (!one_start(d)) extra += tm::unsynchronised_events(source_hz, kStartSyncSeconds);
    return tm::holdoff_period(holdoff_count(d), extra, source_hz);
  }
  bool smooth(const Dut& d) const { return error(d, "holdoff_chain_fault") == 0; }

  void period_update(Dut& d, const Command& c, int64_t t) {
    for (const Arg& a : c.args) {
      if (a.name != "update" || !starts(a.value, "manual")) continue;
      const double p = period(d);
      if (p <= 0) return;  // nothing arrives at the input: the measurement never ends
      // The period is in seconds, so it goes through milliseconds to ticks and is added to the
      // fixed settling time: even a 5 microsecond period completes only after 100 ms.
      const int64_t done = t + kPeriodSettleTicks + static_cast<int64_t>(p * 1000 * kTicksPerMs);
      // The count rises when the measurement completes, not when it is requested. The callback
      // holds this family and the unit by pointer and reference, so both must still exist when it
      // runs.
      d.at(done, [this, &d](int64_t w) {
        ++periods_measured_;
        d.raise_class(kEventCounterDone, "opcmpl", w);
      });
    }
  }

  Trigger trig_[3];
  bool started_ = false;
  bool routed_ = false;
  double line_gain_[2] = {1, 1};
  double line_offset_[2] = {0, 0};
  double line_hz_ = 60;
  bool running_ = false;
  int64_t run_start_ = 0;
  int totals_[2] = {0, 0};
  bool garbage_reset_ = false;
  bool garbage_counter_ = false;
  int periods_measured_ = 0;
  bool line_stuck_ = false;  // the line path keeps the constants it had at power-on
  bool taken_up_[2] = {false, false};
};

}  // namespace

std::unique_ptr<Family> make_trigger_family(const Profile& profile) {
  return std::make_unique<TriggerFamily>(profile);
}

}  // namespace dutsim
