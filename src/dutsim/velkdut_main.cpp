// velkdut: the simulated DUT as a program, served over RFC 2217 on 127.0.0.1 in real
// time, for end-to-end runs of the station over a real socket (one client at a time;
// every connection meets a freshly powered-on unit), or data only on a pty.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dutsim/bench_file.h"
#include "dutsim/dut.h"
#include "dutsim/profile.h"
#include "dutsim/scpi_dmm.h"
#include "dutsim/scpi_rack.h"
#include "dutsim/server_session.h"
#include "platform/clocks.h"
#include "platform/program_info.h"
#include "platform/serial_trace.h"

namespace {

struct Options {
  int port = 0;
  int64_t life_ms = -1;  // -1: serve until killed
  bool once = false;
  bool verbose = false;
  bool pty = false;
  std::string profile;
  std::string scpi_dmm;  // --scpi-dmm: the rack's DMM served as SCPI (scpi_dmm.h)
  // --scpi-counter, --scpi-synth, --scpi-tmg: the rack's other instruments (scpi_rack.h).
  std::string scpi_rack[3];
};

constexpr dutsim::RackInstrument kRackInstruments[] = {
    dutsim::RackInstrument::kCounter, dutsim::RackInstrument::kSynth,
    dutsim::RackInstrument::kTmg};

const char kUsage[] =
    "usage: velkdut [-v] [-1] [-p PORT] [-l SECONDS] [--scpi-dmm PORT] [--scpi-counter PORT]\n"
    "               [--scpi-synth PORT] [--scpi-tmg PORT] [PROFILE]\n"
    "       velkdut -pty [-v] [-l SECONDS] [PROFILE]\n"
    "A simulated DUT for the test station, serving RFC 2217 on 127.0.0.1.\n"
    "  -p PORT     TCP port on 127.0.0.1 (0, the default: pick a free one)\n"
    "  -l SECONDS  exit after this long\n"
    "  -1          exit when the first client leaves\n"
    "  -v          print what passes on the line as the station's VELKSERTRACE\n"
    "              does (MS > sent to the unit, < answered, * BREAK, RTS, CTS),\n"
    "              and the bench's lines when they change\n"
    "  -pty        serve data only on a pseudo-terminal (no BREAK, RTS or CTS)\n"
    "  --scpi-dmm PORT[,silent=N|,garbage=N]\n"
    "              also serve the rack's DMM as a SCPI instrument on a raw socket\n"
    "              (0: a free port, printed); silent/garbage: a fault after N readings\n"
    "  --scpi-counter PORT[,silent=N|,garbage=N|,flood=N]\n"
    "  --scpi-synth PORT[,...]  --scpi-tmg PORT[,...]\n"
    "              also serve the rack's counter, RF synthesizer or time-mark generator\n"
    "              as a SCPI instrument (0: a free port, printed); setting one sets the\n"
    "              rack the unit sees; a fault after N settings and readings\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n";

void usage() { std::fputs(kUsage, stderr); }

bool parse_args(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto number = [&](long lo, long hi, long* v) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      *v = std::strtol(argv[++i], &end, 10);
      return *end == '\0' && *v >= lo && *v <= hi;
    };
    long v = 0;
    if (a == "-v") {
      o->verbose = true;
    } else if (a == "-pty") {
      o->pty = true;
    } else if (a == "--scpi-dmm" && i + 1 < argc) {
      o->scpi_dmm = argv[++i];
    } else if (a.rfind("--scpi-", 0) == 0 && i + 1 < argc &&
               (a == "--scpi-counter" || a == "--scpi-synth" || a == "--scpi-tmg")) {
      o->scpi_rack[a == "--scpi-counter" ? 0 : a == "--scpi-synth" ? 1 : 2] = argv[++i];
    } else if (a == "-1") {
      o->once = true;
    } else if (a == "-p") {
      if (!number(0, 65535, &v)) return false;
      o->port = static_cast<int>(v);
    } else if (a == "-l") {
      if (!number(1, 86400 * 365, &v)) return false;
      o->life_ms = v * 1000;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else if (o->profile.empty()) {
      o->profile = a;
    } else {
      return false;
    }
  }
  return true;
}

