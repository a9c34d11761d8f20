// The analog side of the simulated unit as a bench sees it: the calibration voltage
// reference (DAC, attenuators, buffer), the A/D converter behind "factoryatod" and
// "atodresult?", the front-panel calibrator whose amplitudes follow constants 191..193,
// the ACVS output moved by "win2 delay", the trimmers an operator turns, and the
// voltage an external DMM shows at the output last set up.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dutsim/command.h"

namespace dutsim {
class Trimmers;
}

namespace dutsim {

// The outputs a DMM can be connected to; it follows the one the station set up last.
enum class BenchOutput { kNone, kCvr, kCalibrator, kAcvs };

class Bench {
 public:
  // errors: the unit's own errors by name (the profile's "bench.NAME = value" lines);
  // constants: the unit's calibration constants; trimmers: the rack's (rack.h).
  Bench(const std::map<std::string, double>& errors, const std::vector<double>& constants,
        Trimmers& trimmers);

  // A command the unit accepted (setcvr, factoryatod, calibrator, win2; others ignored).
  void command(const Command& c);

  // The voltage the DMM shows now (volts), and at which output.
  double dmm_volts() const;
  BenchOutput output() const { return output_; }
  // The A/D result of the channel chosen last with "factoryatod".
  int atod_result() const;

  // The trimmers of this bench ("R330", "R333", "R854", "R1580", "R1582"), kept by the
  // rack: position and turning. Each moves its quantity in that quantity's units: R330
  // the reference's negative full-scale volts, R333 its span in volts, R854 the ACVS step
  // in volts, R1580 and R1582 the A/D gain and offset in counts. A name that is not a
  // trimmer is refused (false).
  double trimmer(const std::string& name) const;
  bool turn(const std::string& name, double amount);

  // What a person at the bench sees: "DMM <volts> V at <output>" (six decimals), or
  // "DMM not connected" before any output was set up.
  std::string dmm_text() const;

  // The reference DAC output before the attenuators, for a code 0..4095.
  double dac_volts(int code) const;

  // The plug-in slots' vertical channels (0 left, 1 center, 2 right), each with what its
  // constants (160..165) leave over of the unit's errors "vert_SLOT_gain" and
  // "vert_SLOT_offset": where a signal of so many divisions at the slot's input reaches the
  // trigger pickoff, and where the display path (166/167, "vert_display_*") draws it.
  double vertical_divisions(int slot, double divisions) const;
  double displayed_divisions(int slot, double divisions) const;
  // A gain (fraction) or offset (divisions) that a calibrated path's constant leaves over
  // of the unit's error it corrects (calmodel::CalibratedPath).
  double left_over(int constant) const;

 private:
  double error(const char* name) const;
  double cvr_volts() const;
  double calibrator_volts() const;

  std::map<std::string, double> errors_;
  const std::vector<double>& constants_;
  Trimmers& trimmers_;
  BenchOutput output_ = BenchOutput::kNone;
  int cvr_stage_a_ = 0;       // 0: x1, 1: /2, 2: /4
  int cvr_stage_b_ = 3;       // 3: x1, 4: /10, 5: /100
  bool cvr_grounded_ = true;  // setting 6 or 7
  int dac_ = 2048;
  int atod_channel_ = -1;
  std::string cal_type_ = "square";
  double cal_amplitude_ = 0;  // 0: no amplitude asked for (the output sits at its low level)
  double win2_delay_ = 0;
};

}  // namespace dutsim
