// Waits once on the real clock at the station's wait point, with nothing to wake it
// before the deadline: the idle cost of Host::wait.   velk_wait_idle [ms] (default 10000)
#include <cstdlib>
#include <memory>

#include "platform/clocks.h"
#include "platform/fake_terminal.h"
#include "platform/host.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  const int64_t ms = argc > 1 ? std::atoll(argv[1]) : 10000;
  if (plat::install_signal_handlers() != 0) return 1;
  plat::Host host(std::make_unique<plat::RealClock>(), std::make_unique<plat::FakeTerminal>());
  host.set_key_sink([](const plat::RawKey&) {}, [] { return false; });
  const plat::Woke w = host.wait(plat::kWaitKey | plat::kWaitSerial, host.clock().now_ms() + ms);
  return w == plat::Woke::kTimeout ? 0 : 2;
}
