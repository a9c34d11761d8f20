// The control-variable screen and its three changes, driven through keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config/config.h"
#include "config/config_fixture.h"
#include "instruments/dmm.h"

namespace {

// Drives the control-variable screen with typed keys and checks the configuration and the text on
// the fake terminal. Each test starts from the default configuration and with VELKLPT naming a
// path that cannot be opened, so the result does not depend on a printer at the machine. The
// caller's VELKLPT is saved in SetUp and put back in TearDown, also when it was not set at all.
class ControlScreenTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    const char* v = std::getenv("VELKLPT");
    had_lpt_ = v != nullptr;
    // Copied into a string at once, since the pointer from getenv need not survive the setenv that
    // follows.
    if (v) old_lpt_ = v;
    setenv("VELKLPT", "/nonexistent-dir/lp", 1);
  }
  void TearDown() override {
    if (had_lpt_) {
      setenv("VELKLPT", old_lpt_.c_str(), 1);
    } else {
      unsetenv("VELKLPT");
    }
    ConfigFixture::TearDown();
  }
  std::string line(const ControlLines& l, int i) { return l.line[i]; }
  // Chooses the change menu's item then the value's item, each as typed numbers.
  void change(const char* variable, const char* value) {
    // Typed numbers count from 1, one more than the menu index: variable "2" is VELKTRACE, and
    // value "8" there is index 7, " GO". An empty value sends a bare return, which takes the
    // menu's default.
    answers({std::string(variable) + "\n", std::string(value) + "\n"});
    change_menu();
  }

 private:
  bool had_lpt_ = false;
  std::string old_lpt_;
};

TEST_F(ControlScreenTest, LinesShowValuesAndNotSet) {
  StationConfig& c = station_config();
  c.velkprint = "LPT1";
  c.fail_text = "CONTINUE";
  ControlIdent id;
  id.test_rev = "1.4";
  id.seq_file = "58604.cal";
  id.seq_rev = "2.0";
  ControlLines l;
  control_lines(id, l);
  EXPECT_EQ(line(l, 0), "  VELKOS REV: 2.19 2026/12/22 14:00:00 velk Exp $");
  EXPECT_EQ(line(l, 1), "  APPL REV  : 2.19 2026/12/22 14:00:00 velk Exp $");
  EXPECT_EQ(line(l, 2), "  VELKBIN   : NOT SET");
  EXPECT_EQ(line(l, 3), "  VELKFILES : NOT SET");
  EXPECT_EQ(line(l, 4), "  DALOG PATH: NOT SET");
  // The right-hand field is padded too, so "NOT SET" is followed by six blanks to fill its 13
  // columns.
  EXPECT_EQ(line(l, 5), "  TEST RCS  : 1.4             EIS RCS  : NOT SET      ");
  EXPECT_EQ(line(l, 6), "  SEQUENCE  : 58604.cal       SEQ. RCS : 2.0");
  EXPECT_EQ(line(l, 7), "  VELKPRINT : LPT1            VELKFAIL : CONTINUE");
  EXPECT_EQ(line(l, 8), "  VELKLOG   : NOT SET       * VELKTRACE: OFF");
  EXPECT_EQ(line(l, 9), "* VELKLEEP  : 1             * VELKHARDCOPY: OFF");
  EXPECT_EQ(line(l, 10), "  PRINTER STATUS: UNAVILABLE");
}

TEST_F(ControlScreenTest, ANamedDmmSharesThePrinterLine) {
  ControlLines l;
  control_lines(ControlIdent{}, l);
  const std::string alone = line(l, 10);
  EXPECT_EQ(alone.find("DMM"), std::string::npos) << alone;
  // The variable is needed only while dmm_from_environment reads it. Removing it afterwards leaves
  // the DMM named but its source a default, which the "ENV/-" check below relies on.
  setenv("VELKDMM", "vxi11://10.0.0.7", 1);
  instr::dmm_from_environment();
  unsetenv("VELKDMM");
  control_lines(ControlIdent{}, l);
  // The label takes 18 characters and the status field 13, so the DMM part begins after 31.
  // "UNAVAILABLE" has 11 characters; the added blanks are cut back to the two that fill the field.
  EXPECT_EQ(line(l, 10), std::string(alone + "             ").substr(0, 31) + " DMM: NOT ANSWERING");
  ControlSources src;
  control_sources(src);
  EXPECT_EQ(src.line[10], "ENV/-") << "VELKLPT from the environment, VELKDMM no longer there";
  instr::dmm_reset();
}

TEST_F(ControlScreenTest, LongValuesAreCutToTheLineBuffer) {
  station_config().has_files_dir = true;
  station_config().files_dir = std::string(200, 'f');
  ControlLines l;
  control_lines(ControlIdent{}, l);
  // The buffer leaves 62 characters; the label uses 14, so 48 of the 200 letters remain.
  EXPECT_EQ(line(l, 3), "  VELKFILES : " + std::string(62 - 14, 'f'));
}

