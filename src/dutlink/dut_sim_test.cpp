// The DUT I/O interface against the in-process simulated DUT (VELKPORT=sim) on the
// virtual clock: set-up, exchanges, SRQs, and each fault of the simulator's profile,
// after which the station must still be usable.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "dutlink/dut.h"
#include "dutlink/dut_serial.h"
#include "dutlink/dut_test_support.h"
#include "ui/errors.h"
#include "ui/keyboard.h"
#include "ui/prompts.h"
#include "ui/protect.h"

namespace {

class DutSimTest : public DutScreenTest {
 protected:
  void SetUp() override {
    DutScreenTest::SetUp();
    char tmpl[] = "/tmp/velk-sim-XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    profile_ = tmpl;
    setenv("VELKPORT", "sim", 1);
    setenv("VELKSIM", profile_.c_str(), 1);
    dut_set_link_factory(nullptr);
    dut_set_init_dut(+[]() -> int16_t { return 0; });
    dut_state_reset();
  }
  void TearDown() override {
    dut_state_reset();
    dut_set_init_dut(nullptr);
    unsetenv("VELKPORT");
    unsetenv("VELKSIM");
    unlink(profile_.c_str());
    UiTest::TearDown();
  }
  void profile(const std::string& text) { std::ofstream(profile_) << text; }
  // One command and its reply; the reply's text, or "FAILED".
  std::string ask(const char* command) {
    if (DutWrite(command) == -1) return "FAILED";
    char reply[200];
    if (DutRead(reply) == -1) return "FAILED";
    return reply;
  }
  static bool starts(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
  }
  // F1 typed while the station waits for a reply unwinds the read; the reply still
  // comes whole with the next read, and the station goes on.
  void expect_f1_breaks_into_a_read(const char* command = "mcalconstant?5",
                                    const char* answer = "MCALCONSTANT 5:") {
    key_hook(kHookInstallBreak);
    key_hook(kHookArm);
    ASSERT_NE(DutWrite(command), -1);
    term_->push(Ch(3));
    char reply[200];
    EXPECT_THROW((void)DutRead(reply), BreakUnwind);
    key_hook(kHookRemove);
    ASSERT_GE(DutRead(reply), 0) << get_error_number();
    EXPECT_NE(std::string(reply).find(answer), std::string::npos) << reply;
  }

