// The rack's counter, synthesizer and time-mark generator as SCPI instruments.
#include "dutsim/scpi_rack.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dutsim/command.h"
#include "dutsim/rack.h"

namespace dutsim {
namespace {

// A flood: this much of answers nobody asked for, at once.
constexpr size_t kFloodBytes = 96 * 1024;

// A number with an optional suffix of the quantity ("50 MHZ", "75E-3VRMS", "1US"):
// multipliers by suffix, the unit word one of units. False for anything else.
bool scpi_value(const std::string& text, const std::vector<std::string>& units, double* out,
                std::string* unit = nullptr) {
  const std::string t = to_upper(trim(text));
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // No digits leaves end at the start. The finite check refuses INF and NAN as typed, and also a
  // number too large for a double, which strtod gives back as infinity.
  if (end == t.c_str() || !std::isfinite(v)) return false;
  std::string suffix = trim(std::string(end));
  // A bare number is taken in the base unit. The cleared unit lets the caller apply its own
  // default: "VOLT 2" is rms for the synthesizer but peak to peak for the generator.
  if (suffix.empty()) {
    *out = v;
    if (unit) unit->clear();
    return true;
  }
  struct Prefix {
    const char* text;
    double factor;
  };
  // "M" before a unit is milli except in MHZ and MOHM (mega), as SCPI reads it.
  static const Prefix kPrefixes[] = {{"", 1},     {"G", 1e9},  {"MA", 1e6}, {"K", 1e3},
                                     {"M", 1e-3}, {"U", 1e-6}, {"N", 1e-9}, {"P", 1e-12}};
  // The whole suffix must equal a multiplier followed by a unit: "38.9 MVRMS" matches "M" and
  // "VRMS" and gives 0.0389. With no units listed the loop does not run, so any suffix is refused.
  for (const std::string& u : units) {
    for (const Prefix& p : kPrefixes) {
      if (suffix != std::string(p.text) + u) continue;
      double f = p.factor;
      if (std::string(p.text) == "M" && (u == "HZ" || u == "OHM")) f = 1e6;
      *out = v * f;
      if (unit) *unit = u;
      return true;
    }
  }
  return false;
}

bool on_off(const std::string& text, bool* on) {
  const std::string t = to_upper(trim(text));
  // The comma operator stores the value and then returns true. Text that is refused leaves *on
  // untouched, which the counter's ONCE relies on.
  if (t == "ON" || t == "1") return *on = true, true;
  if (t == "OFF" || t == "0") return *on = false, true;
  return false;
}

std::string number(double v) {
  char text[40];
  // Ten significant digits: 25 MHz is written as +2.500000000E+07.
  std::snprintf(text, sizeof text, "%+.9E", v);
  return text;
}

}  // namespace

const char* rack_instrument_name(RackInstrument which) {
  switch (which) {
    case RackInstrument::kCounter:
      return "counter";
    case RackInstrument::kSynth:
      return "synth";
    case RackInstrument::kTmg:
      return "tmg";
  }
  return "?";
}

namespace {

// What the instruments show of the rack.
void read_rack(const Rack& rack, RackSettings& s) {
  // Both callers hold the link's mutex, as s is shared between threads. The generator's amplitude
  // and the counter's own settings are not read from the rack, so s keeps them.
  s.synth_hz = rack.synth_setting_hz();
  s.synth_rms = rack.synth_setting_rms();
  s.synth_on = rack.synth_output_on();
  // A stopped generator has period 0 in the rack. The last real period is kept instead, so that
  // OUTP ON can bring it back and 1 / tmg_period never divides by zero.
  if (rack.marker_period() > 0) s.tmg_period = rack.marker_period();
  s.tmg_on = rack.marker_period() > 0;
  s.counter_hz = rack.source_hz();
}

}  // namespace

bool RackLink::sync(Rack& rack) {
  // Held to the end: a setting arriving between the puts and the read back would otherwise be
  // overwritten by the rack's older state and its pending flag cleared.
  std::lock_guard<std::mutex> lock(mutex_);
  const bool any = synth_pending_ || tmg_pending_;
  auto put_synth = [&] {
    rack.set("rf_ampl", now_.synth_rms);
    // Output off goes to the rack as frequency 0; the frequency that was set stays in the settings
    // for when the output is switched on again.
    rack.set("rf_freq", now_.synth_on ? now_.synth_hz : 0.0);
  };
  auto put_tmg = [&] { rack.set("TMG", now_.tmg_on ? now_.tmg_period : 0.0); };
  // However many settings came in, each source is put in once with its latest values. The one set
  // last goes in last, because the rack feeds the unit from the source set last: synthesizer 50
  // MHZ, then generator 10 KHZ, leaves the generator feeding.
  if (tmg_after_synth_) {
    if (synth_pending_) put_synth();
    if (tmg_pending_) put_tmg();
  } else {
    if (tmg_pending_) put_tmg();
    if (synth_pending_) put_synth();
  }
  synth_pending_ = tmg_pending_ = false;
  // Must follow the puts, since it overwrites now_, which until then holds the only copy of the
  // pending settings.
  read_rack(rack, now_);
  source_ = static_cast<int>(rack.source());
  return any;
}

// Called with the mutex already held; it must not lock, as std::mutex is not recursive. The
// setters change now_ and source_ first, and this works out the count from them: a generator
// period of 1e-4 gives 10 kHz, and a feeding source that is switched off gives 0.
void RackLink::recount() {
  const auto source = static_cast<SignalSource>(source_);
  if (source == SignalSource::kGenerator && now_.tmg_on) {
    now_.counter_hz = 1 / now_.tmg_period;
  } else if (source == SignalSource::kSynthesizer && now_.synth_on) {
    now_.counter_hz = now_.synth_hz;
  } else {
    now_.counter_hz = 0;
  }
}

void RackLink::adopt(Rack& rack) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!adopted_) {
      adopted_ = true;
      // Starts from the present settings because read_rack fills only part of them; the
      // generator's amplitude and the counter's settings come from here.
      power_on_ = now_;
      read_rack(rack, power_on_);
    } else {
      // Marks both sources as set, so the sync below writes them into the new rack.
      // tmg_after_synth_ is left as it was, so the source that was feeding the old unit goes in
      // last again.
      synth_pending_ = tmg_pending_ = true;
    }
  }
  // Outside the block above, since sync takes the same mutex and would deadlock if it were still
  // held.
  sync(rack);
}

