// The DUT I/O interface against a scripted DUT on the virtual clock: line framing, the
// silence limit, status and event polls, SRQ brackets, spurious SRQs in the pop-up, the
// ignore list, DutWait, DutInit and DutOpen, and a lost link.
#include "dutlink/dut.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "config/config.h"
#include "dutlink/dut_serial.h"
#include "dutlink/dut_test_support.h"
#include "ui/protect.h"
#include "ui/keyboard.h"
#include "ui/errors.h"

namespace {

// A DUT that answers from a script: each line sent to it may produce output bytes that
// become readable at a given virtual time. It knows STBYTE?, EVENT?, init and BREAK.
class ScriptedDut : public plat::SerialLink {
 public:
  explicit ScriptedDut(plat::Clock& clock) : clock_(clock) {}

  int64_t input_ready_at_ms() const override {
    return out_.empty() ? plat::kNever : out_.front().due;
  }
  int read(uint8_t* buf, int max) override {
    if (lost_at_ <= clock_.now_ms()) return fail("link lost");
    int n = 0;
    while (n < max && !out_.empty() && out_.front().due <= clock_.now_ms()) {
      buf[n++] = out_.front().byte;
      out_.pop_front();
    }
    return n;
  }
  int write(const uint8_t* buf, int n, int64_t) override {
    if (lost_at_ <= clock_.now_ms()) return fail("link lost");
    for (int i = 0; i < n; ++i) {
      sent_ += static_cast<char>(buf[i]);
      partial_ += static_cast<char>(buf[i]);
      if (partial_.size() >= 2 && partial_.compare(partial_.size() - 2, 2, "\r\n") == 0) {
        const std::string line = partial_.substr(0, partial_.size() - 2);
        partial_.clear();
        lines_.push_back(line);
        answer(line);
      }
    }
    return n;
  }
  int send_break(int hundredths) override {
    if (break_fails_) return fail("the driver cannot send a BREAK");
    breaks_.push_back(hundredths);
    if (answer_break_ && hundredths >= 2) emit("DCL\r\n", reply_delay_ms_);
    return 0;
  }
  int set_rts(bool) override { return 0; }
  int cts() override {
    if (lost_at_ <= clock_.now_ms()) return fail("link lost");
    return clock_.now_ms() >= cts_back_at_ ? 1 : 0;
  }
  int take_overruns() override {
    const int n = overruns_;
    overruns_ = 0;
    return n;
  }
  const std::string& error() const override { return error_; }

  // Bytes the DUT sends after delay_ms.
  void emit(const std::string& bytes, int64_t delay_ms = 0) {
    const int64_t due = clock_.now_ms() + delay_ms;
    for (unsigned char b : bytes) out_.push_back({b, due});
  }
  // Raises a service request now (or after delay_ms): announced in the stream, then
  // served by STBYTE? and EVENT?.
  void request(int status, int event, int64_t delay_ms = 0) {
    requests_.push_back({status, event});
    emit(" STBYTE " + std::to_string(status) + " ", delay_ms);
  }

  std::map<std::string, std::string> replies;  // line -> reply (with its terminator)
  std::deque<std::string> stbyte_replies;       // scripted answers to STBYTE? first
  bool answer_break_ = true;
  bool break_fails_ = false;
  bool silent_events_ = false;
  int64_t reply_delay_ms_ = 5;
  int64_t cts_back_at_ = 0;
  int64_t lost_at_ = plat::kNever;
  int overruns_ = 0;
  std::string sent_;
  std::vector<std::string> lines_;
  std::vector<int> breaks_;

