// The simulated unit's counter/timer, its references and external inputs.
#include "dutsim/bench/families.h"

namespace dutsim {
namespace {

class CtFamily : public Family {
 public:
  explicit CtFamily(const Profile&) {}
  const char* name() const override { return "ct"; }
};

}  // namespace

std::unique_ptr<Family> make_ct_family(const Profile& profile) {
  return std::make_unique<CtFamily>(profile);
}

}  // namespace dutsim
