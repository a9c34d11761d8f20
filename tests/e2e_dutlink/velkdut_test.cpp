// The network link and the whole DUT I/O interface against the simulated DUT served by
// velkdut over a real socket, in real time: BREAK answered by DCL, RTS holding the
// unit's output, CTS from its notices, and a full set-up with init and event 462.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "config/config.h"
#include "dutlink/dut.h"
#include "e2e_dutlink/link_support.h"
#include "platform/host.h"
#include "ui/errors.h"
#include "ui/protect.h"
#include "ui/ui_state.h"

namespace {

class VelkdutLinkTest : public ::testing::Test, protected NetLink {
 protected:
  void connect(const std::string& profile) {
    dut_ = std::make_unique<Velkdut>(profile);
    ASSERT_NE(dut_->port(), 0) << "velkdut did not start";
    std::string error;
    link_ = plat::Rfc2217Link::connect("127.0.0.1", dut_->port(), clock_, error);
    ASSERT_TRUE(link_) << error;
  }

  std::unique_ptr<Velkdut> dut_;
};

TEST_F(VelkdutLinkTest, BreakIsAnsweredWithDcl) {
  connect("");
  ASSERT_EQ(link_->send_break(2), 0);
  EXPECT_NE(read_until("DCL\r\n", 3000).find("DCL\r\n"), std::string::npos);
  const std::string line = dut_->log().wait_containing("BREAK ", 3000);
  ASSERT_FALSE(line.empty());
  EXPECT_GE(std::stoi(line.substr(line.find("BREAK ") + 6)), 20) << line;
}

TEST_F(VelkdutLinkTest, InitIsReportedBySrqAnnouncement) {
  connect("");
  ASSERT_TRUE(send("init\r\n"));
  EXPECT_NE(read_until(" STBYTE ", 5000).find(" STBYTE "), std::string::npos);
}

TEST_F(VelkdutLinkTest, RtsOffHoldsTheUnitsOutput) {
  connect("");
  ASSERT_EQ(link_->set_rts(false), 0);
  EXPECT_FALSE(dut_->log().wait_containing("RTS off", 3000).empty());
  ASSERT_TRUE(send("version?main\r\n"));
  // Nothing may come while RTS is off; the reply follows once it is on again.
  EXPECT_EQ(read_until("\n", 500), "");
  ASSERT_EQ(link_->set_rts(true), 0);
  EXPECT_NE(read_until("\n", 3000).find("VERSION MAIN:"), std::string::npos);
}

TEST_F(VelkdutLinkTest, CtsFollowsTheUnit) {
  connect("cts_off = 500 1500\n");
  int64_t end = wall_ms() + 5000;
  while (link_->cts() == 1 && wall_ms() < end) read_until("\x01", 20);
  EXPECT_EQ(link_->cts(), 0);
  end = wall_ms() + 5000;
  while (link_->cts() == 0 && wall_ms() < end) read_until("\x01", 20);
  EXPECT_EQ(link_->cts(), 1);
}

TEST_F(VelkdutLinkTest, DroppedConnectionIsALostLink) {
  connect("drop_at_ms = 300\n");
  read_until("never", 3000);
  uint8_t buf[8];
  EXPECT_EQ(link_->read(buf, sizeof buf), -1);
  EXPECT_FALSE(link_->error().empty());
  EXPECT_EQ(link_->write(buf, 1, clock_.now_ms() + 1000), -1);
}

// A terminal whose keys come from a pipe: a helper thread presses Enter every tenth of a
// second, confirming the RS232 notice and any pop-up, while the station runs in real time.
class PipeTerminal : public plat::Terminal {
 public:
  PipeTerminal() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      in_ = fds[0];
      out_ = fds[1];
    }
  }
  ~PipeTerminal() override {
    close(in_);
    close(out_);
  }
  int input_fd() const override { return in_; }
  bool read_key(plat::RawKey& key) override {
    char c;
    if (::read(in_, &c, 1) != 1) return false;
    key = plat::RawKey{0, static_cast<unsigned char>(c)};
    return true;
  }
  void show(const plat::ScreenImage&) override {}
  void repaint(const plat::ScreenImage&) override {}
  void bell() override {}
  void end() override {}
  void press_enter() { (void)!::write(out_, "\n", 1); }

 private:
  int in_ = -1;
  int out_ = -1;
};

TEST(VelkdutStation, SetUpExchangeAndExpectedSrqOverTheNetwork) {
  Velkdut dut("");
  ASSERT_NE(dut.port(), 0);
  auto terminal = std::make_unique<PipeTerminal>();
  PipeTerminal* keys = terminal.get();
  plat::Host host(std::make_unique<plat::RealClock>(), std::move(terminal));
  plat::set_host(&host);
  ui_reset();
  break_protect_reset();
  station_config() = StationConfig{};
  std::atomic<bool> done{false};
  std::thread operator_thread([&] {
    while (!done) {
      keys->press_enter();
      poll(nullptr, 0, 100);
    }
  });
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(dut.port());
  setenv("VELKPORT", url.c_str(), 1);
  dut_set_link_factory(nullptr);
  dut_set_init_dut(+[]() -> int16_t { return 0; });
  dut_state_reset();

  EXPECT_EQ(DutInit(), 0) << get_error_number();
  EXPECT_EQ(DutWrite("version?main"), 12);
  char reply[200] = "";
  EXPECT_GT(DutRead(reply), 0);
  EXPECT_EQ(std::string(reply).rfind("VERSION MAIN:", 0), 0u) << reply;
  EXPECT_EQ(DutSrqOK(), 0);
  EXPECT_EQ(DutWrite("init"), 4);
  int16_t ev = -1;
  EXPECT_GT(DutWait(&ev, 10), 0);
  EXPECT_EQ(ev, 462);
  EXPECT_EQ(DutSrqNOK(), 0);

  dut_state_reset();
  dut_set_init_dut(nullptr);
  unsetenv("VELKPORT");
  done = true;
  operator_thread.join();
  plat::set_host(nullptr);
}

}  // namespace