 private:
  struct Out {
    uint8_t byte;
    int64_t due;
  };
  void answer(const std::string& line) {
    if (auto it = replies.find(line); it != replies.end()) {
      emit(it->second, reply_delay_ms_);
    } else if (line == "STBYTE?") {
      if (!stbyte_replies.empty()) {
        emit(stbyte_replies.front(), reply_delay_ms_);
        stbyte_replies.pop_front();
        return;
      }
      serving_ = requests_.empty() ? Req{0, 0} : requests_.front();
      if (!requests_.empty()) requests_.pop_front();
      emit("STBYTE " + std::to_string(serving_.status) + "\r\n", reply_delay_ms_);
    } else if (line == "EVENT?") {
      if (!silent_events_) emit("EVENT " + std::to_string(serving_.event) + "\r\n", reply_delay_ms_);
    } else if (line == "init") {
      request(66, 462, 200);
    }
  }
  int fail(const char* why) {
    error_ = why;
    return -1;
  }
  struct Req {
    int status;
    int event;
  };
  plat::Clock& clock_;
  std::deque<Out> out_;
  std::deque<Req> requests_;
  Req serving_{0, 0};
  std::string partial_;
  std::string error_;
};

class DutTest : public DutScreenTest {
 protected:
  void SetUp() override {
    DutScreenTest::SetUp();
    auto dut = std::make_unique<ScriptedDut>(*clock_);
    dut_ = dut.get();
    pending_ = std::move(dut);
    // No unit waiting: the open fails as a server that is down refuses the connection.
    dut_set_link_factory(+[](std::string& why) -> std::unique_ptr<plat::SerialLink> {
      if (!current()->pending_) why = "127.0.0.1:7000: Connection refused";
      return std::move(current()->pending_);
    });
    dut_set_init_dut(+[]() -> int16_t { return current()->init_result_; });
    current() = this;
    dut_state_reset();
  }
  void TearDown() override {
    dut_state_reset();
    dut_set_link_factory(nullptr);
    dut_set_init_dut(nullptr);
    current() = nullptr;
    UiTest::TearDown();
  }
  static DutTest*& current() {
    static DutTest* t = nullptr;
    return t;
  }
  // Opens the port (the notice is confirmed) and clears what that wait recorded.
  void open() {
    ASSERT_EQ(DutOpen(), 0);
    screens_.clear();
    dut_->lines_.clear();
  }
 public:
  ScriptedDut* dut_ = nullptr;
  std::unique_ptr<plat::SerialLink> pending_;
  int16_t init_result_ = 0;
};

TEST_F(DutTest, OpenShowsTheRs232NoticeAndWaitsForReturn) {
  ASSERT_EQ(DutOpen(), 0);
  ASSERT_EQ(screens_.size(), 1u);
  for (const char* line : {"Make sure DUT RS232 port is set up as follows:",
                           "    Baud rate  4800", "    Parity     none", "    Char bits     8",
                           "    Stop bits     1"})
    EXPECT_TRUE(screens_with(line) > 0) << line;
  EXPECT_TRUE(dut_state().dut_opened);
}

// The reason a port cannot be opened fits the error line whole; the place before it
// gives way from its left.
TEST(DutOpenErrorText, TheReasonStaysWhole) {
  struct Case {
    const char* why;
    const char* text;
  } cases[] = {
      {"/dev/ttyX: No such file or directory",
       "DUT I/O ERROR-> CAN'T OPEN DUT: /dev/ttyX: No such file or directory"},
      {"127.0.0.1:45678: line 4800 7N1, not 4800 8N1",
       "DUT I/O ERROR-> CAN'T OPEN DUT: 127.0.0.1:45678: line 4800 7N1, not 4800 8N1"},
      {"serial-server-3.lab.example:4001: line 9600 8O1.5, not 4800 8N1",
       "DUT I/O ERROR-> CAN'T OPEN DUT: ...ample:4001: line 9600 8O1.5, not 4800 8N1"},
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0: Permission denied",
       "DUT I/O ERROR-> CAN'T OPEN DUT: ...RT_A1B2C3D4-if00-port0: Permission denied"},
      {"a reason without a place that is far too long to fit the line of the screen at all",
       "DUT I/O ERROR-> CAN'T OPEN DUT: a reason without a place that is far too lon"},
  };
  for (const Case& c : cases) {
    const std::string text = dut_open_error_text(c.why);
    EXPECT_EQ(text, c.text) << c.why;
    EXPECT_LE(text.size(), 76u) << c.why;
  }
}

TEST_F(DutTest, OpenFailureSaysWhy) {
  dut_set_link_factory(+[](std::string& error) -> std::unique_ptr<plat::SerialLink> {
    error = "/dev/ttyX: No such file or directory";
    return nullptr;
  });
  EXPECT_EQ(DutOpen(), -1);
  const char* text = nullptr;
  get_error_text(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "DUT I/O ERROR-> CAN'T OPEN DUT: /dev/ttyX: No such file or directory");
  EXPECT_FALSE(dut_state().dut_opened);
  // DutInit opens the port itself and gives up instead of waiting for a DUT it cannot reach.
  EXPECT_EQ(DutInit(), -1);
}

