// What the link tests share: velkdut on a profile (the harness's), free loopback ports,
// and a network link read and written with wall-clock bounds. Every wait here ends by its
// own time-out.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clocks.h"
#include "platform/serial/rfc2217_link.h"
#include "platform/serial_link.h"
#include "tests/harness/velkdut_process.h"

inline int64_t wall_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// velkdut on a free port with the given profile text, ended with its first client or
// after life_seconds; port() is 0 when it did not start.
class Velkdut : public harness::VelkdutProcess {
 public:
  explicit Velkdut(const std::string& profile_text, int life_seconds = 60, bool verbose = true)
      : VelkdutProcess(options(profile_text, life_seconds, verbose)) {}

 private:
  static harness::VelkdutOptions options(const std::string& text, int life, bool verbose) {
    harness::VelkdutOptions o = harness::VelkdutOptions::on_text(VELKDUT_PATH, text);
    o.life_seconds = life;
    o.verbose = verbose;
    return o;
  }
};

// A TCP socket bound to a free loopback port, listening when asked; closed with the
// object. port() is 0 when no port could be had.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    if (listening && listen(fd_, 1) != 0) return;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) port_ = ntohs(a.sin_port);
  }
  ~LoopbackSocket() {
    if (fd_ >= 0) close(fd_);
  }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  int port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port that nobody listens on now (bound, then let go).
inline int free_loopback_port() { return LoopbackSocket(false).port(); }

// Bytes from the link until done(got) holds, the link is lost or timeout_ms of wall time
// passed; between looks it polls the link's descriptor for at most poll_ms.
inline std::string read_link(plat::SerialLink& link, plat::Clock& clock,
                             const std::function<bool(const std::string&)>& done,
                             int timeout_ms, int poll_ms = 20) {
  std::string got;
  const int64_t end = wall_ms() + timeout_ms;
  while (!done(got) && wall_ms() < end) {
    pollfd p{link.fd(), POLLIN, 0};
    if (link.input_ready_at_ms() > clock.now_ms()) poll(&p, 1, poll_ms);
    uint8_t buf[64];
    const int n = link.read(buf, sizeof buf);
    if (n < 0) break;
    got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  return got;
}

// One network link on the real clock, for the tests' fixtures to hold.
class NetLink {
 public:
  // Bytes from the link until text arrived or timeout_ms passed.
  std::string read_until(const std::string& text, int timeout_ms = 5000) {
    return read_link(
        *link_, clock_, [&](const std::string& g) { return g.find(text) != std::string::npos; },
        timeout_ms);
  }
  // At least want bytes from the link, or what came within timeout_ms.
  std::string read_count(size_t want, int timeout_ms = 3000) {
    return read_link(
        *link_, clock_, [&](const std::string& g) { return g.size() >= want; }, timeout_ms);
  }
  // False when the link did not take the whole text within timeout_ms.
  bool send(const std::string& text, int timeout_ms = 5000) {
    return link_->write(reinterpret_cast<const uint8_t*>(text.data()),
                        static_cast<int>(text.size()),
                        clock_.now_ms() + timeout_ms) == static_cast<int>(text.size());
  }

  plat::RealClock clock_;
  std::unique_ptr<plat::Rfc2217Link> link_;
};
