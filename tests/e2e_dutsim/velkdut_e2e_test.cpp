// velkdut end to end: the program is started on port 0 with a bounded life, and a small
// RFC 2217 client talks to it over a real TCP socket. Every wait is for an event with a
// bounded time-out; nothing sleeps.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/serial/rfc2217_codec.h"
#include "tests/harness/velkdut_process.h"

namespace {

namespace rfc = plat::rfc2217;
constexpr int kTimeoutMs = 10000;

int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// velkdut as a child process, ended by its pid when the test is done.
class Server : public harness::VelkdutProcess {
 public:
  explicit Server(const std::string& profile_text, bool pty = false)
      : VelkdutProcess(options(profile_text, pty)) {}

  // Waits for a line of velkdut's output that contains text; returns it ("" on time-out).
  std::string wait_output(const std::string& text) { return wait_containing(text, kTimeoutMs); }
  // Everything it printed so far.
  std::string seen() const { return text(); }
  // The server's resident memory in kB, from /proc (-1 when it cannot be read).
  long resident_kb() const {
    std::ifstream in("/proc/" + std::to_string(pid()) + "/status");
    for (std::string l; std::getline(in, l);)
      if (l.rfind("VmRSS:", 0) == 0) return std::stol(l.substr(6));
    return -1;
  }

 private:
  static harness::VelkdutOptions options(const std::string& text, bool pty) {
    harness::VelkdutOptions o = harness::VelkdutOptions::on_text(VELKDUT_PATH, text);
    o.life_seconds = 30;
    o.pty = pty;
    return o;
  }
};

// A minimal RFC 2217 client on the shared codec.
class Client {
 public:
  bool connect_to(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    opts_.accept_local(rfc::kOptBinary);
    opts_.accept_remote(rfc::kOptBinary);
    opts_.accept_local(rfc::kOptComPort);
    opts_.accept_remote(rfc::kOptSga);
    opts_.accept_local(rfc::kOptSga);
    rfc::Bytes b;
    opts_.request_local(rfc::kOptBinary, b);
    opts_.request_remote(rfc::kOptBinary, b);
    opts_.request_local(rfc::kOptComPort, b);
    rfc::append_baudrate(b, 4800);
    rfc::append_com_port_byte(b, rfc::kSetControl, rfc::kFlowHardware);
    send_bytes(b);
    return pump_until([this] { return last(rfc::kSetControl) == rfc::kFlowHardware; });
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }

