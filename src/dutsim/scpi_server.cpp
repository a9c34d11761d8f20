// The SCPI pieces every instrument of the rack shares, and their server.
#include "dutsim/scpi_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "dutsim/command.h"

namespace dutsim {
namespace {

// Matches SCPI headers, cuts lines into commands, keeps an instrument's error queue and carries
// lines between TCP clients and handlers. The server never parses SCPI itself: its poll loop cuts
// each client's bytes at LF, passes the line to the handler of the port it came in on, and sends
// back the answer, if there is one. The loop's thread reads listeners_ without a lock, so every
// listen call belongs before start. The destructor wakes the loop through stop_pipe_ and joins it
// before closing what the loop uses.
constexpr size_t kQueueSize = 20;
// The unanswered part of a client's input beyond this is thrown away instead of growing.
constexpr size_t kMaxLine = 4096;

// One node against its pattern: the long form, or the short form (the capitals).
bool node_matches(const std::string& pattern, const std::string& node) {
  // Digits stay in the short form, so "MEASure2" gives "MEAS2". Nothing between the two forms
  // matches: "MEASU" fails.
  std::string shorter;
  for (char c : pattern)
    if (!std::islower(static_cast<unsigned char>(c))) shorter += c;
  const std::string n = to_upper(node);
  return n == to_upper(pattern) || n == shorter;
}

std::vector<std::string> split(const std::string& s, char sep) {
  // Starting with one piece means n separators give n + 1 pieces, empty ones included. Header
  // matching needs them: "A::B" keeps an empty middle node and so does not pass for "A:B".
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

bool scpi_header_matches(const std::string& pattern, const std::string& header) {
  std::string p = pattern, h = header;
  const bool pq = !p.empty() && p.back() == '?', hq = !h.empty() && h.back() == '?';
  if (pq != hq) return false;
  if (pq) p.pop_back(), h.pop_back();
  if (!h.empty() && h[0] == ':') h.erase(0, 1);
  // Common commands have no short form and are compared whole. The leading ':' is already gone, so
  // ":*IDN" passes as well.
  if (p.empty() || p[0] == '*') return to_upper(p) == to_upper(h);
  // Pattern nodes, each marked optional or not.
  struct Node {
    std::string name;
    bool optional;
  };
  std::vector<Node> nodes;
  // "SYSTem:ERRor[:NEXT]" becomes SYSTem and ERRor, required, and NEXT, optional. The colon may
  // stand on either side inside the bracket, and a bracket marks one node only.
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
    // Both lists must end together, so neither a surplus node in the header nor a missing required
    // one passes.
    if (n == nodes.size()) return g == given.size();
    // Leaving the node out is tried first, and using it only if that fails. For "SYST:ERR" the
    // search reaches NEXT with no header node left, skips it and succeeds.
    if (nodes[n].optional && match(n + 1, g)) return true;
    return g < given.size() && node_matches(nodes[n].name, given[g]) && match(n + 1, g + 1);
  };
  return match(0, 0);
}

std::vector<ScpiCommand> scpi_commands(const std::string& line) {
  std::vector<ScpiCommand> out;
  for (const std::string& part : split(line, ';')) {
    const std::string unit = trim(part);
    if (unit.empty()) continue;
    // Without arguments sp ends at unit.size(), where substr still gives an empty string. "*CLS;
    // VOLT 5" yields "*CLS" with no arguments and "VOLT" with "5".
    size_t sp = 0;
    while (sp < unit.size() && !std::isspace(static_cast<unsigned char>(unit[sp]))) ++sp;
    out.push_back({unit.substr(0, sp), trim(unit.substr(sp))});
  }
  return out;
}

std::optional<std::string> scpi_join(const std::vector<std::string>& answers) {
  if (answers.empty()) return std::nullopt;
  std::string out = answers[0];
  for (size_t i = 1; i < answers.size(); ++i) out += ";" + answers[i];
  return out;
}

void ScpiErrorQueue::push(int code, const char* text) {
  // The oldest errors survive and new ones are lost. With 18 held, the 19th is stored; with 19,
  // the overflow entry takes the 20th place; with 20, nothing changes. After one is read from a
  // full queue, the next push writes the overflow entry again.
  if (errors_.size() + 1 >= kQueueSize) {
    if (errors_.size() < kQueueSize) errors_.push_back("-350,\"Queue overflow\"");
    return;
  }
  errors_.push_back(std::to_string(code) + ",\"" + text + "\"");
}

// When this returns false, *answer is left as it was, and the caller goes on to the instrument's
// own commands.
bool ScpiErrorQueue::common(const std::string& header, const char* identity,
                            std::optional<std::string>* answer) {
  auto is = [&](const char* pattern) { return scpi_header_matches(pattern, header); };
  if (is("*IDN?")) {
    *answer = identity;
  } else if (is("*CLS")) {
    errors_.clear();
    *answer = std::nullopt;
  } else if (is("*OPC?")) {
    *answer = "1";
  } else if (is("SYSTem:ERRor[:NEXT]?")) {
    if (errors_.empty()) {
      *answer = "0,\"No error\"";
    } else {
      *answer = errors_.front();
      errors_.pop_front();
    }
  } else {
    return false;
  }
  return true;
}

ScpiServer::~ScpiServer() {
  if (thread_.joinable()) {
    // The byte makes the pipe's read end readable, which ends a poll that has no timeout. It is
    // never read, since the loop leaves at once.
    const char b = 'q';
    (void)!write(stop_pipe_[1], &b, 1);
    thread_.join();
  }
  for (const Listener& l : listeners_) close(l.fd);
  for (int fd : stop_pipe_)
    if (fd >= 0) close(fd);
}

int ScpiServer::listen(int port, Handler handler) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  const int one = 1;
  // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // getsockname writes the port really bound into addr, which is how port 0 comes back as a usable
  // number. From ::listen on, the kernel queues connections, even before start.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, 4) < 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
    // The text is built before close, which may change errno.
    error_ = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  listeners_.push_back({fd, std::move(handler)});
  return ntohs(addr.sin_port);
}

void ScpiServer::start() {
  if (listeners_.empty() || thread_.joinable()) return;
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this] { run(); });
}

