// Interoperability of the network link with a widely used serial device server:
// ser2net serving one end of a socat pty pair on 127.0.0.1, the test playing the DUT on
// the other end. Ptys carry data only, so this checks negotiation, acknowledgements,
// data both ways with 0xFF, and that BREAK and RTS requests are taken without harm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "e2e_dutlink/link_support.h"

namespace {

// stat follows symbolic links, so a link whose pty is gone counts as missing.
bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Builds a chain for each test: link_ speaks RFC 2217 to ser2net, ser2net opens ttyA, socat joins
// ttyA to ttyB, and far_ is the open ttyB. Each part needs the one behind it, so SetUp starts from
// the pty pair and connects link_ last.
class Ser2netTest : public ::testing::Test, protected NetLink {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/socat", "/usr/sbin/ser2net"})
      if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " missing (scripts/deps installs it)";
    char tmpl[] = "/tmp/velk-ser2net-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // timeout ends the helper after 60 s even if the test program dies before TearDown.
    socat_ = std::make_unique<harness::ChildProcess>(std::vector<std::string>{
        "/usr/bin/timeout", "60", "/usr/bin/socat", "pty,raw,echo=0,link=" + dir_ + "/ttyA",
        "pty,raw,echo=0,link=" + dir_ + "/ttyB"});
    const int64_t end = wall_ms() + 5000;
    while (!(exists(dir_ + "/ttyA") && exists(dir_ + "/ttyB")) && wall_ms() < end)
      poll(nullptr, 0, 20);
    ASSERT_TRUE(exists(dir_ + "/ttyB")) << "socat made no pty pair";
    far_ = open((dir_ + "/ttyB").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(far_, 0);
    termios t{};
    tcgetattr(far_, &t);
    cfmakeraw(&t);
    tcsetattr(far_, TCSANOW, &t);

    port_ = free_loopback_port();
    ASSERT_NE(port_, 0);
    const std::string config = dir_ + "/ser2net.yaml";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before ser2net reads it.
    std::ofstream(config) << "%YAML 1.1\n---\nconnection: &dut\n"
                          << "    accepter: telnet(rfc2217),tcp,127.0.0.1," << port_ << "\n"
                          << "    enable: on\n    options:\n      kickolduser: true\n"
                          << "    connector: serialdev," << dir_ << "/ttyA,4800n81,local\n";
    ser2net_ = std::make_unique<harness::ChildProcess>(std::vector<std::string>{
        "/usr/bin/timeout", "60", "/usr/sbin/ser2net", "-d", "-u", "-c", config});
    std::string error;
    const int64_t ready = wall_ms() + 5000;
    // ser2net needs a moment before it listens, so refused attempts are repeated every 50 ms for
    // up to 5 s. error keeps the reason of the last one for the assertion.
    while (!link_ && wall_ms() < ready) {
      link_ = plat::Rfc2217Link::connect("127.0.0.1", port_, clock_, error);
      if (!link_) poll(nullptr, 0, 50);
    }
    ASSERT_TRUE(link_) << error;
  }
  // Also runs after a skipped or failed SetUp, hence the checks on far_ and dir_. The parts end in
  // the reverse of the chain, and the files go first because rmdir needs an empty directory.
  void TearDown() override {
    link_.reset();
    ser2net_.reset();
    if (far_ >= 0) close(far_);
    socat_.reset();
    if (!dir_.empty()) {
      for (const char* f : {"/ser2net.yaml", "/ttyA", "/ttyB"}) unlink((dir_ + f).c_str());
      rmdir(dir_.c_str());
    }
  }
  std::string far_read(size_t want, int timeout_ms = 3000) {
    std::string got;
    const int64_t end = wall_ms() + timeout_ms;
    while (got.size() < want && wall_ms() < end) {
      pollfd p{far_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[256];
      const ssize_t n = read(far_, buf, sizeof buf);
      // far_ does not block; a failed read is passed over and the loop goes on until its deadline.
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  std::string dir_;
  std::unique_ptr<harness::ChildProcess> socat_;
  std::unique_ptr<harness::ChildProcess> ser2net_;
  int far_ = -1;
  int port_ = 0;
};

TEST_F(Ser2netTest, SettingsDataBreakAndRts) {
  EXPECT_EQ(link_->acked_baudrate(), 4800u);
  EXPECT_EQ(link_->acked_datasize(), 8);
  EXPECT_EQ(link_->acked_parity(), 1);
  EXPECT_EQ(link_->acked_stopsize(), 1);

  const std::string out = std::string("PING\xff\r\n");
  ASSERT_TRUE(send(out, 3000));
  EXPECT_EQ(far_read(out.size()), out);

  // The length is given because the text holds a zero byte, where a plain literal would end: four
  // letters, 0xFF, 0x00, CR and LF make 8.
  const std::string back = std::string("PONG\xff\x00\r\n", 8);
  ASSERT_EQ(write(far_, back.data(), back.size()), static_cast<ssize_t>(back.size()));
  EXPECT_EQ(read_count(back.size()), back);

  // The pty behind ser2net ignores BREAK and RTS; the requests must still go through
  // and leave the link working.
  EXPECT_EQ(link_->send_break(2), 0);
  EXPECT_EQ(link_->set_rts(false), 0);
  EXPECT_EQ(link_->set_rts(true), 0);
  const std::string after = "AFTER\r\n";
  // Shows that the three requests above left no stray bytes: far_read would return them along with
  // the text.
  ASSERT_TRUE(send(after, 3000));
  EXPECT_EQ(far_read(after.size()), after);
}

}  // namespace
