// The simulated unit's internal calibrations: the autocal routines and the constants they
// set, the factory save into the unit's non-volatile memory (a host file), what the CRT
// shows while the operator tunes a constant by eye (the dot of the "triggers" autocal,
// the autoset trace, the graticule detector's beam), and the trigger comparators whose
// hysteresis follows the sensitivity constants, with the counter's gate rate while the
// station tests whether a trigger fires.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "dutsim/bench/cal_model.h"
#include "dutsim/bench/families.h"
#include "dutsim/dut.h"

namespace dutsim {
namespace {

// Carries out the calibration commands and models what the bench shows because of them. command()
// claims a request and schedules its outcome on the unit's clock, while accepted() follows
// settings such as trigger level and sensitivity. The unit's constants vector is the shared state:
// autocal, gratdetect and the memory file write it, and the dot, trace, beam and hysteresis are
// derived from it through calmodel. Commands and bench settings first run power_on(), which must
// load the constants before anything uses or changes them.
constexpr int kNoConstant = -1;
constexpr int kEventSaveFailed = 201;

// The constants each autocal routine sets: the internal trigger paths' offsets and gains
// (which the trigger family's comparators work with), the sweeps' and the display paths'
// (the plug-in slots' vertical channels, which the trigger pickoff and the screen see).
struct Routine {
  const char* name;
  // Both ends belong to the routine, so "triggers" sets eight constants, 140 to 147.
  int first;
  int last;
};
constexpr Routine kRoutines[] = {{"triggers", 140, 147}, {"sweeps", 150, 157},
                                 {"disp_path", 160, 167}};

// The graticule detector's steps and the constants that hold their levels.
struct GratStep {
  const char* name;
  int constant;
};
// The first letter of a name matters: 'h' marks a horizontal step, and the crossing, the position
// constant and the wording on the bench are chosen by it.
constexpr GratStep kGratSteps[] = {
    {"vplus3", 132},      {"vminus3", 133},      {"hx1plus4", 115}, {"hx1minus4", 116},
    {"hx10aplus4", 117},  {"hx10aminus4", 118},  {"hgcplus4", 121}, {"hgcminus4", 122},
    {"hgrplus4", 123},    {"hgrminus4", 124}};
constexpr int kGratAmplitude = 6;
constexpr int kGratPositionH = 9;   // the beam's vertical position in the horizontal part
constexpr int kGratPositionV = 10;  // its horizontal position in the vertical part

// The first three fields are given where triggers_ is defined; the rest start from these defaults
// and change with commands and knob turns.
struct Trigger {
  const char* header;  // trmain, tr1delay
  const char* knob;    // bench name of its level knob
  bool delayed;
  double level = 0;
  std::string sensitivity = "high";
  double hysteresis = 0;  // volts, taken from the constant when a sensitivity is selected
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Succeeds only if the whole text is a number. A refused text that is not empty still changes *v,
// so callers that must keep an old value parse into a local first.
bool to_double(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return *end == '\0';
}

class CalFamily : public Family {
 public:
  explicit CalFamily(const Profile& p) : profile_(p) {
    // Looks up an option under the "cal." prefix; an absent one reads as an empty string, which
    // the code below takes as not set.
    auto opt = [&](const std::string& key) {
      auto it = p.options.find("cal." + key);
      return it == p.options.end() ? std::string() : it->second;
    };
    nvram_ = opt("nvram");
    save_mode_ = opt("savefactory");
    for (const Routine& r : kRoutines) {
      const std::string refuse = opt(std::string("refuse_") + r.name);
      // The option's value is the event number that autocal() raises in place of running the
      // routine.
      if (!refuse.empty()) refuse_[r.name] = std::atoi(refuse.c_str());
    }
    for (const auto& [key, value] : p.options) {
      double v = 0;
      if (key.rfind("cal.autocal.", 0) == 0 && to_double(value, &v))
        autocal_target_[std::atoi(key.c_str() + 12)] = v;
    }
  }
  const char* name() const override { return "cal"; }

