// The simulated DUT as the station's serial link: a plat::SerialLink over the in-process
// DUT model, running on the station's clock (virtual in tests, so waits cost nothing).
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/serial_link.h"

namespace dutsim {

class Bench;
class Dut;

// Builds a link to a simulated unit described by the profile file at profile_path (a
// host path; empty for the default 58604 unit). The clock must outlive the link.
// Returns nullptr when the profile cannot be read or has a bad line; *error (if given)
// then says which file and line.
[[nodiscard]] std::unique_ptr<plat::SerialLink> make_sim_link(plat::Clock& clock,
                                                              const std::string& profile_path,
                                                              std::string* error);

// The analog bench of the unit behind a link from make_sim_link, its model brought up to
// the clock's present first (so a command sent by now has taken effect). nullptr for any
// other link.
Bench* sim_link_bench(plat::SerialLink& link);
// The whole unit behind such a link, brought up to the present likewise (its families'
// bench: Dut::bench_set, bench_turn, bench_get). nullptr for any other link.
Dut* sim_link_dut(plat::SerialLink& link);

// The port of 127.0.0.1 on which the unit behind such a link serves the rack's "counter",
// "synth" or "tmg" (its profile's scpi.NAME line); 0 when it does not.
int sim_link_scpi_port(plat::SerialLink& link, const std::string& which);

}  // namespace dutsim