bool send_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int poll_timeout(int64_t now, int64_t wake) {
  if (wake == dutsim::kNeverMs) return 1000;
  return static_cast<int>(std::clamp<int64_t>(wake - now, 0, 1000));
}

// The unit has taken in a command line: a line event in the trace's form, written
// without the trace's held piece of data (which the next line's first bytes may already
// be in) being closed first.
void print_intake(int64_t ms, const std::string& what) {
  std::fputs(plat::trace_line(ms, plat::kTraceEvent, what).c_str(), stdout);
  std::fflush(stdout);
}

// Keeps the profile's bench file (velkbench attaches to it) and, with -v, prints what the
// bench shows (the DMM reading, the trimmers, the families' bench lines) whenever it
// changes, a line for each line that changed. The bench text is rebuilt whole, so never
// per exchange: after the unit was busy (the station's bytes, the unit's output and
// timers) it is published once the line has been quiet for kQuietMs, or kEveryMs after it
// last was while the station keeps talking; waiting actions are looked for as often.
class BenchWatch {
 public:
  static constexpr int64_t kQuietMs = 20;
  static constexpr int64_t kEveryMs = 250;

  BenchWatch(dutsim::Dut& dut, int64_t start, bool on, dutsim::RackLink* dmm,
             dutsim::RackLink* rack)
      : dut_(dut), start_(start), on_(on), file_(dut.profile().bench_file), dmm_(dmm),
        rack_(rack) {
    if (rack_) rack_->adopt(dut_.rack());
  }
  // What the rack's SCPI instruments were set to, put into the rack before the unit takes
  // its next input.
  void sync(int64_t now) {
    if (rack_ && rack_->sync(dut_.rack())) busy(now);
  }
  // Something happened on the line or in the unit at now.
  void busy(int64_t now) {
    if (!busy_) busy_since_ = now;
    busy_ = true;
    last_busy_ = now;
  }
  void check(int64_t now) {
    // The SCPI DMM answers with what the unit's DMM shows at every turn of the loop: a
    // reading, unlike the whole bench text, costs next to nothing.
    sync(now);
    if (dmm_) dmm_->publish_dmm(dut_.bench().dmm_volts());
    if (file_.on() && now >= actions_due_) {
      actions_due_ = now + kEveryMs;
      if (file_.take_actions(dut_)) busy(now);
    }
    if (!busy_ && published_once_) return;
    if (published_once_ && now - last_busy_ < kQuietMs && now - busy_since_ < kEveryMs) return;
    busy_ = false;
    published_once_ = true;
    dut_.next_output_ms(now);
    file_.publish(dut_);
    if (on_) print(now);
  }
  // When check next has something to do.
  int64_t next_ms() const {
    int64_t next = file_.on() ? actions_due_ : dutsim::kNeverMs;
    if (busy_) next = std::min({next, last_busy_ + kQuietMs, busy_since_ + kEveryMs});
    return next;
  }

 private:
  void print(int64_t now) {
    const std::string text = dut_.bench_text();
    if (text == last_) return;
    std::istringstream was(last_), is(text);
    for (std::string a, b; std::getline(is, b);) {
      if (!std::getline(was, a)) a.clear();
      if (a != b)
        std::fputs(plat::trace_line(now - start_, plat::kTraceMarker, "bench " + b).c_str(),
                   stdout);
    }
    last_ = text;
    std::fflush(stdout);
  }

  dutsim::Dut& dut_;
  int64_t start_;
  bool on_;
  dutsim::BenchFile file_;
  std::string last_ = "DMM not connected";
  bool busy_ = false;
  bool published_once_ = false;
  int64_t busy_since_ = 0;
  int64_t last_busy_ = 0;
  int64_t actions_due_ = 0;
  dutsim::RackLink* dmm_;
  dutsim::RackLink* rack_;
};

