// velktest end to end: start-up screens, the date/time check, breaks, failures, the
// control-variable screen, the trace and the signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <regex>
#include <string>

#include "station_fixture_e2e.h"

namespace {

// An 80-column row of the frame: sides '|', with texts placed at their columns.
std::string framed(std::initializer_list<std::pair<int, std::string>> texts) {
  // The row is built blank and each text overwrites as many characters as it has, so the width
  // stays 80 while col + length is at most 80. A longer text would lengthen the row and the
  // comparison would fail. Columns count from the left side bar, which is column 0.
  std::string row = "|" + std::string(78, ' ') + "|";
  for (const auto& [col, text] : texts) row.replace(col, text.size(), text);
  return row;
}

// Most rows are compared whole, so a stray character anywhere in them fails the test. Rows 6 and
// 19 are compared in part. start_to_date_check() returns once the prompt is on row 19, which is
// why nothing here waits again.
TEST_F(StationE2E, FixedScreenIsDrawnExactly) {
  start_to_date_check();
  const std::string border = "+" + std::string(78, '-') + "+";
  const std::string rule = "|" + std::string(78, '-') + "|";
  EXPECT_EQ(screen->text_at(0), border);
  EXPECT_EQ(screen->text_at(1), framed({{3, "USER NAME: TESTER"}, {41, "STATION  : PC"}}));
  EXPECT_EQ(screen->text_at(2), framed({{3, "DUT NAME : "}, {41, "SERIAL # : "}}));
  EXPECT_EQ(screen->text_at(3), framed({{3, "SEQUENCE : "}, {41, "TEST LIST: "}}));
  EXPECT_EQ(screen->text_at(4), framed({{41, "TEST NAME: "}}));
  EXPECT_EQ(screen->text_at(5), rule);
  EXPECT_EQ(screen->text_at(20), rule);
  EXPECT_EQ(screen->text_at(21), framed({{3, " F1 "}}));
  EXPECT_EQ(screen->text_at(22), framed({{1, "  HELP"}}));
  EXPECT_EQ(screen->text_at(23), framed({}));
  EXPECT_EQ(screen->text_at(24), border);
  // The four characters of " F1 " fill columns 3 to 6. The key name is in reverse video, the HELP
  // label under it is not.
  for (int c = 3; c < 7; ++c) EXPECT_TRUE(screen->cell(21, c).reverse) << c;
  EXPECT_FALSE(screen->cell(22, 3).reverse);
  // The title is centred in the 76 columns after the area's first and in reverse video.
  const std::string title = "Verify date/time; Exit (using F1) to reset the values";
  // The title has 53 characters: (76 - 53) / 2 = 11 in whole numbers, so it starts at column 13.
  // The odd blank left over falls on the right.
  int col = 2 + (76 - static_cast<int>(title.size())) / 2;
  EXPECT_EQ(screen->text_at(6).substr(col, title.size()), title) << screen->screen_text();
  EXPECT_TRUE(screen->cell(6, col).reverse);
  // The side bar, one blank and the 33 characters of the prompt make the 35 compared here.
  EXPECT_EQ(screen->text_at(19).substr(0, 35), "| PRESS CARRIAGE RETURN TO CONTINUE");
  EXPECT_TRUE(screen->cell(19, 2).reverse);
}

TEST_F(StationE2E, DateCheckShowsTheClockThenTheDutSelection) {
  start_to_date_check();
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char date[32];
  // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and the % 100. The date is compared
  // exactly, but the time just by its form, as the clock runs on between the drawing and the
  // check.
  std::snprintf(date, sizeof date, "PC date:  %02d/%02d/%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100);
  EXPECT_TRUE(on_screen(date)) << date << "\n" << screen->screen_text();
  EXPECT_TRUE(std::regex_search(screen->screen_text(),
                                std::regex("PC time:  [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << screen->screen_text();
  screen->send("\r");
  expect_dut_menu();
  EXPECT_FALSE(on_screen("Verify date/time"));
  screen->send_key("F1");
  expect_screen("THESE ARE THE HELP SELECTIONS:");
  expect_prompt(kMenuPrompt);
  EXPECT_TRUE(on_screen("1. RETURN <RE-RUN>"));
  EXPECT_TRUE(on_screen("6. DISPLAY / CHANGE CONTROL VARIABLES"));
  EXPECT_FALSE(on_screen("FORWARD <NEXT TEST>"));
  leave_from_help_menu();
  // The modes and the raw output are examined after leave_from_help_menu() has waited for the
  // exit, when the program has written its last output.
  expect_terminal_restored();
}

TEST_F(StationE2E, MissingUserIsAskedAndCleaned) {
  options.env["USER"] = std::nullopt;
  // The name is asked for before the notices, so start() is called alone: confirm_notices() would
  // time out at the INPUT: prompt.
  start();
  expect_prompt("INPUT:");
  EXPECT_TRUE(on_screen("Enter your name or that of your organization."));
  EXPECT_TRUE(on_screen("Use ten characters or less."));
  EXPECT_TRUE(on_screen("Do not use `;' or non-printing characters."));
  // The limit of ten counts the semicolon as typed: "a;bcdefghi" is kept, then loses the ';' and
  // is put in capitals, giving the nine letters ABCDEFGHI. The blank after them in the expected
  // text shows that no J got in.
  screen->send("a;bcdefghijkl\r");
  confirm_notices();
  EXPECT_TRUE(on_screen("USER NAME: ABCDEFGHI ")) << screen->screen_text();
}

TEST_F(StationE2E, F1AtTheDateCheckThenReRunGoesToTheDutSelection) {
  start_to_date_check();
  screen->send_key("F1");
  help_choice("1\r");
  // State 0 runs without the date/time check again.
  expect_dut_menu();
  EXPECT_FALSE(on_screen("Verify date/time"));
  screen->send_key("F1");
  leave_from_help_menu();
}

TEST_F(StationE2E, F1TwiceOpensOneHelpMenuAndF1WorksAgainAfterIt) {
  start_to_date_check();
  // Both presses in one write, as two quick presses reach the program together.
  const std::string f1 = harness::terminfo_string(options.term, "kf1");
  // An empty string would send no key at all, and the test would then fail later with a misleading
  // time-out.
  ASSERT_FALSE(f1.empty());
  screen->send(f1 + f1);
  // Into the control-variable screen; F1 breaks out of it back to the help menu.
  help_choice("6\r");
  expect_screen("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES");
  expect_prompt(kReturnPrompt);
  // This third press shows that the break key works again after the help menu has been left
  // through a selection.
  screen->send_key("F1");
  expect_screen("THESE ARE THE HELP SELECTIONS:");
  expect_prompt(kMenuPrompt);
  EXPECT_FALSE(on_screen("CURRENT VELK GLOBAL"));
  leave_from_help_menu();
}

TEST_F(StationE2E, AStateFailingTwiceShowsTheErrorEachTime) {
  // No limits files are installed: the sequence header finds no limits revision.
  start_to_date_check();
  screen->send("\r");
  expect_dut_menu();
  // A bare carriage return takes the default item, here and at the question that follows.
  screen->send("\r");
  answer("Is this correct?", kMenuPrompt, "\r");
  expect_system_error("LOG ERROR-> NO 58604.EIS IN ");
  screen->send("\r");
  // Selection 1 runs the failed state again. The error must come straight back, with no new DUT
  // selection in between, or the wait below times out.
  help_choice("1\r");
  expect_system_error("LOG ERROR-> NO 58604.EIS IN ");
  screen->send("\r");
  leave_from_help_menu();
}

TEST_F(StationE2E, BackUpOneMenuFromTheDutSelectionHasNoPlaceToGo) {
  start_to_help_menu();
  help_choice("2\r");
  // After the refusal the help menu comes up again, so the session can still be left from there.
  answer("NO PLACE TO BACK UP TO", kReturnPrompt, "\r");
  leave_from_help_menu();
}

TEST_F(StationE2E, ControlVariableScreenAndItsThreeChanges) {
  // The directory is never made, so the printer file cannot be opened and the status reads
  // UNAVAILABLE. The fixture's own VELKLPT lies directly in the scratch root.
  options.env["VELKLPT"] = (root / "no-such-dir" / "lp").string();
  // The screen is expected to show ABORT for VELKFAIL even with this value in the environment.
  options.env["VELKFAIL"] = "restart";
  start_to_help_menu();
  screen->send("6\r");
  expect_screen("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES");
  expect_prompt(kReturnPrompt);
  EXPECT_TRUE(on_screen("VARIABLES WHICH MAY BE CHANGED ARE INDICATED WITH ASTERISKS"));
  EXPECT_TRUE(on_screen("  VELKOS REV: 2.19"));
  EXPECT_TRUE(on_screen("  APPL REV  : 2.19"));
  EXPECT_TRUE(on_screen("  VELKFILES : NOT SET"));
  EXPECT_TRUE(on_screen("  VELKPRINT : NOT SET         VELKFAIL : ABORT"));
  EXPECT_TRUE(on_screen("  VELKLOG   : NOT SET       * VELKTRACE: OFF"));
  EXPECT_TRUE(on_screen("* VELKLEEP  : 1             * VELKHARDCOPY: OFF"));
  EXPECT_TRUE(on_screen("  PRINTER STATUS: UNAVILABLE"));
  EXPECT_TRUE(on_screen("CHG CONT")) << screen->screen_text();

  // F7 opens the choice of variable from this screen. Before each press the test waits for the
  // return prompt, because keys sent earlier would be discarded.
  screen->send_key("F7");
  answer("SELECT THE VARIABLE YOU WISH TO CHANGE", kMenuPrompt, "2\r");
  answer("SELECT THE NEW VALUE FOR VELKTRACE", kMenuPrompt, "18\r");
  expect_screen("* VELKTRACE:  GOLD");
  expect_prompt(kReturnPrompt);

  screen->send_key("F7");
  answer("SELECT THE VARIABLE YOU WISH TO CHANGE", kMenuPrompt, "3\r");
  answer("SELECT THE NEW VALUE FOR VELKHARDCOPY", kMenuPrompt, "2\r");
  // No keys are sent yet, so that the reason for the refusal can be checked while the message is
  // still up.
  answer("VELKHARDCOPY IS BEING SET TO OFF", kReturnPrompt, "");
  EXPECT_TRUE(on_screen("PRINTER UNAVAILABLE"));
  screen->send("\r");
  expect_screen("* VELKHARDCOPY: OFF");
  expect_prompt(kReturnPrompt);

  screen->send_key("F7");
  answer("SELECT THE VARIABLE YOU WISH TO CHANGE", kMenuPrompt, "4\r");
  // Item 4 sets the value 3, one less than its number.
  answer("SELECT THE NEW VALUE FOR VELKLEEP", kMenuPrompt, "4\r");
  answer("* VELKLEEP  :   3", kReturnPrompt, "\r");
  leave_from_help_menu();
}

TEST_F(StationE2E, HardcopyTakenWhenThePrinterIsOnLine) {
  start_to_help_menu();
  screen->send("6\r");
  answer("  PRINTER STATUS: ON-LINE", kReturnPrompt, "");
  screen->send_key("F7");
  answer("SELECT THE VARIABLE YOU WISH TO CHANGE", kMenuPrompt, "3\r");
  // With the printer on line the choice is taken as made, without the message that sets it to OFF.
  answer("SELECT THE NEW VALUE FOR VELKHARDCOPY", kMenuPrompt, "3\r");
  answer("* VELKHARDCOPY: FAIL", kReturnPrompt, "\r");
  leave_from_help_menu();
}

TEST_F(StationE2E, HardcopyRequestedWithThePrinterOffLineAsksOnceThenStaysOff) {
  options.env["VELKLPT"] = (root / "no-such-dir" / "lp").string();
  options.env["VELKHARDCOPY"] = "normal";
  start();
  answer("PRINTER UNAVAILABLE, TURN PRINTER ONLINE NOW", kReturnPrompt, "");
  EXPECT_TRUE(on_screen("OTHERWISE VELKHARDCOPY WILL BE SET TO OFF"));
  // The printer question has to be answered before confirm_notices(), which takes a return prompt
  // without the date/time check to be the RS232 notice. Were the question asked a second time, the
  // wait for that notice would time out.
  screen->send("\r");
  confirm_notices();
  screen->send_key("F1");
  help_choice("6\r");
  answer("* VELKHARDCOPY: OFF", kReturnPrompt, "\r");
  leave_from_help_menu();
}

// One setting of the trace variables and whether DUT I/O lines are to be seen with it. The sleep
// text is also what the control-variable screen must show.
struct TraceCase {
  const char* trace;
  const char* sleep;
  bool dut_io_shown;
};

class TraceE2E : public StationE2E, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceE2E, DutTraceLinesByChannel) {
  const TraceCase& c = GetParam();
  options.env["VELKTRACE"] = c.trace;
  options.env["VELKLEEP"] = c.sleep;
  start();
  // The port is opened behind the RS232 notice; its trace line stays in the title area.
  expect_screen("Make sure DUT RS232 port is set up as follows:");
  EXPECT_EQ(on_screen("DUT I/O FUNCTION ->   'DutOpen()'"), c.dut_io_shown) << screen->screen_text();
  confirm_notices();
  screen->send_key("F1");
  help_choice("6\r");
  answer("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES", kReturnPrompt, "");
  // The screen shows the trace value in capitals, so "on" is looked for as "ON". The cast to
  // unsigned char is needed because toupper() is undefined for negative values other than EOF.
  std::string upper = c.trace;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(on_screen("* VELKTRACE: " + upper)) << screen->screen_text();
  EXPECT_TRUE(on_screen(std::string("* VELKLEEP  : ") + c.sleep));
  screen->send("\r");
  leave_from_help_menu();
}

// "g" and "G" must behave alike, and "on" shows the DUT lines too, while "O" leaves them out.
INSTANTIATE_TEST_SUITE_P(Channels, TraceE2E,
                         ::testing::Values(TraceCase{"g", "0", true}, TraceCase{"G", "2", true},
                                           TraceCase{"O", "1", false},
                                           TraceCase{"on", "5", true}));

TEST_F(StationE2E, SigquitReportsTheSignalAndOpensTheHelpMenu) {
  start_to_date_check();
  // SIGQUIT is signal 3, the number expected on the error screen. Unlike SIGTERM and SIGHUP below,
  // it does not end the program.
  screen->kill(SIGQUIT);
  expect_screen("SYSTEM INTERRUPT");
  answer("SIGNAL NUMBER-> 3", kReturnPrompt, "\r");
  leave_from_help_menu();
}

class SignalE2E : public StationE2E, public ::testing::WithParamInterface<int> {};

// No key is sent after the signal: the program must leave the open menu by itself, with status 0
// and the terminal restored.
TEST_P(SignalE2E, EndsCleanlyWithoutWaiting) {
  start_to_help_menu();
  screen->kill(GetParam());
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  expect_terminal_restored();
}

// The same ending from a text entry at start-up, before any notice has been confirmed.
TEST_P(SignalE2E, EndsCleanlyAtTheUserNamePrompt) {
  options.env["USER"] = std::nullopt;
  start();
  expect_prompt("INPUT:");
  screen->kill(GetParam());
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  expect_terminal_restored();
}

// Both tests of the suite run with both signals, four runs in all.
INSTANTIATE_TEST_SUITE_P(TermAndHup, SignalE2E, ::testing::Values(SIGTERM, SIGHUP));

}  // namespace
