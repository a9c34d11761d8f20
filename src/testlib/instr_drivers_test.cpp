// The manual instrument drivers: each command asks the operator what to set or read (or,
// for the multimeter with a DMM named, is carried out on it), and a bad command gives its
// error number and -1 before anything is asked.
#include "testlib/instr_drivers.h"

#include <mutex>
#include <string>
#include <vector>

#include "instruments/dmm.h"
#include "instruments/instrument_fixture.h"
#include "testlib/sim_fixture.h"

namespace {

using Driver = int16_t (*)(const char*, double*);

class DriversTest : public SimDutTest {
 protected:
  struct Row {
    const char* name;
    Driver driver;
    const char* commands;
    std::vector<Answer> answers;  // every prompt shown, in order
    int16_t result;
    int16_t error;  // -1: none recorded
    double value;
  };
};

TEST_F(DriversTest, CommandsAskTheOperatorOrFailWithTheirError) {
  const std::string enter = "\n";
  const Row rows[] = {
      {"counter term then coupling", &Dc, "TERM 50;COUP AC",
       {{"Set Digital Counter Term to 50 ohms", enter},
        {"Set Digital Counter coupling to AC", enter}}, 0, -1, 0.0},
      {"counter term above 100", &Dc, "TERM 1000", {{"Set Digital Counter Term to 1M ohms", enter}},
       0, -1, 0.0},
      {"counter term 100", &Dc, "TERM 100", {{"Set Digital Counter Term to 50 ohms", enter}}, 0, -1,
       0.0},
      {"bad coupling fails first", &Dc, "COUP XY;TERM 50", {}, -1, 52, 0.0},
      {"term not an integer", &Dc, "TERM 5.0", {}, -1, 52, 0.0},
      {"term negative", &Dc, "TERM -5", {}, -1, 52, 0.0},
      {"term missing", &Dc, "TERM", {}, -1, 52, 0.0},
      {"counter averaging as written", &Dc, "AVE 1e2",
       {{"Set Digital Counter averaging to 1e2", enter}}, 0, -1, 0.0},
      {"averaging with text after", &Dc, "AVE 10x", {}, -1, 52, 0.0},
      {"auto level", &Dc, "LEVEL AUTO", {{"Press Digital Counter AUTO LEVEL key", enter}}, 0, -1,
       0.0},
      {"level not auto", &Dc, "LEVEL 3", {}, -1, 52, 0.0},
      {"counter has no CLEAR", &Dc, "CLEAR", {}, -1, 51, 0.0},
      {"words compare exactly", &Dc, "term 50", {}, -1, 51, 0.0},
      {"counter readout", &Dc, "SEND", {{"Enter Digital Counter readout", "1000.5\n"}}, 0, -1,
       1000.5},
      {"multimeter readout, its argument plays no part", &Dm, "SEND 5",
       {{"Enter Digital Multimeter readout", "0.99876\n"}}, 0, -1, 0.99876},
      {"multimeter dc volts", &Dm, "DCV", {{"Set Digital Multimeter to read DC voltage", enter}}, 0,
       -1, 0.0},
      {"reset asks nothing", &Dm, "RESET", {}, 0, -1, 0.0},
      {"frequency absent is 100 kHz", &Sg, "FREQ",
       {{"Set Sine Wave Generator frequency to 100.000 kHz", enter}}, 0, -1, 0.0},
      {"frequency in megahertz", &Sg, "FREQ 0.5",
       {{"Set Sine Wave Generator frequency to 500.000 kHz", enter}}, 0, -1, 0.0},
      {"frequency in hertz", &Sg, "FREQ 50000000",
       {{"Set Sine Wave Generator frequency to 50.000 MHz", enter}}, 0, -1, 0.0},
      {"1000 is still megahertz", &Sg, "FREQ 1000",
       {{"Set Sine Wave Generator frequency to 1000.000 MHz", enter}}, 0, -1, 0.0},
      {"1100 is hertz, below the range", &Sg, "FREQ 1100", {}, -1, 74, 0.0},
      {"1100 MHz written in hertz", &Sg, "FREQ 1100000000",
       {{"Set Sine Wave Generator frequency to 1100.000 MHz", enter}}, 0, -1, 0.0},
      {"2000 Hz below the range", &Sg, "FREQ 2000", {}, -1, 74, 0.0},
      {"above the range", &Sg, "FREQ 1200000000", {}, -1, 74, 0.0},
      {"frequency not a number", &Sg, "FREQ ten", {}, -1, 52, 0.0},
      {"amplitude kept at 5.5 V", &Sg, "VPP 7",
       {{"Peak-to-Peak: 5.500 Volts", enter}}, 0, -1, 0.0},
      {"amplitude in millivolts", &Sg, "VPP 0.5", {{"Peak-to-Peak: 500.000 mV", enter}}, 0, -1,
       0.0},
      {"amplitude missing", &Sg, "VPP", {}, -1, 52, 0.0},
      {"output on", &Sg, "OUT ON", {{"Set Sine Wave Generator output ON", enter}}, 0, -1, 0.0},
      {"output neither", &Sg, "OUT 1", {}, -1, 52, 0.0},
      // A command of blanks only has no command word: it is passed over.
      {"blank commands passed over", &Dc, " ;\t;TERM 50; ",
       {{"Set Digital Counter Term to 50 ohms", enter}}, 0, -1, 0.0},
      {"all blanks", &Sg, "   ", {}, 0, -1, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    set_error_number(-1);
    screens_at_answers_.clear();
    operator_answers(r.answers);
    double value = -7.0;
    EXPECT_EQ(r.driver(r.commands, &value), r.result);
    EXPECT_EQ(get_error_number(), r.error) << error_text();
    EXPECT_EQ(screens_at_answers_.size(), r.answers.size());
    EXPECT_DOUBLE_EQ(value, r.value);
  }
}

TEST_F(DriversTest, AmplitudeShowsPeakToPeakAndRms) {
  struct Row {
    const char* command;
    const char* peak;  // the two lines as shown
    const char* rms;
  };
  const Row rows[] = {
      {"VPP 7", "    Peak-to-Peak: 5.500 Volts", "             RMS: 1.945 Volts"},
      {"VPP -1", "    Peak-to-Peak: 0.000 mV", "             RMS: 0.000 mV"},
      {"VPP 2", "    Peak-to-Peak: 2.000 Volts", "             RMS: 707.107 mV"},
      {"VPP 0.5", "    Peak-to-Peak: 500.000 mV", "             RMS: 176.777 mV"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    screens_at_answers_.clear();
    operator_answers({{"Set Sine Wave Generator amplitude to", "\n"}});
    double value = 0.0;
    ASSERT_EQ(Sg(r.command, &value), 0) << error_text();
    ASSERT_EQ(screens_at_answers_.size(), 1u);
    const std::string& s = screens_at_answers_[0];
    EXPECT_NE(s.find(r.peak), std::string::npos) << s;
    EXPECT_NE(s.find(r.rms), std::string::npos) << s;
  }
}

TEST_F(DriversTest, NoMemoryForTheTextIsError10) {
  xmalloc_set_allocator([](size_t) -> void* { return nullptr; });
  double value = 0.0;
  EXPECT_EQ(Dc("TERM 50", &value), -1);
  xmalloc_set_allocator(nullptr);
  EXPECT_EQ(get_error_number(), 10);
}

// With a DMM named, the multimeter's words are carried out on it: the SCPI each sent
// (after the "*IDN?" of a new session), nothing asked of the operator.
TEST_F(DriversTest, TheMultimeterWordsGoToANamedDmm) {
  std::mutex m;
  std::vector<std::string> heard;
  instr::TestInstrument dmm([&](const std::string& l) -> std::optional<std::string> {
    std::lock_guard<std::mutex> lock(m);
    heard.push_back(l);
    if (l == "*IDN?") return std::string("MAKER,METER,42,1.0\n");
    if (l == "MEAS:VOLT:DC?") return std::string("+9.99511700E+00\n");
    if (l == "SYST:ERR?") return std::string("0,\"No error\"\n");
    return std::nullopt;
  });
  struct Case {
    const char* commands;
    std::vector<std::string> sent;
    double value;
  };
  const Case cases[] = {
      {"DCV", {"*IDN?", "CONF:VOLT:DC", "SYST:ERR?"}, 0.0},
      {"SEND 5", {"*IDN?", "MEAS:VOLT:DC?", "SYST:ERR?"}, 9.995117},
      {"RESET", {"*IDN?", "*RST", "SYST:ERR?"}, 0.0},
      {"DCV;SEND 5", {"*IDN?", "CONF:VOLT:DC", "SYST:ERR?", "MEAS:VOLT:DC?", "SYST:ERR?"},
       9.995117},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    instr::dmm_configure(dmm.address(), 300);
    screens_at_answers_.clear();
    double value = 0.0;
    ASSERT_EQ(Dm(c.commands, &value), 0) << error_text();
    EXPECT_DOUBLE_EQ(value, c.value);
    EXPECT_TRUE(screens_at_answers_.empty()) << "nothing asked";
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(heard, c.sent);
    heard.clear();
  }
  instr::dmm_reset();
}

// A named DMM that does not answer: the operator is asked as without one, the DMM's
// error above the question.
TEST_F(DriversTest, AMultimeterThatDoesNotAnswerLeavesTheOperatorToRead) {
  instr::TestInstrument dmm([](const std::string&) { return std::nullopt; });
  instr::dmm_configure(dmm.address(), 300);
  operator_answers({{"Enter Digital Multimeter readout", "0.5\n"}});
  double value = 0.0;
  ASSERT_EQ(Dm("SEND 5", &value), 0) << error_text();
  EXPECT_DOUBLE_EQ(value, 0.5);
  ASSERT_EQ(screens_at_answers_.size(), 1u);
  EXPECT_NE(screens_at_answers_[0].find("DMM " + dmm.address() + ": no answer within 0.3 s"),
            std::string::npos)
      << screens_at_answers_[0];
  instr::dmm_reset();
}

TEST_F(DriversTest, ResetOfAllThreeAsksNothing) {
  set_error_number(-1);
  EXPECT_EQ(init_instr_drivers(), 0);
  EXPECT_EQ(get_error_number(), -1);
}

}  // namespace
