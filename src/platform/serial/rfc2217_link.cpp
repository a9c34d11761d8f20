// Rfc2217Link: a TCP client speaking Telnet with the COM-PORT-OPTION.
#include "platform/serial/rfc2217_link.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace plat {
namespace {

using namespace rfc2217;

// Longest stretch a write waits in poll() before it lets the station look at its keys.
constexpr int64_t kWaitSliceMs = 100;
// A silent connection is probed after 10 s and then every 2 s; data or probes the server
// leaves unacknowledged for 20 s end it (the kernel's user time-out also governs probes).
constexpr int kKeepIdleS = 10;
constexpr int kKeepIntervalS = 2;
constexpr int kKeepCount = 3;
// In milliseconds and unsigned, as TCP_USER_TIMEOUT takes it, while the idle time and interval
// above are in seconds.
constexpr unsigned kUnackedLimitMs = 20000;

// Time for the deadlines in this file, from a clock that does not jump when the date is set.
int64_t mono_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

void sleep_ms(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  // clock_nanosleep returns its error instead of setting errno, and on a signal it stores the
  // remaining time in t, so the loop sleeps only for the rest.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
  }
}

// Tries the resolved addresses in order and returns the first socket that connects, non-blocking
// and owned by the caller, or -1 with the last failure in error. timeout_ms applies to each
// address separately, so two silent addresses can take twice as long, and the name lookup is not
// covered by it.
int connect_socket(const std::string& host, int port, int timeout_ms, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = host + ": " + ::gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  int err = 0;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    // On a non-blocking socket EINPROGRESS is the normal answer; the result comes later through
    // poll.
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
      err = errno;
      ::close(fd);
      fd = -1;
      continue;
    }
    pollfd p{fd, POLLOUT, 0};
    socklen_t len = sizeof err;
    // Writable means only that the attempt has ended. SO_ERROR tells how, and leaves 0 in err on
    // success.
    if (::poll(&p, 1, timeout_ms) != 1 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      if (err == 0) err = ETIMEDOUT;
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    error = host + ":" + service + ": " + std::strerror(err);
    return -1;
  }
  // Without TCP_NODELAY the kernel could hold a short message back until earlier data is
  // acknowledged.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A server that vanishes without closing (powered off, cable pulled) would otherwise
  // leave the device clear waiting for its DCL for ever: keep-alive probes and a limit on
  // unacknowledged data make the kernel report such a connection as lost.
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleS, sizeof kKeepIdleS);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalS, sizeof kKeepIntervalS);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnackedLimitMs, sizeof kUnackedLimitMs);
  return fd;
}

// Line settings as "4800 8N1": speed, data bits, parity letter, stop bits.
std::string line_settings(uint32_t baud, int datasize, int parity, int stopsize) {
  // Indexed by the protocol's parity value: 1 gives N, 2 O, 3 E. Values outside 1 to 5 become '?',
  // so they can never match the expected setting.
  static const char kParity[] = "?NOEMS";
  const char p = parity >= 1 && parity <= 5 ? kParity[parity] : '?';
  const char* stop = stopsize == kStop1 ? "1" : stopsize == kStop2 ? "2"
                     : stopsize == kStop15 ? "1.5" : "?";
  return std::to_string(baud) + " " + std::to_string(datasize) + p + stop;
}

}  // namespace

bool Rfc2217Link::parse_url(const std::string& url, std::string& host, int& port) {
  static const std::string kScheme = "rfc2217://";
  if (url.rfind(kScheme, 0) != 0) return false;
  const std::string rest = url.substr(kScheme.size());
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= rest.size()) return false;
  host = rest.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  port = 0;
  for (size_t i = colon + 1; i < rest.size(); ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    port = port * 10 + (rest[i] - '0');
    // Checked after each digit, so port never grows past 655359 and a long run of digits cannot
    // overflow it. Port 0 is refused at the end.
    if (port > 65535) return false;
  }
  return port > 0;
}

// Takes over fd, which the destructor closes. The options to agree to are entered here, before any
// byte from the server is handled.
Rfc2217Link::Rfc2217Link(int fd, Clock& clock, const Rfc2217Options& options)
    : fd_(fd), clock_(clock), options_(options) {
  for (uint8_t o : {kOptBinary, kOptSga, kOptComPort}) telnet_.accept_local(o);
  for (uint8_t o : {kOptBinary, kOptSga}) telnet_.accept_remote(o);
}

Rfc2217Link::~Rfc2217Link() {
  if (fd_ >= 0) ::close(fd_);
}

