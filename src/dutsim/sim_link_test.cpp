// The simulated DUT behind plat::SerialLink, driven the way the station drives a link:
// through the host's wait point on a virtual clock.
#include "dutsim/sim_link.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "dutsim/bench.h"
#include "dutsim/dut.h"
#include "platform/clocks.h"
#include "platform/fake_terminal.h"
#include "platform/host.h"

namespace dutsim {
namespace {

class SimLinkTest : public testing::Test {
 protected:
  SimLinkTest()
      : host_(std::make_unique<plat::VirtualClock>(), std::make_unique<plat::FakeTerminal>()) {
    plat::set_host(&host_);
  }
  ~SimLinkTest() override { plat::set_host(nullptr); }

  bool open(const std::string& profile_text) {
    std::string path;
    if (!profile_text.empty()) {
      path = testing::TempDir() + "dutsim_sim_link_test.txt";
      std::ofstream(path) << profile_text;
    }
    std::string err;
    link_ = make_sim_link(host_.clock(), path, &err);
    EXPECT_TRUE(link_) << err;
    if (link_) host_.set_serial(link_.get());
    return link_ != nullptr;
  }

  int64_t now() { return host_.clock().now_ms(); }

  int send(const std::string& line, int64_t deadline_ms = plat::kNever) {
    const std::string s = line + "\r\n";
    return link_->write(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()),
                        deadline_ms);
  }

  // One reply line without its CR LF and with SRQ announcements taken out (counted in
  // srqs_), as the station's reader takes it; "<timeout>" after 30 s without a byte,
  // "<lost>" on a failed read.
  std::string line() {
    std::string s = raw_line();
    size_t at;
    while ((at = s.find(" STBYTE ")) != std::string::npos) {
      const size_t end = s.find(' ', at + 8);
      if (end == std::string::npos) break;
      s.erase(at, end + 1 - at);
      ++srqs_;
    }
    return s;
  }

  std::string raw_line() {
    std::string s;
    for (;;) {
      uint8_t b;
      const int n = link_->read(&b, 1);
      if (n < 0) return "<lost>";
      if (n == 1) {
        if (b == '\n') return s;
        if (b != '\r') s.push_back(static_cast<char>(b));
        continue;
      }
      if (host_.wait(plat::kWaitSerial, now() + 30000) == plat::Woke::kTimeout) return "<timeout>";
    }
  }

  plat::Host host_;
  int srqs_ = 0;
  std::unique_ptr<plat::SerialLink> link_;
};

TEST_F(SimLinkTest, DeviceClearInitAndPollingOnVirtualTime) {
  ASSERT_TRUE(open(""));
  ASSERT_EQ(link_->send_break(5), 0);
  EXPECT_EQ(now(), 50);  // the BREAK itself takes its time
  EXPECT_EQ(line(), "DCL");
  ASSERT_EQ(send("init"), 6);
  int polls = 0;
  std::string ev;
  do {
    ASSERT_LT(++polls, 100);
    ASSERT_EQ(send("STBYTE?"), 9);
    const std::string st = line();
    ASSERT_EQ(st.rfind("STBYTE ", 0), 0u) << st;
    ASSERT_EQ(send("EVENT?"), 8);
    ev = line();
  } while (ev != "EVENT 462");
  EXPECT_EQ(srqs_, 1);
  EXPECT_GE(now(), 850);  // init takes 800 ms on the default unit
  EXPECT_LT(now(), 1100);
}

TEST_F(SimLinkTest, ReadsNothingBeforeTheReplyIsDue) {
  ASSERT_TRUE(open(""));
  ASSERT_EQ(send("version?main"), 14);
  uint8_t buf[64];
  EXPECT_EQ(link_->read(buf, sizeof buf), 0);
  const int64_t due = link_->input_ready_at_ms();
  EXPECT_GT(due, now());
  EXPECT_EQ(line(), "VERSION MAIN:\"V2.8\"");
  EXPECT_EQ(link_->input_ready_at_ms(), plat::kNever);
}

TEST_F(SimLinkTest, RtsOffHoldsTheReply) {
  ASSERT_TRUE(open(""));
  ASSERT_EQ(link_->set_rts(false), 0);
  ASSERT_EQ(send("calstatus?"), 12);
  EXPECT_EQ(host_.wait(plat::kWaitSerial, 5000), plat::Woke::kTimeout);
  uint8_t buf[64];
  EXPECT_EQ(link_->read(buf, sizeof buf), 0);
  ASSERT_EQ(link_->set_rts(true), 0);
  EXPECT_EQ(line(), "CALSTATUS NORMAL");
  EXPECT_GE(now(), 5000);
}

TEST_F(SimLinkTest, WriteWaitsForCtsUntilItsDeadline) {
  ASSERT_TRUE(open("cts_off = 0 300\n"));
  EXPECT_EQ(link_->cts(), 0);
  EXPECT_EQ(send("STBYTE?", 100), -1);
  EXPECT_NE(link_->error().find("CTS"), std::string::npos);
  EXPECT_EQ(now(), 100);
  EXPECT_EQ(send("STBYTE?", 1000), 9);
  EXPECT_EQ(now(), 300);
  EXPECT_EQ(link_->cts(), 1);
  EXPECT_EQ(line(), "STBYTE 0");
}

// bench/sequence: with VELKSIM_TIMES=FILE the link appends, when it goes, the time spent
// inside its calls and their count (never more than the link's life). Without the
// variable nothing is written.
TEST_F(SimLinkTest, VelksimTimesSumsTheTimeInsideTheLinksCallsWhenItGoes) {
  const std::string file = testing::TempDir() + "dutsim_sim_link_times.txt";
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "VELKSIM_TIMES set" : "VELKSIM_TIMES unset");
    std::remove(file.c_str());
    if (on) setenv("VELKSIM_TIMES", file.c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(open(""));
    unsetenv("VELKSIM_TIMES");
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(send("mcalconstant?137"), 18);
      EXPECT_EQ(line(), "MCALCONSTANT 137:2345");
    }
    host_.set_serial(nullptr);
    link_.reset();
    const double life = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(file);
    double seconds = -1;
    unsigned long long calls = 0;
    if (!on) {
      EXPECT_FALSE(in.is_open());
      continue;
    }
    ASSERT_TRUE(in >> seconds >> calls);
    EXPECT_GT(seconds, 0);
    EXPECT_LE(seconds, life);
    EXPECT_GE(calls, 3u + 3u * 21u);  // at least the writes and a read per reply byte
    std::string more;
    EXPECT_FALSE(in >> more) << "one line per link";
  }
}

