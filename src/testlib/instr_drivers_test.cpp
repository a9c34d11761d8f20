// The manual instrument drivers: each command asks the operator what to set or read (or,
// for the multimeter with a DMM named, is carried out on it), and a bad command gives its
// error number and -1 before anything is asked.
#include "testlib/instr_drivers.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/dmm.h"
#include "instruments/instrument.h"
#include "instruments/instrument_fixture.h"
#include "testlib/sim_fixture.h"

namespace {

using Driver = int16_t (*)(const char*, double*);

// Fixture for the tests below. The prompt answers and the recorded screens come from SimDutTest,
// and this class adds only the row type of the first table. AmplitudeShowsPeakToPeakAndRms
// declares a Row of its own, which hides this one inside that test.
class DriversTest : public SimDutTest {
 protected:
  struct Row {
    const char* name;
    Driver driver;
    const char* commands;
    // Each answer pairs text looked for on the prompt with what the operator types. An empty list
    // means that the command must finish or fail without a prompt.
    std::vector<Answer> answers;  // every prompt shown, in order
    int16_t result;
    int16_t error;  // -1: none recorded
    // What *value holds afterwards. run() stores 0 before it interprets anything, so rows that
    // fail or only set something expect 0.0, and only a SEND leaves a reading.
    double value;
  };
};

TEST_F(DriversTest, CommandsAskTheOperatorOrFailWithTheirError) {
  const std::string enter = "\n";
  // The frequency rows pin both edges of sg_freq: only values above 1000 count as hertz. So 1000
  // stays 1000 MHz, 1100 becomes 0.0011 MHz and falls under the 0.1 limit (error 74), and
  // 1100000000 becomes exactly 1100 MHz, which is still allowed. "TERM 5.0" fails because dc_term
  // takes digits only, although "AVE 1e2" passes as any number and is shown as written.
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
    // A successful command does not write the error number, so a 52 left by an earlier row would
    // look like an error of this one. Starting from -1 also lets a row state that none was
    // recorded.
    set_error_number(-1);
    // All rows run in one fixture object, so screens of earlier rows would otherwise be counted in
    // this row's size check.
    screens_at_answers_.clear();
    operator_answers(r.answers);
    // A start value that no row expects, so a 0.0 afterwards proves that the driver stored it.
    double value = -7.0;
    EXPECT_EQ(r.driver(r.commands, &value), r.result);
    EXPECT_EQ(get_error_number(), r.error) << error_text();
    // The count must match exactly. For "COUP XY;TERM 50" it is 0, which shows that the
    // interpreter stopped at the first command and never asked for the termination.
    EXPECT_EQ(screens_at_answers_.size(), r.answers.size());
    EXPECT_DOUBLE_EQ(value, r.value);
  }
}

TEST_F(DriversTest, AmplitudeShowsPeakToPeakAndRms) {
  struct Row {
    const char* command;
    // The leading blanks are part of the expected text: four from the format, and for RMS nine
    // more from its label, which is padded to the 12 characters of "Peak-to-Peak" so that the
    // colons line up.
    const char* peak;  // the two lines as shown
    const char* rms;
  };
  // The unit is chosen for each line separately. 2 V peak-to-peak gives 2 / 2.8284271 = 0.707107 V
  // RMS, so the first line reads Volts and the second mV. 7 is cut to 5.5, giving 1.945 V RMS, and
  // -1 is raised to 0, which counts as below 1 V and so is shown in mV.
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
    // ASSERT, because the next line indexes the first screen and must not run on an empty list.
    ASSERT_EQ(screens_at_answers_.size(), 1u);
    const std::string& s = screens_at_answers_[0];
    EXPECT_NE(s.find(r.peak), std::string::npos) << s;
    EXPECT_NE(s.find(r.rms), std::string::npos) << s;
  }
}

TEST_F(DriversTest, NoMemoryForTheTextIsError10) {
  // With no memory to be had, interpret() cannot copy the command text and gives up before
  // splitting it. "TERM 50" is a valid command, so the error can only come from the copy.
  xmalloc_set_allocator([](size_t) -> void* { return nullptr; });
  double value = 0.0;
  // EXPECT rather than ASSERT: a failure here must still reach the next line, which withdraws the
  // failing allocator.
  EXPECT_EQ(Dc("TERM 50", &value), -1);
  xmalloc_set_allocator(nullptr);
  EXPECT_EQ(get_error_number(), 10);
}