  void send_bytes(const rfc::Bytes& b) {
    size_t done = 0;
    while (done < b.size()) {
      const ssize_t n = send(fd_, b.data() + done, b.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void line(const std::string& s) {
    rfc::Bytes b;
    const std::string t = s + "\r\n";
    rfc::append_data(b, reinterpret_cast<const uint8_t*>(t.data()), t.size());
    send_bytes(b);
  }
  void control(uint8_t v) {
    rfc::Bytes b;
    rfc::append_com_port_byte(b, rfc::kSetControl, v);
    send_bytes(b);
  }

  // Reads until pred holds, the server closes, or the time-out passes.
  bool pump_until(const std::function<bool()>& pred, int timeout_ms = kTimeoutMs) {
    const int64_t end = wall_ms() + timeout_ms;
    while (!pred()) {
      const int64_t left = end - wall_ms();
      pollfd pf{fd_, POLLIN, 0};
      if (closed_ || left <= 0 || poll(&pf, 1, static_cast<int>(left)) <= 0) return false;
      uint8_t b[4096];
      const ssize_t n = recv(fd_, b, sizeof b, 0);
      if (n <= 0) {
        closed_ = true;
        return pred();
      }
      rfc::Bytes d, out;
      std::vector<rfc::Event> ev;
      dec_.feed(b, static_cast<size_t>(n), d, ev);
      data.append(d.begin(), d.end());
      for (const rfc::Event& e : ev) {
        rfc::ComPortMessage m;
        if (e.kind == rfc::Event::kNegotiation) opts_.received(e.verb, e.option, out);
        if (e.kind == rfc::Event::kSubnegotiation && e.com_port(m)) msgs_.push_back(m);
      }
      send_bytes(out);
    }
    return true;
  }
  bool wait_data(const std::string& text) {
    return pump_until([&] { return data.find(text) != std::string::npos; });
  }
  int last(uint8_t sub) const {
    for (auto it = msgs_.rbegin(); it != msgs_.rend(); ++it)
      if (it->sub_option == sub && it->from_server) return it->byte();
    return -1;
  }
  bool closed() const { return closed_; }
  // Sends data bytes as fast as the socket takes them, up to max bytes or until the
  // socket has taken nothing for idle_ms. Returns how many were taken.
  size_t flood(size_t max, int idle_ms) {
    const std::string chunk(65536, 'x');
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    size_t sent = 0;
    while (sent < max) {
      pollfd pf{fd_, POLLOUT, 0};
      if (poll(&pf, 1, idle_ms) <= 0) break;
      const ssize_t n = send(fd_, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return sent;
  }

  std::string data;

 private:
  int fd_ = -1;
  bool closed_ = false;
  rfc::Decoder dec_;
  rfc::Options opts_;
  std::vector<rfc::ComPortMessage> msgs_;
};

TEST(VelkdutE2e, DeviceClearInitAndSrqOverARealSocket) {
  Server server("");
  const int port = server.port();
  ASSERT_GT(port, 0);
  Client c;
  ASSERT_TRUE(c.connect_to(port));
  EXPECT_EQ(c.last(rfc::kNotifyModemstate) & rfc::kModemCts, rfc::kModemCts);

  // ON and OFF back to back hold the line for no time at all: not a device clear.
  c.control(rfc::kBreakOn);
  c.control(rfc::kBreakOff);
  c.line("STBYTE?");
  ASSERT_TRUE(c.wait_data("\n"));
  EXPECT_EQ(c.data, "STBYTE 0\r\n");
  c.data.clear();

  rfc::Bytes brk;
  rfc::append_command(brk, rfc::BRK);  // the server holds this one for 250 ms
  c.send_bytes(brk);
  ASSERT_TRUE(c.wait_data("DCL\r\n"));
  EXPECT_EQ(c.data, "DCL\r\n");
  c.data.clear();

  c.line("init");
  ASSERT_TRUE(c.wait_data(" STBYTE 66 "));
  c.line("EVENT?");
  ASSERT_TRUE(c.wait_data("EVENT 462\r\n"));
  EXPECT_EQ(c.data, " STBYTE 66 EVENT 462\r\n");
  EXPECT_NE(server.wait_output("EVENT?"), "");
  EXPECT_NE(server.seen().find("> init\\r\\n"), std::string::npos) << server.seen();
}

TEST(VelkdutE2e, RtsOffStopsOutputUntilItIsOnAgain) {
  // The CTS change at 1.5 s is an event that comes whatever RTS says: by then the reply
  // has long been due.
  Server server("cts_off = 1500 1600\n");
  Client c;
  ASSERT_TRUE(c.connect_to(server.port()));
  c.control(rfc::kRtsOff);
  c.line("calstatus?");
  ASSERT_TRUE(c.pump_until([&] {
    return (c.last(rfc::kNotifyModemstate) & (rfc::kModemDeltaCts | rfc::kModemCts)) ==
           rfc::kModemDeltaCts;
  }));
  EXPECT_EQ(c.data, "");
  c.control(rfc::kRtsOn);
  ASSERT_TRUE(c.wait_data("\n"));
  EXPECT_EQ(c.data, "CALSTATUS NORMAL\r\n");
}

TEST(VelkdutE2e, PacedReplyTakesItsCharacterTimes) {
  Server server("");
  Client c;
  ASSERT_TRUE(c.connect_to(server.port()));
  const int64_t t0 = wall_ms();
  c.line("srqmask?");
  ASSERT_TRUE(c.wait_data("\n"));
  const int64_t took = wall_ms() - t0;
  const std::string reply = "SRQMASK CALDUE:ON,EXWAR:ON,IDPROBE:ON,INWARN:ON,OPCMPL:ON,USER:ON\r\n";
  EXPECT_EQ(c.data, reply);
  // The server sends no byte before it is due, so this bound holds however slow the
  // machine is: the command's 10 characters and the reply's, at 2.083 ms each.
  EXPECT_GE(took, static_cast<int64_t>((10 + reply.size()) * 2.083) - 2);
}

// velkdut -v stamps a command line when the paced unit has taken in its last character
// (a character time of 10 bits at 4800 baud each, CR and LF included, from when its first
// byte came off the socket), not when the socket brought it: a 600-character line, more
// than velkdut reads ahead of the unit, sent at once.
TEST(VelkdutE2e, TheLogStampsALineWhenThePacedUnitHasTakenItIn) {
  Server server("");
  Client c;
  ASSERT_TRUE(c.connect_to(server.port()));
  std::string line = "mcalconstant ";
  for (int k = 0; line.size() < 595; ++k) line += std::to_string(k) + ":0.5,";
  line += "0:0.5";
  const int64_t sent = wall_ms();
  c.line(line);
  const std::string taken =
      server.wait_output("* line taken in (" + std::to_string(line.size()) + " characters)");
  const int64_t seen = wall_ms();
  ASSERT_NE(taken, "") << server.seen();
  // The line's first piece, stamped when velkdut read it off the socket.
  const std::string log = server.seen();
  const size_t first = log.find("> mcalconstant 0:0.5,");
  ASSERT_NE(first, std::string::npos) << log;
  const size_t start = log.rfind('\n', first);
  const int64_t read_ms = std::stoll(log.substr(start == std::string::npos ? 0 : start + 1));
  const int64_t taken_ms = std::stoll(taken);
  const int64_t chars = static_cast<int64_t>(line.size()) + 2;
  // The model counts 1/48000 s: a character is 100 of them, and the stamp is in whole ms.
  EXPECT_NEAR(taken_ms - read_ms, chars * 100 / 48, 1) << log;
  // However slow the machine, the stamp cannot be seen before the line could be in.
  EXPECT_GE(seen - sent, chars * 100 / 48 - 1);
}

// The stamp cuts no line of the trace: with the unit unpaced, the first line is taken in
// while velkdut already holds the first byte of the next one from the same read.
TEST(VelkdutE2e, TheIntakeStampLeavesTheLinesOfTheTraceWhole) {
  Server server("pacing = off\n");
  Client c;
  ASSERT_TRUE(c.connect_to(server.port()));
  rfc::Bytes b;
  const std::string two = "STBYTE?\r\nversion?main\r\n";
  rfc::append_data(b, reinterpret_cast<const uint8_t*>(two.data()), two.size());
  c.send_bytes(b);
  ASSERT_NE(server.wait_output("* line taken in (12 characters)"), "") << server.seen();
  EXPECT_NE(server.seen().find("> STBYTE?\\r\\n\n"), std::string::npos) << server.seen();
  EXPECT_NE(server.seen().find("> version?main\\r\\n\n"), std::string::npos) << server.seen();
}

// Output of a child process, read to its end within the time-out.
std::string run_and_read(const std::vector<std::string>& args) {
  return harness::ChildProcess(args).rest(2 * kTimeoutMs);
}

// The independent clients' interpreter, and whether it imports what a client needs.
constexpr const char* kPython = "/usr/bin/python3";
bool python_imports(const std::string& modules) {
  return access(kPython, X_OK) == 0 && run_and_read({kPython, "-c", "import " + modules}).empty();
}

TEST(VelkdutE2e, TalksToAnIndependentClient) {
  if (!python_imports("serial.rfc2217")) GTEST_SKIP() << "python3-serial is not installed";
  Server server("");
  const int port = server.port();
  ASSERT_GT(port, 0);
  const std::string out = run_and_read({kPython, PYSERIAL_CLIENT, std::to_string(port)});
  EXPECT_EQ(out,
            "cts: True\n"
            "version: b'VERSION MAIN:\"V2.8\"\\r\\n'\n"
            "srq: b' STBYTE 66 '\n"
            "event: b'EVENT 462\\r\\n'\n"
            "constants: b'MCALCONSTANT 136:205,137:4321\\r\\n'\n");
}

// The bench file is rewritten whole, so velkdut writes it once the line has gone quiet
// (or now and then while the station keeps talking), not at every exchange: 40 round
// trips that each move the DMM end in a handful of writes, the last one the unit's state.
TEST(VelkdutE2e, TheBenchFileIsWrittenWhenTheLineGoesQuietNotPerExchange) {
  char dir_template[] = "/tmp/velkdut-bench-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template, bench = dir + "/bench.txt";
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO), 0);
  // Read as they come: events left unread may be merged.
  int writes = 0;
  const auto count_writes = [&] {
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        const auto* e = reinterpret_cast<inotify_event*>(p);
        writes += e->len > 0 && std::string(e->name) == "bench.txt";
        p += sizeof(inotify_event) + e->len;
      }
    }
  };
  {
    Server server("pacing = off\nbench_file = " + bench + "\n");
    ASSERT_GT(server.port(), 0);
    Client c;
    ASSERT_TRUE(c.connect_to(server.port()));
    c.line("setcvr attn/gnd:0;setcvr attn/gnd:3");
    for (int i = 0; i < 40; ++i) {
      c.line(std::string("setcvr dac:") + (i % 2 ? "4095" : "0") + ";version?main");
      const std::string reply = "VERSION MAIN:\"V2.8\"\r\n";
      ASSERT_TRUE(c.pump_until([&] {
        size_t n = 0;
        for (size_t at = 0; (at = c.data.find(reply, at)) != std::string::npos; at += reply.size())
          ++n;
        return n == static_cast<size_t>(i + 1);
      }));
      count_writes();
    }
    const auto first_line = [&] {
      std::ifstream in(bench);
      std::string l;
      std::getline(in, l);
      return l;
    };
    const int64_t end = wall_ms() + kTimeoutMs;
    while (first_line() != "DMM 9.995117 V at the calibration voltage reference" &&
           wall_ms() < end) {
      poll(nullptr, 0, 10);
      count_writes();
    }
    EXPECT_EQ(first_line(), "DMM 9.995117 V at the calibration voltage reference");
  }
  count_writes();
  close(watch);
  EXPECT_GE(writes, 2);  // at the start, and the unit's last state
  EXPECT_LE(writes, 20) << "written " << writes << " times";
  std::filesystem::remove_all(dir);
}

// A client that floods the line is held off as RTS/CTS would hold a sender: velkdut
// leaves what the unit cannot take in the socket, so the client soon cannot send more and
// velkdut's memory stays flat (it used to take in gigabytes).
TEST(VelkdutE2e, FloodingClientIsHeldOffAndMemoryStaysFlat) {
  Server server("");
  Client c;
  ASSERT_TRUE(c.connect_to(server.port()));
  const long before_kb = server.resident_kb();
  ASSERT_GT(before_kb, 0);
  constexpr size_t kLimit = size_t{256} << 20;
  const size_t sent = c.flood(kLimit, 1000);
  EXPECT_LT(sent, size_t{64} << 20) << "the socket kept taking the flood";
  const long after_kb = server.resident_kb();
  EXPECT_LT(after_kb - before_kb, 32 * 1024) << "velkdut grew from " << before_kb << " kB";
}

TEST(VelkdutE2e, DroppedConnectionClosesTheSocket) {
  Server server("drop_at_ms = 300\n");
  Client c;
  ASSERT_TRUE(c.connect_to(server.port()));
  EXPECT_FALSE(c.pump_until([] { return false; }));
  EXPECT_TRUE(c.closed());
  EXPECT_NE(server.wait_output("dropping the connection"), "");
}

TEST(VelkdutE2e, ServesDataOnAPty) {
  Server server("", true);
  const std::string l = server.wait_output("velkdut pty ");
  ASSERT_FALSE(l.empty());
  const std::string path = l.substr(std::string("velkdut pty ").size());
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0) << path;
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  cfmakeraw(&t);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  const std::string q = "mcalconstant?137\r\n";
  ASSERT_EQ(write(fd, q.data(), q.size()), static_cast<ssize_t>(q.size()));
  std::string got;
  const int64_t end = wall_ms() + kTimeoutMs;
  while (got.find('\n') == std::string::npos && wall_ms() < end) {
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, static_cast<int>(end - wall_ms())) <= 0) break;
    char b[256];
    const ssize_t n = read(fd, b, sizeof b);
    if (n <= 0) break;
    got.append(b, static_cast<size_t>(n));
  }
  close(fd);
  EXPECT_EQ(got, "MCALCONSTANT 137:2345\r\n");
  EXPECT_NE(server.wait_output("mcalconstant?137"), "");
}

}  // namespace