TEST_F(DutTest, WriteSendsTheLineWithCrLf) {
  open();
  EXPECT_EQ(DutWrite("ID?"), 3);
  EXPECT_EQ(dut_->sent_, "ID?\r\n");
  EXPECT_EQ(DutWrite(""), 0);
  EXPECT_EQ(dut_->sent_, "ID?\r\n\r\n");
}

struct FramingCase {
  const char* what;
  std::string bytes;
  size_t buffer;
  int16_t result;
  std::string text;
};

TEST_F(DutTest, ReplyLineFraming) {
  open();
  const FramingCase cases[] = {
      {"status reply", "STBYTE 0\r\n", 200, 8, "STBYTE 0"},
      {"CR NUL and 0xFF dropped", std::string("a\rb\0c\xff" "d\n", 8), 200, 4, "abcd"},
      {"empty line", "\n", 200, 0, ""},
      {"cut to the buffer", std::string(300, 'x') + "\n", 50, 49, std::string(49, 'x')},
      {"bytes after LF stay for the next line", "one\ntwo\n", 200, 3, "one"},
  };
  for (const FramingCase& c : cases) {
    dut_serial(DUT_SER_FLUSH, 0);
    dut_->emit(c.bytes, 3);
    std::vector<char> buf(c.buffer, '#');
    EXPECT_EQ(DutRead(buf.data(), buf.size()), c.result) << c.what;
    EXPECT_EQ(std::string(buf.data()), c.text) << c.what;
  }
  char buf[200];
  EXPECT_EQ(DutRead(buf), 3);
  EXPECT_STREQ(buf, "two");
}

TEST_F(DutTest, ReadGivesUpAfterThirtySecondsOfSilence) {
  open();
  dut_->emit("par", 1000);
  const int64_t start = clock_->now_ms();
  char buf[200];
  EXPECT_EQ(DutRead(buf), -1);
  EXPECT_EQ(get_error_number(), 12);
  EXPECT_STREQ(buf, "par");
  // the limit counts from the last byte, 1 s after the start
  EXPECT_EQ(clock_->now_ms() - start, 1000 + kDutSilenceMs);
}

TEST_F(DutTest, ReadKeepsWaitingWhileBytesProgress) {
  open();
  for (int i = 0; i < 4; ++i) dut_->emit("ab", 20000 * (i + 1));
  dut_->emit("\n", 100000);
  char buf[200];
  EXPECT_EQ(DutRead(buf), 8);
  EXPECT_STREQ(buf, "abababab");
}

TEST_F(DutTest, OverrunFailsTheLineInProgress) {
  open();
  dut_->emit("abc\n", 2);
  dut_->overruns_ = 1;
  char buf[200];
  EXPECT_EQ(DutRead(buf), -1);
  EXPECT_EQ(get_error_number(), 12);
}

TEST_F(DutTest, LostLinkFailsReadsAndWritesWithoutWaiting) {
  open();
  dut_->lost_at_ = clock_->now_ms();
  char buf[200];
  const int64_t start = clock_->now_ms();
  EXPECT_EQ(DutRead(buf), -1);
  EXPECT_EQ(get_error_number(), 12);
  EXPECT_EQ(DutWrite("init"), -1);
  EXPECT_EQ(get_error_number(), 13);
  int16_t ev = 0;
  EXPECT_EQ(DutWait(&ev, 5), -1);
  EXPECT_EQ(get_error_number(), 16);
  EXPECT_EQ(DutInit(), -1);
  EXPECT_EQ(clock_->now_ms() - start, 0);
}

// A link lost in one test (a dropped connection, a write the link could not pass on) is
// made anew by the next set-up, which then goes through as on the first day.
TEST_F(DutTest, NextInitReopensALostLink) {
  ASSERT_EQ(DutInit(), 0);
  dut_->lost_at_ = clock_->now_ms();
  EXPECT_EQ(DutWrite("mcalconstant?1"), -1);
  EXPECT_TRUE(dut_ser_state().lost);
  auto fresh = std::make_unique<ScriptedDut>(*clock_);
  ScriptedDut* again = fresh.get();
  pending_ = std::move(fresh);
  screens_.clear();
  ASSERT_EQ(DutInit(), 0) << get_error_number();
  EXPECT_EQ(screens_with("Make sure DUT RS232 port is set up as follows:"), 0)
      << "no notice for the operator: the port was chosen long ago";
  EXPECT_EQ((std::vector<std::string>{"rs232 echo:off,delay:0,flagging:hard",
                                      "rs232 srq:ascii,eol:crlf,hardline:cts; longform on",
                                      "init", "STBYTE?", "EVENT?"}),
            again->lines_);
  EXPECT_EQ(again->breaks_.size(), 1u);
  EXPECT_FALSE(dut_ser_state().lost);
  dut_ = again;
}

