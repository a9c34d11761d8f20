// The simulated unit's internal calibrations, autocal routines and the factory save.
#include "dutsim/bench/families.h"

namespace dutsim {
namespace {

class CalFamily : public Family {
 public:
  explicit CalFamily(const Profile&) {}
  const char* name() const override { return "cal"; }
};

}  // namespace

std::unique_ptr<Family> make_cal_family(const Profile& profile) {
  return std::make_unique<CalFamily>(profile);
}

}  // namespace dutsim
