// The counter/timer of the simulated unit as plain state: what the station's commands set
// up, what the bench around it does (RF synthesizer, signal standardizer, 10 MHz
// reference, the trigger levels the operator turns), and the reading "ctresult?" gives.
// No timing and no I/O: bench/ct.cpp connects it to the unit.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dutsim/command.h"
#include "dutsim/profile.h"

namespace dutsim {

class CtModel {
 public:
  explicit CtModel(const Profile& p);

  // An accepted command: trigger levels and sources, the counter's set-up, holdoff,
  // window delays.
  void follow(const Command& c, const std::vector<double>& constants);
  // "ctclock ext10mhz" (ext) or "ctclock internal". 0 when done; 1 when the 10 MHz
  // reference is missing, 2 when it does not lock (the unit stays on its own clock).
  int set_clock(bool ext);
  // A "ctreset": false when this measurement never completes (the profile's ct.stuck).
  bool start_measurement();
  // The answer to "ctresult?" without its header, for the mode set up last; nullopt
  // while that mode's set-up (source, reference, averages...) was never sent.
  std::optional<std::string> result(const std::vector<double>& constants);

  // The external inputs' comparators as the totalizer counts them: true when input ch
  // (0 A, 1 B) is above the threshold of level L on the slope set last.
  bool ext_above(int ch, double level, const std::vector<double>& constants) const;
  // The DC level the calibration DAC puts on the external inputs (V).
  double ext_input() const;

  // What "holdoff?step" answers: the holdoff the unit realises at the step set last.
  double holdoff_step_reply() const;
  double signal_pp() const { return sig_pp_; }
  double signal_duty() const { return sig_duty_; }

  // The bench: rf_freq (Hz), rf_ampl (V RMS), std_knob (0 Vert/Horiz Freq Resp, 1 Trigger
  // Freq Resp), ref_10mhz (1 connected, 0 not), main_level, dly1_level, aext_level,
  // bext_level (the unit's trigger levels, V); *_count_in (read only: how far the level
  // is from a symmetrical Count In, V).
  bool bench_set(const std::string& name, double value);
  std::optional<double> bench_get(const std::string& name) const;
  void bench_lines(std::vector<std::string>& out) const;

  // Pure parts, for the tests.
  enum Path { kMain, kDly1, kDly2, kAext, kBext, kPaths };
  // True when the path counts the synthesizer's signal cleanly.
  bool counts(Path p) const;
  // The delay error (s) of timing constant n (330, 331, 332, 338) at constant value c.
  double delay_error(int n, double c) const;

 private:
  double level_error() const;

  std::map<std::string, double> errors_;  // the profile's bench lines
  // Bench.
  double rf_freq_ = 50e6;
  double rf_ampl_ = 0.075;
  double std_knob_ = 0;
  double ref_10mhz_ = 1;
  // The unit's own errors.
  double centre_[kPaths] = {};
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
