// One factory per family of the simulated unit (see family.h).
#pragma once

#include "dutsim/bench/family.h"

namespace dutsim {

std::unique_ptr<Family> make_cal_family(const Profile& profile);      // bench/cal.cpp
std::unique_ptr<Family> make_trigger_family(const Profile& profile);  // bench/trigger.cpp
std::unique_ptr<Family> make_sweep_family(const Profile& profile);    // bench/sweep.cpp
// The time-mark generator and the measured timing of the spec-number-driven measurements.
std::unique_ptr<Family> make_timing_family(const Profile& profile);   // bench/timing.cpp
std::unique_ptr<Family> make_display_family(const Profile& profile);  // bench/display.cpp
std::unique_ptr<Family> make_ct_family(const Profile& profile);       // bench/ct.cpp

}  // namespace dutsim