// A reopen that fails (the unit's server still down) leaves the link lost: every later
// set-up tries again, none reads from a closed port, and once the unit is back the next
// one goes through.
TEST_F(DutTest, AFailedReopenIsTriedAgainUntilOneSucceeds) {
  ASSERT_EQ(DutInit(), 0);
  dut_->lost_at_ = clock_->now_ms();
  EXPECT_EQ(DutWrite("mcalconstant?1"), -1);
  dut_ = nullptr;
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(DutInit(), -1) << attempt;
    const char* text = nullptr;
    get_error_text(&text);
    EXPECT_STREQ(text, "DUT I/O ERROR-> CAN'T OPEN DUT: 127.0.0.1:7000: Connection refused")
        << attempt;
  }
  char buf[80];
  EXPECT_EQ(DutRead(buf), -1);
  EXPECT_EQ(get_error_number(), 12);
  auto fresh = std::make_unique<ScriptedDut>(*clock_);
  ScriptedDut* again = fresh.get();
  pending_ = std::move(fresh);
  ASSERT_EQ(DutInit(), 0) << get_error_number();
  dut_ = again;
  EXPECT_EQ((std::vector<std::string>{"rs232 echo:off,delay:0,flagging:hard",
                                      "rs232 srq:ascii,eol:crlf,hardline:cts; longform on", "init",
                                      "STBYTE?", "EVENT?"}),
            again->lines_);
  EXPECT_EQ(DutWrite("ok"), 2);
}

TEST_F(DutTest, WriteHeldOffByCts) {
  open();
  dut_->cts_back_at_ = clock_->now_ms() + 10000;
  EXPECT_EQ(DutWrite("ok"), 2);
  EXPECT_GE(clock_->now_ms(), dut_->cts_back_at_);
  dut_->cts_back_at_ = clock_->now_ms() + 40000;
  const int64_t start = clock_->now_ms();
  EXPECT_EQ(DutWrite("late"), -1);
  EXPECT_EQ(get_error_number(), 13);
  EXPECT_EQ(clock_->now_ms() - start, kDutSilenceMs);
}

struct EventCase {
  const char* reply;
  int16_t event;
};

TEST_F(DutTest, EventQueryTakesTheFirstDigitRun) {
  open();
  const EventCase cases[] = {
      {"EVENT 462\r\n", 462}, {"EVENT 0\r\n", 0},   {"EVENT 12X34\r\n", 12},
      {"NO DIGITS\r\n", 0},   {"E 99999\r\n", 32767}, {"007\r\n", 7},
  };
  for (const EventCase& c : cases) {
    dut_->replies["EVENT?"] = c.reply;
    char reply[200];
    EXPECT_EQ(d_event(reply, sizeof reply), c.event) << c.reply;
    EXPECT_EQ(std::string(reply) + "\r\n", c.reply);
  }
}

TEST_F(DutTest, EventQueryFailure) {
  open();
  dut_->silent_events_ = true;
  char reply[200];
  EXPECT_EQ(d_event(reply, sizeof reply), -1);
  EXPECT_EQ(get_error_number(), 15);
  EXPECT_STREQ(reply, "(Event query failed)");
  char small[6];
  EXPECT_EQ(d_event(small, sizeof small), -1);
  EXPECT_STREQ(small, "(Even");
}

