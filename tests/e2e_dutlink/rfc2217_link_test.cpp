// Rfc2217Link against an independent RFC 2217 server (python3-serial's PortManager in
// front of a scripted device): settings, data with 0xFF, BREAK length, RTS, CTS and the
// loss of the connection, all as the far end saw them.
#include "platform/serial/rfc2217_link.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "e2e_dutlink/link_support.h"

namespace {

// Runs Rfc2217Link over real loopback sockets and compares what the link reports with what the far
// end saw. The fixture starts a scripted peer, learns its port from its output and connects; its
// tests then act through the link and read the peer's printed lines. The remaining tests use no
// script: they check refused connections and URL parsing, or play the server with a socket and a
// thread that sends the line-setting acknowledgements unasked. Those threads share state with the
// test body, so each is joined before what it uses goes away.
class Rfc2217PeerTest : public ::testing::Test, protected NetLink {
 protected:
  // A skip or a failed ASSERT here keeps the test body from running, so the bodies may use link_
  // and peer_ without checking them.
  void SetUp() override {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 missing";
    peer_ = std::make_unique<harness::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", VELK_PEER_SCRIPT, "20"});
    const std::string line = peer_->wait_for("port ");
    ASSERT_FALSE(line.empty()) << "the peer did not start";
    // The digits start after the five characters of the prefix: "port 40001" gives 40001.
    port_ = std::stoi(line.substr(5));
    std::string error;
    link_ = plat::Rfc2217Link::connect("127.0.0.1", port_, clock_, error);
    ASSERT_TRUE(link_) << error;
  }

  // Destroyed before link_, which lives in the NetLink base.
  std::unique_ptr<harness::ChildProcess> peer_;
  int port_ = 0;
};

TEST_F(Rfc2217PeerTest, LineSettingsAreAcknowledged) {
  EXPECT_EQ(peer_->wait_for("baud "), "baud 4800");
  EXPECT_EQ(link_->acked_baudrate(), 4800u);
  EXPECT_EQ(link_->acked_datasize(), 8);
  // RFC 2217 codes, not counts: parity 1 is none and stop size 1 is one stop bit, so with 8 data
  // bits this is 8N1.
  EXPECT_EQ(link_->acked_parity(), 1);
  EXPECT_EQ(link_->acked_stopsize(), 1);
}

// A server that vanishes without closing must still end the connection: keep-alive
// probes and a limit on unacknowledged data are asked of the kernel.
TEST_F(Rfc2217PeerTest, SilentlyVanishedServerIsNoticedByTheKernel) {
  auto get = [&](int level, int name) {
    int value = 0;
    socklen_t len = sizeof value;
    EXPECT_EQ(getsockopt(link_->fd(), level, name, &value, &len), 0) << name;
    return value;
  };
  EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 1);
  // Keep-alive times are in seconds: the first probe after 10 idle, further ones 2 apart, with 3
  // unanswered probes allowed.
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPIDLE), 10);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPINTVL), 2);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPCNT), 3);
  // In milliseconds, unlike the keep-alive values. It bounds data sent but never acknowledged, a
  // state in which the connection is not idle.
  EXPECT_EQ(get(IPPROTO_TCP, TCP_USER_TIMEOUT), 20000);
}

TEST_F(Rfc2217PeerTest, DataBothWaysWithIacEscaping) {
  ASSERT_TRUE(send("PING\r\n"));
  EXPECT_EQ(peer_->wait_for("line "), "line PING");
  // 0xFF is Telnet's IAC and travels doubled; the link must hand back a single one.
  EXPECT_EQ(read_until("\r\n"), std::string("PONG\xff\r\n"));
  // The literal is split because \xffB would be read as one hexadecimal escape.
  ASSERT_TRUE(send(std::string("A\xff" "B\r\n")));
  // The peer prints the byte as the four characters \xff. Seeing it once shows that the doubling
  // was undone at the far end.
  EXPECT_EQ(peer_->wait_for("line "), "line A\\xffB");
}