  // Returns 0 for a request carried out or scheduled and kNotMine for one that is not handled
  // here. gratdetect is claimed by its header alone, so a malformed one ends with that method's
  // own codes 1 or 2.
  int command(Dut& d, const Command& c, int64_t t) override {
    power_on(d);
    if (c.header == "autocal" && !c.query && c.args.size() == 1 && c.args[0].name.empty())
      return autocal(d, c.args[0].value, t);
    if (c.header == "savefactory" && !c.query && c.args.empty()) return savefactory(d, t);
    if (c.header == "gratdetect") return gratdetect(d, c, t);
    // The query argument may be shortened to three letters: "lev" and "leve" match "level", "le"
    // does not.
    if (c.query && c.args.size() == 1 && c.args[0].name.empty() &&
        c.args[0].value.size() >= 3 && std::string("level").rfind(c.args[0].value, 0) == 0) {
      if (Trigger* tr = trigger(c.header)) {
        char text[80];
        std::snprintf(text, sizeof text, "%s LEVEL:%g", c.header == "trmain" ? "TRMAIN" : "TR1DELAY",
                      tr->level);
        d.reply(c, text, t);
        return 0;
      }
    }
    return kNotMine;
  }

  // Follows settings without answering them. "init" hides the autoset trace and returns both
  // levels to 0, and its early return keeps it away from the trigger handling below.
  void accepted(Dut& d, const Command& c, int64_t) override {
    power_on(d);
    if (c.header == "init") {
      autoset_ = false;
      for (Trigger& tr : triggers_) tr.level = 0;
      return;
    }
    if (c.header == "autoset" && !c.query) autoset_ = true;
    Trigger* tr = trigger(c.header);
    if (!tr || c.query) return;
    for (const Arg& a : c.args) {
      double v = 0;
      // Parsing into a local keeps the former level when the text is not a number.
      if (a.name == "level" && to_double(a.value, &v)) tr->level = v;
      if (a.name == "sensitivity") select_sensitivity(d, *tr, a.value);
    }
  }

  // Gives a reading only while the counter is set to count a sweep gate; otherwise it returns
  // nullopt. A trigger that does not fire reads as a frequency of zero.
  std::optional<std::string> counter_reply(Dut& d, int64_t) override {
    const Trigger* tr = gated_trigger(d);
    if (!tr) return std::nullopt;
    // This time per division holds until the time base has been given one; a firing trigger then
    // reads 1 / (0.52 us + 3.5 us), about 248.8 kHz.
    double time = 50e-9;
    if (const auto* tb = d.setting(tr->delayed ? "tbdelay" : "tbmain"))
      for (const Arg& a : *tb)
        if (a.name == "time") to_double(a.value, &time);
    char text[60];
    std::snprintf(text, sizeof text, "FREQUENCY:%.6E",
                  fires(d, *tr) ? calmodel::gate_rate(time) : 0.0);
    return std::string(text);
  }

  bool bench_set(Dut& d, const std::string& name, double value) override {
    power_on(d);
    for (Trigger& tr : triggers_)
      if (name == tr.knob) {
        tr.level = value;
        return true;
      }
    return false;
  }
  bool bench_turn(Dut& d, const std::string& name, double amount) override {
    for (Trigger& tr : triggers_)
      if (name == tr.knob) return bench_set(d, name, tr.level + amount);
    return false;
  }

  std::optional<double> bench_get(const Dut& d, const std::string& name) const override {
    if (name == "dot" && dot_) return *dot_;
    if (name == "trace" && autoset_) return trace(d);
    for (const Trigger& tr : triggers_) {
      if (name == tr.knob) return tr.level;
      if (name == std::string(tr.header) + "_trace") return fires(d, tr) ? 1.0 : 0.0;
      double low = 0, high = 0;
      if (name == std::string(tr.header) + "_top" && stable(d, tr, &low, &high)) return high;
      if (name == std::string(tr.header) + "_bottom" && stable(d, tr, &low, &high)) return low;
    }
    if (!grat_) return std::nullopt;
    if (name == "grat_runs") return grat_runs_;
    if (name == "grat_crossing") return grat_crossing(d);
    if (name == "grat_position") return grat_position(d);
    if (name == "grat_spike") return grat_spike(d);
    return std::nullopt;
  }

