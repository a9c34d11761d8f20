// SCPI over a raw TCP socket, every wait through the host's wait point.
#include "instruments/scpi_session.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/host.h"

namespace instr {
namespace {

// An answer longer than this is a flood, not an answer.
constexpr size_t kMaxAnswer = 64 * 1024;

// Gives one decimal, so 300 becomes "0.3 s" and 2000 becomes "2.0 s" in the time-out messages.
std::string seconds(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
  return text;
}

}  // namespace

ScpiSession::ScpiSession(std::string name, Address address, int timeout_ms)
    : name_(std::move(name)), address_(std::move(address)), timeout_ms_(timeout_ms) {}

ScpiSession::~ScpiSession() {
  close();
}

void ScpiSession::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  in_.clear();
}

// False means the deadline passed before fd_ was ready; the callers turn that into their own
// time-out message and close the session.
bool ScpiSession::wait_open(bool for_write, int64_t deadline) {
  // A break (F1) unwinds from the wait: the exchange is left unfinished, so the session is
  // closed, and an answer that comes late can never pass for the next command's.
  try {
    return plat::host().wait_fd(fd_, for_write, deadline);
  } catch (...) {
    close();
    throw;
  }
}

// Returns -1 so that callers can return its result directly. close_it is true where the exchange
// can't be continued, and false where there is no connection yet or, as after an instrument error,
// the exchange was complete and the connection is still usable.
int ScpiSession::fail(const std::string& what, bool close_it) {
  error_ = name_ + " " + address_.text + ": " + what;
  if (close_it) close();
  return -1;
}

int ScpiSession::connect_now() {
  if (!scheme_supported(address_.scheme)) return fail("not supported in this build", false);
  std::string host = address_.host;
  // A bracketed IPv6 host loses its brackets, since getaddrinfo takes the bare form: "[::1]"
  // becomes "::1".
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address_.port);
  if (const int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0)
    return fail(std::string("unknown host: ") + gai_strerror(r), false);
  // One deadline covers all the addresses the name resolves to, so a host with several of them
  // does not multiply the time-out.
  const int64_t deadline = plat::host().clock().now_ms() + timeout_ms_;
  std::string why = "cannot connect";
  // F1 breaks in at the wait (an exception): nothing of the attempt may stay behind.
  struct Attempt {
    addrinfo* found;
    int fd = -1;
    ~Attempt() {
      if (fd >= 0) ::close(fd);
      freeaddrinfo(found);
    }
  } attempt{found};
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    attempt.fd = fd;
    // The socket is non-blocking, so EINPROGRESS is the normal result here and the outcome is
    // known only after the wait below.
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
      why = std::string("cannot connect: ") + std::strerror(errno);
      ::close(std::exchange(attempt.fd, -1));
      continue;
    }
    if (!plat::host().wait_fd(fd, true, deadline)) {
      why = "no connection within " + seconds(timeout_ms_);
      ::close(std::exchange(attempt.fd, -1));
      continue;
    }
    // A socket turns writable when the connection fails as well as when it succeeds; SO_ERROR
    // tells the two apart, with 0 for connected.
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      why = std::string("cannot connect: ") + std::strerror(err);
      ::close(std::exchange(attempt.fd, -1));
      continue;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Ownership moves to fd_, and the -1 left behind keeps Attempt's destructor from closing the
    // live connection.
    fd_ = std::exchange(attempt.fd, -1);
    break;
  }
  if (fd_ < 0) return fail(why, false);
  return 0;
}

int ScpiSession::open() {
  if (fd_ >= 0) return 0;
  if (connect_now() != 0) return -1;
  std::string idn;
  // fd_ is already set by connect_now, so write_line does not call open again. If either call
  // fails it has closed the session, and identity_ keeps its earlier value.
  if (write_line("*IDN?") != 0 || read_line(&idn) != 0) return -1;
  if (idn.empty()) return fail("empty answer to *IDN?", true);
  identity_ = idn;
  return 0;
}

