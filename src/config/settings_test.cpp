// The station settings file: its lines, its place under the environment, and where the
// control-variable screen and --settings say each value came from.
#include "config/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "config/config.h"
#include "config/config_fixture.h"

namespace {

// Sets (or, with nullptr, removes) a variable for one test and puts it back afterwards.
class ScopedEnv {
 public:
  // The old value is copied into old_ before setenv runs, because the pointer getenv returns may
  // not stay good once the variable changes. had_ is set along with it, so a variable that was set
  // but empty is told apart from one that was not set at all.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Puts back the state found at construction, whatever happened since: a plain setenv on the same
  // name inside a test is undone here too.
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // The pointer is kept, not a copy of the name, so the name must outlive the object; the uses
  // here pass string literals. The value has no such need, as setenv copies it.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// name and problem are independent: a good line has only a name, a bad one only a problem, and a
// comment or blank line has neither.
struct LineCase {
  const char* text;
  const char* name;  // nullptr: no value
  const char* value;
  const char* problem;  // part of the problem reported, or nullptr
};

TEST(ParseSettings, EachLineForm) {
  const LineCase cases[] = {
      {"VELKROOT=/srv/velk", "VELKROOT", "/srv/velk", nullptr},
      {"  VELKPORT  =  /dev/ttyUSB0  ", "VELKPORT", "/dev/ttyUSB0", nullptr},
      {"VELKSTATION = \"LAB 3 \"", "VELKSTATION", "LAB 3 ", nullptr},
      {"VELKLPT=|lpr -P shop", "VELKLPT", "|lpr -P shop", nullptr},
      {"VELKFILES =", "VELKFILES", "", nullptr},
      {"VELKDMM_ADDRESS = 22", "VELKDMM_ADDRESS", "22", nullptr},
      {"dmm.address = 22", nullptr, nullptr, "velk.conf:1: not NAME = VALUE"},
      {"VELKPORT=a=b", "VELKPORT", "a=b", nullptr},
      {"VELKPORT=/dev/ttyS1\r", "VELKPORT", "/dev/ttyS1", nullptr},
      {"# VELKROOT=/srv/velk", nullptr, nullptr, nullptr},
      {"   ", nullptr, nullptr, nullptr},
      {"VELKROOT /srv/velk", nullptr, nullptr, "velk.conf:1: not NAME = VALUE"},
      {"= /srv/velk", nullptr, nullptr, "velk.conf:1: not NAME = VALUE"},
      {"VELK ROOT = x", nullptr, nullptr, "velk.conf:1: not NAME = VALUE"},
      {"1VELK = x", nullptr, nullptr, "velk.conf:1: not NAME = VALUE"},
      {"VELKROOT = a\x1b[2Jb", nullptr, nullptr, "VELKROOT holds a control character"},
  };
  for (const LineCase& c : cases) {
    const SettingsText s = parse_settings(c.text, "velk.conf");
    if (c.name) {
      // Has to be an ASSERT: the at() calls below would throw for a name that is not there.
      ASSERT_EQ(s.values.count(c.name), 1u) << c.text;
      EXPECT_EQ(s.values.at(c.name).value, c.value) << c.text;
      EXPECT_EQ(s.values.at(c.name).origin, "velk.conf:1") << c.text;
    } else {
      EXPECT_TRUE(s.values.empty()) << c.text;
    }
    if (c.problem) {
      ASSERT_EQ(s.problems.size(), 1u) << c.text;
      EXPECT_NE(s.problems[0].find(c.problem), std::string::npos) << s.problems[0];
    } else {
      EXPECT_TRUE(s.problems.empty()) << c.text;
    }
  }
}

// Comment and blank lines count too: the lines are comment 1, ttyS0 2, blank 3, bad 4, sim 5. The
// second VELKPORT replaces the origin as well as the value, hence f:5 and not f:2.
TEST(ParseSettings, LaterLineWinsAndLinesAreCounted) {
  const SettingsText s =
      parse_settings("# settings\nVELKPORT=/dev/ttyS0\n\nbad line\nVELKPORT=sim", "f");
  EXPECT_EQ(s.values.at("VELKPORT").value, "sim");
  EXPECT_EQ(s.values.at("VELKPORT").origin, "f:5");
  ASSERT_EQ(s.problems.size(), 1u);
  EXPECT_EQ(s.problems[0].rfind("f:4: ", 0), 0u) << s.problems[0];
}

// The ScopedEnv members are built before SetUp and destroyed after TearDown, so their variables
// stay under control through both, and a test may call setenv on them without cleaning up.
class SettingsFileTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    // The process number keeps test processes running side by side from writing each other's file.
    path_ = ::testing::TempDir() + "velk-settings-" + std::to_string(::getpid()) + ".conf";
  }
  void TearDown() override {
    // The values handed to plat outlive the fixture; without this they would still answer
    // plat::env in the next test.
    plat::set_settings({});
    ::unlink(path_.c_str());
    ConfigFixture::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the text is on file before the
  // next call reads it. Opening truncates, so each write replaces the one before.
  void write(const std::string& text) { std::ofstream(path_) << text; }
  // The character after the name must be '=' or a blank, so that asking for VELKSTATION does not
  // find a longer name such as VELKSTATION_NAME. A miss returns a text that shows up in the failed
  // comparison.
  std::string report_line(const char* name) {
    for (const std::string& l : settings_report()) {
      if (l.rfind(name, 0) == 0 &&
          (l[std::string(name).size()] == '=' || l[std::string(name).size()] == ' '))
        return l;
    }
    return "(no line for " + std::string(name) + ")";
  }
  std::string path_;
  // The variables these tests touch, put back afterwards.
  ScopedEnv lpt_{"VELKLPT", nullptr};
  ScopedEnv port_{"VELKPORT", nullptr};
  ScopedEnv root_{"VELKROOT", nullptr};
  ScopedEnv bin_{"VELKBIN", nullptr};
  ScopedEnv fail_{"VELKFAIL", nullptr};
  ScopedEnv station_{"VELKSTATION", nullptr};
  ScopedEnv user_{"USER", "tester"};
};

TEST_F(SettingsFileTest, FileValuesStandUnderTheEnvironment) {
  write(
      "VELKROOT = /srv/velk\nVELKPORT = /dev/ttyUSB0\nVELKSTATION = line;3\n"
      "VELKDMM_ADDRESS = 22\n");
  ScopedEnv conf("VELKCONF", path_.c_str());
  setenv("VELKPORT", "sim", 1);
  // VELKPORT is now both in the file and in the environment; that an environment value hides the
  // file's line is no problem to report.
  EXPECT_TRUE(load_station_settings().empty());
  EXPECT_EQ(plat::env("VELKROOT"), "/srv/velk");
  EXPECT_EQ(plat::env_source("VELKROOT"), plat::SettingSource::kFile);
  EXPECT_EQ(plat::env("VELKPORT"), "sim");
  EXPECT_EQ(plat::env_source("VELKPORT"), plat::SettingSource::kEnvironment);
  EXPECT_EQ(plat::env_source("VELKLPT"), plat::SettingSource::kDefault);
  // The station root of the file is where the station's names lead.
  EXPECT_EQ(plat::host_path("\\orbvelk\\58604.EIS"), "/srv/velk/orbvelk/58604.EIS");

  // The part before the source is padded, so the source starts at the same offset in all three
  // lines, with or without a value.
  EXPECT_EQ(report_line("VELKROOT"), "VELKROOT=/srv/velk              (" + path_ + ":1)");
  EXPECT_EQ(report_line("VELKPORT"), "VELKPORT=sim                    (environment)");
  EXPECT_EQ(report_line("VELKLPT"), "VELKLPT                         (not set: /dev/lp0)");
  // A well-formed name the station does not use loads without a problem, and the report is where
  // it shows.
  EXPECT_NE(report_line("VELKDMM_ADDRESS").find("not read by this program"), std::string::npos);

  // An empty value in the environment is a value too.
  setenv("VELKROOT", "", 1);
  // Nothing was reloaded after the setenv, so the environment is looked up when plat::env is
  // called, not when the file is loaded.
  EXPECT_EQ(plat::env("VELKROOT"), "");
  EXPECT_EQ(plat::host_path("\\orbvelk\\58604.EIS"), "/orbvelk/58604.EIS");

  // The station's name from the file, cleaned as it goes into the data log.
  read_environment();
  // The file's "line;3" loses its ';' and goes to capitals. Further down, ";;" has nothing left
  // after cleaning, and the name becomes "PC".
  EXPECT_EQ(station_config().station, "LINE3");
  setenv("VELKSTATION", ";;", 1);
  read_environment();
  EXPECT_EQ(station_config().station, "PC");
}

TEST_F(SettingsFileTest, FilesThatCannotBeReadAreNamed) {
  {
    ScopedEnv conf("VELKCONF", (path_ + ".missing").c_str());
    const auto problems = load_station_settings();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], path_ + ".missing: No such file or directory, no settings read");
  }
  {
    // Nobody opens the write end, so an ordinary blocking open for reading would hang the test
    // instead of failing it. The FIFO is removed at the end of the block, since write() in the
    // next one opens the same path.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    ScopedEnv conf("VELKCONF", path_.c_str());
    const auto problems = load_station_settings();  // must not block on the FIFO
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], path_ + ": not a regular file, no settings read");
    ::unlink(path_.c_str());
  }
  {
    // One byte over the limit, 65537 in all. The text is a single comment line, which raises no
    // problem when parsed, so the problem expected can only come from the size.
    write(std::string(kSettingsFileMax + 1, '#'));
    ScopedEnv conf("VELKCONF", path_.c_str());
    const auto problems = load_station_settings();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("larger than 65536 bytes"), std::string::npos);
  }
  {
    write("VELKROOT = /srv/velk\n");
    // A good file lies at path_, yet VELKROOT stays at its default: an empty VELKCONF means no
    // file, not the default place.
    ScopedEnv conf("VELKCONF", "");  // no settings file at all
    EXPECT_TRUE(load_station_settings().empty());
    EXPECT_EQ(plat::env_source("VELKROOT"), plat::SettingSource::kDefault);
  }
}