  void bench_lines(const Dut& d, std::vector<std::string>& out) const override {
    char line[120];
    if (dot_) {
      std::snprintf(line, sizeof line, "dot %.1f %s (last triggers autocal)", *dot_,
                    calmodel::dot_words(*dot_));
      out.push_back(line);
    }
    if (autoset_) {
      const double i = trace(d);
      std::snprintf(line, sizeof line, "trace %.3f %s", i, calmodel::trace_words(i));
      out.push_back(line);
    }
    if (grat_) {
      const bool h = grat_->name[0] == 'h';
      std::snprintf(line, sizeof line, "grat_crossing %.2f divs %s of the %s graticule (%s)",
                    grat_crossing(d), h ? "right" : "above", h ? "4th" : "3rd", grat_->name);
      out.push_back(line);
      std::snprintf(line, sizeof line, "grat_position %.2f divs %s of centre", grat_position(d),
                    h ? "below" : "left");
      out.push_back(line);
      std::snprintf(line, sizeof line, "grat_spike %.2f divs", grat_spike(d));
      out.push_back(line);
      std::snprintf(line, sizeof line, "grat_runs %d detector runs", grat_runs_);
      out.push_back(line);
    }
    // The trigger comparators on the rack's synthesizer (its amplitude is the rack's
    // synth_mv line).
    for (const Trigger& tr : triggers_) {
      std::snprintf(line, sizeof line, "%s %.4f V", tr.knob, tr.level);
      out.push_back(line);
      std::snprintf(line, sizeof line, "%s_trace %d %s", tr.header, fires(d, tr) ? 1 : 0,
                    fires(d, tr) ? "stable" : "unstable, trigger light blinking");
      out.push_back(line);
      double low = 0, high = 0;
      if (stable(d, tr, &low, &high)) {
        std::snprintf(line, sizeof line, "%s_top %.6f V, top of the stable range", tr.header, high);
        out.push_back(line);
        std::snprintf(line, sizeof line, "%s_bottom %.6f V, bottom of the stable range",
                      tr.header, low);
        out.push_back(line);
      }
    }
  }

 private:
  // The unit's non-volatile memory is read once, when it powers on (its first command).
  void power_on(Dut& d) {
    // Later calls must do nothing, or the file would overwrite constants that have been calibrated
    // since.
    if (powered_) return;
    powered_ = true;
    // Taken before the file is read, because grat_target() needs the values as built, not as last
    // saved.
    built_constants_ = d.constants();
    if (!nvram_.empty()) {
      // A file that cannot be opened fails the first read, and the constants stay as built.
      std::ifstream in(nvram_);
      int n = 0;
      char colon = 0;
      double v = 0;
      // Each entry is "number:value", as write_nvram() writes it. Reading stops at the first entry
      // that does not parse; an index outside the vector is skipped.
      while (in >> n >> colon >> v)
        if (colon == ':' && n >= 0 && n < static_cast<int>(d.constants().size()))
          d.constants()[n] = v;
    }
    // Taken after the file is read: autocal() returns constants without a target to these values.
    power_on_constants_ = d.constants();
    // Comes last because the hysteresis is computed from the constants just loaded.
    for (Trigger& tr : triggers_) select_sensitivity(d, tr, tr.sensitivity);
  }

  int autocal(Dut& d, const std::string& routine, int64_t t) {
    const Routine* r = nullptr;
    for (const Routine& x : kRoutines)
      if (routine == x.name) r = &x;
    if (!r) return kNotMine;
    auto refused = refuse_.find(routine);
    if (refused != refuse_.end()) {
      const int event = refused->second;
      d.at(t + 50 * kTicksPerMs,
           [&d, event](int64_t w) { d.raise(event, kStatusExecError, true, w); });
      return 0;
    }
    if (routine == "triggers")
      dot_ = calmodel::dot_brightness(d.constants()[130], bench("dot_offset"));
    ++runs_[routine];
    d.at(t + profile_.autocal_ms * kTicksPerMs, [this, &d, r](int64_t w) {
      for (int n = r->first; n <= r->last; ++n) d.constants()[n] = autocal_sets(n);
      d.raise_class(kEventAutocalDone, "opcmpl", w);
    });
    return 0;
  }

