// The simulated unit's trigger circuits, the line trigger and holdoff.
#include "dutsim/bench/families.h"

namespace dutsim {
namespace {

class TriggerFamily : public Family {
 public:
  explicit TriggerFamily(const Profile&) {}
  const char* name() const override { return "trigger"; }
};

}  // namespace

std::unique_ptr<Family> make_trigger_family(const Profile& profile) {
  return std::make_unique<TriggerFamily>(profile);
}

}  // namespace dutsim
