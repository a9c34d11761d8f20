// The DUT link's speed against the line's physical limit, and its CPU use while it
// waits: the station's own line framing and ring over the network link to velkdut,
// which takes and sends at 4800 baud (10 bits a character). The write is timed from the
// write call to the moment velkdut's paced unit has taken in the line's last character
// (velkdut -v stamps "line taken in (N characters)" then; the socket itself takes the
// whole line at once and velkdut reads it ahead of the unit, so neither says when the
// unit has it). The same line from a plain socket client, with no station code on the
// way, is the floor: the unit's model alone, whose stamp must fall exactly the line's
// characters after its first byte came off the socket. The reply is timed from its last
// byte arriving to the parsed line.
//   velk_serial_bench [wait_seconds] (default 30, the reply silence limit)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cmath>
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

// When the paced unit had a line of `length` characters in: from velkdut's log, read
// until its intake stamp, the wall time it was seen and velkdut's own stamps (ms since
// its client connected) of the line's first piece off the socket and of the intake.
struct Intake {
  bool ok = false;
  double seen = 0;        // wall seconds when the stamp was read
  int64_t read_ms = -1;   // velkdut: the line's first bytes read off the socket
  int64_t taken_ms = -1;  // velkdut: the unit has the line's last character
};

Intake wait_intake(Velkdut& server, const std::string& first_piece, size_t length) {
  Intake in;
  const std::string stamp = "* line taken in (" + std::to_string(length) + " characters)";
  std::string l;
  while (server.next_line(l, 30000)) {
    if (in.read_ms < 0 && l.find("> " + first_piece) != std::string::npos) in.read_ms = std::stoll(l);
    if (l.find(stamp) != std::string::npos) {
      in.seen = wall_seconds();
      in.taken_ms = std::stoll(l);
      in.ok = in.read_ms >= 0;
      break;
    }
  }
  return in;
}

// The line sent by a plain TCP client (data bytes only; velkdut's Telnet offers left
// unanswered, which leaves the line in plain data) to a fresh velkdut: the unit's model
// with nothing of the station's on the way.
bool plain_client_line(const std::string& text, double* t_sent, Intake* in) {
  Velkdut server("", 600, true);
  if (server.port() == 0) return false;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(server.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const std::string line = text + "\r\n";
  *t_sent = wall_seconds();
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  *in = done == line.size() ? wait_intake(server, text.substr(0, 20), text.size()) : Intake{};
  close(fd);
  return in->ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int wait_seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  // Verbose: velkdut stamps each command line when its paced unit has taken in the line's
  // last character.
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
  const double write_limit = double(kLongestLine + 2) * kCharSeconds;
  const double limit_ms = write_limit * 1000;
  // The floor first: the same line from a plain socket client.
  double p0 = 0;
  Intake plain;
  if (!plain_client_line(command, &p0, &plain)) {
    std::fprintf(stderr, "serial: the plain client's line was not taken in\n");
    return 1;
  }
  // The write: from the call to the unit's intake of the line's last character.
  const double t0 = wall_seconds();
  if (dut_putline(command.c_str()) != static_cast<int16_t>(kLongestLine)) return 1;
  const double t_returned = wall_seconds();
  const Intake station = wait_intake(server, command.substr(0, 20), kLongestLine);
  if (!station.ok) {
    std::fprintf(stderr, "serial: velkdut never stamped the line's intake\n");
    return 1;
  }
  const double t_wire = station.seen;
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
  std::printf("serial: %zu-char command from a plain socket client (the floor): velkdut's "
              "unit took in the last character %.4f s after the first came off the socket "
              "(its stamps), ratio %.4f to the line's limit of %.3f s (10 bits a character; "
              "exact to the stamps' 1 ms: the model); seen %.4f s after the send, ratio %.4f\n",
              kLongestLine, double(plain.taken_ms - plain.read_ms) / 1000,
              double(plain.taken_ms - plain.read_ms) / limit_ms, write_limit, plain.seen - p0,
              (plain.seen - p0) / write_limit);
  std::printf("serial: %zu-char command through the station's link: the write call returned "
              "after %.4f s; the unit had taken in its last character %.4f s after the call "
              "(velkdut's stamp seen), ratio %.4f to the line's limit (target < 1.10); "
              "%.4f of the plain client's; velkdut's stamps %.4f s from the first bytes read, "
              "ratio %.4f\n",
              kLongestLine, t_returned - t0, t_wire - t0, (t_wire - t0) / write_limit,
              (t_wire - t0) / (plain.seen - p0), double(station.taken_ms - station.read_ms) / 1000,
              double(station.taken_ms - station.read_ms) / limit_ms);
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
  // The model itself must be exact (to its stamps' whole milliseconds).
  const bool exact = std::abs(double(plain.taken_ms - plain.read_ms) - limit_ms) <= 1.0;
  if (!exact) std::printf("serial: the unit's model is not exact to the line's limit\n");
  const bool ok = exact && (t_wire - t0) / write_limit < 1.10 &&
                  (t_parsed - t_query) / reply_limit < 1.10 && pct < 1.0;
  return ok ? 0 : 1;
}
