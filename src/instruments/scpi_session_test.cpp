// The SCPI session and the station's DMM against a small instrument on a real loopback
// socket: answers, silence, a closed port, instrument errors, garbage, a flood, and F1
// breaking in while the station waits. Time-outs are short (real sockets wait in real
// time), and each wait is bounded.
#include "instruments/scpi_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "instruments/dmm.h"
#include "instruments/instrument.h"
#include "instruments/instrument_fixture.h"
#include "platform/clocks.h"
#include "platform/fake_terminal.h"
#include "platform/host.h"

namespace instr {
namespace {

// Appears as "0.3 s" in the expected messages, so a change here must be made there too.
constexpr int kTimeoutMs = 300;

// A meter reading 9.995117 V; what it answers to a reading is reading_answer.
struct Meter {
  std::string reading_answer = "+9.99511700E+00\n";
  std::string error_answer = "0,\"No error\"\n";
  bool silent = false;
  // An empty optional stands for no answer, as to a command such as "*CLS"; silent makes that the
  // reply to every line.
  std::optional<std::string> operator()(const std::string& line) const {
    if (silent) return std::nullopt;
    if (line == "*IDN?") return std::string("MAKER,METER,42,1.0\n");
    if (line == "MEAS:VOLT:DC?") return reading_answer;
    if (line == "SYST:ERR?") return error_answer;
    return std::nullopt;
  }
};

// A type of its own, so that EXPECT_THROW can't be satisfied by some other exception.
struct BreakKey {};

class ScpiSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto t = std::make_unique<plat::FakeTerminal>();
    // The raw pointer is taken before the move below gives the terminal to the host; it is valid
    // only as long as host_ lives.
    terminal_ = t.get();
    host_ = std::make_unique<plat::Host>(std::make_unique<plat::VirtualClock>(), std::move(t));
    // Any key that reaches the sink throws, which is how a test sees a break unwind out of a wait.
    host_->set_key_sink([](const plat::RawKey&) { throw BreakKey{}; }, [] { return false; });
    plat::set_host(host_.get());
  }
  void TearDown() override {
    // The roles' state is reached through free functions and not through the fixture, so it is
    // reset here lest one test's instrument carry over into the next. This happens while the host
    // is still set.
    for (Role r : kRoles) reset(r);
    plat::set_host(nullptr);
  }
  static Address address_of(const TestInstrument& i) {
    Address a;
    std::string e;
    EXPECT_TRUE(parse_address(i.address(), &a, &e)) << e;
    return a;
  }

  plat::FakeTerminal* terminal_ = nullptr;
  std::unique_ptr<plat::Host> host_;
};

TEST_F(ScpiSessionTest, AsksTheIdentityThenQueriesAndReadsTheErrorQueue) {
  std::vector<std::string> heard;
  Meter m;
  TestInstrument dmm([&](const std::string& l) {
    heard.push_back(l);
    return m(l);
  });
  ScpiSession s("DMM", address_of(dmm), kTimeoutMs);
  ASSERT_EQ(s.open(), 0) << s.error();
  EXPECT_EQ(s.identity(), "MAKER,METER,42,1.0");
  std::string answer;
  ASSERT_EQ(s.query("MEAS:VOLT:DC?", &answer), 0) << s.error();
  EXPECT_EQ(answer, "+9.99511700E+00");
  ASSERT_EQ(s.command("*CLS"), 0) << s.error();
  // "*IDN?" appears once because query and command find the session already open; each of them
  // adds its own "SYST:ERR?".
  EXPECT_EQ(heard,
            (std::vector<std::string>{"*IDN?", "MEAS:VOLT:DC?", "SYST:ERR?", "*CLS", "SYST:ERR?"}));
}

TEST_F(ScpiSessionTest, AnInstrumentErrorIsReportedWithItsText) {
  Meter m;
  m.error_answer = "-222,\"Data out of range\"\n";
  TestInstrument dmm(m);
  ScpiSession s("DMM", address_of(dmm), kTimeoutMs);
  // No open() comes first: command connects and identifies by itself. The command gets no answer,
  // and the failure comes from the -222 read back by "SYST:ERR?".
  EXPECT_EQ(s.command("VOLT:RANG 1000000"), -1);
  EXPECT_EQ(s.error(), "DMM " + dmm.address() + ": instrument error -222,\"Data out of range\"");
}

