// velktest's own terminal checks: a terminal it cannot use is refused with a message and
// status 1 before anything is drawn; a larger one shows the screen at the top left.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "harness/pty_screen.h"

namespace {

constexpr int kTimeoutMs = 10000;

// Everything the station is pointed at lies under root, so runs do not share files. A value of
// std::nullopt stands for a variable that is to be unset, as the TERM case below uses it.
harness::PtyOptions station(const std::filesystem::path& root) {
  harness::PtyOptions o;
  o.argv = {VELKTEST_PROGRAM};
  o.cwd = root.string();
  o.env = {{"VELKROOT", root.string()}, {"VELKPORT", "sim"}, {"USER", "tester"},
           {"VELKLPT", (root / "printer.out").string()}, {"VELKHARDCOPY", std::nullopt},
           {"VELKTRACE", std::nullopt}};
  return o;
}

// Gives each test a fresh directory tree of its own and removes it afterwards, also when the test
// has failed.
class StationTerminalE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the string must be writable, and root may be taken
    // from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-ui-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    std::filesystem::create_directories(root / "orbvelk");
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed removal there instead of throwing out of
    // TearDown.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
};

TEST_F(StationTerminalE2E, AnUnusableTerminalIsRefusedWithStatusOne) {
  struct Case {
    const char* name;
    int rows, cols;
    bool unset_term, stdin_null, stdout_null;
    const char* message;
    // Being last and defaulted, it can be left out by the cases that keep the usual TERM.
    const char* term = nullptr;  // TERM, when not the harness's default
  };
  // The first two cases are each one short of the 80 x 25 minimum, in one direction only, and
  // check different parts of the message.
  const Case cases[] = {
      {"24 rows", 24, 80, false, false, false, "velktest: the terminal is 80 x 24"},
      {"79 columns", 25, 79, false, false, false, "the station needs at least 80 x 25"},
      {"TERM unset", 25, 80, true, false, false, "velktest: TERM is not set"},
      {"stdin not a terminal", 25, 80, false, true, false, "must be a terminal"},
      {"stdout not a terminal", 25, 80, false, false, true, "must be a terminal"},
      {"no cursor addressing", 25, 80, false, false, false,
       "velktest: the terminal cannot address the cursor: TERM=dumb", "dumb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::PtyOptions o = station(root);
    o.rows = c.rows;
    o.cols = c.cols;
    o.stdin_from_null = c.stdin_null;
    o.stdout_to_null = c.stdout_null;
    // These changes must follow station(), which builds the environment they add to.
    if (c.unset_term) o.env["TERM"] = std::nullopt;
    if (c.term) o.env["TERM"] = c.term;
    harness::PtyScreen p(o);
    EXPECT_TRUE(p.wait_for(c.message, kTimeoutMs)) << p.screen_text();
    EXPECT_EQ(p.wait_exit(kTimeoutMs), 1);
    // This sequence switches to the alternate screen; its absence shows that the refusal came
    // before the full-screen display began.
    EXPECT_EQ(p.raw_output().find("\033[?1049h"), std::string::npos);
    EXPECT_EQ(p.raw_output().find("USER NAME"), std::string::npos);
  }
}

TEST_F(StationTerminalE2E, ALargerTerminalShowsTheScreenAtTheTopLeft) {
  harness::PtyOptions o = station(root);
  o.rows = 40;
  o.cols = 132;
  harness::PtyScreen p(o);
  // HELP near the bottom and the user name near the top must both be there before the frame is
  // compared, as the screen may arrive in pieces.
  ASSERT_TRUE(p.wait_until(
      [&] {
        return p.text_at(22).find("HELP") != std::string::npos &&
               p.text_at(1).find("USER NAME: TESTER") != std::string::npos;
      },
      kTimeoutMs))
      << p.screen_text();
  // The frame takes 80 of the 132 columns, leaving 52 blanks to its right.
  const std::string border = "+" + std::string(78, '-') + "+" + std::string(52, ' ');
  EXPECT_EQ(p.text_at(0), border);
  EXPECT_EQ(p.text_at(24), border);
  EXPECT_EQ(p.text_at(1).substr(0, 20), "|  USER NAME: TESTER");
  for (int r = 25; r < 40; ++r) EXPECT_EQ(p.text_at(r), std::string(132, ' ')) << r;
  p.kill(SIGTERM);
  // The station ends with status 0 on SIGTERM, unlike the UI driver, which is expected to give 128
  // plus the signal number.
  EXPECT_EQ(p.wait_exit(kTimeoutMs), 0);
}

TEST_F(StationTerminalE2E, AHungUpTerminalEndsTheStationAsItsSighupDoes) {
  harness::PtyScreen p(station(root));
  // The hang-up must come while the station is up and waiting at its prompt, not during start-up.
  ASSERT_TRUE(p.wait_for("PRESS CARRIAGE RETURN TO CONTINUE", kTimeoutMs)) << p.screen_text();
  p.hang_up();
  EXPECT_EQ(p.wait_exit(kTimeoutMs), 0);
}

}  // namespace
