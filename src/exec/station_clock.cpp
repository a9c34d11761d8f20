// The station's clock, chosen from the DUT port: the simulated DUT runs on virtual time.
#include "exec/exec.h"
#include "platform/clocks.h"
#include "platform/paths.h"

std::unique_ptr<plat::Clock> make_station_clock() {
  auto port = plat::env("VELKPORT");
  auto realtime = plat::env("VELKSIM_REALTIME");
  if (port && *port == "sim" && !(realtime && *realtime == "1")) {
    plat::RealClock real;
    return std::make_unique<plat::VirtualClock>(real.calendar());
  }
  return std::make_unique<plat::RealClock>();
}
