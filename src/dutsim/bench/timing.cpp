// The simulated unit's time-mark generator and the timing the spec-driven measurements see.
#include "dutsim/bench/families.h"

namespace dutsim {
namespace {

class TimingFamily : public Family {
 public:
  explicit TimingFamily(const Profile&) {}
  const char* name() const override { return "timing"; }
};

}  // namespace

std::unique_ptr<Family> make_timing_family(const Profile& profile) {
  return std::make_unique<TimingFamily>(profile);
}

}  // namespace dutsim
