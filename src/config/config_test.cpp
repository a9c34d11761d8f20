// Reading the environment into the station globals, and the trace entries.
#include "config/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "config/config_fixture.h"

namespace {

// Checks the pure text helpers with tables of cases, then read_environment and the trace entries
// against a fake terminal and clock. The results land in the one global station_config(), so the
// fixture tests reset it in SetUp, and the run-menu test, which has no fixture, resets it itself.
// Environment variables are process-wide too: EnvironmentTest changes them through an EnvGuard,
// which puts the old values back when the test object goes.
struct NameCase {
  const char* answer;
  const char* expected;
};

// The cut to ten characters comes before the filter, so dropped characters still use up places:
// ten semicolons followed by xyz leave nothing. A tab is dropped although a blank is kept, and so
// are bytes outside ASCII.
TEST(CleanUserName, CutsFiltersAndUpperCases) {
  const NameCase cases[] = {
      {"a;b", "AB"},
      {"abcdefghijkl", "ABCDEFGHIJ"},
      {"john smith", "JOHN SMITH"},
      {"ab\tc\x01", "ABC"},
      {";;;;;;;;;;xyz", ""},
      {"Q.A. #7", "Q.A. #7"},
      {"\xe9t\xe9", "T"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_user_name(c.answer), c.expected) << c.answer;
}

// Here the filter runs before the cut, the reverse of clean_user_name: the 15 characters of the
// technician case lose ';' and ESC, and the first ten of the remaining 13 are kept. Only the ESC
// byte of a terminal sequence goes; its printable tail "[2J" stays.
TEST(UserNameFromEnv, UpperCasedWithoutSeparatorsOrControlsAndTenLong) {
  const NameCase cases[] = {
      {"tester", "TESTER"},
      {"a much longer user name", "A MUCH LON"},  // the first ten, as the prompt asks
      {"q;a\x1b-technician", "QA-TECHNIC"},     // cut after cleaning
      {"qa;lab", "QALAB"},                                      // the log's separator
      {"night\nshift\r", "NIGHTSHIFT"},                       // would end the record
      {"ab\tc\x1b[2J", "ABC[2J"},
      {"\xe9t\xe9", "T"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(user_name_from_env(c.answer), c.expected) << c.answer;
}

struct TraceCase {
  const char* text;
  bool g, o, l, d;
};

// ON and OFF are matched as whole words before letters are looked for; otherwise the O in each
// would switch on just the O channel. Letters count in any order, and unknown ones are ignored.
TEST(TraceChannels, LettersOnAndOff) {
  const TraceCase cases[] = {
      {"GD", true, false, false, true},  {"ON", true, true, true, true},
      {"OFF", false, false, false, false}, {"XYZ", false, false, false, false},
      {"", false, false, false, false},  {"LOG", true, true, true, false},
      {"DOLG", true, true, true, true},
  };
  for (const auto& c : cases) {
    StationConfig s;
    // All four flags start true, so an expected false proves that the function clears old flags
    // and doesn't merely leave them alone.
    s.trace_g = s.trace_o = s.trace_l = s.trace_d = true;
    trace_channels_from_text(s, c.text);
    EXPECT_EQ(s.trace_g, c.g) << c.text;
    EXPECT_EQ(s.trace_o, c.o) << c.text;
    EXPECT_EQ(s.trace_l, c.l) << c.text;
    EXPECT_EQ(s.trace_d, c.d) << c.text;
  }
}

TEST(FailPolicy, KnownWordsAndFallback) {
  struct {
    const char* text;
    int16_t policy;
    const char* shown;
  } cases[] = {{"CONTINUE", 1, "CONTINUE"}, {"ABORT", 2, "ABORT"}, {"RESTART", 2, "ABORT"},
               {"STOP", 0, "ASK"},          {"", 0, "ASK"},       {"ASK", 0, "ASK"}};
  for (const auto& c : cases) {
    StationConfig s;
    // 9 is no valid policy, so the fallback cases pass only if 0 is really written.
    s.fail_policy = 9;
    fail_policy_from_text(s, c.text);
    EXPECT_EQ(s.fail_policy, c.policy) << c.text;
    EXPECT_EQ(s.fail_text, c.shown) << c.text;
  }
}

TEST(LeadingNumber, SkipsBlanksReadsDigits) {
  EXPECT_EQ(leading_number("  3"), 3);
  EXPECT_EQ(leading_number(" 10"), 10);
  EXPECT_EQ(leading_number("12abc"), 12);
  EXPECT_EQ(leading_number("0"), 0);
  EXPECT_EQ(leading_number("x5"), 0);
  EXPECT_EQ(leading_number(""), 0);
}

// Once 0 has set the switch, a later nonzero flag must not clear it; only the configuration reset
// does.
TEST(RunMenuSwitch, LatchesOnlyForZero) {
  station_config_reset();
  set_run_menu(1);
  EXPECT_EQ(station_config().run_menu_off, 0);
  set_run_menu(0);
  EXPECT_EQ(station_config().run_menu_off, 1);
  set_run_menu(5);
  EXPECT_EQ(station_config().run_menu_off, 1);
  // Leaves the shared configuration at its defaults for the tests that run after this one.
  station_config_reset();
}

// When the words run out the result is an empty string, not null, so callers can print it
// directly.
TEST(NthWord, SkipsTwoWordsKeepsRest) {
  EXPECT_STREQ(nth_word("$Header: file.c 2.19 1995/01/01 $", 2), "2.19 1995/01/01 $");
  EXPECT_STREQ(nth_word("   a   b   c d", 2), "c d");
  EXPECT_STREQ(nth_word("one two", 2), "");
  EXPECT_STREQ(nth_word("", 2), "");
}

// Sets or removes environment variables for one test and restores them afterwards.
class EnvGuard {
 public:
  // The flag in each saved pair tells a variable that was unset from one that was set but empty;
  // the first is removed again, the second gets its empty text back.
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value.second) {
        setenv(name.c_str(), value.first.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void set(const char* name, const char* value) {
    // The old value must be saved before the change, or the test's own value would be restored.
    remember(name);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  void remember(const char* name) {
    // Only the first call for a name saves anything. USER is cleared and then set in SetUp, and
    // some tests set it again, yet the value from before the test is the one kept.
    if (saved_.count(name)) return;
    const char* v = std::getenv(name);
    saved_[name] = {v ? v : "", v != nullptr};
  }
  std::map<std::string, std::pair<std::string, bool>> saved_;
};

class EnvironmentTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    // Clears whatever the developer's shell has set, so that each test sees only the variables it
    // sets itself.
    for (const char* v : {"USER", "VELKBIN", "VELKLOG", "VELKTRACE", "VELKPRINT", "VELKLEEP",
                          "VELKFAIL", "VELKFILES", "VELKHARDCOPY", "VELKLPT"}) {
      env.set(v, nullptr);
    }
    // Without a USER, read_environment would stop to ask for a name; the test of that prompt
    // removes it again.
    env.set("USER", "tester");
  }
  EnvGuard env;
};

TEST_F(EnvironmentTest, DefaultsWithoutVariables) {
  read_environment();
  const StationConfig& c = station_config();
  EXPECT_EQ(c.user, "TESTER");
  EXPECT_EQ(c.station, "PC");
  EXPECT_EQ(c.velkbin, "NOT SET");
  EXPECT_EQ(c.velklog, "NOT SET");
  EXPECT_EQ(c.log_normal, 1);
  EXPECT_EQ(c.trace, "OFF");
  EXPECT_EQ(c.velkprint, "NOT SET");
  EXPECT_EQ(c.sleep, "1");
  EXPECT_EQ(c.fail_text, "ASK");
  EXPECT_FALSE(c.has_files_dir);
  EXPECT_EQ(c.hardcopy, "OFF");
  EXPECT_NE(row(1).find("USER NAME: TESTER"), std::string::npos) << screen();
  EXPECT_NE(row(1).find("STATION  : PC"), std::string::npos) << screen();
}

TEST_F(EnvironmentTest, ValuesTakenAndUpperCasedAsListed) {
  env.set("VELKBIN", "/opt/velk/bin");
  env.set("VELKLOG", "debug");
  env.set("VELKTRACE", "gd");
  // An empty VELKPRINT is taken as given, whereas an empty VELKBIN or VELKLOG leaves "NOT SET" in
  // place.
  env.set("VELKPRINT", "");
  env.set("VELKLEEP", "0");
  env.set("VELKFAIL", "restart");
  env.set("VELKFILES", "/Lab/Files");
  env.set("USER", "qa;lab\n");
  read_environment();
  const StationConfig& c = station_config();
  EXPECT_EQ(c.user, "QALAB");
  EXPECT_EQ(c.velkbin, "/opt/velk/bin");
  EXPECT_EQ(c.velklog, "DEBUG");
  EXPECT_EQ(c.log_normal, 0);
  EXPECT_EQ(c.trace, "GD");
  EXPECT_TRUE(c.trace_g && c.trace_d && !c.trace_o && !c.trace_l);
  EXPECT_EQ(c.velkprint, "");
  EXPECT_EQ(c.sleep, "0");
  EXPECT_EQ(c.fail_policy, 2);
  EXPECT_EQ(c.fail_text, "ABORT");
  EXPECT_TRUE(c.has_files_dir);
  EXPECT_EQ(c.files_dir, "/Lab/Files");
}

TEST_F(EnvironmentTest, IgnoredValues) {
  env.set("VELKLEEP", "-1");
  env.set("VELKBIN", "");
  env.set("VELKLOG", "");
  env.set("VELKFAIL", "stop");
  env.set("VELKTRACE", "xyz");
  read_environment();
  const StationConfig& c = station_config();
  EXPECT_EQ(c.sleep, "1");
  EXPECT_EQ(c.velkbin, "NOT SET");
  EXPECT_EQ(c.velklog, "NOT SET");
  EXPECT_EQ(c.fail_text, "ASK");
  // The text is kept for display even though none of its letters names a channel.
  EXPECT_EQ(c.trace, "XYZ");
  EXPECT_FALSE(c.trace_g || c.trace_o || c.trace_l || c.trace_d);
}

TEST_F(EnvironmentTest, MissingUserIsAskedAndCleaned) {
  env.set("USER", nullptr);
  // Answers the prompt from inside read_environment's wait for input, which is also the only
  // moment when the prompt's screen can be checked.
  term->set_idle_handler([this](plat::FakeTerminal& t) {
    EXPECT_NE(screen().find("Enter your name or that of your organization."), std::string::npos);
    EXPECT_NE(screen().find("Do not use `;' or non-printing characters."), std::string::npos);
    EXPECT_NE(row(19).find("INPUT:"), std::string::npos);
    t.push_text("a;bcdefghijkl\n");
  });
  read_environment();
  // The first ten characters are "a;bcdefghi"; dropping the ';' leaves nine letters, so j is not
  // pulled in to fill the gap.
  EXPECT_EQ(station_config().user, "ABCDEFGHI");
  EXPECT_NE(row(1).find("USER NAME: ABCDEFGHI"), std::string::npos) << screen();
}

TEST_F(EnvironmentTest, HardcopyTakenWhenPrinterOnline) {
  std::string dir = ::testing::TempDir();
  env.set("VELKLPT", (dir + "/printer.out").c_str());
  env.set("VELKHARDCOPY", "fail");
  read_environment();
  EXPECT_EQ(station_config().hardcopy, "FAIL");
}

TEST_F(EnvironmentTest, HardcopyFallsBackToOffAfterOneReminder) {
  env.set("VELKLPT", "/nonexistent-dir/lp");
  env.set("VELKHARDCOPY", "NORMAL");
  int reminders = 0;
  // The printer stays unavailable after the answer, so a second reminder would raise the count
  // above 1 and fail the test.
  term->set_idle_handler([&](plat::FakeTerminal& t) {
    EXPECT_NE(screen().find("PRINTER UNAVAILABLE, TURN PRINTER ONLINE NOW"), std::string::npos);
    EXPECT_NE(screen().find("OTHERWISE VELKHARDCOPY WILL BE SET TO OFF"), std::string::npos);
    ++reminders;
    t.push_text("\n");
  });
  read_environment();
  EXPECT_EQ(reminders, 1);
  EXPECT_EQ(station_config().hardcopy, "OFF");
}

TEST_F(EnvironmentTest, PrinterStatusTexts) {
  std::string dir = ::testing::TempDir();
  env.set("VELKLPT", (dir + "/printer.out").c_str());
  EXPECT_STREQ(printer_status(), "ON-LINE");
  env.set("VELKLPT", "/nonexistent-dir/lp");
  EXPECT_STREQ(printer_status(), "UNAVILABLE");
}

class TraceTest : public ConfigFixture {};

TEST_F(TraceTest, ChannelOffShowsNothing) {
  trace_dut_fn("setup_dut()");
  trace_dut_io("DutWrite()", "init");
  EXPECT_EQ(title_row(0).find_first_not_of(' '), std::string::npos);
  // The default sleep is 1 second, so a clock still at 0 shows that a channel that is off skips
  // the pause as well as the text.
  EXPECT_EQ(now_ms(), 0);
}

TEST_F(TraceTest, LinesAndPauseOnTheClock) {
  StationConfig& c = station_config();
  c.trace_o = c.trace_g = c.trace_l = c.trace_d = true;
  // The leading blanks check that the sleep text is read as a number past them: 3 gives a pause of
  // 3000 ms for each entry.
  c.sleep = "  3";
  trace_dut_fn("setup_dut()");
  EXPECT_NE(title_row(0).find("DUT FUNCTION ->   'setup_dut()'"), std::string::npos);
  EXPECT_EQ(now_ms(), 3000);
  trace_monitor_fn("reset_all()");
  EXPECT_NE(title_row(0).find("MONITOR FUNCTION ->   'reset_all()'"), std::string::npos);
  trace_log_fn("Logsh()");
  EXPECT_NE(title_row(0).find("DATA LOG FUNCTION ->   'Logsh()'"), std::string::npos);
  trace_driver_fn("dmm()");
  EXPECT_NE(title_row(0).find("DRIVER FUNCTION ->   'dmm()'"), std::string::npos);
  // Four entries so far at 3000 ms each; the clock is the fake one, so the test itself doesn't
  // wait.
  EXPECT_EQ(now_ms(), 12000);
  c.sleep = "0";
  std::string data(90, 'd');
  trace_dut_io("DutWrite()", data.c_str());
  EXPECT_NE(title_row(0).find("DUT I/O FUNCTION ->   'DutWrite()'"), std::string::npos);
  // Of the 90 characters, 76 in a row must be on the data line and 77 must not, which pins the cut
  // at exactly 76.
  EXPECT_NE(title_row(1).find(std::string(76, 'd')), std::string::npos);
  EXPECT_EQ(title_row(1).find(std::string(77, 'd')), std::string::npos);
  // Null data must blank the second line, or the 76 characters of the previous entry would still
  // stand there.
  trace_dut_io("DutRead()", nullptr);
  EXPECT_EQ(title_row(1).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(now_ms(), 12000);
}

}  // namespace