// The steps build on one another: the letter items only add channels, so GO gives two channels
// after OFF but leaves four on after GOLD. The text shows the last choice in both cases.
TEST_F(ControlScreenTest, TraceChangesKeepOtherChannels) {
  StationConfig& c = station_config();
  change("2", "18");  // GOLD
  EXPECT_EQ(c.trace, " GOLD");
  change("2", "8");  // GO after GOLD: all four stay on
  EXPECT_EQ(c.trace, " GO");
  EXPECT_TRUE(c.trace_g && c.trace_o && c.trace_l && c.trace_d);
  change("2", "3");  // OFF
  EXPECT_FALSE(c.trace_g || c.trace_o || c.trace_l || c.trace_d);
  change("2", "8");  // GO after OFF
  EXPECT_TRUE(c.trace_g && c.trace_o && !c.trace_l && !c.trace_d);
  change("2", "2");  // ON
  EXPECT_TRUE(c.trace_g && c.trace_o && c.trace_l && c.trace_d);
  EXPECT_EQ(c.trace, " ON");
  EXPECT_EQ(c.trace_choice, 1);
  // The previous answer is the default: an empty answer takes ON again, then DON'T CHANGE.
  change("2", "");
  EXPECT_EQ(c.trace, " ON");
  change("2", "1");
  EXPECT_EQ(c.trace, " ON");
  // Item 1 ends change_menu at once, so the "5" meant for a second menu must not alter the trace.
  change("1", "5");  // NO CHANGES: no second menu
  EXPECT_EQ(c.trace, " ON");
}

TEST_F(ControlScreenTest, SleepChangeTakesItemText) {
  StationConfig& c = station_config();
  change("4", "4");
  EXPECT_EQ(c.sleep, "  3");
  // Shows that the blanks stored with the item do not disturb the number read from it.
  EXPECT_EQ(leading_number(c.sleep), 3);
  change("4", "11");
  EXPECT_EQ(c.sleep, " 10");
  EXPECT_EQ(leading_number(c.sleep), 10);
}

TEST_F(ControlScreenTest, HardcopyNeedsPrinterOnline) {
  StationConfig& c = station_config();
  bool warned = false;
  int step = 0;
  // The handler supplies one answer each time the program waits for input: the hardcopy item,
  // NORMAL, then the return that the warning asks for. The warning is looked for before that last
  // key is pushed, while it is still on the screen.
  term->set_idle_handler([&](plat::FakeTerminal& t) {
    const char* keys[] = {"3\n", "2\n", "\n"};
    if (step == 2) {
      warned = screen().find("PRINTER UNAVAILABLE") != std::string::npos &&
               screen().find("VELKHARDCOPY IS BEING SET TO OFF") != std::string::npos;
    }
    if (step < 3) t.push_text(keys[step++]);
  });
  change_menu();
  EXPECT_TRUE(warned);
  EXPECT_EQ(c.hardcopy, "OFF");
  // A file that can be made in the test's own directory stands for a printer on line, so FAIL is
  // now accepted without a warning.
  setenv("VELKLPT", (::testing::TempDir() + "/printer.out").c_str(), 1);
  change("3", "3");
  EXPECT_EQ(c.hardcopy, "FAIL");
  change("3", "4");
  EXPECT_EQ(c.hardcopy, "OFF");
}

TEST_F(ControlScreenTest, F7ChangesAndScreenShowsTheNewValue) {
  std::vector<std::string> seen;
  int step = 0;
  // Each wait for input is one step: the screen is checked first, then the key leading to the next
  // one is pushed. A step after the fourth pushes nothing, and the count checked at the end shows
  // that exactly four were needed.
  term->set_idle_handler([&](plat::FakeTerminal& t) {
    switch (step++) {
      case 0:
        EXPECT_NE(screen().find("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES"),
                  std::string::npos);
        EXPECT_NE(screen().find("VARIABLES WHICH MAY BE CHANGED ARE INDICATED WITH ASTERISKS"),
                  std::string::npos);
        EXPECT_NE(screen().find("CHG CONT"), std::string::npos) << screen();
        EXPECT_NE(screen().find("  VELKFILES : NOT SET"), std::string::npos);
        t.push_fkey(7);
        break;
      case 1:
        EXPECT_NE(screen().find("SELECT THE VARIABLE YOU WISH TO CHANGE"), std::string::npos);
        t.push_text("2\n");
        break;
      case 2:
        EXPECT_NE(screen().find("SELECT THE NEW VALUE FOR VELKTRACE"), std::string::npos);
        EXPECT_NE(screen().find("18. GOLD"), std::string::npos) << screen();
        t.push_text("5\n");
        break;
      case 3:
        // Two blanks come before the O: one from the line's format, one from the menu item's own
        // text.
        EXPECT_NE(screen().find("* VELKTRACE:  O"), std::string::npos) << screen();
        t.push_text("\n");
        break;
      default:
        break;
    }
  });
  control_screen(ControlIdent{});
  EXPECT_EQ(step, 4);
  EXPECT_TRUE(station_config().trace_o);
  EXPECT_EQ(screen().find("CHG CONT"), std::string::npos) << "keys restored";
}

}  // namespace
