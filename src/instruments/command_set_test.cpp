// Driver words to instrument commands: the SCPI-99 forms, command files read line by
// line with their errors named, the *IDN? answers a file serves, and the shipped example
// files, each of which must read.
#include "instruments/command_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "instruments/instrument.h"

namespace instr {
namespace {

// Exercises CommandSet on fixed tables and inline file texts, then on the .cmd files in
// SHARED_INSTRUMENTS. The first three tests read no disk: they check argument filling and query
// detection, a file laid over the counter's forms, and the error text for refused lines. The last
// one parses each .cmd file once for every role, so a new example is covered as soon as it lies in
// that directory.
TEST(CommandSet, Scpi99FormsTakeTheirArgument) {
  struct Case {
    Role role;
    const char* word;
    const char* argument;
    const char* command;
  };
  const Case cases[] = {
      {Role::kDmm, "READ", "", "MEAS:VOLT:DC?"},
      {Role::kCounter, "TERM", "1E6", "INP:IMP 1E6"},
      {Role::kCounter, "READ", "", "MEAS:FREQ?"},
      {Role::kSynth, "FREQ", "5e+07", "FREQ 5e+07 HZ"},
      {Role::kSynth, "AMPL", "0.075", "VOLT 0.075 VRMS"},
      {Role::kTmg, "MARK", "1e-06", "PULS:PER 1e-06 S"},
      {Role::kTmg, "VPP", "5.5", "VOLT 5.5 VPP"},
      {Role::kSynth, "MARK", "1", ""},
      {Role::kDmm, "FREQ", "1", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandSet::scpi99(c.role).command(c.word, c.argument), c.command) << c.word;
  EXPECT_TRUE(is_query("MEAS:FREQ?"));
  EXPECT_TRUE(is_query(":FETC:FREQ? 1"));
  EXPECT_FALSE(is_query("FREQ 5 HZ"));
}

TEST(CommandSet, AFileMapsWordsAndTheRestKeepTheirForms) {
  CommandSet c;
  std::string error;
  ASSERT_EQ(CommandSet::parse(Role::kCounter, "f.cmd",
                              "# comment\n\nrole = counter\nmatch = Maker , Cnt*\n"
                              "read = :FETC:FREQ?  # last one\nTERM=IMP {}\n",
                              &c, &error),
            CommandSet::Parsed::kOk)
      << error;
  // The file wrote the word as "read", but words are stored in upper case; the comment after the
  // command is cut off along with the blanks before it.
  EXPECT_EQ(c.command("READ"), ":FETC:FREQ?");
  EXPECT_EQ(c.command("TERM", "50"), "IMP 50");
  EXPECT_EQ(c.command("COUP", "AC"), "INP:COUP AC");
  EXPECT_EQ(c.origin(), "f.cmd");
  EXPECT_TRUE(c.matches("MAKER,CNT-100,42,1.0"));
  // Both sides are trimmed and upper-cased, and Cnt* also takes the bare prefix, as the star may
  // stand for nothing.
  EXPECT_TRUE(c.matches(" maker , cnt "));
  EXPECT_FALSE(c.matches("MAKER,CN,42,1.0"));
  EXPECT_FALSE(c.matches("OTHER,CNT-100,42,1.0"));
  // A set made without a file has no match pairs, so it serves no identity.
  EXPECT_FALSE(CommandSet::scpi99(Role::kCounter).matches("MAKER,CNT-100"));
}

TEST(CommandSet, BadLinesAreNamedByFileAndLine) {
  struct Case {
    const char* text;
    CommandSet::Parsed result;
    const char* error;
  };
  const Case cases[] = {
      {"role = synth\nFREQ\n", CommandSet::Parsed::kBad, "s.cmd line 2: not NAME = VALUE"},
      {"FREQ =\n", CommandSet::Parsed::kBad, "s.cmd line 1: no value for FREQ"},
      {"match = MAKER\n", CommandSet::Parsed::kBad, "s.cmd line 1: match needs MAKER,MODEL"},
      {"READ = MEAS:FREQ?\n", CommandSet::Parsed::kBad,
       "s.cmd line 1: no word READ for the Synthesizer"},
      {"role = counter\nREAD = X?\n", CommandSet::Parsed::kOtherRole,
       "is for the counter, not the synth"},
  };
  for (const Case& c : cases) {
    CommandSet s;
    std::string error;
    // Every text is parsed for the synth: READ is a good word for the other roles and fails only
    // because the synth's map lacks it.
    EXPECT_EQ(CommandSet::parse(Role::kSynth, "s.cmd", c.text, &s, &error), c.result) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(CommandSet, TheShippedExamplesRead) {
  int read = 0;
  for (const auto& f : std::filesystem::directory_iterator(SHARED_INSTRUMENTS)) {
    if (f.path().extension() != ".cmd") continue;
    std::ifstream in(f.path());
    std::stringstream text;
    text << in.rdbuf();
    bool ok = false;
    for (Role r : kRoles) {
      CommandSet s;
      std::string error;
      const CommandSet::Parsed p = CommandSet::parse(r, f.path().string(), text.str(), &s, &error);
      // Trying a file for the wrong role must give kOtherRole, not kBad, which needs its role line
      // to come before any word that the tried role lacks.
      EXPECT_NE(p, CommandSet::Parsed::kBad) << error;
      ok = ok || p == CommandSet::Parsed::kOk;
    }
    EXPECT_TRUE(ok) << f.path() << " is for no role";
    ++read;
  }
  // Without this check a directory holding no .cmd file would pass, the loop having tested
  // nothing.
  EXPECT_GT(read, 0) << "no example in " << SHARED_INSTRUMENTS;
}

}  // namespace
}  // namespace instr
