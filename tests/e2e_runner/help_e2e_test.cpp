// F1 into a running test and the help menu's answers, with the footers they write; the
// completion menu's re-run and test-another; the saved list file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runner_fixture.h"

namespace {

const std::string kSh = "SH;58604;B012345;runner.cal;3.4;RUNNER;1.7;PC;;TESTER;@";
const std::string kWaitPass[] = {"TH;WAIT_E;@", "D;P;1;5.0;V;4.0;V;6.0;V;WAIT E STEP;",
                                 "TF;1:PASS;9.1;@"};
const std::string kInterrupted[] = {"TH;WAIT_E;@", "TF;2:OPERATOR INTERRUPT;9.1;@"};

class HelpE2E : public RunnerE2E {
 protected:
  // Into the waiting test of the list text, then F1.
  void break_into_waiting_test(const std::string& list) {
    use_driver();
    start_to_list_entry("1", "1");
    enter_list(list);
    answer("RUNNER TEST E IS WAITING", kReturnPrompt, "");
    screen->send_key("F1");
    expect_screen("THESE ARE THE HELP SELECTIONS:");
    expect_prompt(kMenuPrompt);
    EXPECT_TRUE(on_screen("7. FORWARD <NEXT TEST>")) << screen->screen_text();
  }
};

TEST_F(HelpE2E, ReRunRunsTheInterruptedTestAgain) {
  break_into_waiting_test("5");
  screen->send("1\r");
  answer("RUNNER TEST E IS WAITING", kReturnPrompt, "\r");
  next_list_after("WAIT_E");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0);
  EXPECT_EQ(joined(dlf_undated()),
            joined({kSh, kInterrupted[0], kInterrupted[1], kWaitPass[0], kWaitPass[1],
                    kWaitPass[2], "SF;1:PASS;@"}));
}

TEST_F(HelpE2E, ForwardSkipsToTheNextTestAndOnTheLastEndsTheList) {
  break_into_waiting_test("5,1");
  screen->send("7\r");
  next_list_after("PASS_A");
  enter_list("5");
  answer("RUNNER TEST E IS WAITING", kReturnPrompt, "");
  screen->send_key("F1");
  help_choice("7\r");
  // Forward from the last test: the list is done, the next one is asked for.
  expect_prompt(kListPrompt);
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0);
  EXPECT_EQ(joined(dlf_undated()),
            joined({kSh, kInterrupted[0], kInterrupted[1], "TH;PASS_A;@",
                    "D;P;1;5.0;V;4.0;V;6.0;V;PASS A STEP;", "TF;1:PASS;9.1;@", kInterrupted[0],
                    kInterrupted[1], "SF;1:PASS;@"}));
}

TEST_F(HelpE2E, BackUpOneFromTheRunnerKeepsTheSequenceOpenInSelectedTestsMode) {
  break_into_waiting_test("5");
  screen->send("2\r");
  expect_list_entry();
  EXPECT_EQ(joined(dlf_undated()), joined({kSh, kInterrupted[0], kInterrupted[1]}));
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0);
  EXPECT_EQ(joined(dlf_undated()),
            joined({kSh, kInterrupted[0], kInterrupted[1], "SF;1:PASS;@"}));
}

TEST_F(HelpE2E, BackUpOneFromTheListEntryClosesTheSequence) {
  use_driver();
  start_to_list_entry("1", "1");
  enter_list("1");
  next_list_after("PASS_A");
  screen->send_key("F1");
  help_choice("2\r");
  // Back at the run mode, which the application switched off: the list entry again.
  expect_list_entry();
  ASSERT_FALSE(dlf_undated().empty());
  EXPECT_EQ(dlf_undated().back(), "SF;2:OPERATOR INTERRUPT;@");
  // No test ran in the new sequence: ending it writes nothing.
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0);
  EXPECT_EQ(joined(dlf_undated()),
            joined({kSh, "TH;PASS_A;@", "D;P;1;5.0;V;4.0;V;6.0;V;PASS A STEP;",
                    "TF;1:PASS;9.1;@", "SF;2:OPERATOR INTERRUPT;@"}));
}

