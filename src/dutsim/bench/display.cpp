// The simulated unit's display system: vertical gain, graticule, writing rate, CRT.
#include "dutsim/bench/families.h"

namespace dutsim {
namespace {

class DisplayFamily : public Family {
 public:
  explicit DisplayFamily(const Profile&) {}
  const char* name() const override { return "display"; }
};

}  // namespace

std::unique_ptr<Family> make_display_family(const Profile& profile) {
  return std::make_unique<DisplayFamily>(profile);
}

}  // namespace dutsim