TEST_F(ScpiSessionTest, SilenceTimesOutClosesAndTheNextCallConnectsAgain) {
  Meter m;
  // The lambda refers to m instead of copying it, so setting m.silent later changes a running
  // instrument.
  TestInstrument dmm([&](const std::string& l) { return m(l); });
  ScpiSession s("DMM", address_of(dmm), kTimeoutMs);
  ASSERT_EQ(s.open(), 0);
  m.silent = true;
  std::string answer;
  const int64_t before = host_->clock().now_ms();
  EXPECT_EQ(s.query("MEAS:VOLT:DC?", &answer), -1);
  EXPECT_EQ(s.error(), "DMM " + dmm.address() + ": no answer within 0.3 s");
  // Measured on the host's clock, the same one read_line takes its deadline from.
  EXPECT_GE(host_->clock().now_ms() - before, kTimeoutMs);
  EXPECT_FALSE(s.is_open());
  m.silent = false;
  ASSERT_EQ(s.query("MEAS:VOLT:DC?", &answer), 0) << s.error();
  // One connection from open() and one from the query after the time-out, which had closed the
  // first.
  EXPECT_EQ(dmm.connections(), 2);
}

TEST_F(ScpiSessionTest, AClosedPortIsRefused) {
  std::string address;
  {
    // The instrument lives only to the end of this block, which leaves an address that was valid
    // but has no listener any more.
    TestInstrument gone(Meter{});
    address = gone.address();
  }
  dmm_configure(address, kTimeoutMs);
  EXPECT_EQ(dmm_identify(), -1);
  // The refusal may show at connect itself or later through SO_ERROR; connect_now words both the
  // same way.
  EXPECT_EQ(dmm_error(), "DMM " + address + ": cannot connect: Connection refused");
}

TEST_F(ScpiSessionTest, TheDmmReadsVoltsAndRefusesWhatIsNotANumber) {
  Meter m;
  TestInstrument dmm([&](const std::string& l) { return m(l); });
  dmm_configure(dmm.address(), kTimeoutMs);
  ASSERT_TRUE(dmm_named());
  ASSERT_EQ(dmm_identify(), 0) << dmm_error();
  EXPECT_EQ(dmm_identity(), "MAKER,METER,42,1.0");
  double v = 0;
  ASSERT_EQ(dmm_read_volts(&v), 0) << dmm_error();
  EXPECT_DOUBLE_EQ(v, 9.995117);
  // Each answer fails scpi_number for its own reason: letters, nothing at all, the overflow value
  // exactly at the 9.9e37 limit, a unit after the number, and "nan", which strtod alone would
  // accept.
  for (const char* garbage : {"OVERLOAD\n", "\n", "+9.9E+37\n", "1.0 V\n", "nan\n"}) {
    m.reading_answer = garbage;
    EXPECT_EQ(dmm_read_volts(&v), -1) << garbage;
    EXPECT_NE(dmm_error().find("not a reading"), std::string::npos) << dmm_error();
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // the name and address.
    EXPECT_EQ(dmm_error().rfind("DMM " + dmm.address() + ": answered \"", 0), 0u) << dmm_error();
  }
}

TEST_F(ScpiSessionTest, ADmmThatFellSilentRestsBeforeItIsAskedAgain) {
  Meter m;
  std::atomic<int> asked{0};
  TestInstrument dmm([&](const std::string& l) {
    if (l == "MEAS:VOLT:DC?") ++asked;
    return m(l);
  });
  dmm_configure(dmm.address(), kTimeoutMs);
  double v = 0;
  ASSERT_EQ(dmm_read_volts(&v), 0) << dmm_error();
  m.silent = true;
  EXPECT_EQ(dmm_read_volts(&v), -1);
  const std::string error = dmm_error();
  EXPECT_EQ(error, "DMM " + dmm.address() + ": no answer within 0.3 s");
  m.silent = false;
  const int64_t failed_at = host_->clock().now_ms();
  // The instrument would answer again by now, so this failure shows that the rest period decides
  // and not the instrument.
  EXPECT_EQ(dmm_read_volts(&v), -1) << "at once, while it rests";
  EXPECT_EQ(dmm_error(), error);
  EXPECT_EQ(host_->clock().now_ms(), failed_at);
  // Moves the virtual clock 30 seconds on without a real wait, which ends the rest.
  host_->clock().advance_to(failed_at + 30000);
  ASSERT_EQ(dmm_read_volts(&v), 0) << dmm_error();
  // The first reading, the silent one and the one after the rest; the call made during the rest
  // sent nothing.
  EXPECT_EQ(asked, 3);
}