// Opens the connection, sends the option requests and all line settings in one batch without
// waiting in between, then reads until the server has confirmed speed, data bits, parity and stop
// bits. On failure it returns null with the reason in error, and destroying the link closes the
// socket.
std::unique_ptr<Rfc2217Link> Rfc2217Link::connect(const std::string& host, int port,
                                                  Clock& clock, std::string& error,
                                                  const Rfc2217Options& options) {
  const int fd = connect_socket(host, port, options.connect_timeout_ms, error);
  if (fd < 0) return nullptr;
  std::unique_ptr<Rfc2217Link> link(new Rfc2217Link(fd, clock, options));
  Bytes out;
  link->telnet_.request_local(kOptBinary, out);
  link->telnet_.request_remote(kOptBinary, out);
  link->telnet_.request_local(kOptComPort, out);
  link->telnet_.request_remote(kOptSga, out);
  append_baudrate(out, 4800);
  append_com_port_byte(out, kSetDatasize, 8);
  append_com_port_byte(out, kSetParity, kParityNone);
  append_com_port_byte(out, kSetStopsize, kStop1);
  append_com_port_byte(out, kSetControl, kFlowHardware);
  append_com_port_byte(out, kSetControl, kDtrOn);
  append_com_port_byte(out, kSetControl, kRtsOn);
  append_com_port_byte(out, kSetLinestateMask, kLineOverrun);
  append_com_port_byte(out, kSetModemstateMask, kModemCts | kModemDeltaCts);
  if (link->send_raw(out, options.setup_timeout_ms) < 0) {
    error = host + ":" + std::to_string(port) + ": " + link->error_;
    return nullptr;
  }
  // Servers answer each setting with its value; the modem-line answers are optional
  // (a server in front of a device without modem lines sends none).
  const int64_t end = mono_ms() + options.setup_timeout_ms;
  for (;;) {
    if (link->pump() < 0) {
      error = host + ":" + std::to_string(port) + ": " + link->error_;
      return nullptr;
    }
    // A value of 0 counts as not answered yet. The answers may arrive in any order and over
    // several reads, so all four are tested after each pump().
    if (link->acked_baud_ != 0 && link->acked_datasize() != 0 && link->acked_parity() != 0 &&
        link->acked_stopsize() != 0)
      break;
    const int64_t left = end - mono_ms();
    if (left <= 0) {
      error = host + ":" + std::to_string(port) +
              ": no RFC 2217 answer";
      return nullptr;
    }
    // Any incoming byte ends this wait, not only the answers looked for, so the loop tests again
    // and the time left is worked out anew each time.
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  // The DUT speaks 4800 8N1: a server that set its port otherwise would pass garbage.
  // The reason is short, so that with the place before it it fits the station's error
  // line ("DUT I/O ERROR-> CAN'T OPEN DUT: 127.0.0.1:45678: line 4800 7N1, not 4800 8N1").
  const std::string line = line_settings(link->acked_baud_, link->acked_datasize(),
                                         link->acked_parity(), link->acked_stopsize());
  if (line != "4800 8N1") {
    error = host + ":" + std::to_string(port) + ": line " + line + ", not 4800 8N1";
    return nullptr;
  }
  return link;
}

// Marks the connection as gone for good. The first reason is kept, so later failures do not hide
// the cause, and the -1 lets callers return the result directly.
int Rfc2217Link::lost(const std::string& why) {
  if (!is_lost_) error_ = why;
  is_lost_ = true;
  return -1;
}

// Queues bytes behind whatever is still unsent and sends until the queue is empty. After a
// time-out the rest stays in unsent_ and goes out ahead of the next call's bytes, so a Telnet
// sequence cut in the middle is completed before another starts. A time-out returns -1 but does
// not mark the link lost.
int Rfc2217Link::send_raw(const Bytes& bytes, int timeout_ms, bool breakable) {
  if (is_lost_) return -1;
  unsent_.insert(unsent_.end(), bytes.begin(), bytes.end());
  const int64_t end = mono_ms() + timeout_ms;
  while (!unsent_.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the program. The send comes before the deadline test, so even a time-out of 0 gets
    // one try.
    const ssize_t k = ::send(fd_, unsent_.data(), unsent_.size(), MSG_NOSIGNAL);
    if (k > 0) {
      unsent_.erase(unsent_.begin(), unsent_.begin() + k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      return lost(std::string("connection lost: ") + std::strerror(errno));
    const int64_t left = end - mono_ms();
    if (left <= 0) {
      error_ = "the server did not take the data in time";
      return -1;
    }
    // With 250 ms left and no room in the socket, the waits are at most 100, 100 and 50 ms. Only
    // write() asks for the callback between them.
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)));
    if (breakable && options_.while_waiting) options_.while_waiting();
  }
  return 0;
}

