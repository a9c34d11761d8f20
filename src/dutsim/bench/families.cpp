// The unit's families, in the order they are asked for a command: the more particular
// set-ups first, the counter/timer (which answers any measurement) last.
#include "dutsim/bench/families.h"

namespace dutsim {

std::vector<std::unique_ptr<Family>> make_families(const Profile& profile) {
  std::vector<std::unique_ptr<Family>> f;
  f.push_back(make_cal_family(profile));
  f.push_back(make_trigger_family(profile));
  std::unique_ptr<Family> sweep = make_sweep_family(profile);
  f.push_back(make_timing_family(profile, dynamic_cast<const TimeBases&>(*sweep)));
  f.push_back(std::move(sweep));
  f.push_back(make_display_family(profile));
  f.push_back(make_ct_family(profile));
  return f;
}

}  // namespace dutsim