TEST_F(HelpE2E, BackUpOneFromTheSequenceAndTheCompletionMenu) {
  use_driver();
  start_to_date_check();
  screen->send("\r");
  answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, "1\r");
  answer("PLEASE SELECT SEQUENCE TO EXECUTE", kMenuPrompt, "");
  EXPECT_TRUE(on_screen("1.RUNNER"));
  EXPECT_TRUE(on_screen("2.SHORT"));
  screen->send_key("F1");
  help_choice("2\r");  // state 1 backs up to the DUT selection
  answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, "1\r");
  answer("PLEASE SELECT SEQUENCE TO EXECUTE", kMenuPrompt, "2\r");
  confirm_serial();
  EXPECT_TRUE(on_screen("SEQUENCE : SHORT"));
  enter_list("1");
  next_list_after("PASS_A");
  screen->send_key("F3");
  completion_menu("SEQUENCE COMPLETED", "");
  screen->send_key("F1");
  help_choice("2\r");  // from the completion menu: the run mode, so the list entry
  expect_list_entry();
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0);
  EXPECT_EQ(joined(dlf_undated()),
            joined({"SH;58604;B012345;short.cal;3.5;SHORT;1.7;PC;;TESTER;@", "TH;PASS_A;@",
                    "D;P;1;5.0;V;4.0;V;6.0;V;PASS A STEP;", "TF;1:PASS;9.1;@", "SF;1:PASS;@"}));
}

TEST_F(HelpE2E, TopMenuClosesTestAndSequence) {
  break_into_waiting_test("5");
  screen->send("3\r");
  expect_dut_menu();
  EXPECT_EQ(joined(dlf_undated()),
            joined({kSh, kInterrupted[0], kInterrupted[1], "SF;2:OPERATOR INTERRUPT;@"}));
  screen->send_key("F1");
  leave_from_help_menu();
}

TEST_F(HelpE2E, LeaveDuringATestEndsWithTheOperatorInterruptCode) {
  break_into_waiting_test("5");
  leave_from_help_menu();
  EXPECT_EQ(joined(dlf_undated()),
            joined({kSh, kInterrupted[0], kInterrupted[1], "SF;2:OPERATOR INTERRUPT;@"}));
}

TEST_F(HelpE2E, LeaveAfterAFailureEndsWithTheErrorCode) {
  use_driver();
  // The unit drops off the line a minute into its life: the runner's reset before a
  // test fails and the help menu follows the system error.
  sim_profile({"drop_at_ms = 60000"});
  start_to_list_entry("1", "1");
  enter_list("1", "*");
  answer("\"*\" INDICATES DEFAULT VALUES", kLoopPrompt, "\r");
  expect_screen("VELK SYSTEM ERROR");
  expect_screen("DUT I/O ERROR->");
  expect_prompt(kReturnPrompt);
  screen->send("\r");
  help_choice("4\r");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  std::vector<std::string> lines = dlf_undated();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], kSh);
  EXPECT_EQ(lines[1], "TH;PASS_A;@");
  EXPECT_EQ(lines.end()[-2], "TF;1:PASS;9.1;@");
  EXPECT_EQ(lines.back().rfind("SF;0:DUT I/O ERROR->", 0), 0u) << lines.back();
}