void ScpiServer::run() {
  struct Client {
    int fd;
    size_t listener;
    std::string in;
  };
  std::vector<Client> clients;
  for (;;) {
    // Rebuilt each round in a fixed order: stop pipe, listeners, clients. The loops below find
    // their entries by position alone.
    std::vector<pollfd> fds{{stop_pipe_[0], POLLIN, 0}};
    for (const Listener& l : listeners_) fds.push_back({l.fd, POLLIN, 0});
    const size_t first_client = fds.size();
    for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    for (size_t i = 0; i < listeners_.size(); ++i) {
      if (!(fds[i + 1].revents & POLLIN)) continue;
      const int fd = accept4(listeners_[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      clients.push_back({fd, i, {}});
    }
    // The bound is fds.size(), as clients accepted just above have no entry yet. With one listener
    // and two polled clients, fds holds 4 and first_client is 2; a newcomer at index 2 waits for
    // the next round.
    for (size_t i = 0; i + first_client < fds.size(); ++i) {
      // Errors and hang-ups count too, so that recv meets them and the client is closed.
      if (!fds[i + first_client].revents) continue;
      Client& c = clients[i];
      char buf[1024];
      const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n <= 0) {
        close(c.fd);
        // Only marked here: erasing now would shift the later clients away from their entries in
        // fds.
        c.fd = -1;
        continue;
      }
      c.in.append(buf, static_cast<size_t>(n));
      // One recv may bring several lines or part of one. Whole lines are answered in order, and
      // the remainder waits in c.in for more bytes.
      for (size_t lf; (lf = c.in.find('\n')) != std::string::npos;) {
        std::string line = c.in.substr(0, lf);
        c.in.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (const auto answer = listeners_[c.listener].handler(line)) {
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
      // Whole lines are already out, so only an unfinished one counts towards the limit.
      if (c.fd >= 0 && c.in.size() > kMaxLine) c.in.clear();
    }
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
  }
  for (const Client& c : clients) close(c.fd);
}

}  // namespace dutsim
