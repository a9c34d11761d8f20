// Every fault of the simulated unit's profile through the real velktest: what the
// station shows for it, that it stays usable and F1 still opens the help menu, and that
// the data log holds whole records with the failure text in the failed test's footer.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "faults_fixture.h"

namespace {

// Faults that stop the unit's set-up at the DUT selection.

struct HangCase {
  const char* name;
  const char* fault;
};

void PrintTo(const HangCase& c, std::ostream* os) {
  *os << c.name;
}

class SetUpHangs : public FaultsE2E, public ::testing::WithParamInterface<HangCase> {};

// A unit that never answers the device clear keeps the station waiting for it, and the
// screen says so; the operator's F1 is the way out, and the station is as usable as
// before.
TEST_P(SetUpHangs, UntilTheOperatorBreaksInWithF1) {
  profile({GetParam().fault});
  start_to_dut_menu();
  screen->send("1\r");
  expect_screen("DUT NAME : 58604");
  expect_screen("WAITING FOR THE DUT TO ANSWER THE DEVICE CLEAR (DCL)");
  expect_screen("PRESS F1 TO GIVE UP");
  f1_to_help_menu();
  help_choice("3\r");
  expect_screen("PLEASE SELECT DEVICE UNDER TEST (DUT)");
  expect_prompt(kMenuPrompt);
  f1_to_help_menu();
  leave_from_help_menu();
  EXPECT_FALSE(std::filesystem::exists(dlf_path()));
}

INSTANTIATE_TEST_SUITE_P(Faults, SetUpHangs,
                         ::testing::Values(HangCase{"Silence", "silence = on"},
                                           HangCase{"NoAnswerToTheBreak", "no_dcl = on"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SetUpFailCase {
  const char* name;
  const char* fault;
  const char* notice;  // a screen confirmed before the error, or null
  const char* error;   // shown under VELK SYSTEM ERROR
};

void PrintTo(const SetUpFailCase& c, std::ostream* os) {
  *os << c.name;
}

class SetUpFails : public FaultsE2E, public ::testing::WithParamInterface<SetUpFailCase> {};

TEST_P(SetUpFails, WithASystemErrorAndTheHelpMenu) {
  const SetUpFailCase& c = GetParam();
  profile({c.fault});
  start_to_dut_menu();
  screen->send("1\r");
  if (c.notice) ret(c.notice);
  // A reply without its LF waits out the 30-second silence limit, free on the virtual
  // clock.
  system_error_shown(c.error);
  expect_screen(kHelpTitle);
  expect_prompt(kMenuPrompt);
  // The serial number was never read.
  EXPECT_TRUE(screen->text_at(2).find("SERIAL # :                       ") != std::string::npos)
      << screen->screen_text();
  help_choice("3\r");
  expect_screen("PLEASE SELECT DEVICE UNDER TEST (DUT)");
  expect_prompt(kMenuPrompt);
  f1_to_help_menu();
  leave_from_help_menu();
  EXPECT_FALSE(std::filesystem::exists(dlf_path()));
}

INSTANTIATE_TEST_SUITE_P(Faults, SetUpFails,
                         ::testing::Values(SetUpFailCase{"SerialNumberReplyWithoutLineFeed",
                                                         "no_lf = mcalconstant", nullptr,
                                                         "DUT I/O ERROR-> READ FAILED"},
                                           SetUpFailCase{"GarbageBeforeEveryReply", "garbage = all",
                                                         "DUT firmware revision: not readable",
                                                         "DUT firmware version not supported"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Event replies that never end: the set-up poll says so in a pop-up and waits for the
// operator (it used to poll on at full speed behind a blank screen); F1 breaks out.
TEST_F(FaultsE2E, SetUpPollWhoseEventNeverComesIsReportedUntilF1) {
  profile({"no_lf = event"});
  start_to_dut_menu();
  screen->send("1\r");
  popup_confirmed("(Event query failed)");
  ASSERT_TRUE(
      screen->wait_until([&] { return occurrences("(Event query failed)") >= 2; }, kTimeoutMs))
      << screen->screen_text();
  f1_to_help_menu();
  leave_from_help_menu();
  EXPECT_FALSE(std::filesystem::exists(dlf_path()));
}

// Status replies that never end: each set-up poll fails after the 30-second limit and is
// reported in a pop-up, without end; F1 in the pop-up breaks out.
TEST_F(FaultsE2E, SetUpPollThatNeverGetsAnAnswerIsReportedUntilF1) {
  profile({"no_lf = stbyte"});
  start_to_dut_menu();
  screen->send("1\r");
  popup_confirmed("(SRQ poll failed)");
  ASSERT_TRUE(screen->wait_until([&] { return occurrences("(SRQ poll failed)") >= 2; }, kTimeoutMs))
      << screen->screen_text();
  f1_to_help_menu();
  help_choice("3\r");
  expect_screen("PLEASE SELECT DEVICE UNDER TEST (DUT)");
  expect_prompt(kMenuPrompt);
  f1_to_help_menu();
  leave_from_help_menu();
  EXPECT_FALSE(std::filesystem::exists(dlf_path()));
}

// An overrun in the station's receiver while it polls the unit through its set-up: the
// poll that failed is reported, and the next poll finds the unit again.
TEST_F(FaultsE2E, OverrunDuringTheSetUpPollIsReportedOnceAndTheSetUpGoesOn) {
  profile({"overrun = 3"});
  start_to_dut_menu();
  screen->send("1\r");
  popup_confirmed("(SRQ poll failed)");
  bool confirmed = false;
  for (int i = 0; i < 3 && !confirmed; ++i) {
    if (screen->wait_for("Is this correct?", 2000)) {
      confirmed = true;
    } else {
      popup_confirmed("(SRQ poll failed)");
    }
  }
  ASSERT_TRUE(confirmed) << screen->screen_text();
  menu("Is this correct?", "1\r");
  expect_list_entry();
}

// Faults that strike inside a test.

// The utility copies the unit's 448 constants to a file, one query each; replies come
// 200 ms after their command, so the copy runs from about 8 s to 97 s of the unit's
// clock and a fault timed at 60 s lands in the middle of it.
const std::vector<std::string> kSlowReplies = {"reply_delay_ms = 200", "calconst.5 = 1.25",
                                               "calconst.300 = -7.5"};

struct InTestCase {
  const char* name;
  std::vector<std::string> faults;
  const char* test;                   // the list text: "1" A_D_GAIN_OFFSET, "40" UTILITY to a file
  const char* popup;                  // the spurious-SRQ pop-up's first line, or null
  int popups;                         // how many times it comes
  const char* error;                  // the test's error, or null when it passes
  const char* popup_line2 = nullptr;  // the pop-up's second line: the unit's event reply
};

void PrintTo(const InTestCase& c, std::ostream* os) {
  *os << c.name;
}

class InTest : public FaultsE2E, public ::testing::WithParamInterface<InTestCase> {
 protected:
  // The constants file: whole (its header, then "n:value" in order), or not there at all
  // when the copy failed, since the file is renamed into place only once it is whole.
  void expect_constants_file(bool whole) {
    if (!whole) {
      EXPECT_FALSE(std::filesystem::exists(root / "c" / "consts.dat"));
      return;
    }
    std::ifstream in(root / "c" / "consts.dat");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "# Calibration Constants for DUT 58604:B012345 ");
    EXPECT_EQ(lines.size(), 449u);
    for (size_t i = 1; i < lines.size(); ++i) {
      const int n = static_cast<int>(i) - 1;
      const char* value = n == 5     ? "1.250000"
                          : n == 300 ? "-7.500000"
                          : n == 136 ? "201.000000"
                          : n == 137 ? "2345.000000"
                                     : "0.000000";
      EXPECT_EQ(lines[i], std::to_string(n) + ":" + value);
    }
  }
  // Confirms the pop-up each time it comes, count times in all.
  void confirm_popups(const std::string& text, const char* line2, int count) {
    for (int i = 1; i <= count; ++i) {
      // The pop-up's lines arrive one after the other: wait for the whole of it.
      ASSERT_TRUE(screen->wait_until(
          [&] { return occurrences(text) >= i && (!line2 || on_screen(line2)); }, kTimeoutMs))
          << "pop-up " << i << (line2 ? std::string(" with ") + line2 : std::string()) << "\n"
          << screen->screen_text();
      popup_confirmed(text);
    }
  }
};

TEST_P(InTest, IsReportedAndTheRunnerGoesOn) {
  const InTestCase& c = GetParam();
  std::vector<std::string> lines = kSlowReplies;
  lines.insert(lines.end(), c.faults.begin(), c.faults.end());
  profile(lines);
  // An earlier run of this unit, which nothing the unit sends may disturb.
  const std::string earlier =
      "SH;58604;B012345;58604.cal;2.0;CAL;1.7;PC;;TESTER;12/21/26 090000\n"
      "TH;UTILITY;12/21/26 090001\nTF;1:PASS;2.0;12/21/26 090002\nSF;1:PASS;12/21/26 090003\n";
  std::ofstream(dlf_path()) << earlier;
  start_to_list_entry();
  screen->send(std::string(c.test) + "\r");
  const bool utility = std::string(c.test) == "40";
  if (utility) {
    menu("Select which UTILITY you want to use.", "1\r");
    answer("EXAMPLE: b:calconst.dat", kInput, "c:consts.dat\r");
  }
  if (c.popup) confirm_popups(c.popup, c.popup_line2, c.popups);
  if (c.error) {
    test_error_shown(c.error);
    menu("WHAT DO YOU WANT TO DO NEXT?", "2\r");
  } else {
    ret("Done reading DUT constants into file.");
  }
  if (utility) expect_constants_file(c.error == nullptr);
  // The next test sets the unit up again and talks to it.
  expect_list_entry();
  screen->send("40\r");
  menu("Select which UTILITY you want to use.", "3\r");
  expect_list_entry();
  f1_to_help_menu();
  help_choice("1\r");
  end_sequence_and_leave();
  EXPECT_EQ(occurrences(c.popup ? c.popup : "Spurious SRQ"), c.popup ? c.popups : 0);

  expect_whole_records();
  const std::string first = utility ? "UTILITY" : "A_D_GAIN_OFFSET";
  const std::string status = c.error ? std::string("0:") + c.error : "1:PASS";
  EXPECT_EQ(file_text(dlf_path()).substr(0, earlier.size()), earlier);
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 10u) << joined(r);
  EXPECT_EQ(r[4], "SH;58604;B012345;58604.cal;2.0;CAL;1.7;PC;;TESTER;@");
  EXPECT_EQ(r[5], "TH;" + first + ";@");
  EXPECT_EQ(r[6], "TF;" + status + ";2.0;@");
  EXPECT_EQ(r[7], "TH;UTILITY;@");
  EXPECT_EQ(r[8], "TF;1:PASS;2.0;@");
  EXPECT_EQ(r[9], c.error ? "SF;0:FAIL;@" : "SF;1:PASS;@");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InTest,
    ::testing::Values(
        // The reply's CR comes, its LF never: the read gives up after 30 s of silence.
        InTestCase{"ReplyWithoutLineFeed",
                   {"no_lf = atodresult"},
                   "1",
                   nullptr,
                   0,
                   "DUT I/O ERROR-> READ FAILED"},
        InTestCase{"GarbageBeforeTheReply",
                   {"garbage = atodresult"},
                   "1",
                   nullptr,
                   0,
                   "ERROR WHILE PARSING DUT ATODRESULT"},
        // Every reply 300 characters too long: cut to the reader's buffer, the rest dropped.
        InTestCase{"OverLongLines", {"long_line = all"}, "40", nullptr, 0, nullptr},
        // Well past the set-up's replies, inside the copy's 448.
        InTestCase{"Overrun",
                   {"init_ms = 10", "overrun = 250"},
                   "40",
                   nullptr,
                   0,
                   "DUT I/O ERROR-> READ FAILED"},
        InTestCase{"SpuriousSrq",
                   {"spurious_srq = 60000 333"},
                   "40",
                   "Spurious SRQ, status=65, event=333",
                   1,
                   nullptr,
                   "EVENT 333"},
        // The reply's control characters show as '?'.
        InTestCase{"SpuriousSrqWithGarbage",
                   {"spurious_srq = 60000 333", "garbage = event"},
                   "40",
                   "Spurious SRQ, status=65, event=333",
                   1,
                   nullptr,
                   "?~#EVENT 333"},
        InTestCase{"SpuriousSrqWithItsOwnStatus",
                   {"spurious_srq = 60000 334 100"},
                   "40",
                   "Spurious SRQ, status=100, event=334",
                   1,
                   nullptr,
                   "EVENT 334"},
        // A thousand announcements of an event the station passes over: each is served
        // with a poll, none is shown.
        InTestCase{
            "SrqStormOfAnIgnoredEvent", {"srq_storm = 60000 1000"}, "40", nullptr, 0, nullptr},
        // The unit holds the station off with CTS; it waits 30 s at most to send a line.
        InTestCase{
            "CtsHeldOffForTwentySeconds", {"cts_off = 60000 80000"}, "40", nullptr, 0, nullptr},
        InTestCase{"CtsHeldOffForFortySeconds",
                   {"cts_off = 60000 100000"},
                   "40",
                   nullptr,
                   0,
                   "DUT I/O ERROR-> WRITE FAILED"},
        InTestCase{"SrqStormOfAReportedEvent",
                   {"srq_storm = 60000 5 555"},
                   "40",
                   "Spurious SRQ, status=65, event=555",
                   5,
                   nullptr,
                   "EVENT 555"}),
    [](const auto& info) { return std::string(info.param.name); });

// SIGQUIT while a test waits for the operator writes the footers (code 4) and opens the
// help menu; re-running from there is a new run of its own in the data log, with no
// system error (it used to run into the closed log).
TEST_F(FaultsE2E, ReRunAfterASystemInterruptIsANewRun) {
  start_to_list_entry();
  screen->send("40\r");
  expect_screen("Select which UTILITY you want to use.");
  expect_prompt(kMenuPrompt);
  screen->kill(SIGQUIT);
  expect_screen("SYSTEM INTERRUPT");
  answer("SIGNAL NUMBER-> 3", kReturnPrompt, "\r");
  help_choice("1\r");
  menu("Select which UTILITY you want to use.", "3\r");
  expect_list_entry();
  f1_to_help_menu();
  help_choice("1\r");
  end_sequence_and_leave();
  EXPECT_EQ(occurrences("VELK SYSTEM ERROR"), 0) << screen->screen_text();

  expect_whole_records();
  EXPECT_EQ(joined(records()), joined({"SH;58604;B012345;58604.cal;2.0;CAL;1.7;PC;;TESTER;@",
                                       "TH;UTILITY;@", "TF;0:SYSTEM INTERRUPT;2.0;@",
                                       "SF;0:SYSTEM INTERRUPT;@",
                                       "SH;58604;B012345;58604.cal;2.0;CAL;1.7;PC;;TESTER;@",
                                       "TH;UTILITY;@", "TF;1:PASS;2.0;@", "SF;1:PASS;@"}));
}

// The unit drops the line in the middle of the copy: the test fails with the read error,
// and the set-up before the next test connects to the unit again; the station stays in
// charge.
TEST_F(FaultsE2E, DroppedConnectionFailsTheTestAndTheNextSetUpReconnects) {
  std::vector<std::string> lines = kSlowReplies;
  lines.push_back("drop_at_ms = 60000");
  profile(lines);
  start_to_list_entry();
  screen->send("40\r");
  menu("Select which UTILITY you want to use.", "1\r");
  answer("EXAMPLE: b:calconst.dat", kInput, "c:consts.dat\r");
  test_error_shown(kReadFailed);
  menu("WHAT DO YOU WANT TO DO NEXT?", "2\r");
  expect_list_entry();
  f1_to_help_menu();
  help_choice("1\r");
  expect_list_entry();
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
  EXPECT_EQ(r[2], std::string("TF;0:") + kReadFailed + ";2.0;@");
  EXPECT_EQ(r[3], "TH;UTILITY;@");
  EXPECT_EQ(r[4], "TF;1:PASS;2.0;@");
  EXPECT_EQ(r[5], "SF;0:FAIL;@");
}

}  // namespace