TEST_F(HelpE2E, ReRunSequenceAndTestAnotherUnitWithANewSerialNumber) {
  use_driver();
  start_to_list_entry("1", "1");
  enter_list("6");
  next_list_after("QUERY_F");
  screen->send_key("F3");
  completion("2");  // re-run: a new sequence header for the same unit
  enter_list("1");
  next_list_after("PASS_A");
  screen->send_key("F3");
  completion("3");  // test another 58604: the DUT model and sequence are kept
  answer("Is this correct?", kMenuPrompt, "2\r");
  answer("Enter correct serial number", "INPUT:", "B054321\r");
  answer("Current DUT serial number is B054321", kMenuPrompt, "1\r");
  expect_list_entry();
  EXPECT_TRUE(on_screen("SERIAL # : B054321")) << screen->screen_text();
  EXPECT_TRUE(on_screen("SEQUENCE : RUNNER"));
  enter_list("6");
  next_list_after("QUERY_F");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0);
  EXPECT_EQ(joined(dlf_undated()),
            joined({kSh, "TH;QUERY_F;@",
                    "D;P;1;5.0;V;4.0;V;6.0;V;DUT SAID MCALCONSTANT 136:201;",
                    "TF;1:PASS;9.1;@", "SF;1:PASS;@", kSh, "TH;PASS_A;@",
                    "D;P;1;5.0;V;4.0;V;6.0;V;PASS A STEP;", "TF;1:PASS;9.1;@", "SF;1:PASS;@"}));
  // The corrected number went into the unit's constants and names the new log.
  EXPECT_EQ(joined(dlf_undated("B054321")),
            joined({"SH;58604;B054321;runner.cal;3.4;RUNNER;1.7;PC;;TESTER;@", "TH;QUERY_F;@",
                    "D;P;1;5.0;V;4.0;V;6.0;V;DUT SAID MCALCONSTANT 136:205;",
                    "TF;1:PASS;9.1;@", "SF;1:PASS;@"}));
}

TEST_F(HelpE2E, ASequenceFooterThatCannotBeWrittenIsASystemError) {
  use_driver();
  start_to_list_entry("1", "1");
  enter_list("1");
  next_list_after("PASS_A");
  std::filesystem::remove(root / "orbvelk" / "B012345.DLF");
  screen->send_key("F3");
  expect_system_error("LOG ERROR-> DATA LOG FILE DISAPPEARED");
  screen->send("\r");
  // Resumed, the sequence is closed already: the completion menu follows.
  help_choice("1\r");
  leave_from_completion();
  EXPECT_FALSE(std::filesystem::exists(root / "orbvelk" / "B012345.DLF"));
}

TEST_F(HelpE2E, ADutThatFallsSilentFailsTheTestAfterThirtySeconds) {
  use_driver();
  Velkdut dut((root / "unit.prof").string());
  ASSERT_GT(dut.port(), 0);
  use_velkdut(dut);
  start_to_list_entry("1", "1");
  enter_list("8,1");
  answer("RUNNER TEST H HOLDS", kReturnPrompt, "");
  dut.stop();
  screen->send("\r");
  // The silence limit is 30 seconds of real time.
  expect_screen("APPLICATION TEST RETURNED ERROR", 45000);
  expect_screen("DUT I/O ERROR-> READ FAILED");
  expect_prompt(kReturnPrompt);
  dut.resume();
  screen->send("\r");
  ask_menu("2");
  // The unit answers again: the runner goes on with the next test.
  next_list_after("PASS_A");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
  EXPECT_EQ(joined(dlf_undated()),
            joined({kSh, "TH;HOLD_H;@", "TF;0:DUT I/O ERROR-> READ FAILED;9.1;@", "TH;PASS_A;@",
                    "D;P;1;5.0;V;4.0;V;6.0;V;PASS A STEP;", "TF;1:PASS;9.1;@",
                    "SF;0:FAIL;@"}));
}

