// The DUT link's speed against the line's physical limit, and its CPU use while it
// waits: the station's own line framing and ring over the network link to velkdut,
// which takes and sends at 4800 baud (10 bits a character). Timed on the station's side:
// from the write call to the line's last byte on the wire (velkdut -v prints the line
// when its LF comes), and from the reply's last byte arriving to the parsed line.
//   velk_serial_bench [wait_seconds] (default 30, the reply silence limit)
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "dutlink/dut.h"
#include "dutlink/dut_serial.h"
#include "e2e_dutlink/link_support.h"
#include "platform/clocks.h"
#include "platform/fake_terminal.h"
#include "platform/host.h"
#include "platform/serial/rfc2217_link.h"

namespace {

constexpr double kCharSeconds = 10.0 / 4800.0;
constexpr size_t kLongestLine = 4533;  // the longest command line the station sends

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wall_seconds() { return double(wall_ms()) / 1000.0; }

// "mcalconstant 0:0.5,1:0.5,..." of exactly n characters.
std::string long_write(size_t n) {
  std::string s = "mcalconstant ";
  for (int k = 0; s.size() + 16 < n && k < 448; ++k) s += std::to_string(k) + ":0.5,";
  s += "447:0.";
  while (s.size() < n) s += '5';
  return s;
}

// "mcalconstant?0,1,..." asking for count constants.
std::string wide_query(int count) {
  std::string s = "mcalconstant?";
  for (int k = 0; k < count; ++k) s += (k ? "," : "") + std::to_string(k);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int wait_seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  // Verbose: velkdut prints each command line as its LF comes in at 4800 baud, which is
  // when the line's last byte has crossed the wire.
  Velkdut server("", 600, true);
  if (server.port() == 0) {
    std::fprintf(stderr, "serial: velkdut did not start\n");
    return 1;
  }
  const int port = server.port();
  plat::Host host(std::make_unique<plat::RealClock>(), std::make_unique<plat::FakeTerminal>());
  plat::set_host(&host);
  std::string error;
  std::unique_ptr<plat::SerialLink> link =
      plat::Rfc2217Link::connect("127.0.0.1", port, host.clock(), error);
  if (!link) {
    std::fprintf(stderr, "serial: %s\n", error.c_str());
    return 1;
  }
  dut_ser_attach(link.get());
  host.set_serial(link.get());
  dut_serial(DUT_SER_OPEN, 0);

  // Room for more than the station's own 200-character buffers, so that the reply of at
  // least 200 characters is read whole.
  char reply[512];
  // A query whose reply is at least 200 characters: estimate from the reply for one
  // constant, then grow it.
  if (dut_putline(wide_query(1).c_str()) < 0) return 1;
  int reply_len = dut_getline(reply, sizeof reply);
  if (reply_len < 0) return 1;
  const int each = std::max(1, reply_len - 12);  // "MCALCONSTANT " is 13 characters
  int count = std::max(1, (200 - 13) / (each + 1));
  for (;; ++count) {
    if (dut_putline(wide_query(count).c_str()) < 0) return 1;
    reply_len = dut_getline(reply, sizeof reply);
    if (reply_len < 0) return 1;
    if (reply_len >= 200 || count >= 60) break;
  }
  const std::string query = wide_query(count);
  const std::string command = long_write(kLongestLine);

  std::string seen;
  while (server.next_line(seen, 300)) {
  }
  // The write: from the call to the last byte on the wire (the unit has taken the line).
  const double t0 = wall_seconds();
  if (dut_putline(command.c_str()) != static_cast<int16_t>(kLongestLine)) return 1;
  const double t_returned = wall_seconds();
  if (server.wait_containing("447:0.5", 30000).empty()) return 1;
  const double t_wire = wall_seconds();
  const double write_limit = double(kLongestLine + 2) * kCharSeconds;
  // The reply: the unit takes the query at 4800 baud, starts the reply reply_delay_ms (2)
  // after its LF and sends it at 4800 baud, so the reply's last byte comes that long after
  // the query's write call; the station's part is what passes from then to the parsed
  // line.
  // First an exchange that ends only once the unit has taken and done the long line.
  if (dut_putline(wide_query(1).c_str()) < 0 || dut_getline(reply, sizeof reply) < 0) return 1;
  while (server.next_line(seen, 300)) {
  }
  const double t_query = wall_seconds();
  if (dut_putline(query.c_str()) < 0) return 1;
  reply_len = dut_getline(reply, sizeof reply);
  const double t_parsed = wall_seconds();
  if (reply_len < 0) {
    std::fprintf(stderr, "serial: no reply\n");
    return 1;
  }
  const double reply_limit = 0.002 + double(query.size() + 2 + reply_len + 2) * kCharSeconds;
  const double after_last = (t_parsed - t_query) - reply_limit;
  std::printf("serial: %zu-char command: the write call returned after %.3f s; the unit had "
              "its last byte after %.3f s against the line's limit of %.3f s (10 bits a "
              "character): ratio %.4f (target < 1.10)\n",
              kLongestLine, t_returned - t0, t_wire - t0, write_limit, (t_wire - t0) / write_limit);
  std::printf("serial: %zu-char query and %d-char reply: parsed %.3f s after the query's write "
              "call against the line's limit of %.3f s (both lines' characters and the 2 ms "
              "reply delay): ratio %.4f (target < 1.10); from the reply's last byte to the "
              "parsed line %.1f ms (%.1f character times)\n",
              query.size(), reply_len, t_parsed - t_query, reply_limit, (t_parsed - t_query) / reply_limit,
              after_last * 1000, after_last / kCharSeconds);

  // A read that meets silence: the station waits the whole limit at the wait point.
  const double c0 = cpu_seconds();
  const double w0 = wall_seconds();
  const int64_t end = host.clock().now_ms() + int64_t{wait_seconds} * 1000;
  if (wait_seconds == 30) {
    dut_getline(reply, sizeof reply);
  } else {
    dut_ser_wait(end);
  }
  const double wall = wall_seconds() - w0;
  const double cpu = cpu_seconds() - c0;
  const double pct = wall > 0 ? 100.0 * cpu / wall : 0;
  std::printf("serial: silent wait: cpu %.4f s over %.2f s wall = %.4f %% (target < 1 %%)\n",
              cpu, wall, pct);
  dut_serial(DUT_SER_CLOSE, 0);
  host.set_serial(nullptr);
  plat::set_host(nullptr);
  const bool ok = (t_wire - t0) / write_limit < 1.10 &&
                  (t_parsed - t_query) / reply_limit < 1.10 && pct < 1.0;
  return ok ? 0 : 1;
}