int ScpiSession::discard_unasked() {
  // What waits before a command is written was asked by nobody (a flood, a second line
  // to one query): it must not pass for the next answer.
  size_t dropped = in_.size();
  in_.clear();
  char buf[4096];
  for (;;) {
    const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      dropped += static_cast<size_t>(n);
      if (dropped > kMaxAnswer) return fail("floods the line with answers nobody asked for", true);
      continue;
    }
    if (n == 0) return fail("connection closed by the instrument", true);
    if (errno == EINTR) continue;
    // An empty socket is the good end: nothing is waiting, and the command may be written.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return fail(std::string("connection lost: ") + std::strerror(errno), true);
  }
}

int ScpiSession::write_line(const std::string& line) {
  // Connects again after a failure closed the session. The discard must come before the send,
  // since afterwards a waiting line could no longer be told from the answer.
  if (fd_ < 0 && open() != 0) return -1;
  if (discard_unasked() != 0) return -1;
  const std::string out = line + "\n";
  size_t done = 0;
  const int64_t deadline = plat::host().clock().now_ms() + timeout_ms_;
  while (done < out.size()) {
    // send may take only part of the line, so done tracks the rest. MSG_NOSIGNAL makes a broken
    // connection an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_open(true, deadline))
        return fail("does not take commands (" + seconds(timeout_ms_) + ")", true);
      continue;
    }
    return fail(std::string("connection lost: ") + std::strerror(errno), true);
  }
  return 0;
}

int ScpiSession::read_line(std::string* line) {
  if (fd_ < 0) return fail("not connected", false);
  const int64_t deadline = plat::host().clock().now_ms() + timeout_ms_;
  for (;;) {
    // The buffer is searched before the socket is read, so a line that came along with an earlier
    // one is returned without waiting. What follows the line feed stays in in_ for the next call.
    const size_t lf = in_.find('\n');
    if (lf != std::string::npos) {
      *line = in_.substr(0, lf);
      in_.erase(0, lf + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return 0;
    }
    // Reached only when in_ holds no line feed, so the limit applies to an unfinished line.
    if (in_.size() > kMaxAnswer) return fail("answer too long (no end of line)", true);
    char buf[4096];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      in_.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return fail("connection closed by the instrument", true);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return fail(std::string("connection lost: ") + std::strerror(errno), true);
    if (!wait_open(false, deadline)) return fail("no answer within " + seconds(timeout_ms_), true);
  }
}

// Asks for one entry of the error queue. An instrument error leaves the session open, because its
// answer was read whole and nothing is pending.
int ScpiSession::check_errors() {
  std::string e;
  if (write_line("SYST:ERR?") != 0 || read_line(&e) != 0) return -1;
  if (!scpi_no_error(e)) return fail("instrument error " + e, false);
  return 0;
}

int ScpiSession::command(const std::string& command) {
  if (open() != 0 || write_line(command) != 0) return -1;
  return check_errors();
}

// The answer is stored before the error queue is read, so *answer may be filled even when the
// result is -1.
int ScpiSession::query(const std::string& query, std::string* answer) {
  if (open() != 0 || write_line(query) != 0 || read_line(answer) != 0) return -1;
  return check_errors();
}

bool scpi_no_error(const std::string& answer) {
  char* end = nullptr;
  const long code = std::strtol(answer.c_str(), &end, 10);
  // The code must be a whole number before a comma or the end: "0,\"No error\"" passes, while
  // "-222,...", "0.5" and an empty answer do not.
  return end != answer.c_str() && code == 0 && (*end == ',' || *end == '\0');
}

bool scpi_number(const std::string& text, double* value) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  const std::string t = text.substr(b, e - b);
  if (t.empty()) return false;
  // strtod alone would also take "nan", "inf" and hexadecimal, so other characters are refused
  // first. Malformed mixes such as "1e5-" pass here and are caught by the end check below.
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' &&
        c != 'e' && c != 'E')
      return false;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || std::fabs(v) >= 9.9e37) return false;
  *value = v;
  return true;
}

}  // namespace instr
