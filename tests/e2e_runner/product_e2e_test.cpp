// velktest with the product tables: the four DUT models, the firmware check by model,
// a test that is not built yet failing honestly, and one whole session against the
// standalone simulated unit over the network serial link.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runner_fixture.h"

namespace {

struct FwCase {
  const char* model;   // the profile's model
  const char* item;    // its item in the DUT menu
  const char* firmware;
  const char* shown;   // the revision the check shows
  enum { kBelow, kInside, kAbove } verdict;
};

class FirmwareE2E : public RunnerE2E, public ::testing::WithParamInterface<FwCase> {};

TEST_P(FirmwareE2E, CheckedAgainstTheModelsRange) {
  const FwCase& c = GetParam();
  sim_profile({std::string("model = ") + c.model, std::string("firmware = ") + c.firmware});
  start_to_date_check();
  screen->send("\r");
  answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, std::string(c.item) + "\r");
  if (c.verdict == FwCase::kInside) {
    expect_screen("Is this correct?");
    EXPECT_EQ(screen->raw_output().find("DUT firmware revision"), std::string::npos);
  } else {
    expect_screen(std::string("DUT firmware revision: ") + c.shown);
    expect_prompt(kReturnPrompt);
    EXPECT_TRUE(on_screen("Test and Calibration Software version 2.19"));
    EXPECT_TRUE(on_screen(c.verdict == FwCase::kBelow ? "does not support the DUT's firmware"
                                                      : "may not be supported by this"))
        << screen->screen_text();
    screen->send("\r");
  }
  if (c.verdict == FwCase::kBelow) {
    expect_system_error("DUT firmware version not supported");
    screen->send("\r");
    // The serial number was never read: the field stays empty.
    expect_screen("THESE ARE THE HELP SELECTIONS:");
    EXPECT_TRUE(screen->text_at(2).find("SERIAL # :                       ") !=
                std::string::npos)
        << screen->screen_text();
  } else {
    confirm_serial();
    expect_list_entry();
    EXPECT_TRUE(on_screen(std::string("DUT NAME : ") + c.model)) << screen->screen_text();
    screen->send_key("F1");
  }
  leave_from_help_menu();
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, FirmwareE2E,
    ::testing::Values(FwCase{"58604", "1", "V2.4", "2.4", FwCase::kBelow},
                      FwCase{"58604", "1", "V3.0", "3.0", FwCase::kInside},
                      FwCase{"58604", "1", "V3.1", "3.1", FwCase::kAbove},
                      FwCase{"58605A", "4", "V0.9", "0.9", FwCase::kBelow},
                      FwCase{"58605A", "4", "V1.1", "1.1", FwCase::kInside},
                      FwCase{"58605A", "4", "V1.2", "1.2", FwCase::kAbove}));

// The sessions below run SAVE_FACTORY on a unit whose factory save fails: a product test
// that fails on its own, without the operator.
TEST_F(RunnerE2E, ProductTablesRunAFailingTestAsAFailure) {
  sim_profile({"cal.savefactory = fail"});
  start_to_date_check();
  screen->send("\r");
  expect_dut_menu();
  for (const char* m : {"1.58604", "2.58604A", "3.58605", "4.58605A"}) {
    EXPECT_TRUE(on_screen(m)) << m << "\n" << screen->screen_text();
  }
  screen->send("\r");  // item 1 is the default
  confirm_serial();
  expect_list_entry();
  EXPECT_TRUE(on_screen("SEQUENCE : CAL"));
  EXPECT_TRUE(on_screen("2.A_SWP_LIN"));
  screen->send("33\r");
  error_shown("APPLICATION TEST RETURNED ERROR", "CALIBRAITON CONSTANTS NOT SAVED IN EEROM");
  ask_menu("2");
  next_list_after("SAVE_FACTORY");
  screen->send_key("F3");
  completion_menu("SEQUENCE COMPLETED", "");
  // Four models of one sequence each: no "SELECT NEW SEQUENCE".
  EXPECT_TRUE(on_screen("3. TEST ANOTHER 58604"));
  EXPECT_TRUE(on_screen("4. SELECT NEW DEVICE"));
  EXPECT_FALSE(on_screen("SELECT NEW SEQUENCE"));
  leave_from_completion();
  EXPECT_EQ(joined(dlf_undated()),
            joined({"SH;58604;B012345;58604.cal;2.0;CAL;1.7;PC;;TESTER;@", "TH;SAVE_FACTORY;@",
                    "TF;0:CALIBRAITON CONSTANTS NOT SAVED IN EEROM;1.11;@", "SF;0:FAIL;@"}));
}

