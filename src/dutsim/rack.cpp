// The rack around the simulated unit: its instruments held once, the trimmers kept with
// the unit, the one pair of horizontal cursors, and the rack's bench lines.
#include "dutsim/rack.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace dutsim {
namespace {

// A missing key and a key with an empty value look the same to the caller: both mean the option is
// not given.
std::string option(const Profile& p, const char* key) {
  auto it = p.options.find(key);
  return it == p.options.end() ? std::string() : it->second;
}

// The format must hold exactly one floating-point conversion. Text past 159 characters is cut off,
// so callers append names and other strings outside it.
std::string line(const char* format, double v) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

bool Trimmers::known(const std::string& name) {
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

// The profile's positions go in first and the memory file's then replace them. A missing file
// fails the first read and leaves the profile's values. Names that are not trimmers are skipped,
// and reading stops at the first pair that does not parse. path_ is set even when the file does
// not exist yet, so the first change creates it.
Trimmers::Trimmers(const Profile& p) {
  for (const char* n : kNames) {
    auto it = p.bench.find(n);
    positions_[n] = it == p.bench.end() ? 0.0 : it->second;
  }
  const std::string nvram = option(p, "cal.nvram");
  if (nvram.empty()) return;
  path_ = nvram + ".trimmers";
  std::ifstream in(path_);
  std::string name;
  double v = 0;
  while (in >> name >> v)
    if (known(name)) positions_[name] = v;
}

double Trimmers::position(const std::string& name) const {
  auto it = positions_.find(name);
  return it == positions_.end() ? 0.0 : it->second;
}

// Refusing unknown names keeps the map to the entries of kNames. The map must be updated before
// save, which writes out the whole of it.
bool Trimmers::set(const std::string& name, double position) {
  if (!known(name) || !std::isfinite(position)) return false;
  positions_[name] = position;
  save();
  return true;
}

// The name is checked first because position answers 0 for an unknown one. set then checks that
// the sum is finite and saves it.
bool Trimmers::turn(const std::string& name, double amount) {
  return known(name) && set(name, position(name) + amount);
}

void Trimmers::save() const {
  // A failed write leaves the file as it was: the turn still holds for this unit.
  if (path_.empty()) return;
  // The positions go to a second file that is renamed over the real one, so a reader finds either
  // the old set or the new one, not half of it.
  const std::string tmp = path_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    // 17 significant digits bring a double back exactly, so a position does not drift over
    // repeated saves and loads.
    for (const auto& [name, pos] : positions_) out << name << line(" %.17g\n", pos);
    // The flush pushes buffered text out before the stream is tested, so that a failed write shows
    // here and the rename is skipped. The block then closes the file before it is renamed.
    out.flush();
    if (!out) return;
  }
  std::rename(tmp.c_str(), path_.c_str());
}

// bench_ takes a reference to trimmers_, so trimmers_ must stay declared before it in the class:
// members are built in that order, whatever this list says.
Rack::Rack(const Profile& p, const std::vector<double>& constants)
    : trimmers_(p), bench_(p.bench, constants, trimmers_) {
  if (option(p, "ct.reference") == "missing") ref_10mhz_ = false;
  // A profile may connect a source from the start (velkdut has no bench file to set it).
  if (auto it = p.bench.find("TMG"); it != p.bench.end()) set("TMG", it->second);
  // This comes after TMG on purpose of order: with both above 0 in the profile, the synthesizer is
  // the source connected last and so feeds the input.
  if (auto it = p.bench.find("RF"); it != p.bench.end()) set("RF", it->second);
}

void Rack::command(const Command& c) {
  bench_.command(c);
  // The bench has already seen the query; below this point only commands that change something
  // count, so asking for a cursor cannot move it.
  if (c.query) return;
  if (c.header == "init") {
    cursor_[0] = cursor_[1] = 0;
    return;
  }
  if (c.header != "h1abs" && c.header != "h2abs") return;
  for (const Arg& a : c.args) {
    if (a.name != "div") continue;
    char* end = nullptr;
    const double v = std::strtod(a.value.c_str(), &end);
    // A value with no number in it leaves end at its start, and the cursor stays put. "h1abs
    // div:-4" sets cursor_[0] to -4.
    if (end != a.value.c_str()) cursor_[c.header == "h1abs" ? 0 : 1] = v;
  }
}

// source_ remembers what was connected last, even when that instrument is off. There is no
// fallback: a connected generator with a period of 0 gives kNone although the synthesizer may be
// on.
SignalSource Rack::source() const {
  if (source_ == SignalSource::kGenerator && marker_s_ > 0) return source_;
  if (source_ == SignalSource::kSynthesizer && synth_on_) return source_;
  return SignalSource::kNone;
}

double Rack::source_hz() const {
  switch (source()) {
    case SignalSource::kGenerator:
      // source() returns kGenerator only for a period above 0, so this cannot divide by zero.
      // Markers of 2e-6 s give 500 kHz.
      return 1 / marker_s_;
    case SignalSource::kSynthesizer:
      return synth_hz_;
    case SignalSource::kNone:
      break;
  }
  return 0.0;
}

bool Rack::set(const std::string& name, double value) {
  if (!std::isfinite(value)) return false;
  // The synthesizer: a frequency above 0 switches its output on and connects it (the
  // operator connects the instrument the screen names), 0 switches it off; a new
  // amplitude switches it on.
  if (name == "rf_freq" || name == "RF") {
    // Switching off leaves synth_hz_ alone, so a later amplitude setting brings the output back at
    // the old frequency.
    synth_on_ = value > 0;
    if (value > 0) {
      synth_hz_ = value;
      connect_synth();
    }
    return true;
  }
  if (name == "rf_ampl" || name == "synth_mv") {
    // Both names store volts: synth_mv 38.9 becomes 0.0389, and a negative value becomes 0. The
    // source is not changed, so a connected generator stays at the external input.
    synth_rms_ = std::max(0.0, name == "synth_mv" ? value / 1000 : value);
    synth_on_ = true;
    return true;
  }
  if (name == "TMG") {
    marker_s_ = std::max(0.0, value);
    // A period of 0 leaves source_ as it was; if that is the generator, source() then reports
    // nothing connected.
    if (value > 0) source_ = SignalSource::kGenerator;
    return true;
  }
  // What the external input sees: the synthesizer at that frequency, or (0) nothing.
  if (name == "EXT_SOURCE_HZ") {
    // A positive value takes the rf_freq path, which also connects the synthesizer. For 0 or less
    // both instruments are silenced below, so source() gives kNone whichever was connected.
    if (value > 0) return set("rf_freq", value);
    marker_s_ = 0;
    synth_on_ = false;
    return true;
  }
  if (name == "std_knob") {
    // The value is rounded first, so 1.4 selects position 1, while 2 or -1 falls back to 0.
    std_knob_ = static_cast<int>(std::lround(value)) == 1 ? 1 : 0;
    return true;
  }
  if (name == "ref_10mhz") {
    ref_10mhz_ = value != 0;
    return true;
  }
  if (name == "cursor1" || name == "CURSOR1" || name == "cursor2" || name == "CURSOR2") {
    cursor_[name.back() == '1' ? 0 : 1] = value;
    return true;
  }
  // Any name not matched above is tried as a trimmer, which returns false when it is not one.
  return trimmers_.set(name, value);
}

bool Rack::turn(const std::string& name, double amount) {
  if (Trimmers::known(name)) return trimmers_.turn(name, amount);
  // EXT_SOURCE_HZ is what the input sees, a reading: it is set, never turned.
  if (name == "EXT_SOURCE_HZ") return false;
  const std::optional<double> v = get(name);
  // The turn starts from what get reports, in the unit of that name: synth_mv at 75 turned by 5
  // becomes 80, stored as 0.080 V. An unknown name has no value and ends here as false.
  return v && set(name, *v + amount);
}

// The aliases must match those in set, since turn reads through here and writes through there. The
// synthesizer's values read 0 while its output is off.
std::optional<double> Rack::get(const std::string& name) const {
  if (name == "rf_freq" || name == "RF") return synth_hz();
  if (name == "rf_ampl") return synth_volts_rms();
  if (name == "synth_mv") return synth_volts_rms() * 1000;
  if (name == "TMG") return marker_s_;
  if (name == "EXT_SOURCE_HZ") return source_hz();
  if (name == "std_knob") return std_knob_;
  if (name == "ref_10mhz") return ref_10mhz_ ? 1.0 : 0.0;
  if (name == "cursor1" || name == "CURSOR1") return cursor_[0];
  if (name == "cursor2" || name == "CURSOR2") return cursor_[1];
  if (Trimmers::known(name)) return trimmers_.position(name);
  return std::nullopt;
}

// Lines are appended and out is not cleared, so the caller can gather several sections in one
// list.
void Rack::bench_lines(std::vector<std::string>& out) const {
  out.push_back(bench_.dmm_text());
  out.push_back("[trimmers] the unit's trimmers");
  for (const char* t : Trimmers::kNames)
    out.push_back(std::string(t) + line(" %.6f trimmer", trimmers_.position(t)));
  out.push_back("[rack] the RF synthesizer, the time-mark generator, the standardizer, the cursors");
  out.push_back(line("rf_freq %.3f Hz RF synthesizer frequency (0: output off)", synth_hz()));
  out.push_back(line("rf_ampl %.4f V RMS RF synthesizer amplitude", synth_volts_rms()));
  // The amplitude in the millivolts trig_sens's screens ask for too.
  out.push_back(
      line("synth_mv %.1f mV RMS of the RF synthesizer (rf_ampl)", synth_volts_rms() * 1000));
  out.push_back(
      line("TMG %.6g s markers of the time-mark generator (0: not connected)", marker_s_));
  // The words and the frequency printed after them both come from source(), so they agree on what
  // is connected.
  const char* connected = source() == SignalSource::kGenerator     ? "time-mark generator"
                          : source() == SignalSource::kSynthesizer ? "RF synthesizer"
                                                                   : "nothing";
  out.push_back(line("EXT_SOURCE_HZ %g Hz at the external input, from the ", source_hz()) +
                connected + " (set: the synthesizer there at that frequency)");
  out.push_back(
      line("std_knob %.0f signal standardizer Test knob (0 Vert/Horiz Freq Resp, "
           "1 Trigger Freq Resp)",
           std_knob_));
  out.push_back(line("ref_10mhz %.0f 10 MHz reference connected", ref_10mhz_ ? 1 : 0));
  out.push_back(line("cursor1 %.3f div (left cursor)", cursor_[0]));
  out.push_back(line("cursor2 %.3f div (right cursor)", cursor_[1]));
}

}  // namespace dutsim
