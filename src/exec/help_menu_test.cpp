// The help menu: its items by state, its state rules and the choices that ask again.
#include <gtest/gtest.h>

#include <string>

#include "exec/application.h"
#include "exec/exec.h"
#include "exec/help_menu_rules.h"
#include "exec/station_fixture.h"

namespace {

// Checks where the help menu leads, first through its two rule functions alone and then through
// help_menu itself on a fake terminal. The rule tests are tables of states and run modes with the
// expected result. Most of the menu tests set the shared exec_state record, supply the operator's
// keys through answers or an idle handler, and compare the state that comes back. The keys have to
// be arranged before help_menu is called, because it keeps asking until a choice yields a state.
TEST(HelpMenuRules, BackUpOneMenuByInterruptedState) {
  struct {
    int16_t state, run_mode, expected;
  } cases[] = {{ST_DUT, 0, -1},     {ST_SEQUENCE, 0, ST_DUT}, {ST_MODE, 0, ST_SEQUENCE},
               {ST_TESTS, 2, ST_MODE}, {ST_RUN, 2, ST_TESTS}, {ST_RUN, 0, ST_MODE},
               {ST_RUN, 1, ST_MODE}, {ST_DONE, 2, ST_MODE}};
  for (const auto& c : cases) {
    EXPECT_EQ(help_back_up_one(c.state, c.run_mode), c.expected) << c.state << "/" << c.run_mode;
  }
}

TEST(HelpMenuRules, SequenceFooterWhenLeavingAnOpenSequence) {
  struct {
    int16_t state, next, run_mode;
    bool expected;
  } cases[] = {
      {ST_RUN, ST_RUN, 0, false},       // resume: the sequence goes on
      {ST_RUN, ST_DUT, 0, true},        // top menu
      {ST_RUN, ST_MODE, 0, true},       // back up in full mode
      {ST_RUN, ST_TESTS, 2, false},     // back to the list entry of selected tests
      {ST_TESTS, ST_MODE, 2, true},     // list entry, back up one menu
      {ST_TESTS, ST_MODE, 0, false},    // no sequence is open in the list entry then
      {ST_TESTS, ST_TESTS, 2, false},
      {ST_MODE, ST_SEQUENCE, 2, false},
      {ST_DONE, ST_MODE, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(help_closes_sequence(c.state, c.next, c.run_mode), c.expected)
        << c.state << "->" << c.next << " mode " << c.run_mode;
  }
}

class HelpMenuTest : public StationFixture {
 protected:
  bool on_screen(const std::string& text) { return screen().find(text) != std::string::npos; }
};

TEST_F(HelpMenuTest, ItemsWithoutForwardOutsideTheRunner) {
  exec_state().state = ST_MODE;
  // The count must be above 1, or help_menu would turn ST_SEQUENCE into ST_DUT. It reads nothing
  // but the count here, so the descriptors can stay null.
  DutModel model{"58604", 3, {}};
  exec_state().cur_dut = &model;
  // Set inside the handler, so that expectations which were never reached cannot pass unnoticed.
  bool checked = false;
  term->set_idle_handler([&](plat::FakeTerminal& t) {
    EXPECT_TRUE(on_screen("THESE ARE THE HELP SELECTIONS:")) << screen();
    EXPECT_TRUE(on_screen("1. RETURN <RE-RUN>"));
    EXPECT_TRUE(on_screen("6. DISPLAY / CHANGE CONTROL VARIABLES"));
    EXPECT_FALSE(on_screen("FORWARD"));
    checked = true;
    // Items are numbered from 1 on the screen but from 0 in the code: typing 2 gives choice 1,
    // which backs up from ST_MODE to ST_SEQUENCE.
    t.push_text("2\n");
  });
  EXPECT_EQ(help_menu(3), ST_SEQUENCE);
  EXPECT_TRUE(checked);
}

TEST_F(HelpMenuTest, NoPlaceToBackUpToFromDutSelection) {
  exec_state().state = ST_DUT;
  int step = 0;
  term->set_idle_handler([&](plat::FakeTerminal& t) {
    switch (step++) {
      case 0: t.push_text("2\n"); break;
      case 1:
        EXPECT_TRUE(on_screen("NO PLACE TO BACK UP TO")) << screen();
        t.push_text("\n");
        break;
      case 2:
        EXPECT_TRUE(on_screen("THESE ARE THE HELP SELECTIONS:")) << screen();
        t.push_text("1\n");
        break;
      default: break;
    }
  });
  EXPECT_EQ(help_menu(2), ST_DUT);
  // Three waits: the menu, the message, and the menu again. Backing up from ST_DUT gives -1, which
  // keeps the loop running until item 1 returns the interrupted state.
  EXPECT_EQ(step, 3);
}

TEST_F(HelpMenuTest, ReturnToSequenceStateWithOneSequenceGoesToDutSelection) {
  exec_state().state = ST_MODE;
  DutModel model{"58604", 1, {}};
  exec_state().cur_dut = &model;
  answers({"2\n"});
  EXPECT_EQ(help_menu(3), ST_DUT);
  // Covers the other half of the condition: with no DUT chosen, ST_SEQUENCE also falls back to
  // ST_DUT.
  exec_state().cur_dut = nullptr;
  answers({"2\n"});
  EXPECT_EQ(help_menu(3), ST_DUT);
}

TEST_F(HelpMenuTest, ForwardSkipsToTheNextTest) {
  TestNode second{2, nullptr};
  TestNode first{1, &second};
  exec_state().state = ST_RUN;
  exec_state().cur_test = &first;
  bool offered = false;
  term->set_idle_handler([&](plat::FakeTerminal& t) {
    offered = on_screen("7. FORWARD <NEXT TEST>");
    t.push_text("7\n");
  });
  EXPECT_EQ(help_menu(2), ST_RUN);
  EXPECT_TRUE(offered) << screen();
  EXPECT_EQ(exec_state().cur_test, &second);
  // The current test is now the last node, so going forward leaves null. The choice after it
  // starts from null, which must be left alone, and still returns ST_RUN.
  answers({"7\n"});
  EXPECT_EQ(help_menu(2), ST_RUN);
  EXPECT_EQ(exec_state().cur_test, nullptr);
  answers({"7\n"});
  EXPECT_EQ(help_menu(2), ST_RUN);
  EXPECT_EQ(exec_state().cur_test, nullptr);
}

TEST_F(HelpMenuTest, RedrawAndControlScreenAskAgain) {
  // With run_mode at 0 no sequence is open in ST_TESTS, so leaving for ST_DUT writes no sequence
  // footer.
  exec_state().state = ST_TESTS;
  int repaints = term->repaints();
  int step = 0;
  term->set_idle_handler([&](plat::FakeTerminal& t) {
    switch (step++) {
      case 0: t.push_text("5\n"); break;
      case 1: t.push_text("6\n"); break;
      case 2:
        EXPECT_TRUE(on_screen("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES")) << screen();
        t.push_text("\n");
        break;
      case 3:
        EXPECT_TRUE(on_screen("THESE ARE THE HELP SELECTIONS:")) << screen();
        t.push_text("3\n");
        break;
      default: break;
    }
  });
  EXPECT_EQ(help_menu(2), ST_DUT);
  EXPECT_GT(term->repaints(), repaints);
  // One wait each for the redraw, the control item, the control screen's carriage return and the
  // final choice; the first two items yield no state, so the menu comes back.
  EXPECT_EQ(step, 4);
}

TEST_F(HelpMenuTest, ThereAreNoExternalInstrumentsToReset) { EXPECT_EQ(init_instr(), 0); }

}  // namespace
