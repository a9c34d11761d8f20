// One factory per family of the simulated unit (see family.h).
#pragma once

#include "dutsim/bench/family.h"
#include "dutsim/bench/timing_model.h"

namespace dutsim {

// The unit's two time bases as the sweep family keeps them (their settings, and what
// their gain, linearity and 5 ns timing constants make of them), for the families that
// show a signal on them.
class TimeBases {
 public:
  virtual ~TimeBases() = default;
  virtual Timebase main_sweep() const = 0;
  virtual Timebase delayed_sweep() const = 0;
  // The sweep's actual time per division over its nominal one at its present setting.
  virtual double time_scale(const Dut& d, bool delayed) const = 0;
};

std::unique_ptr<Family> make_cal_family(const Profile& profile);      // bench/cal.cpp
std::unique_ptr<Family> make_trigger_family(const Profile& profile);  // bench/trigger.cpp
std::unique_ptr<Family> make_sweep_family(const Profile& profile);    // bench/sweep.cpp
// The time-mark generator and the measured timing of the spec-number-driven measurements.
// It shows the signal on the sweeps the sweep family keeps.
std::unique_ptr<Family> make_timing_family(const Profile& profile,
                                           const TimeBases& sweeps);  // bench/timing.cpp
std::unique_ptr<Family> make_display_family(const Profile& profile);  // bench/display.cpp
std::unique_ptr<Family> make_ct_family(const Profile& profile);       // bench/ct.cpp

}  // namespace dutsim