TEST_F(DutTest, StatusPoll) {
  open();
  int16_t ev = 5;
  EXPECT_EQ(_d_poll(&ev, nullptr, 0), 0);
  EXPECT_EQ(ev, 0);
  dut_->request(97, 123);
  char reply[200];
  EXPECT_EQ(_d_poll(&ev, reply, sizeof reply), 97);
  EXPECT_EQ(ev, 123);
  EXPECT_STREQ(reply, "EVENT 123");
  EXPECT_EQ((std::vector<std::string>{"STBYTE?", "EVENT?", "STBYTE?", "EVENT?"}), dut_->lines_);
  dut_->stbyte_replies.push_back("GARBAGE 5\r\n");
  EXPECT_EQ(_d_poll(&ev, nullptr, 0), -1);
  EXPECT_EQ(ev, -1);
  // the status needs only "STBYTE " somewhere (a leading space would make it an announcement)
  dut_->stbyte_replies.push_back("xSTBYTE 66 yy\r\n");
  EXPECT_EQ(_d_poll(&ev, nullptr, 0), 66);
}

TEST_F(DutTest, WaitWithNegativeOrZeroSeconds) {
  open();
  EXPECT_EQ(DutWait(nullptr, -1), -1);
  EXPECT_EQ(get_error_number(), 14);
  EXPECT_TRUE(dut_->sent_.empty());
  int16_t ev = 7;
  const int64_t start = clock_->now_ms();
  EXPECT_EQ(DutWait(&ev, 0), 0);
  EXPECT_EQ(ev, -1);
  EXPECT_EQ(clock_->now_ms(), start);
  EXPECT_TRUE(dut_->sent_.empty());
  dut_->request(66, 468);
  EXPECT_EQ(DutWait(&ev, 0), 66);
  EXPECT_EQ(ev, 468);
}

TEST_F(DutTest, WaitReturnsTheRequestWhenItComes) {
  open();
  ASSERT_EQ(DutSrqOK(), 0);
  dut_->request(66, 468, 3000);
  int16_t ev = -1;
  const int64_t start = clock_->now_ms();
  EXPECT_EQ(DutWait(&ev, 2), 0);
  EXPECT_EQ(clock_->now_ms() - start, 2000);
  EXPECT_EQ(DutWait(&ev, 5), 66);
  EXPECT_EQ(ev, 468);
  EXPECT_LT(clock_->now_ms() - start, 3100);
  // an event query that fails turns the request into a failure
  dut_->silent_events_ = true;
  dut_->request(66, 468);
  EXPECT_EQ(DutWait(&ev, 5), -1);
  EXPECT_EQ(ev, -1);
  EXPECT_EQ(get_error_number(), 15);
  ASSERT_EQ(DutSrqNOK(), 0);
}

TEST_F(DutTest, BracketsNestAndTheLastCloseReportsSpuriousRequests) {
  open();
  DutSrqOK();
  DutSrqOK();
  dut_->request(97, 123);
  DutSrqNOK();
  EXPECT_TRUE(dut_state().srq_ok);
  EXPECT_EQ(dut_state().srq_nest, 1);
  EXPECT_TRUE(screens_.empty());
  DutSrqNOK();
  EXPECT_FALSE(dut_state().srq_ok);
  EXPECT_EQ(dut_state().srq_nest, 0);
  ASSERT_EQ(screens_.size(), 1u);
  EXPECT_GT(screens_with("Spurious SRQ, status=97, event=123"), 0);
  EXPECT_GT(screens_with("EVENT 123"), 0);
  EXPECT_GT(screens_with("PRESS CARRIAGE RETURN TO CONTINUE"), 0);
  // a close without an open leaves the nest at 0 and still drains
  dut_->request(98, 200);
  DutSrqNOK();
  EXPECT_EQ(dut_state().srq_nest, 0);
  EXPECT_GT(screens_with("Spurious SRQ, status=98, event=200"), 0);
}

TEST_F(DutTest, SpuriousRequestShownAtTheNextWriteOrRead) {
  open();
  dut_->request(99, 321);
  EXPECT_EQ(DutWrite("x"), 1);
  EXPECT_GT(screens_with("Spurious SRQ, status=99, event=321"), 0);
  screens_.clear();
  dut_->replies["q?"] = "Q 1\r\n";
  EXPECT_EQ(DutWrite("q?"), 2);
  dut_->request(66, 55);
  EXPECT_TRUE(screens_.empty());
  char buf[200];
  EXPECT_EQ(DutRead(buf), 3);
  EXPECT_GT(screens_with("Spurious SRQ, status=66, event=55"), 0);
}

TEST_F(DutTest, FailedPollShownWithAnEmptySecondLine) {
  open();
  dut_->request(97, 1);
  dut_->stbyte_replies.push_back("NONSENSE\r\n");
  d_clear();
  ASSERT_EQ(screens_.size(), 1u);
  EXPECT_GT(screens_with("Spurious SRQ, status=-1, event=-1 (SRQ poll failed)"), 0);
}