  // What an autocal routine sets a constant to: the count that cancels the error of the
  // circuit it corrects (the trigger and display paths), else the value the unit powered
  // on with; a "cal.autocal.N" line overrides both (a routine that lands elsewhere).
  double autocal_sets(int n) const {
    if (auto it = autocal_target_.find(n); it != autocal_target_.end()) return it->second;
    if (const calmodel::CalibratedPath* p = calmodel::calibrated_path(n))
      return calmodel::cancelling_count(*p, bench(p->error));
    return power_on_constants_[n];
  }

  int savefactory(Dut& d, int64_t t) {
    // The file is written when the delay ends, so it holds the constants as they are then, not as
    // they were at the command.
    d.at(t + profile_.save_ms * kTicksPerMs, [this, &d](int64_t w) {
      // In this mode neither an event nor a file results, which leaves the station waiting.
      if (save_mode_ == "silent") return;
      // A save told to fail raises the same event as a real write error and does not touch the
      // file.
      if (save_mode_ == "fail" || !write_nvram(d.constants())) {
        d.raise(kEventSaveFailed, kStatusExecError, true, w);
        return;
      }
      d.raise_class(kEventSaved, "opcmpl", w);
    });
    return 0;
  }

  bool write_nvram(const std::vector<double>& constants) const {
    // With no file configured a save counts as successful and lasts only as long as the program.
    if (nvram_.empty()) return true;
    // The new contents go to a neighbouring file that is renamed when complete, so a write that
    // fails half way leaves the old memory intact.
    const std::string tmp = nvram_ + ".tmp";
    {
      // The inner block closes the stream before the rename.
      std::ofstream out(tmp, std::ios::trunc);
      for (size_t n = 0; n < constants.size(); ++n) {
        char line[60];
        std::snprintf(line, sizeof line, "%zu:%.9g\n", n, constants[n]);
        out << line;
      }
      out.flush();
      if (!out) return false;
    }
    return std::rename(tmp.c_str(), nvram_.c_str()) == 0;
  }

  // "gratdetect NAME: LEVEL": the detector runs at that level, keeps it as the step's
  // constant, and reports operation complete.
  int gratdetect(Dut& d, const Command& c, int64_t t) {
    double level = 0;
    // Exactly one argument with a numeric level is needed; nothing has changed when this or the
    // name check below refuses.
    if (c.query || c.args.size() != 1 || !to_double(c.args[0].value, &level)) return 1;
    const GratStep* step = nullptr;
    for (const GratStep& s : kGratSteps)
      if (c.args[0].name == s.name) step = &s;
    if (!step) return 2;
    grat_ = step;
    ++grat_runs_;
    // The level is stored at once and only the completion event is delayed, so the bench already
    // shows the new crossing.
    d.constants()[step->constant] = level;
    d.at(t + profile_.autocal_ms * kTicksPerMs,
         [&d](int64_t w) { d.raise_class(kEventAutocalDone, "opcmpl", w); });
    return 0;
  }

  // What the circuit needs of a constant: the value the unit was built with (its profile,
  // not what its memory holds) moved by the unit's error "bench.grat_N", so that levels
  // tuned and saved stay right at the next power-on.
  double grat_target(int n) const {
    return built_constants_[n] + bench("grat_" + std::to_string(n));
  }
  double grat_crossing(const Dut& d) const {
    return calmodel::grat_crossing(d.constants()[grat_->constant], grat_target(grat_->constant));
  }
  double grat_position(const Dut& d) const {
    const int n = grat_->name[0] == 'h' ? kGratPositionH : kGratPositionV;
    return calmodel::beam_offset(d.constants()[n], grat_target(n));
  }
  double grat_spike(const Dut& d) const {
    return calmodel::spike_amplitude(d.constants()[kGratAmplitude], grat_target(kGratAmplitude));
  }