// Serves one client until it leaves, the unit drops the line, or end_ms passes.
void serve(int fd, const dutsim::Profile& profile, plat::Clock& clock, int64_t end_ms,
           bool verbose, dutsim::RackLink* dmm, dutsim::RackLink* rack) {
  const int64_t start = clock.now_ms();
  dutsim::Dut dut(profile, start);
  // With -v, what went over the line in the station's serial-trace form (times in ms
  // since the client connected).
  plat::SerialTrace trace;
  dutsim::ServerSession::Log log;
  if (verbose) {
    trace.attach(STDOUT_FILENO, "velkdut", 0);
    log = [&trace, start](int64_t ms, const std::string& what) { trace.event(ms - start, what); };
  }
  dutsim::ServerSession session(dut, start, log);
  if (verbose) {
    session.set_tap([&trace, start](int64_t ms, bool from_station, const uint8_t* d, size_t n) {
      if (from_station) {
        trace.sent(d, static_cast<int>(n), ms - start);
      } else {
        trace.received(d, static_cast<int>(n), ms - start);
      }
    });
    session.set_intake([start](int64_t ms, const std::string& what) { print_intake(ms - start, what); });
  }
  BenchWatch bench(dut, start, verbose, dmm, rack);
  std::vector<uint8_t> out;
  session.start(out);
  for (;;) {
    bench.check(clock.now_ms());
    trace.tick(clock.now_ms() - start);
    if (!send_all(fd, out)) return;
    out.clear();
    int64_t now = clock.now_ms();
    if (now >= end_ms) return;
    if (dut.dropped(now)) {
      if (log) log(now, "dropping the connection");
      return;
    }
    pollfd p{fd, static_cast<short>(session.takes_input(now) ? POLLIN : 0), 0};
    const int64_t wake = std::min({session.next_wake_ms(now), end_ms, bench.next_ms()});
    const int r = poll(&p, 1, poll_timeout(now, wake));
    if (r < 0 && errno != EINTR) return;
    now = clock.now_ms();
    if (r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      uint8_t buf[4096];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bench.sync(now);
      session.from_client(buf, static_cast<size_t>(n), now, out);
      bench.busy(now);
    } else {
      session.tick(now, out);
      if (!out.empty() || now >= session.next_wake_ms(now)) bench.busy(now);
    }
  }
}

