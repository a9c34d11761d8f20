// The choice of the DUT link from VELKPORT: a serial device, a network serial server,
// or the built-in simulated DUT.
#include <string>

#include "dutlink/dut.h"
#include "dutsim/sim_link.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "platform/serial/rfc2217_link.h"
#include "platform/serial/termios_link.h"

namespace {

constexpr const char* kDefaultPort = "/dev/ttyS0";

// A write that waits for room in the driver or the socket still services the keys and
// signals, so F1 breaks in there as at every other wait.
void service_keys_and_signals() { plat::host().poll_now(); }

}  // namespace

std::unique_ptr<plat::SerialLink> dut_link_from_env(std::string& error) {
  const std::string port = plat::env("VELKPORT").value_or(kDefaultPort);
  plat::Clock& clock = plat::host().clock();
  if (port == "sim") {
    const std::string profile = plat::env("VELKSIM").value_or("");
    std::unique_ptr<plat::SerialLink> link = dutsim::make_sim_link(clock, profile, &error);
    if (!link && error.empty()) error = "the simulated DUT could not be started";
    return link;
  }
  if (port.rfind("rfc2217://", 0) == 0) {
    std::string host;
    int tcp_port = 0;
    if (!plat::Rfc2217Link::parse_url(port, host, tcp_port)) {
      error = "VELKPORT " + port + " is not rfc2217://HOST:PORT";
      return nullptr;
    }
    plat::Rfc2217Options options;
    options.while_waiting = service_keys_and_signals;
    return plat::Rfc2217Link::connect(host, tcp_port, clock, error, options);
  }
  if (port.empty() || port.find("://") != std::string::npos) {
    error = "VELKPORT " + port + " is not a device, rfc2217://HOST:PORT or sim";
    return nullptr;
  }
  plat::TermiosOptions options;
  options.while_waiting = service_keys_and_signals;
  return plat::TermiosLink::open(port, clock, error, options);
}