RackSettings RackLink::settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy made under the lock, so the caller works on a consistent set while the owner
  // syncs.
  return now_;
}

// Takes all three values together; a caller that changes one passes back the other two from
// settings(). Nothing touches the rack here, only now_, the pending flag and the order for the
// next sync.
void RackLink::set_synth(double hz, double rms, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_.synth_hz = hz;
  now_.synth_rms = rms;
  now_.synth_on = on;
  synth_pending_ = true;
  tmg_after_synth_ = false;
  // Switching off does not change the source. If the synthesizer was feeding, recount then gives
  // 0; if the generator was, its count stands until the sync.
  if (on) source_ = static_cast<int>(SignalSource::kSynthesizer);
  recount();
}

void RackLink::set_tmg(double period, bool on, double vpp) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_.tmg_period = period;
  now_.tmg_on = on;
  now_.tmg_vpp = vpp;
  tmg_pending_ = true;
  // The counterpart of the false in set_synth: whichever setter ran last decides the order in
  // which sync puts the two in.
  tmg_after_synth_ = true;
  if (on) source_ = static_cast<int>(SignalSource::kGenerator);
  recount();
}

void RackLink::set_counter(const RackSettings& s) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the counter's own four fields are copied. The caller's s is a snapshot, and taking it
  // whole could put back older source settings. No pending flag is set, as these settings do not
  // go into the rack.
  now_.counter_coupling = s.counter_coupling;
  now_.counter_ohms = s.counter_ohms;
  now_.counter_auto_level = s.counter_auto_level;
  now_.counter_averages = s.counter_averages;
}

RackSettings RackLink::power_on() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return power_on_;
}

void RackLink::set_power_on(const RackSettings& s) {
  std::lock_guard<std::mutex> lock(mutex_);
  power_on_ = s;
}

bool parse_scpi_option(const std::string& text, int* port, ScpiFault* fault) {
  const size_t comma = text.find(',');
  // Without a comma, find gives npos and substr takes the whole text as the port.
  const std::string p = text.substr(0, comma);
  char* end = nullptr;
  const long v = std::strtol(p.c_str(), &end, 10);
  // An empty port needs its own test, because strtol then stops at the terminator and looks like
  // success. The *end test refuses trailing text such as "5025x".
  if (p.empty() || *end != '\0' || v < 0 || v > 65535) return false;
  *port = static_cast<int>(v);
  *fault = ScpiFault{};
  if (comma == std::string::npos) return true;
  const std::string f = text.substr(comma + 1);
  const size_t eq = f.find('=');
  if (eq == std::string::npos) return false;
  const std::string kind = f.substr(0, eq), count = f.substr(eq + 1);
  const long n = std::strtol(count.c_str(), &end, 10);
  // The same tests as for the port. A count too long for a long is clamped by strtol to its limit
  // and so falls to the range check.
  if (count.empty() || *end != '\0' || n < 0 || n > 1000000) return false;
  if (kind == "silent") {
    fault->kind = ScpiFault::kSilent;
  } else if (kind == "garbage") {
    fault->kind = ScpiFault::kGarbage;
  } else if (kind == "flood") {
    fault->kind = ScpiFault::kFlood;
  } else {
    return false;
  }
  fault->after = static_cast<int>(n);
  return true;
}