// The unit's server goes away in the middle of a test and comes back on the same port:
// RE-RUN TEST while it is away cannot open the link and says why, and once it is back the
// next RE-RUN TEST opens it anew (every attempt tries again, not only the first).
TEST_F(HelpE2E, ALinkLostWhileTheUnitIsDownIsReopenedOnceItIsBack) {
  use_driver();
  auto serve = [&](int port) {
    auto o = harness::VelkdutOptions::on_file(VELKDUT_PROGRAM, (root / "unit.prof").string());
    o.once = false;
    o.port = port;
    return std::make_unique<harness::VelkdutProcess>(o);
  };
  auto dut = serve(0);
  const int port = dut->port();
  ASSERT_GT(port, 0);
  options.env["VELKPORT"] = "rfc2217://127.0.0.1:" + std::to_string(port);
  options.env["VELKSIM"] = std::nullopt;
  start_to_list_entry("1", "1");
  enter_list("8");
  answer("RUNNER TEST H HOLDS", kReturnPrompt, "");
  // The unit's server is killed: the test's query finds the link gone.
  ASSERT_EQ(::kill(dut->pid(), SIGKILL), 0);
  dut->rest(5000);
  dut.reset();
  screen->send("\r");
  expect_screen("APPLICATION TEST RETURNED ERROR");
  expect_prompt(kReturnPrompt);
  screen->send("\r");
  // RE-RUN TEST from the ASK menu, then RETURN <RE-RUN> from the help menu the failed
  // set-up leads to: each tries the link again and says why it cannot.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt == 0) {
      ask_menu("1");
    } else {
      help_choice("1\r");
    }
    expect_screen("CAN'T OPEN DUT: 127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(on_screen("Connection refused")) << screen->screen_text();
    expect_prompt(kReturnPrompt);
    screen->send("\r");
  }
  // Back on the same port: the next RE-RUN reaches it.
  dut = serve(port);
  ASSERT_EQ(dut->port(), port);
  help_choice("1\r");
  answer("RUNNER TEST H HOLDS", kReturnPrompt, "\r");
  next_list_after("HOLD_H");
  EXPECT_FALSE(dut->wait_containing("mcalconstant?137", 5000).empty()) << dut->text();
  screen->send_key("F1");
  leave_from_help_menu();
}

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(HelpE2E, ListFileSavedAndRecalled) {
  use_driver();
  start_to_list_entry("1", "1");
  // The list entry's prompt is drawn again after F5 and F7 and drops keys typed before
  // it: each key is sent again until its effect shows.
  auto until = [&](const std::function<void()>& keys, const std::function<bool()>& shown) {
    for (int i = 0; i < 20; ++i) {
      keys();
      if (screen->wait_until(shown, 500)) return true;
    }
    return false;
  };
  auto prompt_is = [&](const std::string& text) {
    return [this, text] { return screen->text_at(19).substr(0, 14 + text.size()) ==
                                 "| ENTER LIST: " + text; };
  };
  screen->send("3,1");
  ASSERT_TRUE(screen->wait_until(prompt_is("3,1 "), kTimeoutMs)) << screen->screen_text();
  screen->send_key("F5");
  expect_screen("LIST SAVED");
  EXPECT_EQ(file_text(root / "velk.seq"), "3,1");
  // Recalled over a list being typed.
  ASSERT_TRUE(until([&] { screen->send("\b"); }, prompt_is(" ")));
  ASSERT_TRUE(until([&] { screen->send("7"); }, prompt_is("7 ")));
  screen->send_key("F7");
  ASSERT_TRUE(screen->wait_until(prompt_is("3,1 "), kTimeoutMs)) << screen->screen_text();
  screen->send("\r");
  next_list_after("PASS_A");
  // Blanks and line breaks in the file are skipped.
  { std::ofstream(root / "velk.seq") << "1,\n 7 -6"; }
  screen->send_key("F7");
  ASSERT_TRUE(screen->wait_until(prompt_is("1,7-6 "), kTimeoutMs)) << screen->screen_text();
  ASSERT_TRUE(until([&] { screen->send("\b"); }, prompt_is(" ")));
  // A test the sequence does not have.
  { std::ofstream(root / "velk.seq") << "1,9"; }
  screen->send_key("F7");
  expect_screen("INVALID LIST READ:");
  expect_screen("1,9");
  // 55 characters.
  { std::ofstream(root / "velk.seq") << std::string(27, '1') + "," + std::string(27, '1'); }
  ASSERT_TRUE(until([&] { screen->send_key("F7"); }, [&] { return on_screen("LIST TOO LONG"); }));
  ASSERT_TRUE(until([&] { screen->send("3"); }, prompt_is("3 ")));
  screen->send("\r");
  next_list_after("PASS_C");
  end_sequence("1");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0);
  std::vector<std::string> lines = dlf_undated();
  ASSERT_EQ(lines.size(), 11u) << joined(lines);
  EXPECT_EQ(lines[1], "TH;PASS_C;@");
  EXPECT_EQ(lines[4], "TH;PASS_A;@");
  EXPECT_EQ(lines[7], "TH;PASS_C;@");
  EXPECT_EQ(lines[10], "SF;1:PASS;@");
}

}  // namespace