// Answers an option negotiation at once and records the COM-PORT values that connect(), cts() and
// take_overruns() look at later.
void Rfc2217Link::handle(const Event& e) {
  if (e.kind == Event::kNegotiation) {
    Bytes answer;
    telnet_.received(e.verb, e.option, answer);
    // The result is not needed here: a lost connection is remembered in is_lost_, which pump()
    // tests after the events.
    if (!answer.empty()) send_raw(answer, 1000);
    return;
  }
  ComPortMessage m;
  if (!e.com_port(m)) return;
  switch (m.sub_option) {
    case kSetBaudrate:
      // The speed takes four octets, so it is kept apart from the one-byte answers in acked_.
      acked_baud_ = m.baudrate();
      break;
    case kNotifyModemstate:
      cts_ = (m.byte() & kModemCts) != 0;
      break;
    case kNotifyLinestate:
      if (m.byte() & kLineOverrun) ++overruns_;
      break;
    default:
      // Stored under the sub-option's own code; codes from 16 up are dropped rather than used as
      // an index. The answers to the flow, DTR and RTS commands share one code, so only the last
      // of them remains.
      if (m.sub_option < 16) acked_[m.sub_option] = m.byte();
      break;
  }
}

// Takes in what the socket holds without waiting: data bytes go to pending_, everything else to
// handle(). Returns 0 even when nothing came, and -1 once the connection is lost.
int Rfc2217Link::pump() {
  if (is_lost_) return -1;
  uint8_t buf[512];
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n == 0) return lost("connection closed by the server");
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      return lost(std::string("connection lost: ") + std::strerror(errno));
    }
    // The buffer is emptied only when everything in it has been read. Otherwise new data is added
    // behind the unread bytes and pending_at_ stays valid.
    if (pending_at_ == pending_.size()) {
      pending_.clear();
      pending_at_ = 0;
    }
    std::vector<Event> events;
    decoder_.feed(buf, static_cast<size_t>(n), pending_, events);
    for (const Event& e : events) handle(e);
    if (is_lost_) return -1;
    // A read that did not fill the buffer has drained the socket for now; exactly 512 bytes may
    // mean more, so the loop goes round again.
    if (n < static_cast<ssize_t>(sizeof buf)) return 0;
  }
}

// Does not look at the socket: kNever means that nothing is decoded yet, not that nothing has
// arrived.
int64_t Rfc2217Link::input_ready_at_ms() const {
  // Data already decoded is ready now, whether or not the socket has more.
  return pending_at_ < pending_.size() ? 0 : kNever;
}

// Never waits: 0 means no data at present, -1 a lost connection. The socket is read only when the
// decoded bytes are used up, so 10 pending bytes read with max 4 come as 4, 4 and 2. max must not
// be negative.
int Rfc2217Link::read(uint8_t* buf, int max) {
  if (pending_at_ == pending_.size() && pump() < 0) return -1;
  const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(max),
                                                  pending_.size() - pending_at_));
  if (n > 0) std::memcpy(buf, pending_.data() + pending_at_, static_cast<size_t>(n));
  pending_at_ += static_cast<size_t>(n);
  return n;
}

// Returns the caller's count, not the bytes on the wire: three bytes with one 0xFF among them go
// out as four, and the answer is 3.
int Rfc2217Link::write(const uint8_t* buf, int n, int64_t deadline_ms) {
  Bytes out;
  append_data(out, buf, static_cast<size_t>(n));
  // The deadline is on clock_'s scale while send_raw() measures with mono_ms(), so only the time
  // left is passed on. A deadline already past becomes 0.
  const int64_t left = std::max<int64_t>(0, deadline_ms - clock_.now_ms());
  return send_raw(out, static_cast<int>(std::min<int64_t>(left, INT32_MAX)), true) < 0 ? -1 : n;
}

int Rfc2217Link::send_break(int hundredths) {
  Bytes on, off;
  append_com_port_byte(on, kSetControl, kBreakOn);
  append_com_port_byte(off, kSetControl, kBreakOff);
  if (send_raw(on, 5000) < 0) return -1;
  // 25 hundredths make 250 ms, raised to min_break_ms when that is longer. The time runs from
  // handing over the "on" command, not from the server's answer, and the caller is held up
  // throughout.
  sleep_ms(std::max(hundredths * 10, options_.min_break_ms));
  return send_raw(off, 5000);
}

int Rfc2217Link::set_rts(bool on) {
  if (on == rts_) return is_lost_ ? -1 : 0;
  // Recorded before sending: if the send times out, the command is still queued in unsent_, so
  // repeating the call must not queue it twice.
  rts_ = on;
  Bytes out;
  append_com_port_byte(out, kSetControl, on ? kRtsOn : kRtsOff);
  return send_raw(out, 5000);
}

// 1 when sending is allowed, 0 when held off, -1 when the link is lost. While cts_ is on, the
// socket is not read here, so a change to off shows only after another call has run pump().
int Rfc2217Link::cts() {
  if (is_lost_) return -1;
  // While held off, look for the notice that lets us go on.
  if (!cts_ && pump() < 0) return -1;
  return cts_ ? 1 : 0;
}

// Hands over the count and clears it, so each overrun notice is reported once. It does not read
// the socket; the count grows only as pump() handles notices.
int Rfc2217Link::take_overruns() {
  const int n = overruns_;
  overruns_ = 0;
  return n;
}

}  // namespace plat
