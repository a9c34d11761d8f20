// The serial driver's receive logic fed one byte at a time: the SRQ matcher, the ring,
// the RTS thresholds, overruns, SRQS and FLUSH.
#include "dutlink/dut_serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "dutlink/dut.h"
#include "platform/host.h"
#include "ui/ui_test_fixture.h"

namespace {

// Records what the ring asks of the line; carries no data.
class RtsRecorder : public plat::SerialLink {
 public:
  int read(uint8_t*, int) override { return 0; }
  int write(const uint8_t*, int n, int64_t) override { return n; }
  int send_break(int) override { return 0; }
  int set_rts(bool on) override {
    changes.push_back(on);
    return 0;
  }
  int cts() override { return 1; }
  const std::string& error() const override { return error_; }
  std::vector<bool> changes;

 private:
  std::string error_;
};

class DutSerialTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dut_ser_reset();
    dut_ser_attach(&link_);
    dut_serial(DUT_SER_OPEN, 0);
    link_.changes.clear();
  }
  void TearDown() override {
    dut_ser_reset();
    UiTest::TearDown();
  }
  static void feed(const std::string& bytes) {
    for (unsigned char b : bytes) dut_ser_receive(b);
  }
  // Everything the ring holds, oldest first.
  static std::string take_all() {
    std::string out;
    while (dut_serial(DUT_SER_COUNT, 0) > 0) out += static_cast<char>(dut_serial(DUT_SER_GETC, 0));
    return out;
  }
  RtsRecorder link_;
};

struct MatchCase {
  const char* what;
  std::string input;
  std::string stored;
  int srqs;
};

TEST_F(DutSerialTest, MatcherTable) {
  const MatchCase cases[] = {
      {"plain bytes pass", "ABC", "ABC", 0},
      {"announcement removed and counted", " STBYTE 65 ", "", 1},
      {"failed partial match releases what was held", " STBYTX", " STBYTX", 0},
      {"second space starts the match", "  STBYTE 1 ", " ", 1},
      {"wildcard drains CR and LF", " STBYTE \r\n12\r\n X", "X", 1},
      {"announcement between data", "AB STBYTE 66 CD", "ABCD", 1},
      {"two announcements", " STBYTE 1  STBYTE 2 ", "", 2},
      {"held-back space released by a letter", "A B", "A B", 0},
      {"trailing space stays held", "AB ", "AB", 0},
      {"near miss late in the word", " STBYTEX", " STBYTEX", 0},
      {"failed match on a space restarts it", " STB STBYTE 9 Z", " STBZ", 1},
      {"lower case is not an announcement", " stbyte 1 ", " stbyte 1", 0},
      {"binary bytes pass", std::string("\x00\xff\x01", 3), std::string("\x00\xff\x01", 3), 0},
  };
  for (const MatchCase& c : cases) {
    dut_serial(DUT_SER_FLUSH, 0);
    dut_serial(DUT_SER_SRQS, 0);
    feed(c.input);
    EXPECT_EQ(take_all(), c.stored) << c.what;
    EXPECT_EQ(dut_serial(DUT_SER_SRQS, 0), c.srqs) << c.what;
  }
}

TEST_F(DutSerialTest, RtsOffAbove67AndOnAt33) {
  feed(std::string(68, 'a'));
  EXPECT_EQ(dut_serial(DUT_SER_COUNT, 0), 68);
  EXPECT_TRUE(dut_ser_state().rts_on);
  EXPECT_TRUE(link_.changes.empty());
  feed("b");  // arrives with 68 held: RTS off, then stored
  EXPECT_FALSE(dut_ser_state().rts_on);
  EXPECT_EQ(link_.changes, std::vector<bool>{false});
  EXPECT_EQ(dut_serial(DUT_SER_COUNT, 0), 69);
  // Reading down: a GETC that finds 34 leaves RTS off, one that finds 33 turns it on.
  while (dut_serial(DUT_SER_COUNT, 0) > 34) dut_serial(DUT_SER_GETC, 0);
  dut_serial(DUT_SER_GETC, 0);
  EXPECT_FALSE(dut_ser_state().rts_on);
  EXPECT_EQ(dut_serial(DUT_SER_COUNT, 0), 33);
  dut_serial(DUT_SER_GETC, 0);
  EXPECT_TRUE(dut_ser_state().rts_on);
  EXPECT_EQ((std::vector<bool>{false, true}), link_.changes);
}

TEST_F(DutSerialTest, FullRingKeepsHeldBytesAndReportsTheLoss) {
  std::string input;
  for (int i = 0; i < kRingSize; ++i) input += static_cast<char>('0' + i % 10);
  feed(input);
  feed("X");
  EXPECT_EQ(dut_serial(DUT_SER_COUNT, 0), kRingSize);
  EXPECT_EQ(dut_serial(DUT_SER_GETC, 0), -1);
  EXPECT_EQ(take_all(), input);
}