ScpiRackDevice::ScpiRackDevice(RackInstrument which, RackLink& link, ScpiFault fault)
    : which_(which), link_(link), fault_(fault) {}

const char* ScpiRackDevice::identity() const {
  switch (which_) {
    case RackInstrument::kCounter:
      return "VELK,SIMULATED COUNTER,0,1.0";
    case RackInstrument::kSynth:
      return "VELK,SIMULATED RF SYNTHESIZER,0,1.0";
    case RackInstrument::kTmg:
      return "VELK,SIMULATED TIME MARK GENERATOR,0,1.0";
  }
  return "";
}

std::optional<std::string> ScpiRackDevice::line(const std::string& text) {
  if (silent_) return std::nullopt;
  std::vector<std::string> answers;
  for (const ScpiCommand& c : scpi_commands(text)) {
    const std::string& header = c.header;
    // Identity and error queries do not bring the fault nearer, so a client may identify the
    // instrument and check for errors without using up the count. Everything else counts, settings
    // and unknown headers included.
    const bool counted = !scpi_header_matches("*IDN?", header) &&
                         !scpi_header_matches("SYSTem:ERRor[:NEXT]?", header);
    // faulty_ stays set once reached. With after 1, the first counted command makes served_ 1 and
    // is answered properly; the second makes it 2 and starts the fault.
    if (counted && fault_.kind != ScpiFault::kNone && ++served_ > fault_.after) faulty_ = true;
    // Tested before the command runs, so the setting that brings the silence is not carried out.
    // Answers already gathered from the same line are dropped too.
    if (faulty_ && fault_.kind == ScpiFault::kSilent) {
      silent_ = true;
      return std::nullopt;
    }
    std::optional<std::string> a = command(header, c.args);
    // The command has already run, so settings still take effect; only an answer that exists is
    // replaced. Once faulty this includes *IDN? and the error query.
    if (faulty_ && fault_.kind == ScpiFault::kGarbage && a) a = "OVERLOAD";
    if (a) answers.push_back(*a);
  }
  const std::optional<std::string> answer = scpi_join(answers);
  // Comes after every later line, even one that asks nothing. "FLOOD\n" is 6 bytes, so 16384
  // copies reach the 98304 wanted; the final LF is then cut, leaving 98303.
  if (faulty_ && fault_.kind == ScpiFault::kFlood) {
    std::string flood;
    while (flood.size() < kFloodBytes) flood += "FLOOD\n";
    return (answer ? *answer + "\n" : std::string()) + flood.substr(0, flood.size() - 1);
  }
  return answer;
}

std::optional<std::string> ScpiRackDevice::command(const std::string& header,
                                                   const std::string& args) {
  std::optional<std::string> answer;
  // The commands shared by the instruments are tried first; when common takes the header, its
  // answer, or none, is final.
  if (errors_.common(header, identity(), &answer)) return answer;
  if (scpi_header_matches("*RST", header)) {
    // Resets this instrument only. For the two sources it goes through the ordinary setters, so it
    // waits for the owner's sync and counts as the latest setting.
    const RackSettings p = link_.power_on();
    switch (which_) {
      case RackInstrument::kSynth:
        link_.set_synth(p.synth_hz, p.synth_rms, p.synth_on);
        break;
      case RackInstrument::kTmg:
        link_.set_tmg(p.tmg_period, p.tmg_on, p.tmg_vpp);
        break;
      case RackInstrument::kCounter:
        link_.set_counter(p);
        break;
    }
    return std::nullopt;
  }
  switch (which_) {
    case RackInstrument::kSynth:
      return synth(header, args);
    case RackInstrument::kTmg:
      return tmg(header, args);
    case RackInstrument::kCounter:
      return counter(header, args);
  }
  return std::nullopt;
}