TEST_F(DutTest, IgnoreList) {
  open();
  const int16_t list[] = {462, 659, -1};
  ASSERT_EQ(DutIgnore(list), 0);
  EXPECT_EQ(dut_ignored(462), 1);
  EXPECT_EQ(dut_ignored(659), 1);
  EXPECT_EQ(dut_ignored(468), 0);
  dut_->request(66, 462);
  int16_t ev = 0;
  EXPECT_EQ(dut_srq_check(&ev, nullptr, 0), 0);
  EXPECT_EQ(ev, -1);
  dut_->request(66, 462);
  dut_->request(66, 468);
  EXPECT_EQ(dut_srq_check(&ev, nullptr, 0), 66);
  EXPECT_EQ(ev, 468);
  // ignored requests are not reported as spurious either
  dut_->request(66, 659);
  d_clear();
  EXPECT_TRUE(screens_.empty());

  const int16_t nothing[] = {-5, 462, -1};
  ASSERT_EQ(DutIgnore(nothing), 0);
  EXPECT_EQ(dut_ignored(462), 0);
  ASSERT_EQ(DutIgnore(nullptr), 0);
  EXPECT_EQ(dut_ignored(462), 0);
  EXPECT_EQ(dut_state().ignore_list, nullptr);
}

TEST_F(DutTest, InitSetsUpTheLinkOncePerRun) {
  ASSERT_EQ(DutInit(), 0);  // opens the port itself (notice confirmed)
  EXPECT_GT(screens_with("Make sure DUT RS232 port is set up as follows:"), 0);
  EXPECT_EQ((std::vector<std::string>{"rs232 echo:off,delay:0,flagging:hard",
                                      "rs232 srq:ascii,eol:crlf,hardline:cts; longform on",
                                      "init", "STBYTE?", "EVENT?"}),
            dut_->lines_);
  ASSERT_EQ(dut_->breaks_.size(), 1u);
  EXPECT_GE(dut_->breaks_[0], 2);
  EXPECT_FALSE(dut_state().dut_initialising);
  EXPECT_FALSE(dut_state().srq_ok);
  dut_->lines_.clear();
  ASSERT_EQ(DutInit(), 0);
  EXPECT_EQ((std::vector<std::string>{"init", "STBYTE?", "EVENT?"}), dut_->lines_);
}

TEST_F(DutTest, InitFailsWhenTheBreakCannotBeSent) {
  open();
  dut_->break_fails_ = true;
  EXPECT_EQ(DutInit(), -1);
  const char* text = nullptr;
  get_error_text(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "DUT I/O ERROR-> DEVICE CLEAR FAILED: the driver cannot send a BREAK");
}

// The device clear waits for DCL without a limit, but not on a port that can bring
// nothing: a closed port fails it at once as a failed read.
TEST_F(DutTest, DeviceClearOnAClosedPortFailsAtOnce) {
  open();
  dut_serial(DUT_SER_CLOSE, 0);
  const int64_t start = clock_->now_ms();
  EXPECT_EQ(dut_devclear(), -1);
  EXPECT_EQ(get_error_number(), 12);
  EXPECT_LT(clock_->now_ms() - start, 1000);
}

TEST_F(DutTest, InitPollsUntilEvent462AndDropsLeftovers) {
  open();
  dut_->request(66, 100);  // before the clear: flushed, never served
  dut_->stbyte_replies.push_back("JUNK\r\n");  // one failed poll: pop-up, then on
  ASSERT_EQ(DutInit(), 0);
  EXPECT_GT(screens_with("Spurious SRQ"), 0);
  EXPECT_GT(screens_with("(SRQ poll failed)"), 0);
  EXPECT_EQ(dut_serial(DUT_SER_SRQS, 0), 0);
}

// An announcement the BREAK cut off never gets its closing blank: the matcher must not
// take the DCL that answers the BREAK for the rest of it.
TEST_F(DutTest, AnnouncementCutByTheBreakLeavesTheDclToTheDeviceClear) {
  open();
  key_hook(kHookInstallBreak);
  key_hook(kHookArm);
  dut_->emit(" STBYTE 6");
  on_wait_ = [this] { term_->push(Ch(3)); };  // a wait for the operator: give up
  EXPECT_EQ(DutInit(), 0);
  EXPECT_EQ((std::vector<std::string>{"rs232 echo:off,delay:0,flagging:hard",
                                      "rs232 srq:ascii,eol:crlf,hardline:cts; longform on",
                                      "init", "STBYTE?", "EVENT?"}),
            dut_->lines_);
}

