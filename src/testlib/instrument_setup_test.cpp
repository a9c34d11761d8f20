// The generators a step needs: set on the named instrument and said so with nothing asked,
// asked with the procedure's own words when none is named, and the instrument's failure
// above those words when it fails.
#include "testlib/instrument_setup.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "instruments/instrument_fixture.h"
#include "testlib/sim_fixture.h"

namespace {

// The tests point the synthesizer and time-mark roles at in-process instruments, run the setup
// calls and compare three things: the return value, the lines the instrument heard and the screens
// the operator saw. The role configuration is set inside a test and outlasts the call that uses
// it, so the fixture resets both roles afterwards. Operator answers are queued before the calls
// and used up in order, one for each prompt.
class InstrumentSetupTest : public SimDutTest {
 protected:
  // The roles are reset before the base class takes the host away.
  void TearDown() override {
    instr::reset(instr::Role::kSynth);
    instr::reset(instr::Role::kTmg);
    SimDutTest::TearDown();
  }
};

// An instrument that records every line and acknowledges everything.
class Recorder {
 public:
  // The handler's result is the reply; nullopt means the line is recorded and left unanswered.
  Recorder()
      : server_([this](const std::string& l) -> std::optional<std::string> {
          std::lock_guard<std::mutex> lock(m_);
          heard_.push_back(l);
          if (l == "*IDN?") return std::string("MAKER,GEN,1,1.0\n");
          // Error code 0 is the reply that lets each setting count as accepted.
          if (l == "SYST:ERR?") return std::string("0,\"No error\"\n");
          return std::nullopt;
        }) {}
  std::string address() const { return server_.address(); }
  // Empties the record, so each call returns just the lines heard since the last one. The error
  // queries are left out, which lets the expected lists hold only identification and settings.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<std::string> out;
    for (const std::string& l : std::exchange(heard_, {}))
      if (l != "SYST:ERR?") out.push_back(l);
    return out;
  }

 private:
  std::mutex m_;
  std::vector<std::string> heard_;
  // Declared last so that the mutex and the list exist before the handler can be called, and are
  // still there while the server is being destroyed.
  instr::TestInstrument server_;
};

// Null-terminated, as a LineList must be. The tests look for one of its two lines on the screen to
// prove that the procedure's own words were shown.
const char* const kNote[] = {"On the RF Synthesizer set the frequency to 500 Mhz,",
                             "adjust the amplitude of the RF Synthesizer to 75.0 mV RMS", nullptr};

