// The wait point on the virtual clock (and a few cases on the real one): what wakes it,
// where time jumps to, and that keys and signals are serviced whatever the mask.
#include "platform/host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clocks.h"
#include "platform/fake_terminal.h"
#include "platform/signals.h"

namespace plat {
namespace {

// An in-process link whose bytes arrive at scheduled clock times.
class ScheduledLink : public SerialLink {
 public:
  explicit ScheduledLink(Clock& clock) : clock_(clock) {}
  // Bytes given for a time already in the map are appended to that entry, and the map's ordering
  // keeps the earliest arrival at begin().
  void arrive_at(int64_t ms, const std::string& bytes) { arrivals_[ms] += bytes; }
  int64_t input_ready_at_ms() const override {
    // kNever for an empty link leaves the deadline as the next event when Host::wait takes the
    // smaller of the two.
    return arrivals_.empty() ? kNever : arrivals_.begin()->first;
  }
  // Hands over bytes whose time has come, oldest first, up to max. A partly read entry keeps its
  // old time, so the link still counts as ready and the next serial wait returns without moving
  // the clock.
  int read(uint8_t* buf, int max) override {
    int n = 0;
    while (!arrivals_.empty() && arrivals_.begin()->first <= clock_.now_ms() && n < max) {
      std::string& s = arrivals_.begin()->second;
      buf[n++] = static_cast<uint8_t>(s.front());
      s.erase(0, 1);
      // An emptied entry has to go: left in place it would report input for ever, and the next
      // pass would call front() on an empty string.
      if (s.empty()) arrivals_.erase(arrivals_.begin());
    }
    return n;
  }
  int write(const uint8_t*, int n, int64_t) override { return n; }
  int send_break(int) override { return 0; }
  int set_rts(bool) override { return 0; }
  int cts() override { return 1; }
  const std::string& error() const override { return error_; }

 private:
  Clock& clock_;
  std::map<int64_t, std::string> arrivals_;
  std::string error_;
};

// A real descriptor link over a pipe.
class PipeLink : public SerialLink {
 public:
  PipeLink() {
    if (pipe(p_) != 0) throw std::runtime_error("pipe");
  }
  ~PipeLink() override {
    close(p_[0]);
    close(p_[1]);
  }
  // A fatal gtest assertion returns from the function it stands in, which is why this returns
  // void. strlen leaves the closing zero out of the pipe.
  void feed(const char* s) { ASSERT_GT(::write(p_[1], s, strlen(s)), 0); }
  int fd() const override { return p_[0]; }
  // The pipe is in blocking mode, so reading before feed() would hang.
  int read(uint8_t* buf, int max) override { return static_cast<int>(::read(p_[0], buf, max)); }
  int write(const uint8_t*, int n, int64_t) override { return n; }
  int send_break(int) override { return 0; }
  int set_rts(bool) override { return 0; }
  int cts() override { return 1; }
  const std::string& error() const override { return error_; }

 private:
  int p_[2];
  std::string error_;
};

// Thrown by a key sink to unwind out of Host::wait, as a break key would.
struct Stop {};
// Thrown by a signal sink; carries the signal so that the test can tell which one came through.
struct BreakLike {
  int sig;
};

class HostTest : public ::testing::Test {
 protected:
  HostTest() {
    auto c = std::make_unique<VirtualClock>();
    auto t = std::make_unique<FakeTerminal>();
    // The raw pointers are taken before the moves empty c and t. They are borrowed from host_ and
    // valid as long as it lives.
    clock_ = c.get();
    term_ = t.get();
    host_ = std::make_unique<Host>(std::move(c), std::move(t));
    // Nothing in the fixture removes keys from keys_, so after the first key each further wait for
    // a key returns kKey at once.
    host_->set_key_sink([this](const RawKey& k) { keys_.push_back(k); },
                        [this] { return !keys_.empty(); });
    // The link is built but not registered; a test that wants it calls set_serial itself.
    link_ = std::make_unique<ScheduledLink>(*clock_);
  }