TEST_F(Rfc2217PeerTest, BreakLastsAtLeastTwentyMilliseconds) {
  ASSERT_EQ(link_->send_break(2), 0);
  EXPECT_EQ(peer_->wait_for("break on"), "break on");
  const std::string off = peer_->wait_for("break off ");
  ASSERT_FALSE(off.empty());
  // "break off 23" gives 23, the text after ten characters. Only a lower bound is checked, since a
  // busy machine may stretch the break.
  EXPECT_GE(std::stoi(off.substr(10)), 20) << off;
}

TEST_F(Rfc2217PeerTest, RtsFollowsTheRing) {
  ASSERT_EQ(link_->set_rts(false), 0);
  EXPECT_EQ(peer_->wait_for("rts off"), "rts off");
  ASSERT_EQ(link_->set_rts(true), 0);
  EXPECT_EQ(peer_->wait_for("rts on"), "rts on");
}

TEST_F(Rfc2217PeerTest, CtsFromModemStateNotices) {
  EXPECT_EQ(link_->cts(), 1);
  ASSERT_TRUE(send("CTSOFF\r\n"));
  // No 0x01 is expected, so each read_until simply keeps reading for up to 50 ms before CTS is
  // looked at again.
  int64_t end = wall_ms() + 3000;
  while (link_->cts() == 1 && wall_ms() < end) read_until("\x01", 50);
  EXPECT_EQ(link_->cts(), 0);
  // This second wait does not read from the link, so the change back to 1 has to come through
  // cts() itself.
  end = wall_ms() + 3000;
  while (link_->cts() == 0 && wall_ms() < end) poll(nullptr, 0, 20);
  EXPECT_EQ(link_->cts(), 1);
}

TEST_F(Rfc2217PeerTest, ClosedConnectionIsALostLink) {
  ASSERT_TRUE(send("BYE\r\n"));
  // The text does not come; the read ends as soon as the link is lost, or after 3 s.
  read_until("never", 3000);
  uint8_t buf[8];
  EXPECT_EQ(link_->read(buf, sizeof buf), -1);
  EXPECT_NE(link_->error().find("closed"), std::string::npos) << link_->error();
  EXPECT_EQ(link_->write(buf, 1, clock_.now_ms() + 1000), -1);
  // A lost link answers -1, distinct from CTS off (0), rather than the last state known.
  EXPECT_EQ(link_->cts(), -1);
}

TEST(Rfc2217Connect, RefusedAndMalformed) {
  plat::RealClock clock;
  std::string error;
  const int port = free_loopback_port();
  ASSERT_NE(port, 0);
  EXPECT_FALSE(plat::Rfc2217Link::connect("127.0.0.1", port, clock, error));
  EXPECT_EQ(error, "127.0.0.1:" + std::to_string(port) + ": Connection refused");

  struct UrlCase {
    const char* url;
    bool ok;
    const char* host;
    int port;
  };
  // Brackets around an IPv6 address are stripped from the host. The refused ones lack a port or
  // host, exceed 65535, have trailing characters after the number, or name another scheme.
  const UrlCase cases[] = {
      {"rfc2217://127.0.0.1:7777", true, "127.0.0.1", 7777},
      {"rfc2217://dut-server:2217", true, "dut-server", 2217},
      {"rfc2217://[::1]:99", true, "::1", 99},
      {"rfc2217://host", false, "", 0},
      {"rfc2217://host:", false, "", 0},
      {"rfc2217://:80", false, "", 0},
      {"rfc2217://host:70000", false, "", 0},
      {"rfc2217://host:12a", false, "", 0},
      {"tcp://host:1", false, "", 0},
  };
  for (const UrlCase& c : cases) {
    std::string host;
    int p = 0;
    EXPECT_EQ(plat::Rfc2217Link::parse_url(c.url, host, p), c.ok) << c.url;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.url;
      EXPECT_EQ(p, c.port) << c.url;
    }
  }
}

TEST(Rfc2217Connect, SilentServerIsNotAcceptedAsASerialServer) {
  plat::RealClock clock;
  // Nobody accepts, yet the kernel completes the TCP handshake for a listening socket. The
  // connection itself therefore succeeds, and only the set-up time-out can end the attempt.
  const LoopbackSocket silent(true);
  ASSERT_NE(silent.port(), 0);
  std::string error;
  plat::Rfc2217Options o;
  o.setup_timeout_ms = 300;
  EXPECT_FALSE(plat::Rfc2217Link::connect("127.0.0.1", silent.port(), clock, error, o));
  EXPECT_NE(error.find("no RFC 2217 answer"), std::string::npos) << error;
}