  std::string profile_;
};

TEST_F(DutSimTest, SetUpAndExchanges) {
  ASSERT_EQ(DutInit(), 0) << get_error_number();
  EXPECT_EQ(screens_with("Make sure DUT RS232 port is set up as follows:"), 1);
  EXPECT_TRUE(starts(ask("version?main"), "VERSION MAIN:"));
  EXPECT_TRUE(starts(ask("MCALCONSTANT?5"), "MCALCONSTANT 5:"));
  ASSERT_EQ(DutInit(), 0);  // a second set-up: no notice again, still ready
  EXPECT_TRUE(starts(ask("version?main"), "VERSION MAIN:"));
  EXPECT_EQ(screens_.size(), 1u);
}

TEST_F(DutSimTest, UnknownCommandIsASpuriousSyntaxError) {
  ASSERT_EQ(DutInit(), 0);
  EXPECT_EQ(DutWrite("frobnicate on"), 13);
  delay_hundredths(50);
  ASSERT_EQ(DutSrqNOK(), 0);
  EXPECT_EQ(screens_with("Spurious SRQ, status=97,"), 1);
}

TEST_F(DutSimTest, ExpectedRequestIsWaitedFor) {
  ASSERT_EQ(DutInit(), 0);
  ASSERT_EQ(DutSrqOK(), 0);
  EXPECT_EQ(DutWrite("init"), 4);
  int16_t ev = -1;
  EXPECT_GT(DutWait(&ev, 10), 0);
  EXPECT_EQ(ev, 462);
  ASSERT_EQ(DutSrqNOK(), 0);
  EXPECT_EQ(screens_with("Spurious SRQ"), 0);
}

struct FaultCase {
  const char* what;
  const char* profile;
  int16_t error;
};

TEST_F(DutSimTest, ReplyFaultsFailOneExchangeAndLeaveTheStationUsable) {
  const FaultCase cases[] = {
      {"reply without LF", "no_lf = version\n", 12},
      {"CTS off past the limit", "cts_off = 6000 50000\n", 13},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    dut_state_reset();
    profile(c.profile);
    ASSERT_EQ(DutInit(), 0);
    delay_seconds(4);
    const int64_t start = clock_->now_ms();
    EXPECT_EQ(ask("version?main"), "FAILED");
    EXPECT_EQ(get_error_number(), c.error);
    EXPECT_LE(clock_->now_ms() - start, kDutSilenceMs + 2000);
    delay_seconds(60);
    EXPECT_TRUE(starts(ask("mcalconstant?5"), "MCALCONSTANT 5:"));
    expect_f1_breaks_into_a_read();
  }
}

TEST_F(DutSimTest, OverrunFailsOneReply) {
  // The 100th reply line of the unit's life comes after its set-up (which polls for
  // event 462 some tens of times) and is hit by a receiver overrun.
  profile("overrun = 100\n");
  ASSERT_EQ(DutInit(), 0);
  const std::string good = ask("mcalconstant?5");
  ASSERT_TRUE(starts(good, "MCALCONSTANT 5:")) << good;
  int failed = 0;
  int good_after = 0;
  for (int i = 0; i < 150; ++i) {
    const std::string r = ask("mcalconstant?5");
    if (r == "FAILED") {
      ++failed;
      EXPECT_EQ(get_error_number(), 12);
      // the rest of the broken line is dropped: the next question gets its own answer
      EXPECT_EQ(ask("mcalconstant?5"), good);
    } else {
      EXPECT_EQ(r, good);
      if (failed == 1) ++good_after;
    }
  }
  EXPECT_EQ(failed, 1);
  EXPECT_GT(good_after, 0);
  expect_f1_breaks_into_a_read();
}

TEST_F(DutSimTest, GarbageAndOverlongRepliesArriveAsText) {
  profile("garbage = version\nlong_line = mcalconstant\n");
  ASSERT_EQ(DutInit(), 0);
  const std::string g = ask("version?main");
  EXPECT_NE(g.find("VERSION MAIN:"), std::string::npos) << g;
  EXPECT_FALSE(starts(g, "VERSION MAIN:")) << "stray bytes come before the reply";
  EXPECT_EQ(ask("mcalconstant?5").size(), 199u);  // cut to the buffer
  EXPECT_NE(ask("version?main").find("VERSION MAIN:"), std::string::npos);
  expect_f1_breaks_into_a_read("version?main", "VERSION MAIN:");
}

TEST_F(DutSimTest, SpuriousRequestAndStormArePoppedUp) {
  profile("spurious_srq = 8000 659 70\nsrq_storm = 20000 5 401\n");
  ASSERT_EQ(DutInit(), 0);
  delay_seconds(10);
  EXPECT_TRUE(starts(ask("version?main"), "VERSION MAIN:"));
  EXPECT_EQ(screens_with("Spurious SRQ, status=70, event=659"), 1);
  delay_seconds(15);
  screens_.clear();
  EXPECT_TRUE(starts(ask("version?main"), "VERSION MAIN:"));
  EXPECT_GE(screens_with("event=401"), 1);
  EXPECT_LE(screens_.size(), 5u);
  screens_.clear();
  EXPECT_TRUE(starts(ask("version?main"), "VERSION MAIN:"));
  EXPECT_TRUE(screens_.empty());
  expect_f1_breaks_into_a_read();
}

TEST_F(DutSimTest, DroppedConnectionFailsUntilTheNextSetUpReconnects) {
  profile("drop_at_ms = 8000\n");
  ASSERT_EQ(DutInit(), 0);
  delay_seconds(10);
  const int64_t start = clock_->now_ms();
  EXPECT_EQ(ask("version?main"), "FAILED");
  EXPECT_TRUE(get_error_number() == 12 || get_error_number() == 13);
  int16_t ev = 0;
  EXPECT_EQ(DutWait(&ev, 20), -1);
  EXPECT_LT(clock_->now_ms() - start, 1000);
  // The next set-up connects to the unit again.
  ASSERT_EQ(DutInit(), 0);
  EXPECT_NE(ask("version?main"), "FAILED");
}

TEST_F(DutSimTest, NoAnswerToTheBreakWaitsUntilF1) {
  for (const char* p : {"no_dcl = on\n", "silence = on\n"}) {
    SCOPED_TRACE(p);
    dut_state_reset();
    profile(p);
    key_hook(kHookInstallBreak);
    key_hook(kHookArm);
    int waits = 0;
    // the notice is confirmed; at the next wait the operator breaks in (F1 arrives as
    // character 3, as Ctrl-C does)
    on_wait_ = [&] { operator_types({++waits == 1 ? kEnterKey : Ch(3)}); };
    EXPECT_THROW((void)DutInit(), BreakUnwind);
    EXPECT_EQ(break_protect_depth(), 0);
    EXPECT_GE(clock_->now_ms(), 2000);
    key_hook(kHookRemove);
  }
}

TEST_F(DutSimTest, F1BreaksIntoAReadWaitingForItsLf) {
  profile("no_lf = version\n");
  ASSERT_EQ(DutInit(), 0);
  key_hook(kHookInstallBreak);
  key_hook(kHookArm);
  ASSERT_EQ(DutWrite("version?main"), 12);
  term_->push(Ch(3));  // typed while the station waits for the reply
  char reply[200];
  const int64_t start = clock_->now_ms();
  EXPECT_THROW((void)DutRead(reply), BreakUnwind);
  EXPECT_LT(clock_->now_ms() - start, kDutSilenceMs);
  key_hook(kHookRemove);
  // The station goes on; what was left of the broken reply comes first on the next line.
  EXPECT_NE(ask("mcalconstant?5").find("MCALCONSTANT 5:"), std::string::npos);
}

TEST_F(DutSimTest, BadProfileIsReportedAtOpen) {
  profile("nonsense = 1\n");
  EXPECT_EQ(DutOpen(), -1);
  const char* text = nullptr;
  get_error_text(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(starts(text, "DUT I/O ERROR-> CAN'T OPEN DUT")) << text;
}

}  // namespace