  VirtualClock* clock_;
  FakeTerminal* term_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<ScheduledLink> link_;
  std::deque<RawKey> keys_;
};

TEST_F(HostTest, WakesOnTheEarliestWantedSourceAndJumpsTimeThere) {
  struct Case {
    const char* name;
    unsigned mask;
    int64_t deadline;
    int64_t serial_at;  // kNever: nothing scheduled
    bool key_queued;
    Woke expect;
    int64_t expect_now;
  };
  // Deadlines are absolute clock times, and the clock starts at 0. With serial at 2000 and a
  // deadline of 1000, time jumps to min(1000, 2000) = 1000 and the wait times out. At 700 against
  // 700 serial wins, because the wait checks it before the deadline.
  const Case cases[] = {
      {"timeout", kWaitKey, 5000, kNever, false, Woke::kTimeout, 5000},
      {"serial before deadline", kWaitSerial, 1000, 300, false, Woke::kSerial, 300},
      {"serial after deadline", kWaitSerial, 1000, 2000, false, Woke::kTimeout, 1000},
      {"serial not wanted", kWaitKey, 1000, 300, false, Woke::kTimeout, 1000},
      {"key waiting", kWaitKey | kWaitSerial, 1000, 300, true, Woke::kKey, 0},
      {"key not wanted", kWaitSerial, 1000, 300, true, Woke::kSerial, 300},
      {"deadline already passed", kWaitKey | kWaitSerial, 0, 300, false, Woke::kTimeout, 0},
      {"serial at the deadline", kWaitSerial, 700, 700, false, Woke::kSerial, 700},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new host and clock for each row, so that time and queued keys do not carry over from the
    // row before.
    auto c = std::make_unique<VirtualClock>();
    VirtualClock* clock = c.get();
    auto t = std::make_unique<FakeTerminal>();
    if (k.key_queued) t->push_char('x');
    Host h(std::move(c), std::move(t));
    std::deque<RawKey> got;
    h.set_key_sink([&](const RawKey& key) { got.push_back(key); }, [&] { return !got.empty(); });
    ScheduledLink link(*clock);
    if (k.serial_at != kNever) link.arrive_at(k.serial_at, "A");
    h.set_serial(&link);
    EXPECT_EQ(h.wait(k.mask, k.deadline), k.expect);
    EXPECT_EQ(clock->now_ms(), k.expect_now);
    EXPECT_EQ(got.size(), k.key_queued ? 1u : 0u);
  }
}

TEST_F(HostTest, KeysAreServicedDuringASerialWaitInOrder) {
  term_->push_fkey(5);
  term_->push_char('a');
  link_->arrive_at(500, "X");
  host_->set_serial(link_.get());
  // Both keys reach the sink in the first pass, while the clock still stands at 0; they do not end
  // the wait because the mask leaves out kWaitKey.
  EXPECT_EQ(host_->wait(kWaitSerial, 10000), Woke::kSerial);
  ASSERT_EQ(keys_.size(), 2u);
  EXPECT_EQ(keys_[0].fkey, 5);
  EXPECT_EQ(keys_[1].ch, 'a');
  EXPECT_EQ(clock_->now_ms(), 500);
  uint8_t b = 0;
  // The wait reports input without taking it, so the byte is still in the link.
  EXPECT_EQ(link_->read(&b, 1), 1);
  EXPECT_EQ(b, 'X');
}

TEST_F(HostTest, ASinkThatThrowsUnwindsOutOfTheWaitBeforeTimeMoves) {
  host_->set_key_sink([](const RawKey& k) {
    if (k.ch == 3) throw Stop{};
  }, [] { return false; });
  term_->push_char('q');
  term_->push_char(3);
  term_->push_char('z');
  link_->arrive_at(400, "X");
  host_->set_serial(link_.get());
  EXPECT_THROW(host_->wait(kWaitSerial, 1000), Stop);
  EXPECT_EQ(clock_->now_ms(), 0);
  // read_key removes a key before the sink sees it, so 'q' and 3 are gone when the exception
  // leaves the loop and 'z' remains.
  EXPECT_EQ(term_->queued(), 1u);  // the key after the break stays for the next reader
}

TEST_F(HostTest, WaitingForTheOperatorWithNothingToComeFailsLoudly) {
  link_->arrive_at(400, "X");
  host_->set_serial(link_.get());
  // The byte due at 400 does not count, since the mask leaves serial out: the next event stays
  // kNever, idle() has no handler and answers false, and the wait throws.
  EXPECT_THROW(host_->wait(kWaitKey, kNever), std::logic_error);
  EXPECT_THROW(host_->wait(0, kNever), std::logic_error);
}

TEST_F(HostTest, TheIdleHandlerAnswersForTheOperator) {
  int calls = 0;
  term_->set_idle_handler([&](FakeTerminal& t) {
    ++calls;
    t.push_char('\n');
  });
  // The first pass finds nothing and calls idle(); the handler's key makes it true, and the second
  // pass moves that key to the sink and returns kKey.
  EXPECT_EQ(host_->wait(kWaitKey, kNever), Woke::kKey);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(keys_.size(), 1u);
  EXPECT_EQ(keys_[0].ch, 10);
}

TEST_F(HostTest, TerminationSignalsReachTheSinkAtTheNextWait) {
  ASSERT_EQ(install_signal_handlers(), 0);
  std::vector<int> got;
  host_->set_signal_sink([&](int sig) { got.push_back(sig); });
  raise(SIGTERM);
  raise(SIGHUP);
  // raise() alone must not run the sink; delivery waits for the host to drain the signals.
  EXPECT_TRUE(got.empty());
  // The deadline has already been reached at time 0, yet both signals arrive, because the wait
  // drains signals before it compares the clock.
  EXPECT_EQ(host_->wait(kWaitKey, 0), Woke::kTimeout);
  EXPECT_EQ(got, (std::vector<int>{SIGTERM, SIGHUP}));

  raise(SIGQUIT);
  host_->poll_now();
  EXPECT_EQ(got.back(), SIGQUIT);
  // Zero means that nothing is left pending, so the next part starts with an empty queue.
  EXPECT_EQ(take_pending_signal(), 0);

  host_->set_signal_sink([](int sig) { throw BreakLike{sig}; });
  raise(SIGTERM);
  try {
    host_->wait(kWaitKey, 1000);
    ADD_FAILURE() << "the sink's exception did not come through";
  } catch (const BreakLike& b) {
    EXPECT_EQ(b.sig, SIGTERM);
  }
  EXPECT_EQ(clock_->now_ms(), 0);
}

// A terminal on a pipe: closing the write end is the operator's line hanging up.
class PipeTerminal : public FakeTerminal {
 public:
  // The pipe serves as a descriptor to poll and no byte is written to it; keys still come from the
  // FakeTerminal queue.
  PipeTerminal() {
    if (pipe(p_) != 0) throw std::runtime_error("pipe");
  }
  ~PipeTerminal() override {
    close(p_[0]);
    if (p_[1] >= 0) close(p_[1]);
  }
  void hang_up() {
    close(p_[1]);
    // Marks the end as closed so that the destructor does not close the same number twice.
    p_[1] = -1;
  }
  int input_fd() const override { return p_[0]; }