// A serial server that acknowledges other line settings than the unit's 4800 8N1 (its
// port fixed at another speed or framing) is refused, naming what it acknowledged (short
// enough that the station's error line shows it whole after the server's place).
TEST(Rfc2217Connect, ServerThatAcknowledgesOtherLineSettingsIsRefused) {
  namespace r = plat::rfc2217;
  struct Case {
    uint32_t baud;
    uint8_t datasize, parity, stopsize;
    const char* named;  // null: accepted
  } cases[] = {
      {4800, 8, r::kParityNone, r::kStop1, nullptr},
      {9600, 8, r::kParityNone, r::kStop1, "9600 8N1"},
      {4800, 7, r::kParityEven, r::kStop1, "4800 7E1"},
      {4800, 8, r::kParityNone, r::kStop2, "4800 8N2"},
      {4800, 8, r::kParityOdd, r::kStop15, "4800 8O1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named ? c.named : "4800 8N1");
    const LoopbackSocket server(true);
    ASSERT_NE(server.port(), 0);
    // The thread holds references to this iteration's server and case, so it must be joined before
    // the iteration ends.
    std::thread peer([&] {
      pollfd a{server.fd(), POLLIN, 0};
      if (poll(&a, 1, 5000) != 1) return;
      const int fd = accept(server.fd(), nullptr, nullptr);
      if (fd < 0) return;
      r::Bytes acks;
      r::append_baudrate(acks, c.baud, true);
      r::append_com_port_byte(acks, r::kSetDatasize, c.datasize, true);
      r::append_com_port_byte(acks, r::kSetParity, c.parity, true);
      r::append_com_port_byte(acks, r::kSetStopsize, c.stopsize, true);
      // Without MSG_NOSIGNAL, a client that has already left could raise SIGPIPE and end the whole
      // test program.
      if (send(fd, acks.data(), acks.size(), MSG_NOSIGNAL) >= 0) {
        // Until the client leaves.
        uint8_t buf[256];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 5000) == 1 && read(fd, buf, sizeof buf) > 0) {
        }
      }
      close(fd);
    });
    plat::RealClock clock;
    std::string error;
    {
      // The link lives only in this block: its end lets the peer's read loop finish, where
      // otherwise join() would wait out the 5 s poll.
      std::unique_ptr<plat::Rfc2217Link> link =
          plat::Rfc2217Link::connect("127.0.0.1", server.port(), clock, error);
      if (c.named == nullptr) {
        EXPECT_NE(link, nullptr) << error;
      } else {
        EXPECT_EQ(link, nullptr);
        EXPECT_EQ(error, "127.0.0.1:" + std::to_string(server.port()) + ": line " + c.named +
                             ", not 4800 8N1");
      }
    }
    peer.join();
  }
}

}  // namespace