TEST_F(SimLinkTest, DroppedConnectionFailsEveryCall) {
  ASSERT_TRUE(open("drop_at_ms = 2000\n"));
  EXPECT_EQ(send("STBYTE?"), 9);
  EXPECT_EQ(line(), "STBYTE 0");
  EXPECT_EQ(link_->input_ready_at_ms(), 2000);  // the drop wakes a waiting reader
  EXPECT_EQ(line(), "<lost>");
  EXPECT_EQ(now(), 2000);
  EXPECT_NE(link_->error().find("dropped"), std::string::npos);
  EXPECT_EQ(send("STBYTE?"), -1);
  EXPECT_EQ(link_->send_break(5), -1);
  EXPECT_EQ(link_->set_rts(true), -1);
  EXPECT_EQ(link_->cts(), -1);
}

TEST_F(SimLinkTest, SilentUnitTimesOutAndOverrunsReachTheStation) {
  ASSERT_TRUE(open("overrun = 1\n"));
  EXPECT_EQ(send("STBYTE?"), 9);
  EXPECT_EQ(line(), "STBYT 0");
  EXPECT_EQ(link_->take_overruns(), 1);

  ASSERT_TRUE(open("silence = on\n"));
  EXPECT_EQ(send("STBYTE?"), 9);
  EXPECT_EQ(line(), "<timeout>");
}

// The A to D reading is two channels read one after the other: a turn of R1580 taken
// between them would show a reading that is half before and half after it. The operator's
// turn is taken at the first exchange after the station has waited for a key.
TEST_F(SimLinkTest, TurnsAreTakenAfterTheStationWaitedForTheOperator) {
  const std::string bench = testing::TempDir() + "dutsim_sim_link_bench.txt";
  ASSERT_TRUE(open("pacing = off\nbench_file = " + bench + "\n"));
  auto r1580 = [&] { return sim_link_bench(*link_)->trimmer("R1580"); };
  const double before = r1580();
  std::ofstream(bench + ".turn") << "R1580 1\n";
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(send("version?main"), 14);
    EXPECT_EQ(line(), "VERSION MAIN:\"V2.8\"");
    EXPECT_EQ(r1580(), before) << "taken while the station has not turned to the operator";
  }
  host_.wait(plat::kWaitKey, now() + 10);
  ASSERT_EQ(send("version?main"), 14);
  EXPECT_EQ(r1580(), before + 1);
  EXPECT_FALSE(std::ifstream(bench + ".turn")) << "taken once";
  std::remove(bench.c_str());
}