 private:
  int p_[2];
};

TEST(HostHangup, ALostTerminalIsToldOnceAsSighupAndStopsBeingWatched) {
  auto t = std::make_unique<PipeTerminal>();
  PipeTerminal* term = t.get();
  auto c = std::make_unique<VirtualClock>();
  VirtualClock* clock = c.get();
  Host h(std::move(c), std::move(t));
  std::vector<int> got;
  h.set_signal_sink([&](int sig) {
    got.push_back(sig);
    throw BreakLike{sig};
  });
  term->hang_up();
  // poll() reports the hangup, which marks the terminal lost, and the next pass delivers SIGHUP.
  // The host notes the delivery before it calls the sink, so even a sink that throws is not told
  // again.
  EXPECT_THROW(h.wait(kWaitKey, kNever), BreakLike);
  EXPECT_TRUE(h.terminal_lost());
  EXPECT_EQ(got, std::vector<int>{SIGHUP});
  // Timed waits still run; the lost terminal is not told again.
  EXPECT_EQ(h.wait(kWaitKey, 2000), Woke::kTimeout);
  EXPECT_EQ(clock->now_ms(), 2000);
  EXPECT_EQ(got.size(), 1u);
}

// A pipe terminal that counts how often it is asked for a key.
class CountingTerminal : public PipeTerminal {
 public:
  bool read_key(RawKey& key) override {
    // Counts the question, whether or not a key was there.
    ++asked;
    return PipeTerminal::read_key(key);
  }
  int asked = 0;
};

// Bytes that come one by one on the line do not make the wait point ask the terminal
// or the kernel for each of them: the terminal is read when its descriptor is found
// ready, and with nothing waiting it is looked at once in every ten milliseconds.
TEST(HostKeys, ASerialByteDoesNotCostALookAtTheTerminal) {
  auto t = std::make_unique<CountingTerminal>();
  CountingTerminal* term = t.get();
  auto c = std::make_unique<VirtualClock>();
  VirtualClock* clock = c.get();
  Host h(std::move(c), std::move(t));
  h.set_key_sink([](const RawKey&) {}, [] { return false; });
  ScheduledLink link(*clock);
  constexpr int kBytes = 100;
  // One byte in each millisecond from 1 to 100, so each wait has to move the clock by one.
  for (int i = 1; i <= kBytes; ++i) link.arrive_at(i, "B");
  h.set_serial(&link);
  for (int i = 0; i < kBytes; ++i) {
    ASSERT_EQ(h.wait(kWaitSerial, 1000), Woke::kSerial);
    uint8_t b = 0;
    ASSERT_EQ(link.read(&b, 1), 1);
  }
  EXPECT_EQ(clock->now_ms(), kBytes);
  EXPECT_EQ(term->asked, 1);  // the first look; the terminal was never found ready
  // Looks happen at station times 0, 10, 20 and so on to 100, which makes 100 / 10 + 1 = 11 calls
  // to poll().
  EXPECT_LE(h.polls(), static_cast<uint64_t>(kBytes / 10 + 1));
}

// On the virtual clock a wait for a key on a real terminal is a wait for a person: a
// loop that asks for a key every 20 ms neither spins nor runs ahead of real time.
TEST(HostPerson, ATimedKeyWaitOnTheVirtualClockPassesInRealTime) {
  auto t = std::make_unique<PipeTerminal>();
  auto c = std::make_unique<VirtualClock>();
  VirtualClock* clock = c.get();
  Host h(std::move(c), std::move(t));
  h.set_key_sink([](const RawKey&) {}, [] { return false; });
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(h.wait(kWaitKey, clock->now_ms() + 20), Woke::kTimeout);
  clock_gettime(CLOCK_MONOTONIC, &end);
  const int64_t real_ms =
      (end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000;
  EXPECT_EQ(clock->now_ms(), 100);
  EXPECT_GE(real_ms, 99);
  EXPECT_LE(h.polls(), 15u);  // a few sleeps in poll() for each wait, no spinning
  // Machine waits still cost nothing.
  EXPECT_EQ(h.wait(0, clock->now_ms() + 30000), Woke::kTimeout);
  EXPECT_EQ(clock->now_ms(), 30100);
}

// A link that notes when the station turns to the operator, and what the terminal had
// shown by then.
class AttendedLink : public ScheduledLink {
 public:
  AttendedLink(Clock& clock, const FakeTerminal& term) : ScheduledLink(clock), term_(term) {}
  int attend(const ScreenImage* screen, bool key_wait) override {
    calls.push_back({screen != nullptr, key_wait, term_.shows()});
    return again;
  }
  struct Call {
    bool screen, key_wait;
    int shows_before;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  int again = -1;

 private:
  const FakeTerminal& term_;
};

TEST(HostAttend, TheLinkIsToldBeforeTheScreenIsShownAndWhenAKeyIsAwaited) {
  auto t = std::make_unique<FakeTerminal>();
  FakeTerminal* term = t.get();
  auto c = std::make_unique<VirtualClock>();
  VirtualClock* clock = c.get();
  Host h(std::move(c), std::move(t));
  std::deque<int> keys;
  h.set_key_sink([&](const RawKey& k) { keys.push_back(k.ch); }, [&] { return !keys.empty(); });
  AttendedLink link(*clock, *term);
  h.set_serial(&link);
  ScreenImage image;
  h.show(image);
  EXPECT_EQ(term->shows(), 1);
  term->set_idle_handler([](FakeTerminal& f) { f.push_text("x"); });
  EXPECT_EQ(h.wait(kWaitKey, kNever), Woke::kKey);
  // Waits that want no key are not the operator's.
  EXPECT_EQ(h.wait(kWaitSerial, 50), Woke::kTimeout);
  using Call = AttendedLink::Call;
  EXPECT_EQ(link.calls, (std::vector<Call>{{true, false, 0}, {false, true, 1}}));
}

TEST(HostHangupDeathTest, AWaitThatCanNeverEndAfterAHangupEndsTheProcess) {
  // The threadsafe style runs the test binary anew for the child instead of going on from a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The sink that does nothing matters: without one, delivering SIGHUP would itself exit with 128
  // + SIGHUP, and the check for a wait that cannot end would not be reached.
  EXPECT_EXIT(
      {
        auto t = std::make_unique<PipeTerminal>();
        PipeTerminal* term = t.get();
        Host h(std::make_unique<RealClock>(), std::move(t));
        h.set_signal_sink([](int) {});
        term->hang_up();
        h.wait(kWaitKey, kNever);
      },
      ::testing::ExitedWithCode(128 + SIGHUP), "");
}

TEST(HostReal, ADescriptorLinkWakesTheWaitAndAPassedDeadlineReturnsAtOnce) {
  Host h(std::make_unique<RealClock>(), std::make_unique<FakeTerminal>());
  PipeLink link;
  h.set_serial(&link);
  const int64_t now = h.clock().now_ms();
  // The pipe is still empty here; serial input is checked before the deadline, so a byte fed
  // earlier could change the answer.
  EXPECT_EQ(h.wait(kWaitSerial, now - 1), Woke::kTimeout);
  link.feed("Z");
  // There is no deadline, so the byte in the pipe is what ends this wait; without it the test
  // would hang.
  EXPECT_EQ(h.wait(kWaitSerial, kNever), Woke::kSerial);
  EXPECT_EQ(h.wait(kWaitKey, now - 1), Woke::kTimeout);
}

TEST(HostAccess, TheProcessHostIsWhatWasSet) {
  // The current host is shared by the whole process, so the test clears it first.
  set_host(nullptr);
  EXPECT_THROW(host(), std::logic_error);
  {
    Host h(std::make_unique<VirtualClock>(), std::make_unique<FakeTerminal>());
    set_host(&h);
    EXPECT_EQ(&host(), &h);
  }
  // The Host destructor clears the current pointer when it points to itself, so host() throws here
  // instead of returning a destroyed object.
  EXPECT_THROW(host(), std::logic_error);
}

}  // namespace
}  // namespace plat