TEST_F(ScpiSessionTest, AFloodWithoutAnEndOfLineIsCutOff) {
  Meter m;
  // 100000 bytes without a line feed exceed the 65536 that read_line will hold, so it gives up on
  // the length and not on the time-out.
  m.reading_answer = std::string(100000, '9');
  TestInstrument dmm([&](const std::string& l) { return m(l); });
  dmm_configure(dmm.address(), kTimeoutMs);
  double v = 0;
  EXPECT_EQ(dmm_read_volts(&v), -1);
  EXPECT_EQ(dmm_error(), "DMM " + dmm.address() + ": answer too long (no end of line)");
}

// An instrument that answers one query with line after line: what nobody asked for is
// dropped before the next command, the flood ends the session, and once it stops the
// DMM reads again.
TEST_F(ScpiSessionTest, AFloodOfLinesIsDroppedAndEndsTheSession) {
  std::string flood;
  // Each line is 16 bytes, so the flood is 320000 bytes, nearly five times the 64 KiB limit.
  for (int i = 0; i < 20000; ++i) flood += "+1.00000000E+00\n";
  std::atomic<bool> flooding{true};
  TestInstrument dmm([&](const std::string& l) -> std::optional<std::string> {
    if (l == "*IDN?") return std::string("MAKER,METER,42,1.0\n");
    if (l == "MEAS:VOLT:DC?") return flooding ? flood : std::string("+2.5E+00\n");
    if (l == "SYST:ERR?") return std::string("0,\"No error\"\n");
    return std::nullopt;
  });
  ScpiSession s("DMM", address_of(dmm), kTimeoutMs);
  std::string answer;
  EXPECT_EQ(s.query("MEAS:VOLT:DC?", &answer), -1);
  // Dropped at once past 64 KiB, or (when less had come by then) the next flood line
  // read as the error queue's answer: either way the query fails, naming the DMM.
  EXPECT_EQ(s.error().rfind("DMM " + dmm.address() + ": ", 0), 0u) << s.error();
  flooding = false;
  // Needed because a flood line read as the error queue's answer counts as an instrument error,
  // which leaves the session open with the rest of the flood still arriving.
  s.close();
  ASSERT_EQ(s.query("MEAS:VOLT:DC?", &answer), 0) << s.error();
  EXPECT_EQ(answer, "+2.5E+00");
  // The second query runs on the same connection and shows that the first left nothing behind to
  // be taken for this answer.
  ASSERT_EQ(s.query("MEAS:VOLT:DC?", &answer), 0) << s.error();
  EXPECT_EQ(answer, "+2.5E+00");
}

// A second line to a query is dropped before the next command, not taken as its answer.
TEST_F(ScpiSessionTest, ALineNobodyAskedForIsNotTakenForTheNextAnswer) {
  TestInstrument dmm([](const std::string& l) -> std::optional<std::string> {
    if (l == "*IDN?") return std::string("MAKER,METER,42,1.0\n");
    if (l == "MEAS:VOLT:DC?") return std::string("+2.5E+00\n");
    // The second line is left over after every query. Were it kept, the next round would read it
    // as the voltage.
    if (l == "SYST:ERR?") return std::string("0,\"No error\"\n0,\"No error\"\n");
    return std::nullopt;
  });
  ScpiSession s("DMM", address_of(dmm), kTimeoutMs);
  std::string answer;
  // The first round only creates a leftover line; the later rounds show that it is dropped.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(s.query("MEAS:VOLT:DC?", &answer), 0) << s.error();
    EXPECT_EQ(answer, "+2.5E+00");
  }
}

TEST_F(ScpiSessionTest, AnAddressThatIsNotUsableNamesTheDmmAndNeverConnects) {
  struct Case {
    const char* address;
    const char* error;
  };
  const Case cases[] = {
      {"tcp://127.0.0.1", "DMM tcp://127.0.0.1: no port in \"tcp://127.0.0.1\" (tcp://HOST:PORT)"},
      {"vxi11://10.0.0.7",
       "DMM vxi11://10.0.0.7: not supported in this build (tcp://HOST:PORT is)"},
      {"usbtmc:///dev/usbtmc0",
       "DMM usbtmc:///dev/usbtmc0: not supported in this build (tcp://HOST:PORT is)"},
  };
  // No instrument is started here: each address must fail before a connection is tried, with the
  // address quoted as it was given.
  for (const Case& c : cases) {
    dmm_configure(std::string(c.address), kTimeoutMs);
    EXPECT_TRUE(dmm_named());
    double v = 0;
    EXPECT_EQ(dmm_read_volts(&v), -1);
    EXPECT_EQ(dmm_error(), c.error);
  }
  dmm_configure(std::string(""));
  EXPECT_FALSE(dmm_named());
}

