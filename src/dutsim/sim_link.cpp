// The simulated DUT as the station's serial link (placeholder until the model lands).
#include "dutsim/sim_link.h"

namespace dutsim {

std::unique_ptr<plat::SerialLink> make_sim_link(plat::Clock&, const std::string&,
                                                std::string* error) {
  if (error) *error = "simulated DUT not built yet";
  return nullptr;
}

}  // namespace dutsim