// The rack's DMM as a SCPI instrument, checked by an independent client (pyvisa-py over
// a raw socket): identity, error queue, and readings that follow the unit's reference.
TEST(VelkdutE2e, ServesTheDmmToAnIndependentScpiClient) {
  if (!python_imports("pyvisa_py, serial.rfc2217"))
    GTEST_SKIP() << "python3-pyvisa-py or python3-serial is not installed";
  harness::VelkdutOptions o = harness::VelkdutOptions::on_text(VELKDUT_PATH, "pacing = off\n");
  o.life_seconds = 30;
  o.scpi_dmm = "0";
  harness::VelkdutProcess server(o);
  ASSERT_GT(server.dmm_port(), 0) << server.text();
  ASSERT_GT(server.port(), 0) << server.text();
  const std::string out = run_and_read(
      {kPython, PYVISA_CLIENT, std::to_string(server.dmm_port()), std::to_string(server.port())});
  EXPECT_EQ(out,
            "idn: VELK,SIMULATED DMM,0,1.0\n"
            "err: 0,\"No error\"\n"
            "err: -113,\"Undefined header\"\n"
            "err: 0,\"No error\"\n"
            "plus: 9.9951\n"
            "minus: -10.0000\n"
            "err: 0,\"No error\"\n");
}

