// The simulated unit's time bases, cursors, markers and the time-mark generator.
#include "dutsim/bench/families.h"

namespace dutsim {
namespace {

class SweepFamily : public Family {
 public:
  explicit SweepFamily(const Profile&) {}
  const char* name() const override { return "sweep"; }
};

}  // namespace

std::unique_ptr<Family> make_sweep_family(const Profile& profile) {
  return std::make_unique<SweepFamily>(profile);
}

}  // namespace dutsim