TEST_F(ScpiSessionTest, TheBreakKeyBreaksInWhileTheStationWaitsForTheInstrument) {
  Meter m;
  m.silent = true;
  TestInstrument dmm([&](const std::string& l) { return m(l); });
  // The time-out is a minute, so that the break and not the deadline ends the wait.
  ScpiSession s("DMM", address_of(dmm), 60000);
  // The key is queued before open() and so is already there when the session first waits.
  terminal_->push_fkey(1);
  EXPECT_THROW((void)s.open(), BreakKey);
}

// Each role is its own instrument, named by its own variable: one that falls silent rests
// alone, and every error names it by its role.
TEST_F(ScpiSessionTest, EachRoleIsItsOwnInstrumentNamedByItsVariable) {
  Meter answering;
  Meter quiet;
  quiet.silent = true;
  // Lines other than the frequency query go to the plain meter, which supplies the identity and
  // the empty error queue.
  TestInstrument counter([&](const std::string& l) -> std::optional<std::string> {
    if (l == "MEAS:FREQ?") return std::string("+5.0E+07\n");
    return answering(l);
  });
  TestInstrument synth([&](const std::string& l) { return quiet(l); });
  setenv("VELKCOUNTER", counter.address().c_str(), 1);
  setenv("VELKSYNTH", synth.address().c_str(), 1);
  setenv("VELKTMG", "usbtmc:///dev/usbtmc0", 1);
  setenv("VELKSYNTH_CMDS", "/nonexistent/synth.cmd", 1);
  // An address set in the environment the tests run in would otherwise name the DMM and fail the
  // check below.
  unsetenv("VELKDMM");
  configure_from_environment();
  // Cleared as soon as they have been read, so that they don't reach later tests in the same
  // process.
  for (const char* v : {"VELKCOUNTER", "VELKSYNTH", "VELKTMG", "VELKSYNTH_CMDS"}) unsetenv(v);
  EXPECT_FALSE(named(Role::kDmm));
  EXPECT_TRUE(named(Role::kCounter) && named(Role::kSynth) && named(Role::kTmg));
  EXPECT_EQ(address(Role::kSynth), synth.address());
  // The origin is reported as the path given, even though no such file exists; the counter,
  // without a variable for its commands, reports the built-in set.
  EXPECT_EQ(commands_origin(Role::kSynth), "/nonexistent/synth.cmd");
  EXPECT_EQ(commands_origin(Role::kCounter), "SCPI-99");

  double hz = 0;
  ASSERT_EQ(identify(Role::kCounter), 0) << error(Role::kCounter);
  EXPECT_EQ(identity(Role::kCounter), "MAKER,METER,42,1.0");
  // "READ" must have been sent as "MEAS:FREQ?", the only line that this instrument answers with
  // 5.0E+07.
  ASSERT_EQ(send_word(Role::kCounter, "READ", "", &hz), 0) << error(Role::kCounter);
  EXPECT_DOUBLE_EQ(hz, 5e7);

  // The synthesizer never answers: named, then resting, while the counter still answers.
  EXPECT_EQ(identify(Role::kSynth), -1);
  // The wait is 2.0 s and not kTimeoutMs, which no call in this test passes on.
  EXPECT_EQ(error(Role::kSynth), "Synthesizer " + synth.address() + ": no answer within 2.0 s");
  EXPECT_EQ(identity(Role::kSynth), "");
  const int64_t before = host_->clock().now_ms();
  EXPECT_EQ(send_word(Role::kSynth, "FREQ", "5e+07"), -1);
  // An unchanged clock shows that no wait took place. The counter is read right after to show that
  // the rest applies to one role only.
  EXPECT_EQ(host_->clock().now_ms(), before) << "resting: failed at once";
  ASSERT_EQ(send_word(Role::kCounter, "READ", "", &hz), 0) << error(Role::kCounter);
  EXPECT_EQ(send_word(Role::kCounter, "NOSUCH"), -1);
  EXPECT_EQ(error(Role::kCounter), "Counter " + counter.address() + ": no command for NOSUCH");

  // The unsupported scheme was accepted when configured, since named() is true above; it is
  // reported only when the instrument is used.
  EXPECT_EQ(identify(Role::kTmg), -1);
  EXPECT_EQ(error(Role::kTmg),
            "Time-mark generator usbtmc:///dev/usbtmc0: not supported in this build "
            "(tcp://HOST:PORT is)");
}

}  // namespace
}  // namespace instr
