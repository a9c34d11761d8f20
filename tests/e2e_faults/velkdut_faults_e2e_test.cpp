// velktest against the standalone velkdut over the network serial link, the unit
// dropping the connection while a test waits for the operator: the test fails on the
// lost link, the next set-up connects again, and the station stays in charge.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faults_fixture.h"

extern char** environ;

namespace {

// velkdut on a free port, in real time, taking a new client after one leaves or the
// line drops.
class Velkdut {
 public:
  explicit Velkdut(const std::string& profile) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {VELKDUT_PROGRAM, "-v", "-l", "120", "-p", "0", profile};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, VELKDUT_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    if (pid_ > 0 && read_until("\n", 10000)) {
      std::sscanf(text_.c_str(), "velkdut listening on 127.0.0.1:%d", &port_);
    }
  }
  ~Velkdut() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Velkdut(const Velkdut&) = delete;
  Velkdut& operator=(const Velkdut&) = delete;
  int port() const { return port_; }
  // Reads its output until it holds what, or until it ends or timeout_ms passes.
  bool read_until(const std::string& what, int timeout_ms) {
    while (text_.find(what) == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) return false;
      char buf[512];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      text_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  const std::string& text() const { return text_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  std::string text_;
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