TEST_F(RunnerE2E, WholeSessionAgainstVelkdutOverTheNetworkLink) {
  sim_profile({"serial = B012345", "cal.savefactory = fail"});
  Velkdut dut((root / "unit.prof").string());
  ASSERT_GT(dut.port(), 0);
  use_velkdut(dut);
  start_to_date_check();
  screen->send("\r");
  answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, "1\r");
  // The operator corrects the serial number; the unit's constants are written.
  answer("Current DUT serial number is B012345", kMenuPrompt, "2\r");
  answer("Enter correct serial number", "INPUT:", "B054321\r");
  answer("Current DUT serial number is B054321", kMenuPrompt, "1\r");
  expect_list_entry();
  screen->send("33\r");
  error_shown("APPLICATION TEST RETURNED ERROR", "CALIBRAITON CONSTANTS NOT SAVED IN EEROM");
  ask_menu("2");
  next_list_after("SAVE_FACTORY");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(30000), 0) << screen->screen_text();
  std::string log = dut.rest();
  EXPECT_NE(log.find("mcalconstant 136: 205,137: 4321.000000"), std::string::npos) << log;
  EXPECT_NE(log.find("version?main"), std::string::npos) << log;
  std::vector<std::string> lines = dlf_undated("B054321");
  ASSERT_EQ(lines.size(), 4u) << joined(lines);
  EXPECT_EQ(lines[0], "SH;58604;B054321;58604.cal;2.0;CAL;1.7;PC;;TESTER;@");
  EXPECT_EQ(lines[1], "TH;SAVE_FACTORY;@");
  EXPECT_EQ(lines[3], "SF;0:FAIL;@");
}

TEST_F(RunnerE2E, CountOfThreeResetsTheUnitBeforeEveryTestAndOnceAtTheEnd) {
  use_driver();
  Velkdut dut((root / "unit.prof").string());
  ASSERT_GT(dut.port(), 0);
  use_velkdut(dut);
  start_to_list_entry("1", "1");
  enter_list("1,3", "*");
  answer("\"*\" INDICATES DEFAULT VALUES", kLoopPrompt, "3\r");
  next_list_after("PASS_C");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(30000), 0) << screen->screen_text();
  std::string log = dut.rest();
  int breaks = 0;
  for (size_t at = log.find("BREAK"); at != std::string::npos; at = log.find("BREAK", at + 1)) {
    ++breaks;
  }
  // One device clear for the unit's set-up in the sequence state, one before each of the
  // six tests, one after the last pass.
  EXPECT_EQ(breaks, 1 + 6 + 1) << log;
}

TEST_F(RunnerE2E, ATypedSerialNumberThatCouldNameAnotherFileIsAskedAgain) {
  sim_profile({"cal.savefactory = fail"});
  start_to_date_check();
  screen->send("\r");
  answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, "1\r");
  answer("Is this correct?", kMenuPrompt, "2\r");
  // The prompt drawn anew, nothing typed yet: keys typed before it would be dropped.
  auto fresh_input = [&] {
    return screen->wait_until(
        [&] {
          std::string row = screen->text_at(19);
          return row.rfind("| INPUT:", 0) == 0 &&
                 row.find_first_not_of(' ', 8) == row.size() - 1;
        },
        kTimeoutMs);
  };
  for (const char* bad : {"../EVIL", "B0;1", "A/B"}) {
    ASSERT_TRUE(fresh_input()) << screen->screen_text();
    screen->send(std::string(bad) + "\r");
    expect_screen("That serial number cannot be used");
  }
  // The refused answer's prompt and the new one look alike: the answer is typed again
  // while the prompt stays empty (it was dropped).
  bool asked = false;
  for (int i = 0; i < 10 && !asked; ++i) {
    ASSERT_TRUE(fresh_input()) << screen->screen_text();
    screen->send("B077777\r");
    asked = screen->wait_for("Current DUT serial number is B077777", 1000);
  }
  ASSERT_TRUE(asked) << screen->screen_text();
  answer("Current DUT serial number is B077777", kMenuPrompt, "1\r");
  expect_list_entry();
  screen->send("33\r");
  error_shown("APPLICATION TEST RETURNED ERROR", "CALIBRAITON CONSTANTS NOT SAVED IN EEROM");
  ask_menu("2");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  EXPECT_EQ(dlf_undated("B077777").size(), 4u);
  // Only the accepted number's log exists.
  int logs = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    logs += e.path().extension() == ".DLF";
  }
  EXPECT_EQ(logs, 1);
}

}  // namespace