std::optional<std::string> ScpiRackDevice::synth(const std::string& header,
                                                 const std::string& args) {
  auto is = [&](const char* pattern) { return scpi_header_matches(pattern, header); };
  // A snapshot: queries answer from it, and a setting passes its unchanged fields back to
  // set_synth.
  RackSettings s = link_.settings();
  if (is("[SOURce:]FREQuency[:CW]?") || is("[SOURce:]FREQuency:FIXed?")) return number(s.synth_hz);
  if (is("[SOURce:]VOLTage[:LEVel][:IMMediate][:AMPLitude]?")) return number(s.synth_rms);
  if (is("OUTPut[:STATe]?")) return std::string(s.synth_on ? "1" : "0");
  if (is("[SOURce:]FREQuency[:CW]") || is("[SOURce:]FREQuency:FIXed")) {
    double hz = 0;
    if (!scpi_value(args, {"HZ"}, &hz)) return errors_.push(-104, "Data type error"), std::nullopt;
    // From 100 kHz to 2.2 GHz. A refused value queues an error and leaves the setting as it was.
    if (hz < 1e5 || hz > 2.2e9) return errors_.push(-222, "Data out of range"), std::nullopt;
    link_.set_synth(hz, s.synth_rms, s.synth_on);
    return std::nullopt;
  }
  if (is("[SOURce:]VOLTage[:LEVel][:IMMediate][:AMPLitude]")) {
    double v = 0;
    std::string unit;
    if (!scpi_value(args, {"V", "VRMS", "VPP"}, &v, &unit))
      return errors_.push(-104, "Data type error"), std::nullopt;
    // Peak to peak of a sine to rms: 2 VPP becomes 0.7071. The limit of 5 applies after this, so
    // 14 VPP (4.95) passes and 15 VPP (5.30) does not.
    if (unit == "VPP") v /= 2 * std::sqrt(2.0);
    if (v < 0 || v > 5) return errors_.push(-222, "Data out of range"), std::nullopt;
    link_.set_synth(s.synth_hz, v, s.synth_on);
    return std::nullopt;
  }
  if (is("OUTPut[:STATe]")) {
    bool on = false;
    if (!on_off(args, &on)) return errors_.push(-104, "Data type error"), std::nullopt;
    link_.set_synth(s.synth_hz, s.synth_rms, on);
    return std::nullopt;
  }
  errors_.push(-113, "Undefined header");
  return std::nullopt;
}

std::optional<std::string> ScpiRackDevice::tmg(const std::string& header, const std::string& args) {
  auto is = [&](const char* pattern) { return scpi_header_matches(pattern, header); };
  RackSettings s = link_.settings();
  if (is("[SOURce:]FREQuency[:CW]?")) return number(1 / s.tmg_period);
  if (is("[SOURce:]PULSe:PERiod?")) return number(s.tmg_period);
  if (is("[SOURce:]VOLTage[:LEVel][:IMMediate][:AMPLitude]?")) return number(s.tmg_vpp);
  if (is("OUTPut[:STATe]?")) return std::string(s.tmg_on ? "1" : "0");
  double v = 0;
  std::string unit;
  if (is("[SOURce:]FREQuency[:CW]") || is("[SOURce:]PULSe:PERiod")) {
    const bool freq = is("[SOURce:]FREQuency[:CW]");
    // The unit must suit the header: a frequency given in S, or a period in HZ, is a data type
    // error.
    if (!scpi_value(args, {freq ? "HZ" : "S"}, &v))
      return errors_.push(-104, "Data type error"), std::nullopt;
    // The link holds only a period, so 10 KHZ becomes 1e-4. Zero or a negative frequency becomes
    // period 0, which the range check refuses, so there is no division by zero.
    const double period = freq ? (v > 0 ? 1 / v : 0) : v;
    if (period < 1e-10 || period > 10) return errors_.push(-222, "Data out of range"), std::nullopt;
    link_.set_tmg(period, s.tmg_on, s.tmg_vpp);
    return std::nullopt;
  }
  if (is("[SOURce:]VOLTage[:LEVel][:IMMediate][:AMPLitude]")) {
    if (!scpi_value(args, {"V", "VPP", "VRMS"}, &v, &unit))
      return errors_.push(-104, "Data type error"), std::nullopt;
    // The generator's amplitude is held peak to peak, the other way round from the synthesizer: 3
    // VRMS becomes 8.49 and passes, 4 VRMS becomes 11.3 and is out of range.
    if (unit == "VRMS") v *= 2 * std::sqrt(2.0);
    if (v < 0 || v > 10) return errors_.push(-222, "Data out of range"), std::nullopt;
    link_.set_tmg(s.tmg_period, s.tmg_on, v);
    return std::nullopt;
  }
  if (is("OUTPut[:STATe]")) {
    bool on = false;
    if (!on_off(args, &on)) return errors_.push(-104, "Data type error"), std::nullopt;
    link_.set_tmg(s.tmg_period, on, s.tmg_vpp);
    return std::nullopt;
  }
  errors_.push(-113, "Undefined header");
  return std::nullopt;
}