TEST_F(SettingsFileTest, ControlScreenSaysWhereEachValueCameFrom) {
  ControlSources s;
  control_sources(s);
  for (const std::string& l : s.line) EXPECT_EQ(l, "") << "all defaults: the fixed lines alone";

  write("VELKBIN = C:\\VELK\\BIN\nVELKLPT = /dev/null\n");
  ScopedEnv conf("VELKCONF", path_.c_str());
  ASSERT_TRUE(load_station_settings().empty());
  setenv("VELKFAIL", "continue", 1);
  read_environment();
  answers({"4\n", "4\n"});  // VELKLEEP changed to 3 on the screen
  change_menu();
  control_sources(s);
  EXPECT_EQ(s.line[2], "CONF");    // VELKBIN
  EXPECT_EQ(s.line[3], "");        // VELKFILES
  EXPECT_EQ(s.line[7], "-/ENV");   // VELKPRINT, VELKFAIL
  EXPECT_EQ(s.line[8], "");        // VELKLOG, VELKTRACE
  EXPECT_EQ(s.line[9], "MENU/-");  // VELKLEEP, VELKHARDCOPY
  EXPECT_EQ(s.line[10], "CONF");   // the printer

  // On the screen: the fixed lines as they are, the sources in a column to their right.
  std::string shown;
  // Set before control_screen is called, which waits for a key: the handler copies the screen
  // while it is up, then pushes the newline that lets the call return.
  term->set_idle_handler([&](plat::FakeTerminal& t) {
    shown = screen();
    t.push_text("\n");
  });
  control_screen(ControlIdent{});
  // resize pads with blanks up to 64 characters, so the source must start exactly there: the
  // VELKBIN text is 25 long and gets 39 blanks.
  auto at_column_64 = [](std::string fixed, const char* source) {
    fixed.resize(64, ' ');
    return fixed + source;
  };
  EXPECT_NE(shown.find(at_column_64("  VELKBIN   : C:\\VELK\\BIN", "CONF")), std::string::npos)
      << shown;
  EXPECT_NE(shown.find(at_column_64("  VELKPRINT : NOT SET         VELKFAIL : CONTINUE", "-/ENV")),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("* VELKLEEP  :   3           * VELKHARDCOPY: OFF"), std::string::npos)
      << shown;
}

}  // namespace