// Data only, on a pseudo-terminal: a pty carries neither BREAK nor the modem lines, so
// the unit can never be cleared this way. The slave is kept open and raw here, so the
// line discipline neither echoes nor cooks, and a client may come and go.
int serve_pty(const dutsim::Profile& profile, plat::Clock& clock, int64_t end_ms, bool verbose,
              dutsim::RackLink* dmm, dutsim::RackLink* rack) {
  // Non-blocking: with no client reading, output is lost as on an unplugged cable
  // instead of stopping the unit.
  const int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
    std::perror("velkdut: pty");
    return 1;
  }
  const char* name = ptsname(m);
  const int s = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  termios t{};
  if (s < 0 || tcgetattr(s, &t) != 0) {
    std::perror("velkdut: pty slave");
    return 1;
  }
  cfmakeraw(&t);
  tcsetattr(s, TCSANOW, &t);
  std::printf("velkdut pty %s\n", name);
  std::fflush(stdout);

  const int64_t start = clock.now_ms();
  dutsim::Dut dut(profile, start);
  plat::SerialTrace trace;
  if (verbose) {
    trace.attach(STDOUT_FILENO, "velkdut", 0);
    dut.set_line_hook([start](int64_t ms, const std::string& line) {
      print_intake(ms - start, dutsim::intake_event(line));
    });
  }
  BenchWatch bench(dut, start, verbose, dmm, rack);
  for (;;) {
    int64_t now = clock.now_ms();
    bench.check(now);
    trace.tick(now - start);
    if (now >= end_ms) break;
    pollfd p{m, POLLIN, 0};
    const int64_t wake = std::min({dut.next_output_ms(now), end_ms, bench.next_ms()});
    const int r = poll(&p, 1, poll_timeout(now, wake));
    if (r < 0 && errno != EINTR) break;
    now = clock.now_ms();
    if (r > 0 && (p.revents & POLLIN)) {
      uint8_t buf[4096];
      const ssize_t n = read(m, buf, sizeof buf);
      if (n > 0) {
        bench.sync(now);
        trace.sent(buf, static_cast<int>(n), now - start);
        dut.receive(buf, static_cast<int>(n), now);
        bench.busy(now);
      }
    }
    uint8_t out[512];
    int n;
    while ((n = dut.take_output(out, sizeof out, now)) > 0) {
      bench.busy(now);
      trace.received(out, n, now - start);
      if (write(m, out, static_cast<size_t>(n)) < 0) break;
    }
  }
  close(s);
  close(m);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = plat::standard_options("velkdut", argc, argv, kUsage)) return *status;
  Options opt;
  if (!parse_args(argc, argv, &opt)) {
    usage();
    return 2;
  }
  dutsim::Profile profile;
  std::string err;
  if (!opt.profile.empty() && !dutsim::load_profile(opt.profile, &profile, &err)) {
    std::fprintf(stderr, "velkdut: %s\n", err.c_str());
    return 1;
  }

  plat::RealClock clock;
  const int64_t end_ms = opt.life_ms < 0 ? dutsim::kNeverMs : clock.now_ms() + opt.life_ms;
  dutsim::RackLink rack_link;
  dutsim::ScpiRackServer::Log scpi_log;
  if (opt.verbose)
    scpi_log = [](const std::string& line) {
      std::fputs(("velkdut SCPI " + line + "\n").c_str(), stdout);
      std::fflush(stdout);
    };
  dutsim::ScpiRackServer rack_server(rack_link, scpi_log);
  if (!opt.scpi_dmm.empty()) {
    int scpi_port = 0;
    dutsim::ScpiDmmFault scpi_fault;
    if (!dutsim::parse_scpi_dmm_option(opt.scpi_dmm, &scpi_port, &scpi_fault)) {
      usage();
      return 2;
    }
    if (!rack_server.listen_dmm(scpi_port, scpi_fault)) {
      std::fprintf(stderr, "velkdut: SCPI DMM: %s\n", rack_server.error().c_str());
      return 1;
    }
    std::printf("velkdut SCPI DMM on 127.0.0.1:%d\n", rack_server.dmm_port());
    std::fflush(stdout);
  }
  dutsim::RackLink* dmm = opt.scpi_dmm.empty() ? nullptr : &rack_link;
  for (int i = 0; i < 3; ++i) {
    if (opt.scpi_rack[i].empty()) continue;
    int port = 0;
    dutsim::ScpiFault fault;
    if (!dutsim::parse_scpi_option(opt.scpi_rack[i], &port, &fault)) {
      usage();
      return 2;
    }
    if (!rack_server.listen(kRackInstruments[i], port, fault)) {
      std::fprintf(stderr, "velkdut: SCPI %s\n", rack_server.error().c_str());
      return 1;
    }
    std::printf("velkdut SCPI %s on 127.0.0.1:%d\n", dutsim::rack_instrument_name(kRackInstruments[i]),
                rack_server.port(kRackInstruments[i]));
  }
  std::fflush(stdout);
  rack_server.start();
  dutsim::RackLink* rack = rack_server.any() ? &rack_link : nullptr;
  if (opt.pty) return serve_pty(profile, clock, end_ms, opt.verbose, dmm, rack);

  const int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ls < 0) {
    std::perror("velkdut: socket");
    return 1;
  }
  const int one = 1;
  setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(opt.port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || listen(ls, 1) < 0 ||
      getsockname(ls, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
    std::fprintf(stderr, "velkdut: cannot listen on 127.0.0.1:%d: %s\n", opt.port,
                 std::strerror(errno));
    return 1;
  }
  std::printf("velkdut listening on 127.0.0.1:%d\n", ntohs(addr.sin_port));
  std::fflush(stdout);

  while (clock.now_ms() < end_ms) {
    pollfd p{ls, POLLIN, 0};
    const int r = poll(&p, 1, poll_timeout(clock.now_ms(), end_ms));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    const int fd = accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (opt.verbose) std::printf("velkdut client connected\n");
    serve(fd, profile, clock, end_ms, opt.verbose, dmm, rack);
    close(fd);
    if (opt.verbose) std::printf("velkdut client gone\n");
    std::fflush(stdout);
    if (opt.once) break;
  }
  close(ls);
  return 0;
}
