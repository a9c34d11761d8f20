// The simulated unit's counter/timer as it counts the rack's instruments: the RF
// synthesizer and the signal standardizer that feed the trigger paths, the station's
// 10 MHz reference (rack.h); the trigger levels the operator turns for a symmetrical Count In, the
// delays that the timing calibration adjusts (constants 330, 331, 332, 338), the holdoff
// and waveform measurements the timing tests read, and the external inputs' comparators
// with the totalizer (the state and readings are in ct_model.cpp).
#include <cstdio>

#include "dutsim/bench/ct_model.h"
#include "dutsim/bench/families.h"
#include "dutsim/dut.h"

namespace dutsim {
namespace {

constexpr int kEventNoReference = 351;
constexpr int kEventReferenceUnlocked = 352;

std::string upper_number(const char* format, double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

class CtFamily : public Family {
 public:
  explicit CtFamily(const Profile& p) : model_(p) {}
  const char* name() const override { return "ct"; }

  int command(Dut& d, const Command& c, int64_t t) override {
    if (c.header == "ctclock" && !c.query) return ctclock(d, c, t);
    if (c.header == "ctreset" && !c.query && c.args.empty()) return ctreset(d, t);
    if (c.header == "holdoff" && c.query && c.args.size() == 1 &&
        std::string("step").rfind(c.args[0].value, 0) == 0) {
      d.reply(c, "HOLDOFF STEP:" + upper_number("%.6E", model_.holdoff_step_reply()), t);
      return 0;
    }
    if (c.header == "meas" && c.query && c.args.size() == 1) {
      const std::string& a = c.args[0].value;
      if (a == "pp") {
        d.reply(c, "MEAS PP:" + upper_number("%.4E", model_.signal_pp()), t);
        return 0;
      }
      if (a == "dut" || a == "duty") {
        d.reply(c, "MEAS DUTY:" + upper_number("%.4E", model_.signal_duty()), t);
        return 0;
      }
    }
    return kNotMine;
  }

  void accepted(Dut& d, const Command& c, int64_t) override { model_.follow(c, d.constants()); }

  std::optional<std::string> counter_reply(Dut& d, int64_t) override {
    return model_.result(d.constants(), d.rack());
  }

  bool bench_set(Dut&, const std::string& name, double value) override {
    return model_.bench_set(name, value);
  }
  bool bench_turn(Dut&, const std::string& name, double amount) override {
    const auto v = model_.bench_get(name);
    return v && model_.bench_set(name, *v + amount);
  }
  std::optional<double> bench_get(const Dut&, const std::string& name) const override {
    return model_.bench_get(name);
  }
  void bench_lines(const Dut&, std::vector<std::string>& out) const override {
    model_.bench_lines(out);
  }

 private:
  int ctclock(Dut& d, const Command& c, int64_t t) {
    if (c.args.size() != 1 || !c.args[0].name.empty()) return kNotMine;
    const std::string& v = c.args[0].value;
    if (v != "ext10mhz" && v != "internal") return kNotMine;
    const int missing = model_.set_clock(v == "ext10mhz", d.rack());
    if (missing != 0) {
      // The unit falls back to its own clock and reports why, as an execution error.
      const int event = missing == 1 ? kEventNoReference : kEventReferenceUnlocked;
      d.at(t + 100 * kTicksPerMs,
           [&d, event](int64_t w) { d.raise(event, kStatusExecError, true, w); });
    }
    return kNotMine;  // kept as a setting too
  }

  int ctreset(Dut& d, int64_t t) {
    if (!model_.start_measurement()) return 0;  // never completes
    d.at(t + d.profile().counter_ms * kTicksPerMs,
         [&d](int64_t w) { d.raise_class(d.profile().counter_event, "opcmpl", w); });
    return 0;
  }

  CtModel model_;
};

}  // namespace

std::unique_ptr<Family> make_ct_family(const Profile& profile) {
  return std::make_unique<CtFamily>(profile);
}

}  // namespace dutsim