// With a DMM named, the multimeter's words are carried out on it: the SCPI each sent
// (after the "*IDN?" of a new session), nothing asked of the operator.
TEST_F(DriversTest, TheMultimeterWordsGoToANamedDmm) {
  // The handler adds to heard while the test body reads and clears it, so both take this lock.
  // Both are declared before dmm and are therefore destroyed after it, which keeps the handler's
  // references valid as long as the instrument exists.
  std::mutex m;
  std::vector<std::string> heard;
  instr::TestInstrument dmm([&](const std::string& l) -> std::optional<std::string> {
    std::lock_guard<std::mutex> lock(m);
    heard.push_back(l);
    if (l == "*IDN?") return std::string("MAKER,METER,42,1.0\n");
    if (l == "MEAS:VOLT:DC?") return std::string("+9.99511700E+00\n");
    if (l == "SYST:ERR?") return std::string("0,\"No error\"\n");
    // Setting commands such as CONF:VOLT:DC and *RST get no reply. The driver learns how they went
    // from the SYST:ERR? that follows each of them.
    return std::nullopt;
  });
  struct Case {
    const char* commands;
    std::vector<std::string> sent;
    double value;
  };
  // The 5 of "SEND 5" reaches neither the instrument nor the result. In the last case two words
  // share one session, so *IDN? appears once, while each word still has its own SYST:ERR?.
  const Case cases[] = {
      {"DCV", {"*IDN?", "CONF:VOLT:DC", "SYST:ERR?"}, 0.0},
      {"SEND 5", {"*IDN?", "MEAS:VOLT:DC?", "SYST:ERR?"}, 9.995117},
      {"RESET", {"*IDN?", "*RST", "SYST:ERR?"}, 0.0},
      {"DCV;SEND 5", {"*IDN?", "CONF:VOLT:DC", "SYST:ERR?", "MEAS:VOLT:DC?", "SYST:ERR?"},
       9.995117},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    // Configuring again for each case ends the previous session, which is why every expected list
    // starts with *IDN?.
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
  // The DMM settings are not held by the fixture's test body, so they are dropped here; while a
  // DMM is named, Dm would send its words there before asking the operator.
  instr::dmm_reset();
}

// A named DMM that does not answer: the operator is asked as without one, the DMM's
// error above the question.
TEST_F(DriversTest, AMultimeterThatDoesNotAnswerLeavesTheOperatorToRead) {
  instr::TestInstrument dmm([](const std::string&) { return std::nullopt; });
  // The timeout is in milliseconds: 300 here is the "0.3 s" in the error text checked below.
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

// A SCPI instrument of the test's own that records every line it hears and answers
// "*IDN?", the error queue and the readings.
class RecordingInstrument {
 public:
  explicit RecordingInstrument(std::string identity)
      : identity_(std::move(identity)),
        server_([this](const std::string& l) -> std::optional<std::string> {
          std::lock_guard<std::mutex> lock(m_);
          heard_.push_back(l);
          // This and the SYST:ERR? test must come before the general one for a closing '?', which
          // would otherwise answer both with a reading.
          if (l == "*IDN?") return identity_ + "\n";
          if (l == "SYST:ERR?") return std::string("0,\"No error\"\n");
          if (!l.empty() && l.back() == '?') return std::string("+5.00000000E+07\n");
          return std::nullopt;
        }) {}
  std::string address() const { return server_.address(); }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(m_);
    // Hands over the lines and empties the list in one step under the lock, so each call returns
    // just what was heard since the previous one.
    return std::exchange(heard_, {});
  }

 private:
  std::string identity_;
  std::mutex m_;
  std::vector<std::string> heard_;
  // Declared last on purpose: its handler uses the three members above, so they must be built
  // before the server starts and outlive it.
  instr::TestInstrument server_;
};

// Each driver's words on its named instrument, as a table of the words and the SCPI each
// sent (after the "*IDN?" of a new session): nothing asked of the operator.
TEST_F(DriversTest, EveryDriverWordGoesToItsNamedInstrument) {
  RecordingInstrument counter("MAKER,COUNTER,1,1.0"), generator("MAKER,GENERATOR,1,1.0");
  struct Case {
    Driver driver;
    const char* commands;
    std::vector<std::string> sent;  // SYST:ERR? after each, left out here
    double value;
  };
  // What is sent is the value after the driver's own limits and conversions. "FREQ 0.5" is shown
  // in kHz, so f is 500 and is multiplied by 1e3 to give 500000, "VPP 7" is cut to 5.5, and "TERM
  // 1000" becomes 1E6. The AVE argument goes out as typed.
  const Case cases[] = {
      {&Dc, "AVE 100", {"AVER:COUN 100"}, 0.0},
      {&Dc, "COUP AC", {"INP:COUP AC"}, 0.0},
      {&Dc, "COUP DC", {"INP:COUP DC"}, 0.0},
      {&Dc, "LEVEL AUTO", {"INP:LEV:AUTO ON"}, 0.0},
      {&Dc, "TERM 50", {"INP:IMP 50"}, 0.0},
      {&Dc, "TERM 1000", {"INP:IMP 1E6"}, 0.0},
      {&Dc, "SEND 1", {"MEAS:FREQ?"}, 5e7},
      {&Dc, "RESET", {"*RST"}, 0.0},
      {&Dc, "TERM 50;COUP AC;AVE 1E3;SEND", {"INP:IMP 50", "INP:COUP AC", "AVER:COUN 1E3", "MEAS:FREQ?"},
       5e7},
      {&Sg, "FREQ 50000000", {"FREQ 50000000 HZ"}, 0.0},
      {&Sg, "FREQ 0.5", {"FREQ 500000 HZ"}, 0.0},
      {&Sg, "FREQ", {"FREQ 100000 HZ"}, 0.0},
      {&Sg, "VPP 7", {"VOLT 5.5 VPP"}, 0.0},
      {&Sg, "VPP 0.2", {"VOLT 0.2 VPP"}, 0.0},
      {&Sg, "OUT ON", {"OUTP ON"}, 0.0},
      {&Sg, "OUT OFF", {"OUTP OFF"}, 0.0},
      {&Sg, "RESET", {"*RST"}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    // Both instruments are named for every case, so a word sent to the wrong one would be heard
    // there. Naming alone sends nothing: the idle instrument's list must be empty, without even
    // *IDN?.
    instr::configure(instr::Role::kCounter, counter.address(), 300);
    instr::configure(instr::Role::kTmg, generator.address(), 300);
    screens_at_answers_.clear();
    double value = -1.0;
    ASSERT_EQ(c.driver(c.commands, &value), 0) << error_text();
    EXPECT_DOUBLE_EQ(value, c.value);
    EXPECT_TRUE(screens_at_answers_.empty()) << "nothing asked";
    std::vector<std::string> expected{"*IDN?"};
    for (const std::string& l : c.sent) expected.insert(expected.end(), {l, "SYST:ERR?"});
    // The driver's address tells which instrument should have heard the words. take() also empties
    // both lists, ready for the next case.
    EXPECT_EQ((c.driver == &Dc ? counter : generator).take(), expected);
    EXPECT_TRUE((c.driver == &Dc ? generator : counter).take().empty());
  }
  // A bad argument is refused before anything is sent.
  EXPECT_EQ(Dc("COUP XY;TERM 50", nullptr), -1);
  EXPECT_EQ(get_error_number(), 52);
  // 2000 is read as hertz and becomes 0.002 MHz, below the 0.1 limit. The null value pointer is
  // allowed, since run() and the SEND handlers test it before storing.
  EXPECT_EQ(Sg("FREQ 2000", nullptr), -1);
  EXPECT_EQ(get_error_number(), 74);
  EXPECT_TRUE(counter.take().empty());
  EXPECT_TRUE(generator.take().empty());
  instr::reset(instr::Role::kCounter);
  instr::reset(instr::Role::kTmg);
}

// A command file for the model the *IDN? answer names maps the words; another model's
// file and a file for another kind of instrument are passed over.
TEST_F(DriversTest, ACommandFileForTheModelMapsTheWords) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velk_cmds_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary, so the file is written out and closed at the end of the statement,
  // before the driver reads it. The WRONG forms would show up among the heard lines if this file
  // or the next were chosen.
  std::ofstream(dir / "other.cmd") << "role = counter\nmatch = MAKER,OTHER\nREAD = WRONG?\n";
  std::ofstream(dir / "synth.cmd") << "role = synth\nmatch = MAKER,COUNTER\nFREQ = WRONG {}\n";
  // "maker,count*" has to fit the answer "MAKER,COUNTER,1,1.0", so case plays no part and the star
  // covers the rest. The file gives READ and TERM only.
  std::ofstream(dir / "counter.cmd") << "# an older counter\nrole = counter\nmatch = maker,count*\n"
                                        "READ = :FETC:FREQ?   # its last reading\nTERM = IMP {}\n";
  RecordingInstrument counter("MAKER,COUNTER,1,1.0");
  instr::configure(instr::Role::kCounter, counter.address(), 300, "", dir.string());
  double value = 0;
  ASSERT_EQ(Dc("TERM 50;COUP AC;SEND", &value), 0) << error_text();
  EXPECT_DOUBLE_EQ(value, 5e7);
  // TERM and READ follow the file, with 50 put in place of {}. COUP is not in it and keeps the
  // usual form INP:COUP AC.
  EXPECT_EQ(counter.take(), (std::vector<std::string>{"*IDN?", "IMP 50", "SYST:ERR?", "INP:COUP AC",
                                                      "SYST:ERR?", ":FETC:FREQ?", "SYST:ERR?"}));
  EXPECT_EQ(instr::commands_origin(instr::Role::kCounter), (dir / "counter.cmd").string());
  // Named in the settings, a file with a word the counter does not know is an error: the
  // operator is asked, nothing sent in forms that may be wrong.
  std::ofstream(dir / "bad.cmd") << "role = counter\nVOLTS = VOLT {}\n";
  instr::configure(instr::Role::kCounter, counter.address(), 300, (dir / "bad.cmd").string(), "");
  operator_answers({{"Set Digital Counter coupling to AC", "\n"}});
  ASSERT_EQ(Dc("COUP AC", nullptr), 0) << error_text();
  ASSERT_EQ(screens_at_answers_.size(), 1u);
  // The 2 is the line of bad.cmd that holds VOLTS.
  EXPECT_NE(screens_at_answers_[0].find("2: no word VOLTS for the Counter"), std::string::npos)
      << screens_at_answers_[0];
  // The counter is still identified, but COUP AC never reaches it.
  EXPECT_EQ(counter.take(), (std::vector<std::string>{"*IDN?"}));
  instr::reset(instr::Role::kCounter);
  std::filesystem::remove_all(dir);
}

// A counter that answers something that is not a number, and a generator that does not
// answer: each named with what happened above the question, the operator asked instead.
TEST_F(DriversTest, AFailingInstrumentLeavesTheOperatorToSetOrRead) {
  instr::TestInstrument counter([](const std::string& l) -> std::optional<std::string> {
    if (l == "*IDN?") return std::string("MAKER,COUNTER,1,1.0\n");
    if (l == "SYST:ERR?") return std::string("0,\"No error\"\n");
    // Any other line gets this text, so the READ of SEND receives an answer in time that does not
    // parse as a number. This is a different failure from the silent generator below.
    return std::string("OVERLOAD\n");
  });
  instr::TestInstrument generator([](const std::string&) { return std::nullopt; });
  instr::configure(instr::Role::kCounter, counter.address(), 300);
  instr::configure(instr::Role::kTmg, generator.address(), 300);
  operator_answers({{"Enter Digital Counter readout", "49999999.5\n"},
                    {"Set Sine Wave Generator output ON", "\n"}});
  double value = 0.0;
  ASSERT_EQ(Dc("SEND", &value), 0) << error_text();
  EXPECT_DOUBLE_EQ(value, 49999999.5);
  ASSERT_EQ(Sg("OUT ON", &value), 0) << error_text();
  // One screen for each driver call, in call order: the counter's at 0, the generator's at 1.
  ASSERT_EQ(screens_at_answers_.size(), 2u);
  EXPECT_NE(screens_at_answers_[0].find("Counter " + counter.address() +
                                        ": answered \"OVERLOAD\", not a reading"),
            std::string::npos)
      << screens_at_answers_[0];
  EXPECT_NE(screens_at_answers_[1].find("Time-mark generator " + generator.address() +
                                        ": no answer within 0.3 s"),
            std::string::npos)
      << screens_at_answers_[1];
  instr::reset(instr::Role::kCounter);
  instr::reset(instr::Role::kTmg);
}

TEST_F(DriversTest, ResetOfAllThreeAsksNothing) {
  set_error_number(-1);
  // init_instr_drivers() discards what the three drivers return and gives 0 regardless, so the
  // error number checked next is what shows that each table knows RESET.
  EXPECT_EQ(init_instr_drivers(), 0);
  EXPECT_EQ(get_error_number(), -1);
}

}  // namespace