TEST_F(DutSerialTest, OverrunThenTheOldestByte) {
  feed("AB");
  dut_ser_overrun();
  EXPECT_EQ(dut_serial(DUT_SER_GETC, 0), -1);
  EXPECT_EQ(dut_serial(DUT_SER_GETC, 0), 'A');
  EXPECT_EQ(dut_serial(DUT_SER_GETC, 0), 'B');
}

TEST_F(DutSerialTest, SrqsCountsSinceTheLastCall) {
  feed(" STBYTE 66  STBYTE 97 ");
  EXPECT_EQ(dut_serial(DUT_SER_SRQS, 0), 2);
  EXPECT_EQ(dut_serial(DUT_SER_SRQS, 0), 0);
  feed(" STBYTE 1 ");
  EXPECT_EQ(dut_serial(DUT_SER_SRQS, 0), 1);
}

TEST_F(DutSerialTest, SrqCountBeyondTheSignedRangeIsHandedOutInParts) {
  dut_ser_state().srq_count = 40000;
  EXPECT_EQ(dut_serial(DUT_SER_SRQS, 0), INT16_MAX);
  EXPECT_EQ(dut_serial(DUT_SER_SRQS, 0), 40000 - INT16_MAX);
  EXPECT_EQ(dut_serial(DUT_SER_SRQS, 0), 0);
}

TEST_F(DutSerialTest, FlushEmptiesRingMatcherAndOverrunsButNotSrqCount) {
  feed(" STBYTE 1 data ST");  // a counted request, data, and a partial match
  dut_ser_overrun();
  dut_serial(DUT_SER_FLUSH, 0);
  EXPECT_EQ(dut_serial(DUT_SER_COUNT, 0), 0);
  feed("BYTE Q");  // the partial match is forgotten: these are plain data
  EXPECT_EQ(dut_serial(DUT_SER_GETC, 0), 'B');  // no overrun left
  EXPECT_EQ(take_all(), "YTE Q");
  EXPECT_EQ(dut_serial(DUT_SER_SRQS, 0), 1);
}

TEST_F(DutSerialTest, RingWrapsAround) {
  for (int round = 0; round < 5; ++round) {
    const std::string chunk(60, static_cast<char>('a' + round));
    feed(chunk);
    EXPECT_EQ(take_all(), chunk) << round;
  }
  EXPECT_LT(dut_ser_state().head, kRingSize);
  EXPECT_EQ(dut_ser_state().head, dut_ser_state().tail);
}

TEST_F(DutSerialTest, UnknownCommandsDoNothing) {
  feed("AB");
  for (int16_t cmd : {int16_t{9}, int16_t{-1}, int16_t{100}}) EXPECT_EQ(dut_serial(cmd, 0), 0);
  EXPECT_EQ(take_all(), "AB");
}

}  // namespace