// The rack's counter, RF synthesizer and time-mark generator as SCPI instruments, checked
// by the same independent client: identities, error queues, settings read back, the
// counter counting what the rack feeds, and velkdut's bench following the synthesizer.
TEST(VelkdutE2e, ServesTheRacksInstrumentsToAnIndependentScpiClient) {
  if (!python_imports("pyvisa_py, serial.rfc2217"))
    GTEST_SKIP() << "python3-pyvisa-py or python3-serial is not installed";
  harness::VelkdutOptions o = harness::VelkdutOptions::on_text(VELKDUT_PATH, "pacing = off\n");
  o.life_seconds = 30;
  o.scpi_counter = o.scpi_synth = o.scpi_tmg = "0";
  harness::VelkdutProcess server(o);
  for (const char* which : {"counter", "synth", "tmg"})
    ASSERT_GT(server.rack_port(which), 0) << which << "\n" << server.text();
  ASSERT_GT(server.port(), 0) << server.text();
  const std::string out = run_and_read(
      {kPython, PYVISA_RACK_CLIENT, std::to_string(server.rack_port("counter")),
       std::to_string(server.rack_port("synth")), std::to_string(server.rack_port("tmg")),
       std::to_string(server.port())});
  EXPECT_EQ(out,
            "counter idn: VELK,SIMULATED COUNTER,0,1.0\n"
            "counter err: 0,\"No error\"\n"
            "synth idn: VELK,SIMULATED RF SYNTHESIZER,0,1.0\n"
            "synth err: 0,\"No error\"\n"
            "tmg idn: VELK,SIMULATED TIME MARK GENERATOR,0,1.0\n"
            "tmg err: 0,\"No error\"\n"
            "synth: +1.000000000E+08;+7.000000000E-01;1\n"
            "synth err: 0,\"No error\"\n"
            "counter: 100000000\n"
            "unit: MCALCONSTANT 137:2345\n"
            "tmg: +1.000000000E-04;+1.000000000E+04\n"
            "counter: 10000\n"
            "counter input: DC;+5.000000000E+01\n"
            "synth err: -222,\"Data out of range\"\n");
  // velkdut's own bench: the rack the unit sees took the synthesizer's settings.
  EXPECT_TRUE(server.read_until("bench rf_freq 100000000.000 Hz", 10000)) << server.text();
  EXPECT_TRUE(server.read_until("bench rf_ampl 0.7000 V RMS", 10000)) << server.text();
  EXPECT_NE(server.text().find("velkdut SCPI synth < FREQ 100 MHZ"), std::string::npos);
}

