// TermiosLink on a real pty pair: the data path, the settings read back, exclusive use,
// the console refusal and hang-up. A pty does nothing with BREAK and has no modem lines,
// so what the link asks of the driver for those is seen through the system-call seam.
#include "platform/serial/termios_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clocks.h"

namespace {

// Gives each test a fresh pty pair: the test holds master_ and plays the DUT, while open_link()
// opens the slave by its path. slave_ and options_ are read only when open_link() is called, so a
// test changes them first and opens afterwards.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the pty from becoming the test program's controlling terminal, where a
    // hang-up would send it a signal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = ptsname(master_);
    termios t{};
    // The master side is the DUT: raw, so bytes pass unchanged.
    int s = open(slave_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(s, 0);
    tcgetattr(s, &t);
    cfmakeraw(&t);
    tcsetattr(s, TCSANOW, &t);
    close(s);
    char tmpl[] = "/tmp/velk-console-XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    // The console list is a file of the test's own, so what counts as a console does not depend on
    // the machine. The names written first do not include the pty.
    consoles_ = tmpl;
    write_consoles("tty0 ttyS0");
    options_.console_list = consoles_;
  }
  void TearDown() override {
    // HangUpIsALostLink closes the master itself and leaves -1 here.
    if (master_ >= 0) close(master_);
    unlink(consoles_.c_str());
  }
  void expect_lost(plat::TermiosLink& link);
  void write_consoles(const std::string& text) { std::ofstream(consoles_) << text << "\n"; }

