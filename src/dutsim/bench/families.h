// One factory per family of the simulated unit (see family.h).
#pragma once

#include "dutsim/bench/family.h"

namespace dutsim {

std::unique_ptr<Family> make_cal_family(const Profile& profile);      // bench/cal.cpp
std::unique_ptr<Family> make_trigger_family(const Profile& profile);  // bench/trigger.cpp
std::unique_ptr<Family> make_sweep_family(const Profile& profile);    // bench/sweep.cpp
std::unique_ptr<Family> make_display_family(const Profile& profile);  // bench/display.cpp
std::unique_ptr<Family> make_ct_family(const Profile& profile);       // bench/ct.cpp

}  // namespace dutsim