// With pacing the station shows its prompt while its last command is still on the line;
// the bench file shows what the unit shows once it has taken it in, and is not rewritten
// per exchange.
TEST_F(SimLinkTest, TheBenchIsPublishedWhenTheStationTurnsToTheOperator) {
  const std::string bench = testing::TempDir() + "dutsim_sim_link_paced_bench.txt";
  std::remove(bench.c_str());
  ASSERT_TRUE(open("bench_file = " + bench + "\n"));
  const auto first_line = [&] {
    std::ifstream in(bench);
    std::string l;
    std::getline(in, l);
    return l;
  };
  EXPECT_EQ(first_line(), "DMM not connected");
  const std::string set_up = "setcvr attn/gnd:0;setcvr attn/gnd:3;setcvr dac:0";
  const int64_t sent_at = now();
  ASSERT_EQ(send(set_up), static_cast<int>(set_up.size()) + 2);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(send("version?main"), 14);
    EXPECT_EQ(line(), "VERSION MAIN:\"V2.8\"");
  }
  ASSERT_EQ(send("setcvr dac:4095"), 17);
  EXPECT_EQ(first_line(), "DMM not connected") << "published per exchange";
  // The prompt is shown while "setcvr dac:4095" is on the line (17 characters).
  const int64_t shown_at = now();
  plat::ScreenImage screen;
  const std::string text = "Adjust CVR OFFSET R330.";
  for (size_t i = 0; i < text.size(); ++i) screen.cells[5][i].ch = text[i];
  host_.show(screen);
  EXPECT_EQ(first_line(), "DMM 9.995117 V at the calibration voltage reference");
  // While the station waits for a key the link asks to be called again after 100 ms of
  // real time (for the person's actions), not sooner: the wait must not spin.
  EXPECT_EQ(link_->attend(nullptr, true), 100);
  host_.wait(plat::kWaitKey, now() + 10);  // the prompt: the lines the screen names
  std::ifstream in(bench);
  std::string last;
  for (std::string l; std::getline(in, l);) last = l;
  EXPECT_EQ(last, "[screen] R330");     // the lines the screen names
  EXPECT_GE(now(), shown_at + 17 * 2);  // time moved on until the unit had it
  EXPECT_LT(now(), shown_at + 17 * 3);
  EXPECT_GT(shown_at, sent_at);
  std::remove(bench.c_str());
}

TEST(SimLinkProfile, BadProfileGivesNoLinkAndSaysWhy) {
  plat::VirtualClock clock;
  const std::string path = testing::TempDir() + "dutsim_bad_profile.txt";
  std::ofstream(path) << "model = 58604\nspeed = fast\n";
  std::string err;
  EXPECT_EQ(make_sim_link(clock, path, &err), nullptr);
  EXPECT_NE(err.find("line 2"), std::string::npos) << err;
  EXPECT_EQ(make_sim_link(clock, path + ".missing", &err), nullptr);
  EXPECT_NE(err.find("cannot be read"), std::string::npos) << err;
}

// A line to 127.0.0.1:port and, when asked, its answer (real time: the instrument runs
// in a thread of its own; bounded by 5 s).
std::string scpi(int fd, const std::string& line, bool answer) {
  const std::string out = line + "\n";
  if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
    return "<send>";
  if (!answer) return "";
  std::string in;
  while (in.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return "<timeout>";
    char buf[256];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return "<closed>";
    in.append(buf, static_cast<size_t>(n));
  }
  return in.substr(0, in.find('\n'));
}

// The in-process unit serves the rack's synthesizer when its profile asks: a setting the
// instrument acknowledged is what the unit's rack holds at the station's next DUT command.
TEST_F(SimLinkTest, ServesTheRacksSynthesizerWhenTheProfileAsks) {
  ASSERT_TRUE(open("pacing = off\nscpi.synth = 0\n"));
  const int port = sim_link_scpi_port(*link_, "synth");
  ASSERT_GT(port, 0);
  EXPECT_EQ(sim_link_scpi_port(*link_, "counter"), 0);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(scpi(fd, "*IDN?", true), "VELK,SIMULATED RF SYNTHESIZER,0,1.0");
  scpi(fd, "FREQ 500 MHZ", false);
  scpi(fd, "VOLT 0.7 VRMS", false);
  EXPECT_EQ(scpi(fd, "SYST:ERR?", true), "0,\"No error\"");
  ASSERT_EQ(send("mcalconstant?137"), 18);
  Dut* dut = sim_link_dut(*link_);
  ASSERT_TRUE(dut);
  EXPECT_DOUBLE_EQ(dut->rack().synth_hz(), 500e6);
  EXPECT_DOUBLE_EQ(dut->rack().synth_volts_rms(), 0.7);
  close(fd);
}

TEST_F(SimLinkTest, AProfilesScpiLineMustNameAPort) {
  std::string path = testing::TempDir() + "dutsim_sim_link_scpi.txt";
  std::ofstream(path) << "scpi.tmg = loud\n";
  std::string err;
  EXPECT_FALSE(make_sim_link(host_.clock(), path, &err));
  EXPECT_NE(err.find("scpi.tmg = PORT"), std::string::npos) << err;
}

}  // namespace
}  // namespace dutsim
