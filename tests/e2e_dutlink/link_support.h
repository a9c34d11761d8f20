// What the link tests and the serial bench share: a peer program on a pipe, velkdut on
// a profile, free loopback ports, and a network link read and written with wall-clock
// bounds. Every wait here ends by its own time-out.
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

inline int64_t wall_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// A peer program started with its stdout on a pipe, read line by line with a bounded
// wait, and ended by its own pid when the test ends.
class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  // SIGTERM, and SIGKILL when the peer has not ended two seconds later.
  ~PeerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      const int64_t end = wall_ms() + 2000;
      while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (wall_ms() >= end) {
          kill(pid_, SIGKILL);
          waitpid(pid_, nullptr, 0);
          break;
        }
        poll(nullptr, 0, 10);
      }
    }
    if (out_ >= 0) close(out_);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The next line the peer printed, waiting at most timeout_ms; false at the time-out
  // or when the peer ended.
  bool next_line(std::string& line, int timeout_ms = 5000) {
    const int64_t end = wall_ms() + timeout_ms;
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      const int64_t left = end - wall_ms();
      if (left <= 0 || out_ < 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[256];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }
  // Reads lines until one starts with prefix; returns it (empty at the time-out).
  std::string wait_for(const std::string& prefix, int timeout_ms = 5000) {
    return wait_line([&](const std::string& l) { return l.rfind(prefix, 0) == 0; },
                     timeout_ms);
  }
  // Reads lines until one contains text; returns it (empty at the time-out).
  std::string wait_containing(const std::string& text, int timeout_ms = 5000) {
    return wait_line([&](const std::string& l) { return l.find(text) != std::string::npos; },
                     timeout_ms);
  }

 private:
  std::string wait_line(const std::function<bool(const std::string&)>& wanted,
                        int timeout_ms) {
    const int64_t end = wall_ms() + timeout_ms;
    std::string line;
    while (next_line(line, static_cast<int>(std::max<int64_t>(0, end - wall_ms()))))
      if (wanted(line)) return line;
    return "";
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// velkdut on a free port with the given profile text, ended with its first client or
// after life_seconds; port() is 0 when it did not start.
class Velkdut {
 public:
  explicit Velkdut(const std::string& profile_text, int life_seconds = 60,
                   bool verbose = true) {
    char tmpl[] = "/tmp/velkdut-profile-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    profile_ = tmpl;
    std::ofstream(profile_) << profile_text;
    std::vector<std::string> argv{VELKDUT_PATH, "-1", "-l", std::to_string(life_seconds),
                                  "-p", "0", profile_};
    if (verbose) argv.insert(argv.begin() + 1, "-v");
    peer_ = std::make_unique<PeerProcess>(argv);
    const std::string line = peer_->wait_for("velkdut listening on 127.0.0.1:");
    if (!line.empty()) port_ = std::stoi(line.substr(line.rfind(':') + 1));
  }
  ~Velkdut() { unlink(profile_.c_str()); }
  Velkdut(const Velkdut&) = delete;
  Velkdut& operator=(const Velkdut&) = delete;
  int port() const { return port_; }
  PeerProcess& log() { return *peer_; }

 private:
  std::string profile_;
  std::unique_ptr<PeerProcess> peer_;
  int port_ = 0;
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