  double trace(const Dut& d) const {
    return calmodel::trace_intensity(d.constants()[337], bench("trace_offset"));
  }

  Trigger* trigger(const std::string& header) {
    for (Trigger& tr : triggers_)
      if (header == tr.header) return &tr;
    return nullptr;
  }

  // Selecting a sensitivity makes the comparator take its constant's present value.
  void select_sensitivity(Dut& d, Trigger& tr, const std::string& value) {
    std::string s = lower(value);
    for (const char* full : {"high", "medium", "low"})
      if (s.size() >= 3 && std::string(full).rfind(s, 0) == 0) s = full;
    const int k = calmodel::sensitivity_constant(tr.delayed, s);
    // An unknown name leaves the former sensitivity and hysteresis in force.
    if (k == kNoConstant) return;
    tr.sensitivity = s;
    const std::string err = std::string(tr.delayed ? "sens_delay_" : "sens_main_") + s;
    // The bench error is a fraction: a "high" constant of 1000 gives 35 mV, and an error of 0.1
    // makes it 38.5 mV. Writing the constant later has no effect until a sensitivity is selected
    // again.
    tr.hysteresis = d.constants()[k] * calmodel::hysteresis_per_count(s) * (1 + bench(err));
  }

  bool stable(const Dut& d, const Trigger& tr, double* low, double* high) const {
    const char* side = tr.delayed ? "delay" : "main";
    return calmodel::stable_range(d.rack().synth_volts_rms(),
                                  bench(std::string("sens_offset_") + side), tr.hysteresis,
                                  bench(std::string("sens_skew_") + side), low, high);
  }

  bool fires(const Dut& d, const Trigger& tr) const {
    const char* side = tr.delayed ? "delay" : "main";
    return calmodel::trigger_fires(tr.level, d.rack().synth_volts_rms(),
                                   bench(std::string("sens_offset_") + side), tr.hysteresis,
                                   bench(std::string("sens_skew_") + side));
  }

  // The trigger whose sweep gate the counter counts while the station tests firing: the
  // gate output of a time base, counted as a frequency from the delay-to-trigger or the
  // A external input.
  const Trigger* gated_trigger(const Dut& d) const {
    const auto* gate = d.setting("tbgateout");
    const auto* freq = d.setting("ctfrequency");
    const auto* meas = d.setting("ctmeas");
    if (!gate || !freq || !meas) return nullptr;
    bool counts_frequency = false;
    for (const Arg& a : *meas)
      if (a.name.empty() && std::string("frequency").rfind(a.value, 0) == 0 && a.value.size() >= 3)
        counts_frequency = true;
    bool from_gate = false;
    for (const Arg& a : *freq)
      if (a.name == "source" && (a.value == "dly2trig" || a.value == "aext")) from_gate = true;
    if (!counts_frequency || !from_gate) return nullptr;
    for (const Arg& a : *gate) {
      if (!a.name.empty()) continue;
      if (a.value == "main") return &triggers_[0];
      if (a.value == "delay") return &triggers_[1];
    }
    return nullptr;
  }

  // An error the profile does not name counts as zero, which is an ideal unit.
  double bench(const std::string& name) const {
    auto it = profile_.bench.find(name);
    return it == profile_.bench.end() ? 0.0 : it->second;
  }

  const Profile profile_;
  std::string nvram_;
  std::string save_mode_;
  std::map<std::string, int> refuse_;
  std::map<int, double> autocal_target_;
  bool powered_ = false;
  std::vector<double> power_on_constants_;
  std::vector<double> built_constants_;  // before the memory is read
  std::map<std::string, int> runs_;
  std::optional<double> dot_;
  bool autoset_ = false;
  const GratStep* grat_ = nullptr;
  int grat_runs_ = 0;
  // gated_trigger() relies on this order: main first, delayed second.
  Trigger triggers_[2] = {{"trmain", "trmain_level", false}, {"tr1delay", "tr1delay_level", true}};
};

}  // namespace

std::unique_ptr<Family> make_cal_family(const Profile& profile) {
  return std::make_unique<CalFamily>(profile);
}

}  // namespace dutsim