// Set-up waits on a unit that does not answer say so on the screen after a few seconds
// (what the station waits for, F1 to give up), wait for the operator instead of polling
// on without end, and F1 ends them.
TEST_F(DutTest, SetUpWaitsAreShownAndF1GivesUp) {
  struct Case {
    const char* name;
    void (*fault)(ScriptedDut&);
    std::vector<std::string> shown;  // on the screens at the operator's waits
  } cases[] = {
      {"no DCL", [](ScriptedDut& d) { d.answer_break_ = false; },
       {"WAITING FOR THE DUT TO ANSWER THE DEVICE CLEAR (DCL)", "PRESS F1 TO GIVE UP"}},
      {"no event 462", [](ScriptedDut& d) { d.replies["init"] = ""; },
       {"WAITING FOR THE DUT TO END ITS INITIALISATION (EVENT 462)", "PRESS F1 TO GIVE UP",
        "DUT HAS NOT ENDED ITS INITIALISATION (NO EVENT 462)", "RETURN: WAIT ON    F1: GIVE UP"}},
      {"no event reply", [](ScriptedDut& d) { d.silent_events_ = true; },
       {"Spurious SRQ", "(Event query failed)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    open();
    key_hook(kHookInstallBreak);
    key_hook(kHookArm);
    c.fault(*dut_);
    // The operator looks at the screen whenever the station waits for a key, and the
    // second time presses F1.
    int waits = 0;
    on_wait_ = [this, &waits] {
      screens_.push_back(screen_text());
      term_->push(++waits < 2 ? kEnterKey : Ch(3));  // F1 (Ctrl-C) the second time
    };
    EXPECT_THROW((void)DutInit(), BreakUnwind);
    for (const std::string& text : c.shown) EXPECT_GT(screens_with(text), 0) << text;
    EXPECT_EQ(row(0).find("WAITING FOR THE DUT"), std::string::npos) << "the notice is gone";
  }
}

TEST_F(DutTest, InitHookFailureKeepsSpuriousReportsOff) {
  open();
  init_result_ = -1;
  EXPECT_EQ(DutInit(), -1);
  EXPECT_TRUE(dut_state().dut_initialising);
  dut_->request(97, 5);
  d_clear();
  EXPECT_TRUE(screens_.empty());
  init_result_ = 0;
  ASSERT_EQ(DutInit(), 0);
  EXPECT_FALSE(dut_state().dut_initialising);
}

TEST_F(DutTest, InitClosingCheckFailure) {
  open();
  dut_state().init_dut = +[]() -> int16_t {
    // a request raised by the application's own set-up, whose poll then fails
    current()->dut_->request(66, 1);
    current()->dut_->stbyte_replies.push_back("BAD\r\n");
    return 0;
  };
  EXPECT_EQ(DutInit(), -1);
  EXPECT_GT(screens_with("Spurious SRQ"), 0);
  EXPECT_GT(screens_with("(SRQ poll failed)"), 0);
  EXPECT_EQ(get_error_number(), 16);
}

TEST_F(DutTest, NoInitHookIsAFailure) {
  open();
  dut_set_init_dut(nullptr);
  EXPECT_EQ(DutInit(), -1);
}

TEST_F(DutTest, TracedCallsShowInTheTitle) {
  open();
  station_config().trace_g = true;
  station_config().sleep = "0";
  dut_->replies["id?"] = "ID 58604";  // no LF: the read fails and its trace stays shown
  EXPECT_EQ(DutWrite("id?"), 3);
  EXPECT_NE(screen_text().find("DUT I/O FUNCTION ->   'd_clear()'"), std::string::npos);
  char buf[200];
  EXPECT_EQ(DutRead(buf), -1);
  const std::string after_read = screen_text();
  EXPECT_NE(after_read.find("DUT I/O FUNCTION ->   'DutRead()'"), std::string::npos);
  EXPECT_NE(after_read.find("ID 58604"), std::string::npos);
}

}  // namespace
