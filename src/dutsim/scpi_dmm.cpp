// The rack's DMM as a SCPI instrument on a raw TCP socket.
#include "dutsim/scpi_dmm.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dutsim/command.h"

namespace dutsim {
namespace {

constexpr size_t kQueueSize = 20;
// The unanswered part of a client's input beyond this is thrown away instead of growing.
constexpr size_t kMaxLine = 4096;

// One node against its pattern: the long form, or the short form (the capitals).
bool node_matches(const std::string& pattern, const std::string& node) {
  std::string shorter;
  for (char c : pattern)
    if (!std::islower(static_cast<unsigned char>(c))) shorter += c;
  const std::string n = to_upper(node);
  return n == to_upper(pattern) || n == shorter;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

}  // namespace

bool parse_scpi_dmm_option(const std::string& text, int* port, ScpiDmmFault* fault) {
  const size_t comma = text.find(',');
  const std::string p = text.substr(0, comma);
  char* end = nullptr;
  const long v = std::strtol(p.c_str(), &end, 10);
  if (p.empty() || *end != '\0' || v < 0 || v > 65535) return false;
  *port = static_cast<int>(v);
  *fault = ScpiDmmFault{};
  if (comma == std::string::npos) return true;
  const std::string f = text.substr(comma + 1);
  const size_t eq = f.find('=');
  if (eq == std::string::npos) return false;
  const std::string kind = f.substr(0, eq), count = f.substr(eq + 1);
  const long n = std::strtol(count.c_str(), &end, 10);
  if (count.empty() || *end != '\0' || n < 0 || n > 1000000) return false;
  if (kind == "silent") {
    fault->kind = ScpiDmmFault::kSilent;
  } else if (kind == "garbage") {
    fault->kind = ScpiDmmFault::kGarbage;
  } else {
    return false;
  }
  fault->after_readings = static_cast<int>(n);
  return true;
}

bool scpi_header_matches(const std::string& pattern, const std::string& header) {
  std::string p = pattern, h = header;
  const bool pq = !p.empty() && p.back() == '?', hq = !h.empty() && h.back() == '?';
  if (pq != hq) return false;
  if (pq) p.pop_back(), h.pop_back();
  if (!h.empty() && h[0] == ':') h.erase(0, 1);
  if (p.empty() || p[0] == '*') return to_upper(p) == to_upper(h);
  // Pattern nodes, each marked optional or not.
  struct Node {
    std::string name;
    bool optional;
  };
  std::vector<Node> nodes;
  for (size_t i = 0; i < p.size();) {
    const bool opt = p[i] == '[';
    if (opt) ++i;
    if (i < p.size() && p[i] == ':') ++i;
    size_t j = i;
    while (j < p.size() && p[j] != ':' && p[j] != '[' && p[j] != ']') ++j;
    nodes.push_back({p.substr(i, j - i), opt});
    while (j < p.size() && (p[j] == ']' || p[j] == ':')) ++j;
    i = j;
  }
  const std::vector<std::string> given = split(h, ':');
  // Matching with optional nodes: a small search over both positions.
  std::function<bool(size_t, size_t)> match = [&](size_t n, size_t g) {
    if (n == nodes.size()) return g == given.size();
    if (nodes[n].optional && match(n + 1, g)) return true;
    return g < given.size() && node_matches(nodes[n].name, given[g]) && match(n + 1, g + 1);
  };
  return match(0, 0);
}

ScpiDmm::ScpiDmm(Reading reading, ScpiDmmFault fault)
    : reading_(std::move(reading)), fault_(fault) {}

void ScpiDmm::push_error(int code, const char* text) {
  if (errors_.size() + 1 >= kQueueSize) {
    if (errors_.size() < kQueueSize) errors_.push_back("-350,\"Queue overflow\"");
    return;
  }
  errors_.push_back(std::to_string(code) + ",\"" + text + "\"");
}

std::optional<std::string> ScpiDmm::line(const std::string& text) {
  if (silent_) return std::nullopt;
  std::string answer;
  bool any = false;
  for (const std::string& part : split(text, ';')) {
    const std::string unit = trim(part);
    if (unit.empty()) continue;
    size_t sp = 0;
    while (sp < unit.size() && !std::isspace(static_cast<unsigned char>(unit[sp]))) ++sp;
    const std::optional<std::string> a = command(unit.substr(0, sp), trim(unit.substr(sp)));
    if (a) {
      answer += (any ? ";" : "") + *a;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return answer;
}

std::optional<std::string> ScpiDmm::command(const std::string& header, const std::string& args) {
  auto is = [&](const char* pattern) { return scpi_header_matches(pattern, header); };
  if (is("*IDN?")) return std::string(kIdentity);
  if (is("*RST") || is("*CLS")) {
    if (is("*CLS")) errors_.clear();
    return std::nullopt;
  }
  if (is("*OPC?")) return std::string("1");
  if (is("SYSTem:ERRor[:NEXT]?")) {
    if (errors_.empty()) return std::string("0,\"No error\"");
    std::string e = errors_.front();
    errors_.pop_front();
    return e;
  }
  if (is("CONFigure[:VOLTage][:DC]") || is("[SENSe:]FUNCtion")) return std::nullopt;
  if (is("MEASure[:VOLTage][:DC]?") || is("READ?") || is("FETCh?")) {
    (void)args;  // range and resolution: the simulated DMM reads every range alike
    if (fault_.kind == ScpiDmmFault::kSilent && readings_ >= fault_.after_readings) {
      silent_ = true;
      return std::nullopt;
    }
    ++readings_;
    if (fault_.kind == ScpiDmmFault::kGarbage && readings_ > fault_.after_readings)
      return std::string("OVERLOAD");
    char text[40];
    std::snprintf(text, sizeof text, "%+.8E", reading_());
    return std::string(text);
  }
  push_error(-113, "Undefined header");
  return std::nullopt;
}

ScpiDmmServer::~ScpiDmmServer() {
  if (thread_.joinable()) {
    const char b = 'q';
    (void)!write(stop_pipe_[1], &b, 1);
    thread_.join();
  }
  for (int fd : {listen_fd_, stop_pipe_[0], stop_pipe_[1]})
    if (fd >= 0) close(fd);
}

bool ScpiDmmServer::start(int port, ScpiDmmFault fault) {
  fault_ = fault;
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 || pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
      listen(listen_fd_, 4) < 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
    error_ = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { run(); });
  return true;
}

void ScpiDmmServer::run() {
  ScpiDmm dmm([this] { return volts_.load(); }, fault_);
  struct Client {
    int fd;
    std::string in;
  };
  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> fds{{stop_pipe_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        clients.push_back({fd, {}});
      }
    }
    for (size_t i = 0; i + 2 < fds.size(); ++i) {
      if (!fds[i + 2].revents) continue;
      Client& c = clients[i];
      char buf[1024];
      const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n <= 0) {
        close(c.fd);
        c.fd = -1;
        continue;
      }
      c.in.append(buf, static_cast<size_t>(n));
      for (size_t lf; (lf = c.in.find('\n')) != std::string::npos;) {
        std::string line = c.in.substr(0, lf);
        c.in.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (const auto answer = dmm.line(line)) {
          const std::string out = *answer + "\n";
          // One thread serves every client: one that does not read its answers is let go
          // rather than let it hold the others (and the server's end) up.
          if (send(c.fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
              static_cast<ssize_t>(out.size())) {
            close(c.fd);
            c.fd = -1;
            break;
          }
        }
      }
      if (c.fd >= 0 && c.in.size() > kMaxLine) c.in.clear();
    }
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
  }
  for (const Client& c : clients) close(c.fd);
}

}  // namespace dutsim
