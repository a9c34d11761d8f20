// velktest against the standalone velkdut over the network serial link, the unit
// dropping the connection while a test waits for the operator: the test fails on the
// lost link, the next set-up connects again, and the station stays in charge.
#include <gtest/gtest.h>

#include <string>

#include "faults_fixture.h"
#include "tests/harness/velkdut_process.h"

namespace {

// velkdut on a free port, in real time, taking a new client after one leaves or the
// line drops.
class Velkdut : public harness::VelkdutProcess {
 public:
  explicit Velkdut(const std::string& profile) : VelkdutProcess(options(profile)) {}

 private:
  static harness::VelkdutOptions options(const std::string& profile) {
    harness::VelkdutOptions o = harness::VelkdutOptions::on_file(VELKDUT_PROGRAM, profile);
    o.once = false;
    return o;
  }
};

constexpr const char* kWriteFailed = "DUT I/O ERROR-> WRITE FAILED";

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
  // The next set-up connects to velkdut again, and the test runs.
  screen->send("40\r");
  menu("Select which UTILITY you want to use.", "3\r");
  expect_list_entry();
  f1_to_help_menu();
  help_choice("1\r");
  end_sequence_and_leave();

  expect_whole_records();
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 6u) << joined(r);
  EXPECT_EQ(r[1], "TH;UTILITY;@");
  EXPECT_EQ(r[2], std::string("TF;0:") + kWriteFailed + ";2.0;@");
  EXPECT_EQ(r[3], "TH;UTILITY;@");
  EXPECT_EQ(r[4], "TF;1:PASS;2.0;@");
  EXPECT_EQ(r[5], "SF;0:FAIL;@");
}

}  // namespace
