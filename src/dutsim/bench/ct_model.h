// The counter/timer of the simulated unit as plain state: what the station's commands set
// up, the trigger levels the operator turns, and the reading "ctresult?" gives from the
// rack's instruments (RF synthesizer, signal standardizer, 10 MHz reference; rack.h).
// No timing and no I/O: bench/ct.cpp connects it to the unit.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dutsim/command.h"
#include "dutsim/profile.h"
#include "dutsim/rack.h"

namespace dutsim {

// The delay error (s) of timing constant n (330, 331, 332, 338) at value c on a unit with
// these bench errors: tcal_N - tcal_gain x c, so adding each reading to the constant
// converges.
double timing_delay_error(const std::map<std::string, double>& bench, int n, double c);

class CtModel {
 public:
  explicit CtModel(const Profile& p);

  // An accepted command: trigger levels and sources, the counter's set-up, holdoff,
  // window delays.
  void follow(const Command& c, const std::vector<double>& constants);
  // "ctclock ext10mhz" (ext) or "ctclock internal". 0 when done; 1 when the 10 MHz
  // reference is missing, 2 when it does not lock (the unit stays on its own clock).
  int set_clock(bool ext, const Rack& rack);
  // A "ctreset": false when this measurement never completes (the profile's ct.stuck).
  bool start_measurement();
  // The answer to "ctresult?" without its header, for the mode set up last; nullopt
  // while that mode's set-up (source, reference, averages...) was never sent.
  std::optional<std::string> result(const std::vector<double>& constants, const Rack& rack);

  // The external inputs' comparators as the totalizer counts them: true when input ch
  // (0 A, 1 B) is above the threshold of level L on the slope set last.
  bool ext_above(int ch, double level, const std::vector<double>& constants) const;
  // The DC level the calibration DAC puts on the external inputs (V).
  double ext_input() const;

  // What "holdoff?step" answers: the holdoff the unit realises at the step set last.
  double holdoff_step_reply() const;
  double signal_pp() const { return sig_pp_; }
  double signal_duty() const { return sig_duty_; }

  // The bench: main_level, dly1_level, aext_level, bext_level (the unit's trigger
  // levels, V); *_count_in (read only: how far the level is from a symmetrical Count In,
  // V). The instruments are the rack's.
  bool bench_set(const std::string& name, double value);
  std::optional<double> bench_get(const std::string& name) const;
  void bench_lines(std::vector<std::string>& out) const;

  // Pure parts, for the tests.
  enum Path { kMain, kDly1, kDly2, kAext, kBext, kPaths };
  // The share of the synthesizer's cycles the path counts: 1 when it counts cleanly (the
  // signal reaches it, its amplitude is enough for the path's sensitivity, its level
  // within the clean band about the Count In's centre, the frequency within its
  // bandwidth); less as the level leaves the band or the amplitude falls short (the
  // comparator misses cycles); 0 when it never switches.
  double count_share(Path p, const Rack& rack) const;
  // The A to B interval the counter reads on the edge both EXT inputs see: the unit's own
  // path delay, plus where each input's level crosses the edge (0 when an input's level
  // is off the edge: no start or no stop).
  double ab_interval() const;
  // The delay error (s) of timing constant n (330, 331, 332, 338) at constant value c.
  double delay_error(int n, double c) const;

 private:
  double level_error() const;

  std::map<std::string, double> errors_;  // the profile's bench lines
  // The unit's own errors.
  double centre_[kPaths] = {};
  double fmax_[kPaths] = {};       // Hz: above it a path counts every n-th cycle
  double sens_loss_[kPaths] = {};  // the share of its nominal sensitivity a path lacks
  double ti_slew_ = 1e9;           // V/s: the edge of the A to B interval at the inputs
  // The delay windows as the unit's delay generator makes them (the timing family's
  // delay_gain and delay_offset): a window's delay is its setting x (1 + gain), WIN2's
  // later by the offset.
  double delay_gain_ = 0, delay_offset_ = 0;
  double clock_ppm_ = 0;
  double ab_delay_ = 2.5e-9;
  double ti_spread_ = 0;
  double ti_drift_ = 0;  // s added per reading of the three
  double min_holdoff_ = 3.0e-6;
  double sig_pp_ = 0.5;
  double sig_duty_ = 40;
  int stuck_ = 0;      // this measurement never completes (1-based; 0 none, -1 all)
  int reference_ = 0;  // 0 connected, 1 missing, 2 does not lock
  // Set-up.
  double level_[kPaths] = {};
  std::string source_[kPaths];
  std::string mode_ = "frequency";
  std::string freq_source_ = "maintrig";
  std::string time_source_;
  double time_reference_ = 0;
  double period_reference_ = 0;
  double holdoff_step_ = 0;
  std::string holdoff_type_;
  double win1_delay_ = 0, win2_delay_ = 0;
  bool win2_set_ = false;
  bool triggered_ = false;
  bool ext_clock_ = false;
  std::set<std::string> configured_;  // modes whose set-up the station sent
  int measurements_ = 0;
  // External inputs: the calibration DAC and relays, slopes, the totalizer.
  int dac_code_ = 2048;
  bool ext5_ = false;
  bool minus_[2] = {false, false};
  bool totalizing_ = false;
  long totals_[2] = {0, 0};
  double ext_gain_[4], ext_offset_[4], ext_channel_[2];
  double ext_mid_[4];  // V: how far the comparator switches off its line at DAC 2048
  int ext_stuck_ = -1;      // a constant the unit does not follow (ct.ext_stuck)
  double stuck_value_ = 0;  // the value it keeps using: its power-on value
  int time_readings_ = 0;
};

}  // namespace dutsim