  std::unique_ptr<plat::TermiosLink> open_link(std::string* why = nullptr) {
    std::string error;
    auto link = plat::TermiosLink::open(slave_, clock_, error, options_);
    if (why) *why = error;
    return link;
  }
  // What the DUT side received within timeout_ms.
  std::string master_read(size_t want, int timeout_ms = 2000) {
    std::string got;
    while (got.size() < want) {
      pollfd p{master_, POLLIN, 0};
      // The wait starts anew for each chunk, so timeout_ms bounds the silence between chunks, not
      // the whole read.
      if (poll(&p, 1, timeout_ms) <= 0) break;
      char buf[256];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  plat::RealClock clock_;
  int master_ = -1;
  std::string slave_;
  std::string consoles_;
  plat::TermiosOptions options_;
};

TEST_F(PtyTest, DataBothWaysUnchanged) {
  auto link = open_link();
  ASSERT_TRUE(link);
  std::string all;
  // All 256 values include those a terminal may act on, such as 0x03, 0x0D, 0x11 and 0x13, so one
  // processing flag left on would change or swallow a byte.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  ASSERT_EQ(link->write(reinterpret_cast<const uint8_t*>(all.data()), 256, clock_.now_ms() + 2000),
            256);
  EXPECT_EQ(master_read(256), all);

  // The length counts the final zero byte: ten characters up to the LF, then 0xFF and 0x00, make
  // 12.
  const std::string reply = std::string("STBYTE 0\r\n\xff\x00", 12);
  ASSERT_EQ(write(master_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  std::string got;
  // A read may return 0 or only part of the reply, so pieces are gathered for at most 100 waits of
  // 20 ms, about 2 s.
  for (int tries = 0; tries < 100 && got.size() < reply.size(); ++tries) {
    pollfd p{link->fd(), POLLIN, 0};
    poll(&p, 1, 20);
    uint8_t buf[64];
    const int n = link->read(buf, sizeof buf);
    ASSERT_GE(n, 0) << link->error();
    got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  EXPECT_EQ(got, reply);
  uint8_t buf[4];
  EXPECT_EQ(link->read(buf, sizeof buf), 0);  // nothing waits: no blocking, no failure
}

TEST_F(PtyTest, SettingsReadBack) {
  auto link = open_link();
  ASSERT_TRUE(link);
  termios t{};
  ASSERT_EQ(tcgetattr(link->fd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B4800));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // No PARENB and no CSTOPB mean no parity and one stop bit. Without HUPCL, closing the port does
  // not drop the modem lines.
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  // An incoming break is ignored; without this flag it could reach the reader as a zero byte.
  EXPECT_NE(t.c_iflag & IGNBRK, 0u);
  // Each of these would alter the data or act on it: ISTRIP cuts the eighth bit, ICRNL turns CR
  // into LF, PARMRK doubles 0xFF, and IXON takes 0x11 and 0x13 for itself.
  EXPECT_EQ(t.c_iflag & (BRKINT | PARMRK | INPCK | ISTRIP | ICRNL | IXON | IXOFF), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  EXPECT_NE(fcntl(link->fd(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(link->fd(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(PtyTest, ManualFlowControlLeavesCrtsctsOff) {
  options_.kernel_flow_control = false;
  auto link = open_link();
  ASSERT_TRUE(link);
  termios t{};
  ASSERT_EQ(tcgetattr(link->fd(), &t), 0);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
}

TEST_F(PtyTest, SecondStationIsRefused) {
  auto first = open_link();
  ASSERT_TRUE(first);
  std::string why;
  EXPECT_FALSE(open_link(&why));
  EXPECT_NE(why.find("in use by another station"), std::string::npos) << why;
  // Closing the first link frees the port, and the refused attempt must not have left a claim of
  // its own behind.
  first.reset();
  EXPECT_TRUE(open_link(&why)) << why;
}

TEST_F(PtyTest, ExclusiveUseKeepsOtherUsersOut) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody";
  // The other user now has permission to open the port, so a refusal comes from exclusive use and
  // not from the file mode.
  ASSERT_EQ(chown(slave_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  auto link = open_link();
  ASSERT_TRUE(link);
  // The attempt is made in a child because root may open an exclusive terminal, and the test
  // itself has to stay root.
  const pid_t child = fork();
  if (child == 0) {
    // The group changes first: once the user is no longer root, setgid would be refused.
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    const int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // Exit status 0 is the expected EBUSY, 1 an open that worked or failed otherwise, and 2 a
    // failed change of user. _exit leaves without running the test program's clean-up a second
    // time.
    _exit(fd < 0 && errno == EBUSY ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another user could open the DUT's port";
}

TEST_F(PtyTest, TheSystemConsoleIsRefused) {
  write_consoles("tty0 " + slave_.substr(5));  // e.g. "pts/3"
  std::string why;
  EXPECT_FALSE(open_link(&why));
  EXPECT_EQ(why, slave_ + ": is the system console");
  // /dev/console counts as the console although the list does not name it.
  EXPECT_TRUE(plat::is_system_console("/dev/console", consoles_));
  EXPECT_FALSE(plat::is_system_console("/dev/null", consoles_));
}

TEST_F(PtyTest, MissingDeviceSaysWhy) {
  slave_ = "/dev/velk-no-such-port";
  std::string why;
  EXPECT_FALSE(open_link(&why));
  EXPECT_EQ(why, "/dev/velk-no-such-port: No such file or directory");
  // /dev/null exists and opens, so the refusal has to come from its not being a terminal.
  slave_ = "/dev/null";
  EXPECT_FALSE(open_link(&why));
  EXPECT_NE(why.find("not a serial device"), std::string::npos) << why;
}

TEST_F(PtyTest, HangUpIsALostLink) {
  auto link = open_link();
  ASSERT_TRUE(link);
  close(master_);
  // Keeps TearDown from closing the same number again, which might by then belong to another file.
  master_ = -1;
  expect_lost(*link);
}

TEST_F(PtyTest, VirtualHangUpIsALostLink) {
  // What the kernel does to an open port when its USB adapter is unplugged.
  if (geteuid() != 0) GTEST_SKIP() << "TIOCVHANGUP needs root";
  auto link = open_link();
  ASSERT_TRUE(link);
  ASSERT_EQ(ioctl(link->fd(), TIOCVHANGUP), 0);
  expect_lost(*link);
}

// A DUT that takes nothing: the write waits for room, looks at the station's keys every
// tenth of a second (where a break may unwind it), and gives up at its deadline.
TEST_F(PtyTest, WriteWaitingForRoomLetsTheStationBreakIn) {
  int looks = 0;
  bool break_in = false;
  options_.while_waiting = [&] {
    ++looks;
    if (break_in) throw std::runtime_error("break");
  };
  auto link = open_link();
  ASSERT_TRUE(link);
  // 1 MiB is far more than a pty buffers, so the write must run out of room while nobody reads the
  // master.
  const std::string block(1 << 20, 'x');
  const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
  const int64_t start = clock_.now_ms();
  EXPECT_EQ(link->write(bytes, static_cast<int>(block.size()), start + 500), -1);
  EXPECT_GE(clock_.now_ms() - start, 500);
  EXPECT_GE(looks, 2);
  // Looks 100 ms apart in 500 ms make about five; the range from 2 to 10 leaves room for a slow
  // machine.
  EXPECT_LE(looks, 10);  // a look every tenth of a second, no spinning
  EXPECT_NE(link->error().find("held off"), std::string::npos) << link->error();

  break_in = true;
  EXPECT_THROW(link->write(bytes, static_cast<int>(block.size()), clock_.now_ms() + 30000),
               std::runtime_error);
  // Once the DUT takes its input again the link goes on.
  EXPECT_GT(master_read(1 << 22, 300).size(), 0u);
  break_in = false;
  // The read above emptied the pty until 300 ms passed in silence, so these five bytes find room
  // well before their deadline.
  const uint8_t line[] = {'I', 'D', '?', '\r', '\n'};
  EXPECT_EQ(link->write(line, 5, clock_.now_ms() + 2000), 5);
}

// A hung-up port: reads, writes, CTS and BREAK all fail instead of waiting.
void PtyTest::expect_lost(plat::TermiosLink& link) {
  uint8_t buf[8];
  int n = 0;
  // A read of 0 means nothing has come yet, so the loop goes on until data or a failure, at most
  // 50 waits of 20 ms, about 1 s.
  for (int tries = 0; tries < 50 && n == 0; ++tries) {
    pollfd p{link.fd(), POLLIN, 0};
    poll(&p, 1, 20);
    n = link.read(buf, sizeof buf);
  }
  EXPECT_EQ(n, -1);
  EXPECT_FALSE(link.error().empty());
  EXPECT_EQ(link.write(buf, 1, clock_.now_ms() + 100), -1);
  EXPECT_EQ(link.cts(), -1);
  EXPECT_EQ(link.send_break(2), -1);
}

// Passes calls to the kernel and records them; can pretend to have modem lines.
class RecordingCalls : public plat::TtyCalls {
 public:
  int ioctl_int(int fd, unsigned long request, int* arg) override {
    log.push_back(name(request));
    // Only the three modem-line requests are answered here, the way a driver would: set bits,
    // clear bits, report them. The rest go to the real pty, which has no such lines.
    if (fake_modem && (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMGET)) {
      if (request == TIOCMBIS) lines |= *arg;
      if (request == TIOCMBIC) lines &= ~*arg;
      if (request == TIOCMGET) *arg = lines;
      return 0;
    }
    return plat::TtyCalls::ioctl_int(fd, request, arg);
  }
  int ioctl_none(int fd, unsigned long request) override {
    log.push_back(name(request));
    return plat::TtyCalls::ioctl_none(fd, request);
  }
  void sleep_ms(int ms) override {
    log.push_back("sleep " + std::to_string(ms));
    plat::TtyCalls::sleep_ms(ms);
  }
  static std::string name(unsigned long r) {
    switch (r) {
      case TIOCSBRK: return "TIOCSBRK";
      case TIOCCBRK: return "TIOCCBRK";
      case TIOCMBIS: return "TIOCMBIS";
      case TIOCMBIC: return "TIOCMBIC";
      case TIOCMGET: return "TIOCMGET";
      case TIOCOUTQ: return "TIOCOUTQ";
      default: return "other";
    }
  }
  std::vector<std::string> log;
  bool fake_modem = false;
  int lines = 0;
};

TEST_F(PtyTest, BreakIsHeldAtLeastTwentyMilliseconds) {
  // Declared before link, so it outlives the link that was given its address.
  RecordingCalls calls;
  options_.calls = &calls;
  auto link = open_link();
  ASSERT_TRUE(link);
  for (int hundredths : {2, 10}) {
    // Drops what opening the port or the previous round logged, so the comparison below sees one
    // break alone.
    calls.log.clear();
    const int64_t start = clock_.now_ms();
    ASSERT_EQ(link->send_break(hundredths), 0);
    // The length comes in hundredths of a second: 2 asks for 20 ms and 10 for 100 ms, and
    // min_break_ms is the floor for both.
    const int want = std::max(hundredths * 10, options_.min_break_ms);
    // The order matters: the output queue is looked at before the break starts, and the line is
    // released only after the full sleep.
    EXPECT_EQ((std::vector<std::string>{"TIOCOUTQ", "TIOCSBRK", "sleep " + std::to_string(want),
                                        "TIOCCBRK"}),
              calls.log);
    EXPECT_GE(clock_.now_ms() - start, want);
  }
  EXPECT_GE(options_.min_break_ms, 20);
}

TEST_F(PtyTest, ManualRtsAndCtsUseTheModemLines) {
  RecordingCalls calls;
  calls.fake_modem = true;
  options_.calls = &calls;
  options_.kernel_flow_control = false;
  auto link = open_link();
  ASSERT_TRUE(link);
  EXPECT_EQ(calls.lines, TIOCM_DTR | TIOCM_RTS);  // raised at open
  ASSERT_EQ(link->set_rts(false), 0);
  EXPECT_EQ(calls.lines & TIOCM_RTS, 0);
  ASSERT_EQ(link->set_rts(true), 0);
  EXPECT_NE(calls.lines & TIOCM_RTS, 0);
  // Opening raised DTR and RTS only, so CTS reads 0 until the test sets its bit in lines.
  EXPECT_EQ(link->cts(), 0);
  calls.lines |= TIOCM_CTS;
  EXPECT_EQ(link->cts(), 1);
}

TEST_F(PtyTest, KernelFlowControlLeavesRtsToTheKernel) {
  RecordingCalls calls;
  calls.fake_modem = true;
  options_.calls = &calls;
  auto link = open_link();
  ASSERT_TRUE(link);
  // Opening makes calls of its own; after the clear, an empty log shows that set_rts() reported
  // success without asking the driver for anything.
  calls.log.clear();
  ASSERT_EQ(link->set_rts(false), 0);
  EXPECT_TRUE(calls.log.empty());
}

TEST_F(PtyTest, PtyWithoutModemLinesAllowsSending) {
  auto link = open_link();
  ASSERT_TRUE(link);
  // The pty cannot report CTS, and the link takes that as permission to send; a 0 here would hold
  // the sender back for good.
  EXPECT_EQ(link->cts(), 1);
  EXPECT_EQ(link->set_rts(false), 0);
  EXPECT_EQ(link->take_overruns(), 0);
}

}  // namespace