namespace {

// A closed port still hands out what it holds, then fails at once instead of waiting
// for bytes that cannot come.
TEST_F(DutSerialTest, ClosedPortFailsAReadAtOnce) {
  feed("A");
  dut_serial(DUT_SER_CLOSE, 0);
  EXPECT_EQ(dut_serial(DUT_SER_GETC, 0), 'A');
  const int64_t start = clock_->now_ms();
  EXPECT_EQ(dut_serial(DUT_SER_GETC, 0), -1);
  EXPECT_EQ(dut_ser_wait(start + 30000), -1);
  EXPECT_EQ(clock_->now_ms(), start);
  EXPECT_STREQ(dut_ser_error(), "port not open");
}

// A descriptor link over a pipe that counts its reads. The reply is written into the pipe
// all at once just after the station's first look found the line empty, as a reply
// arrives while the station waits for it.
class CountingPipeLink : public plat::SerialLink {
 public:
  explicit CountingPipeLink(std::string reply) : reply_(std::move(reply)) {
    if (pipe(p_) != 0 || fcntl(p_[0], F_SETFL, O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  }
  ~CountingPipeLink() override {
    close(p_[0]);
    close(p_[1]);
  }
  int fd() const override { return p_[0]; }
  int read(uint8_t* buf, int max) override {
    ++reads;
    const ssize_t n = ::read(p_[0], buf, static_cast<size_t>(max));
    if (!sent_) {
      sent_ = true;
      if (::write(p_[1], reply_.data(), reply_.size()) != static_cast<ssize_t>(reply_.size()))
        throw std::runtime_error("write");
    }
    return n < 0 ? 0 : static_cast<int>(n);
  }
  int write(const uint8_t*, int n, int64_t) override { return n; }
  int send_break(int) override { return 0; }
  int set_rts(bool) override { return 0; }
  int cts() override { return 1; }
  const std::string& error() const override { return error_; }
  int reads = 0;

 private:
  int p_[2];
  std::string reply_;
  bool sent_ = false;
  std::string error_;
};

// The DUT line reset, attached to link and open, and link the wait point's serial
// descriptor, for one case; reset again when the case ends (however it ends).
struct OpenOn {
  explicit OpenOn(plat::SerialLink& link) {
    dut_ser_reset();
    dut_ser_attach(&link);
    dut_serial(DUT_SER_OPEN, 0);
    plat::host().set_serial(&link);
  }
  ~OpenOn() {
    plat::host().set_serial(nullptr);
    dut_ser_reset();
  }
  OpenOn(const OpenOn&) = delete;
  OpenOn& operator=(const OpenOn&) = delete;
};

// A reply that arrives at once costs one look at the line and one read of everything,
// whatever its length: the first read finds the line empty, the wait point's poll sees
// the reply, one read takes it. Per-byte reads or polls fail this.
TEST_F(DutSerialTest, AReplyArrivingAtOnceCostsOnePollAndOneReadWhateverItsLength) {
  for (const size_t length : {1u, 20u, 60u, 90u}) {
    SCOPED_TRACE(length);
    const std::string body(length - 1, 'x');
    CountingPipeLink link(body + "\n");
    const OpenOn open(link);
    plat::Host& h = plat::host();
    const uint64_t polls = h.polls();
    char line[128];
    ASSERT_EQ(dut_getline(line, sizeof line), static_cast<int16_t>(length - 1));
    EXPECT_EQ(line, body);
    EXPECT_EQ(link.reads, 2);
    EXPECT_EQ(h.polls() - polls, 1u);
  }
}

// A descriptor link over a pipe whose reply arrives a byte per character time of 4800
// 8N1 on the station's clock, as one byte per segment over RFC 2217: each byte is put in
// the pipe once it is due, and the link says when the next one is.
class TricklePipeLink : public plat::SerialLink {
 public:
  TricklePipeLink(std::string reply, int64_t start_ms) : reply_(std::move(reply)), start_(start_ms) {
    if (pipe(p_) != 0 || fcntl(p_[0], F_SETFL, O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  }
  ~TricklePipeLink() override {
    close(p_[0]);
    close(p_[1]);
  }
  int fd() const override { return p_[0]; }
  int64_t input_ready_at_ms() const override {
    put_due();
    if (taken_ < put_) return now();
    return put_ < reply_.size() ? due(put_) : plat::kNever;
  }
  int read(uint8_t* buf, int max) override {
    ++reads;
    put_due();
    const ssize_t n = ::read(p_[0], buf, static_cast<size_t>(max));
    if (n > 0) taken_ += static_cast<size_t>(n);
    return n < 0 ? 0 : static_cast<int>(n);
  }
  int write(const uint8_t*, int n, int64_t) override { return n; }
  int send_break(int) override { return 0; }
  int set_rts(bool) override { return 0; }
  int cts() override { return 1; }
  const std::string& error() const override { return error_; }
  // The station time the byte at index i is on the line (10 bits at 4800 baud each).
  int64_t due(size_t i) const { return start_ + static_cast<int64_t>((i + 1) * 10000 / 4800); }
  int reads = 0;

 private:
  static int64_t now() { return plat::host().clock().now_ms(); }
  void put_due() const {
    for (; put_ < reply_.size() && due(put_) <= now(); ++put_)
      if (::write(p_[1], &reply_[put_], 1) != 1) throw std::runtime_error("write");
  }
  int p_[2];
  std::string reply_;
  int64_t start_;
  mutable size_t put_ = 0;
  size_t taken_ = 0;
  std::string error_;
};

// A reply arriving byte by byte at line rate: after a wake-up that ends in a partial line
// the station lets the rest collect for a few character times, so it reads (and wakes)
// about once per four bytes (at most one per three here), not once per byte, and the line
// is complete at most four character times after its last byte came. Waking for every
// byte fails this.
TEST_F(DutSerialTest, AReplyTricklingInAtLineRateCostsAReadPerFourBytesNotPerByte) {
  for (const size_t length : {2u, 10u, 40u, 90u}) {
    SCOPED_TRACE(length);
    const std::string body(length - 2, 'x');
    TricklePipeLink link(body + "\r\n", clock_->now_ms());
    const OpenOn open(link);
    plat::Host& h = plat::host();
    const uint64_t polls = h.polls();
    char line[128];
    ASSERT_EQ(dut_getline(line, sizeof line), static_cast<int16_t>(length - 2));
    EXPECT_EQ(line, body);
    const int most = 3 + static_cast<int>(length) / 3;  // per byte: length + 1
    EXPECT_LE(link.reads, most);
    EXPECT_LE(h.polls() - polls, static_cast<uint64_t>(2 * most));
    EXPECT_GE(clock_->now_ms(), link.due(length - 1));
    EXPECT_LE(clock_->now_ms(), link.due(length - 1) + 9) << "four character times at most";
  }
}

}  // namespace