TEST_F(InstrumentSetupTest, NamedGeneratorsAreSetAndSaidSo) {
  Recorder synth, tmg;
  instr::configure(instr::Role::kSynth, synth.address(), 300);
  instr::configure(instr::Role::kTmg, tmg.address(), 300);
  struct Case {
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    int16_t (*run)();
    const char* shown;
    std::vector<std::string> synth, tmg;
  };
  // The order matters: the cases share one connection setup, and "*IDN?" is expected just in the
  // first case for each instrument. Moving a case to the front means moving that line too.
  const Case cases[] = {
      {[] { return synth_setup(kNote, 500e6, 0.075); },
       "Synthesizer set to 500.000 MHz 75.0 mV RMS",
       {"*IDN?", "FREQ 500000000 HZ", "VOLT 0.075 VRMS", "OUTP ON"},
       {}},
      {[] {
         // A frequency of 0 leaves out both the FREQ word and the frequency in the text; 0.0389 V
         // is shown as 38.9 mV.
         return synth_setup_line("Set Frequency Synthesizer amplitude for 38.9 mV", 0, 0.0389);
       },
       "Synthesizer set to 38.9 mV RMS",
       {"VOLT 0.0389 VRMS", "OUTP ON"},
       {}},
      {[] { return synth_setup_line("Please set the RF Synthesizer to 100MHz.", 100e6, 0); },
       "Synthesizer set to 100.000 MHz",
       {"FREQ 100000000 HZ", "OUTP ON"},
       {}},
      {[] { return synth_setup(nullptr, 50e6, 0.7); },
       "Synthesizer set to 50.000 MHz 700.0 mV RMS",
       {"FREQ 50000000 HZ", "VOLT 0.7 VRMS", "OUTP ON"},
       {}},
      {[] {
         // The period is sent with %.6g, so 1e-6 reaches the instrument as "1e-06".
         return markers_setup_line("Please set the Time Mark Generator for 1us markers", 1e-6);
       },
       "Time-mark generator set to 1 us markers",
       {},
       {"*IDN?", "PULS:PER 1e-06 S", "OUTP ON"}},
      {[] { return markers_setup_line("Set generator for 0.1mS markers.", 1e-4); },
       "Time-mark generator set to 100 us markers",
       {},
       {"PULS:PER 0.0001 S", "OUTP ON"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    screens_at_answers_.clear();
    ASSERT_EQ(c.run(), 0) << error_text();
    EXPECT_TRUE(on_screen(c.shown)) << screen();
    EXPECT_TRUE(screens_at_answers_.empty()) << "nothing asked";
    // Both recorders are emptied after each case, which also shows that the instrument not
    // addressed heard nothing.
    EXPECT_EQ(synth.take(), c.synth);
    EXPECT_EQ(tmg.take(), c.tmg);
  }
}

TEST_F(InstrumentSetupTest, UnnamedTheOperatorIsAskedInTheProceduresWords) {
  // Each text must be on the screen when its turn comes, otherwise the fixture reports a failure
  // and drops the remaining answers.
  operator_answers({{"adjust the amplitude of the RF Synthesizer to 75.0 mV RMS", "\n"},
                    {"Please set the Time Mark Generator for 1us markers", "\n"}});
  ASSERT_EQ(synth_setup(kNote, 500e6, 0.075), 0);
  ASSERT_EQ(markers_setup_line("Please set the Time Mark Generator for 1us markers", 1e-6), 0);
  // No answer is queued for this call, so the count of two screens below covers just the two
  // prompts before it.
  EXPECT_EQ(synth_setup(nullptr, 50e6, 0.075), 0) << "nothing to ask, nothing set";
  EXPECT_EQ(screens_at_answers_.size(), 2u);
  EXPECT_FALSE(on_screen("set to"));
}

TEST_F(InstrumentSetupTest, AFailingGeneratorIsNamedAboveTheWords) {
  // Identifies itself but leaves the error query unanswered, so the failure comes while setting
  // and not while connecting.
  instr::TestInstrument silent([](const std::string& l) -> std::optional<std::string> {
    if (l == "*IDN?") return std::string("MAKER,GEN,1,1.0\n");
    return std::nullopt;
  });
  instr::configure(instr::Role::kSynth, silent.address(), 300);
  // An address without a port makes this role fail with a different error than the silent
  // synthesizer.
  instr::configure(instr::Role::kTmg, "tcp://127.0.0.1", 300);
  operator_answers({{"On the RF Synthesizer set the frequency to 500 Mhz,", "\n"},
                    {"Set the RF Synthesizer to 50.000 MHz 75.0 mV RMS", "\n"},
                    {"Please set the Time Mark Generator for 1us markers", "\n"}});
  ASSERT_EQ(synth_setup(kNote, 500e6, 0.075), 0);
  ASSERT_EQ(synth_setup(nullptr, 50e6, 0.075), 0) << "its own words when the step has none";
  ASSERT_EQ(markers_setup_line("Please set the Time Mark Generator for 1us markers", 1e-6), 0);
  ASSERT_EQ(screens_at_answers_.size(), 3u);
  // The 0.3 s in the message is the 300 given to configure, in milliseconds.
  EXPECT_NE(
      screens_at_answers_[0].find("Synthesizer " + silent.address() + ": no answer within 0.3 s"),
      std::string::npos)
      << screens_at_answers_[0];
  EXPECT_NE(screens_at_answers_[1].find("Synthesizer " + silent.address() + ": no answer"),
            std::string::npos)
      << "resting, the same error at once\n"
      << screens_at_answers_[1];
  EXPECT_NE(screens_at_answers_[2].find("Time-mark generator tcp://127.0.0.1: no port in"),
            std::string::npos)
      << screens_at_answers_[2];
}

}  // namespace