std::optional<std::string> ScpiRackDevice::counter(const std::string& header,
                                                   const std::string& args) {
  auto is = [&](const char* pattern) { return scpi_header_matches(pattern, header); };
  RackSettings s = link_.settings();
  if (is("MEASure[:SCALar]:FREQuency?") || is("READ?") || is("FETCh?")) {
    // No signal at the input: the counter has nothing to count (SCPI's not-a-number).
    if (s.counter_hz <= 0) return std::string("+9.91E+37");
    return number(s.counter_hz);
  }
  if (is("INPut:COUPling?")) return s.counter_coupling;
  if (is("INPut:IMPedance?")) return number(s.counter_ohms);
  if (is("INPut:LEVel:AUTO?")) return std::string(s.counter_auto_level ? "1" : "0");
  if (is("[SENSe:]AVERage:COUNt?")) return number(s.counter_averages);
  if (is("CONFigure[:SCALar]:FREQuency")) return std::nullopt;
  // Each branch below changes one field of the snapshot, and set_counter at the end stores it.
  // Refused input returns earlier, so nothing is stored.
  if (is("INPut:COUPling")) {
    const std::string c = to_upper(trim(args));
    if (c != "AC" && c != "DC") return errors_.push(-104, "Data type error"), std::nullopt;
    s.counter_coupling = c;
  } else if (is("INPut:IMPedance")) {
    double ohms = 0;
    if (!scpi_value(args, {"OHM"}, &ohms)) return errors_.push(-104, "Data type error"), std::nullopt;
    // Exact comparison is enough here: "50" and "1 MOHM" both convert without rounding.
    if (ohms != 50 && ohms != 1e6) return errors_.push(-222, "Data out of range"), std::nullopt;
    s.counter_ohms = ohms;
  } else if (is("INPut:LEVel:AUTO")) {
    bool on = false;
    // on_off refuses ONCE and leaves on false; the next statement then stores it as true, so the
    // query answers 1 afterwards.
    if (!on_off(args, &on) && to_upper(trim(args)) != "ONCE")
      return errors_.push(-104, "Data type error"), std::nullopt;
    s.counter_auto_level = on || to_upper(trim(args)) == "ONCE";
  } else if (is("[SENSe:]AVERage:COUNt")) {
    double n = 0;
    if (!scpi_value(args, {}, &n)) return errors_.push(-104, "Data type error"), std::nullopt;
    if (n < 1 || n > 1e10) return errors_.push(-222, "Data out of range"), std::nullopt;
    s.counter_averages = n;
  } else {
    errors_.push(-113, "Undefined header");
    return std::nullopt;
  }
  link_.set_counter(s);
  return std::nullopt;
}

ScpiRackServer::ScpiRackServer(RackLink& link, Log log) : link_(link), log_(std::move(log)) {}

ScpiRackServer::~ScpiRackServer() = default;

bool ScpiRackServer::listen(RackInstrument which, int port, ScpiFault fault) {
  auto device = std::make_unique<ScpiRackDevice>(which, link_, fault);
  // The handler keeps this plain pointer. It stays good when the unique_ptr moves into listeners_
  // and when that vector grows, since the device itself does not move.
  ScpiRackDevice* d = device.get();
  const int had = server_.listen(port, [this, which, d](const std::string& line) {
    // Logged before the device sees the line, so lines sent to an instrument that has fallen
    // silent are still heard.
    if (log_) log_(std::string(rack_instrument_name(which)) + " < " + line);
    return d->line(line);
  });
  if (had < 0) {
    error_ = std::string(rack_instrument_name(which)) + ": " + server_.error();
    return false;
  }
  listeners_.push_back({which, had, std::move(device)});
  return true;
}

bool ScpiRackServer::listen_dmm(int port, ScpiDmmFault fault) {
  // The volts are fetched from the link at each reading, so a value the owner publishes later
  // shows in the next one.
  auto dmm = std::make_unique<ScpiDmm>([this] { return link_.dmm_volts(); }, fault);
  ScpiDmm* d = dmm.get();
  const int had = server_.listen(port, [d](const std::string& line) { return d->line(line); });
  if (had < 0) {
    error_ = server_.error();
    return false;
  }
  dmm_ = std::move(dmm);
  dmm_port_ = had;
  return true;
}

int ScpiRackServer::port(RackInstrument which) const {
  for (const Listener& l : listeners_)
    if (l.which == which) return l.port;
  return 0;
}

}  // namespace dutsim
