// The rack around the simulated unit: each external instrument once, with the one state
// every family reads (the RF synthesizer, the time-mark generator, the signal
// standardizer, the station's 10 MHz reference, the DMM with the unit's calibration
// voltage reference it reads), the trimmers a person turns, and the unit's one pair of
// horizontal cursors. The families (dutsim/bench/) read and follow it; none keeps a copy.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dutsim/bench.h"
#include "dutsim/command.h"
#include "dutsim/profile.h"

namespace dutsim {

// The trimmers of the unit that a person turns, by name, at the positions a person left
// them. They start where the profile's "bench.NAME" lines put them (0 otherwise); with a
// memory file (the profile's "cal.nvram = PATH") their positions are kept in PATH.trimmers
// beside it, read at power-on over the profile's and written at every change, so a unit
// keeps what was turned across new connections and new runs.
class Trimmers {
 public:
  // Every trimmer a screen names; each moves its own quantity (bench.h, bench/*.cpp).
  static constexpr const char* kNames[] = {"R330",  "R333", "R854", "R1580", "R1582",
                                           "R1411", "R183", "R184", "R600",  "R1527"};
  static bool known(const std::string& name);

  explicit Trimmers(const Profile& p);
  double position(const std::string& name) const;
  // False (and nothing moves) for a name that is not a trimmer.
  bool set(const std::string& name, double position);
  bool turn(const std::string& name, double amount);
  // The file the positions are kept in; empty without a memory file.
  const std::string& path() const { return path_; }

 private:
  void save() const;

  std::map<std::string, double> positions_;
  std::string path_;
};

// What feeds the unit's signal and external trigger inputs: the instrument a person
// connected last (setting it connects it), while it is on.
enum class SignalSource { kNone, kGenerator, kSynthesizer };

class Rack {
 public:
  // constants: the unit's calibration constants (the DMM bench's calibrator reads them).
  Rack(const Profile& p, const std::vector<double>& constants);
  Rack(const Rack&) = delete;
  Rack& operator=(const Rack&) = delete;

  // A command the unit accepted: the reference, the calibrator, the ACVS output (the
  // DMM bench), the cursors ("h1abs div:", "h2abs div:", "init").
  void command(const Command& c);

  // The DMM and what it reads: the reference, the calibrator, the ACVS output.
  Bench& dmm() { return bench_; }
  const Bench& dmm() const { return bench_; }
  Trimmers& trimmers() { return trimmers_; }
  double trimmer(const std::string& name) const { return trimmers_.position(name); }

  // The RF synthesizer: its frequency (Hz) and amplitude (V RMS) while its output is on,
  // 0 while it is off. It feeds the signal standardizer and the counter/timer's external
  // inputs, and the unit's signal input while it is the source connected.
  double synth_hz() const { return synth_on_ ? synth_hz_ : 0.0; }
  double synth_volts_rms() const { return synth_on_ ? synth_rms_ : 0.0; }
  // The synthesizer's settings, also while its output is off.
  double synth_setting_hz() const { return synth_hz_; }
  double synth_setting_rms() const { return synth_rms_; }
  bool synth_output_on() const { return synth_on_; }
  // The time-mark generator's marker period (s); 0 when it is not connected.
  double marker_period() const { return marker_s_; }
  SignalSource source() const;
  // The frequency at the unit's external input: the markers' rate or the synthesizer's
  // frequency, whichever is connected; 0 with none.
  double source_hz() const;
  // The signal standardizer's Test knob: 0 Vert/Horiz Freq Resp, 1 Trigger Freq Resp.
  int standardizer_knob() const { return std_knob_; }
  bool reference_10mhz() const { return ref_10mhz_; }

  // The unit's horizontal cursors (its own divisions from the center): i 0 or 1.
  double cursor(int i) const { return cursor_[i]; }
  void set_cursor(int i, double div) { cursor_[i] = div; }

  // The bench names of the rack (and their old names, kept as aliases): set, turn, get.
  // False / nullopt for a name that is not the rack's; a reading is never turned.
  bool set(const std::string& name, double value);
  bool turn(const std::string& name, double amount);
  std::optional<double> get(const std::string& name) const;
  // What a person sees of the rack, one "NAME VALUE words" line each, by instrument.
  void bench_lines(std::vector<std::string>& out) const;

 private:
  void connect_synth() { source_ = SignalSource::kSynthesizer; }

  Trimmers trimmers_;
  Bench bench_;
  double synth_hz_ = 50e6;
  double synth_rms_ = 0.075;
  bool synth_on_ = true;
  double marker_s_ = 1e-6;  // the 1 us markers the station's set-up starts with
  SignalSource source_ = SignalSource::kGenerator;
  int std_knob_ = 0;
  bool ref_10mhz_ = true;
  double cursor_[2] = {0, 0};
};

}  // namespace dutsim