namespace {

// A server that acknowledges the line settings and then takes nothing until told to,
// decoding what it finally reads.
class StalledServer {
 public:
  StalledServer() : socket_(true) {
    const int small = 4096;
    // Set on the listening socket before any connection, because the accepted socket inherits it;
    // the small buffer makes the client's writes stall early.
    setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Started in the body, not the initializer list, because run() uses members declared after
    // thread_.
    thread_ = std::thread([this] { run(); });
  }
  ~StalledServer() {
    // Releases run() if it is still stalling. peer_ is closed only after the join, since run()
    // reads from it until then.
    drain_ = true;
    thread_.join();
    if (peer_ >= 0) close(peer_);
  }
  int port() const { return socket_.port(); }
  void start_reading() { drain_ = true; }
  // The data decoded once reading started, when want bytes came or 10 s passed.
  std::string data(size_t want) {
    const int64_t end = wall_ms() + 10000;
    while (wall_ms() < end) {
      {
        // Held only for the look at the size; keeping it through the pause below would block run()
        // from appending.
        std::lock_guard<std::mutex> lock(mutex_);
        if (data_.size() >= want) break;
      }
      poll(nullptr, 0, 10);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return std::string(data_.begin(), data_.end());
  }

 private:
  void run() {
    pollfd a{socket_.fd(), POLLIN, 0};
    if (poll(&a, 1, 5000) != 1) return;
    peer_ = accept(socket_.fd(), nullptr, nullptr);
    if (peer_ < 0) return;
    namespace r = plat::rfc2217;
    r::Bytes acks;
    r::append_baudrate(acks, 4800, true);
    r::append_com_port_byte(acks, r::kSetDatasize, 8, true);
    r::append_com_port_byte(acks, r::kSetParity, r::kParityNone, true);
    r::append_com_port_byte(acks, r::kSetStopsize, r::kStop1, true);
    if (send(peer_, acks.data(), acks.size(), MSG_NOSIGNAL) < 0) return;
    // One deadline covers both the stall and the reading, so a late start_reading() leaves less
    // time to drain.
    const int64_t end = wall_ms() + 20000;
    while (!drain_ && wall_ms() < end) poll(nullptr, 0, 10);
    // One decoder for all reads: a doubled 0xFF may be split between two of them.
    r::Decoder decoder;
    while (wall_ms() < end) {
      pollfd p{peer_, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      uint8_t buf[4096];
      const ssize_t n = read(peer_, buf, sizeof buf);
      if (n <= 0) return;
      r::Bytes data;
      std::vector<r::Event> events;
      decoder.feed(buf, static_cast<size_t>(n), data, events);
      std::lock_guard<std::mutex> lock(mutex_);
      data_.insert(data_.end(), data.begin(), data.end());
    }
  }

  LoopbackSocket socket_;
  std::thread thread_;
  std::atomic<bool> drain_{false};
  int peer_ = -1;
  std::mutex mutex_;
  plat::rfc2217::Bytes data_;
};

// A data write that waits for room lets the station look at its keys (where a break may
// unwind it); what it had not sent goes first with the next write, so the server decodes
// exactly the data, 0xFF bytes included, with no Telnet sequence cut in two.
TEST(Rfc2217Stalled, BreakInDuringAWriteKeepsTheStreamWhole) {
  StalledServer server;
  ASSERT_NE(server.port(), 0);
  plat::RealClock clock;
  int looks = 0;
  bool break_in = false;
  plat::Rfc2217Options options;
  // Called from inside write(), so the exception unwinds through the link's own code.
  options.while_waiting = [&] {
    ++looks;
    if (break_in) throw std::runtime_error("break");
  };
  std::string error;
  auto link = plat::Rfc2217Link::connect("127.0.0.1", server.port(), clock, error, options);
  ASSERT_TRUE(link) << error;
  const int small = 4096;
  setsockopt(link->fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);

  // 262144 bytes, of which every seventh, 37450 in all, is 0xFF: 299594 bytes once doubled, far
  // more than the two small buffers hold.
  std::string first(1 << 18, 'a');
  for (size_t i = 0; i < first.size(); i += 7) first[i] = '\xff';
  const std::string second(1 << 16, 'b');
  const std::string last = "END\r\n";
  auto write = [&](const std::string& text, int ms) {
    return link->write(reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<int>(text.size()), clock.now_ms() + ms);
  };
  // The time-out gives -1, but the unsent rest stays with the link and still goes out later;
  // sending the text again would duplicate it.
  EXPECT_EQ(write(first, 400), -1);
  EXPECT_GE(looks, 2);
  break_in = true;
  EXPECT_THROW(write(second, 30000), std::runtime_error);
  // Cleared before the last write, which may also have to wait and would otherwise throw.
  break_in = false;
  server.start_reading();
  // The result counts only this call's 5 bytes, though the leftovers of both earlier writes go
  // ahead of them.
  EXPECT_EQ(write(last, 10000), static_cast<int>(last.size())) << link->error();
  const std::string all = first + second + last;
  const std::string got = server.data(all.size());
  EXPECT_EQ(got.size(), all.size());
  // A plain truth check keeps a mismatch from printing both strings of 327685 bytes.
  EXPECT_TRUE(got == all) << "the decoded stream differs from the data written";
}

}  // namespace
