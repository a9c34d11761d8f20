// velktest against the standalone velkdut over the network serial link, the unit
// dropping the connection while a test waits for the operator: the test fails on the
// lost link, the next set-up fails for good, and the station stays in charge.
#include <gtest/gtest.h>

#include <string>

#include "faults_fixture.h"
#include "tests/harness/velkdut_process.h"

namespace {

// velkdut on a free port, in real time, ending when its client leaves or the line drops.
class Velkdut : public harness::VelkdutProcess {
 public:
  explicit Velkdut(const std::string& profile)
      : VelkdutProcess(harness::VelkdutOptions::on_file(VELKDUT_PROGRAM, profile)) {}
};

constexpr const char* kWriteFailed = "DUT I/O ERROR-> WRITE FAILED";
constexpr const char* kClearFailed =
    "DUT I/O ERROR-> DEVICE CLEAR FAILED: connection closed by the server";

TEST_F(FaultsE2E, VelkdutDropsTheConnectionWhileATestWaitsForTheOperator) {
  // Seconds after the station connects: past its set-up and the utility's first menu.
  profile({"drop_at_ms = 10000"});
  Velkdut dut(profile_path());
  ASSERT_GT(dut.port(), 0);
  options.env["VELKPORT"] = "rfc2217://127.0.0.1:" + std::to_string(dut.port());
  options.env["VELKSIM"] = std::nullopt;
  start_to_list_entry();
  screen->send("40\r");
  expect_screen("Select which UTILITY you want to use.");
  expect_prompt(kMenuPrompt);
  ASSERT_TRUE(dut.read_until("dropping the connection", 20000)) << dut.text();
  screen->send("1\r");
  answer("EXAMPLE: b:calconst.dat", kInput, "c:consts.dat\r");
  // The command is the first thing the station sends after the drop, and it finds the
  // link closed.
  test_error_shown(kWriteFailed);
  menu("WHAT DO YOU WANT TO DO NEXT?", "2\r");
  expect_list_entry();
  f1_to_help_menu();
  help_choice("1\r");
  expect_list_entry();
  screen->send("40\r");
  system_error_shown(kClearFailed);
  leave_from_help_menu();

  expect_whole_records();
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 4u) << joined(r);
  EXPECT_EQ(r[1], "TH;UTILITY;@");
  EXPECT_EQ(r[2], std::string("TF;0:") + kWriteFailed + ";2.0;@");
  EXPECT_EQ(r[3], std::string("SF;0:") + kClearFailed + ";@");
}

}  // namespace
