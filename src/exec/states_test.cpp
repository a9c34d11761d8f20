// The selection, test-list and completion states on the fake terminal, with tables of
// their own: what is asked, what is chosen and what the status area shows.
#include <gtest/gtest.h>

#include <string>

#include "exec/application.h"
#include "exec/exec_state.h"
#include "exec/states.h"
#include "exec/station_fixture.h"
#include "logging/datalog.h"
#include "ui/errors.h"
#include "ui/protect.h"

namespace {

int16_t no_test() { return 0; }

class StatesTest : public StationFixture {
 protected:
  // The log's identity and writer are not part of the executive's state record, so they are reset
  // separately.
  void SetUp() override {
    StationFixture::SetUp();
    log_ident_reset();
    log_writer_reset();
  }
  // The states leave their list, menus and saved text on the heap for the next visit; they are
  // released here before the base fixture is taken down.
  void TearDown() override {
    ExecState& e = exec_state();
    test_list_release(e.test_list);
    xfree(e.results);
    xfree(e.dut_menu);
    xfree(e.test_menu);
    xfree(e.list_text_saved);
    StationFixture::TearDown();
  }
  // Counts the entries up to the null name as startup() does, since these tests call the states
  // without it.
  void use(DutModel* table) {
    ExecState& e = exec_state();
    e.model_table = table;
    e.dut_count = 0;
    while (table[e.dut_count].name) ++e.dut_count;
  }
  bool on_screen(const std::string& text) { return screen().find(text) != std::string::npos; }
  // Each number is followed by a blank, so the list 6, 5 reads "6 5 ".
  std::string list_of(const TestNode* n) {
    std::string s;
    for (; n; n = n->next) s += std::to_string(n->number) + " ";
    return s;
  }

  // The records point into this array, so the names stay writable and live as long as the fixture.
  // The table has one record more than there are names, for the entry that ends it.
  char names[41][8] = {};
  TestRecord tests[42] = {};
  SequenceDescriptor seq{0, "CAL", "x.cal", "$Revision: 2.0 $", tests};

  // A sequence of n tests named t1..tn.
  void sequence_of(int n) {
    for (int i = 0; i < n; ++i) {
      std::snprintf(names[i], sizeof names[i], "t%d", i + 1);
      tests[i] = TestRecord{names[i], no_test, "$Revision: 1.0 $"};
    }
    // The null name ends the table. The count is set by hand because take_sequence, which normally
    // counts the tests, is not run here.
    tests[n] = TestRecord{nullptr, nullptr, nullptr};
    seq.test_count = static_cast<int16_t>(n);
    exec_state().cur_seq = &seq;
  }
};

TEST_F(StatesTest, OneModelIsTakenWithoutAsking) {
  DutModel table[] = {{"58605", 1, {}}, {nullptr, 0, {}}};
  use(table);
  // Reaching the handler means that something waits for a key, which must not happen with a single
  // model.
  term->set_idle_handler([](plat::FakeTerminal&) { FAIL() << "nothing should be asked"; });
  ASSERT_EQ(st_dut(), 0);
  EXPECT_EQ(exec_state().cur_dut, &table[0]);
  EXPECT_EQ(log_ident().instrument, "58605");
  EXPECT_FALSE(log_ident().serial.has_value());
  EXPECT_TRUE(on_screen("DUT NAME : 58605"));
}

TEST_F(StatesTest, SeveralModelsAreOfferedWithTheFirstMarked) {
  DutModel table[] = {{"58604", 1, {}}, {"58604A", 1, {}}, {"58605", 1, {}},
                      {"58605A", 1, {}}, {nullptr, 0, {}}};
  use(table);
  // A bare return takes the marked first entry; typed numbers count from 1, so "3" chooses index
  // 2.
  struct {
    const char* keys;
    int chosen;
  } cases[] = {{"\n", 0}, {"3\n", 2}, {"4\n", 3}};
  for (const auto& c : cases) {
    bool marked = false;
    bool asked = false;
    term->set_idle_handler([&](plat::FakeTerminal& t) {
      // The handler may be called again before the menu ends; the keys must be pushed only once.
      if (asked) return;
      asked = true;
      EXPECT_TRUE(on_screen("PLEASE SELECT DEVICE UNDER TEST (DUT)")) << screen();
      // Body row r is screen row 8 + r, and the column is one more than the index found: a match
      // at index 0 of row 0 is checked at (8, 1).
      for (int r = 0; r < 11; ++r) {
        auto at = body_row(r).find("1.58604 ");
        if (at != std::string::npos) marked = reverse_at(8 + r, 1 + static_cast<int>(at));
      }
      t.push_text(c.keys);
    });
    ASSERT_EQ(st_dut(), 0);
    EXPECT_TRUE(marked) << screen();
    EXPECT_EQ(exec_state().cur_dut, &table[c.chosen]) << c.keys;
  }
}

TEST_F(StatesTest, AnEmptyModelTableFails) {
  DutModel table[] = {{nullptr, 0, {}}};
  use(table);
  EXPECT_EQ(st_dut(), -1);
  const char* text = nullptr;
  get_error_text(&text);
  EXPECT_STREQ(text, "VELK ERROR-> NO DUT MODELS IN THE TABLE");
}

TEST_F(StatesTest, TestAnotherKeepsTheModelAndItsScreen) {
  DutModel table[] = {{"58604", 1, {}}, {"58605", 1, {}}, {nullptr, 0, {}}};
  use(table);
  // The second model is preset, so falling back to the first one would be noticed. The flag must
  // be back at 0 afterwards, or the next pass would skip the choice too.
  exec_state().cur_dut = &table[1];
  exec_state().skip_dut_select = 1;
  ASSERT_EQ(st_dut(), 0);
  EXPECT_EQ(exec_state().cur_dut, &table[1]);
  EXPECT_EQ(exec_state().skip_dut_select, 0);
}

TEST_F(StatesTest, FullAndPartialListsByMode) {
  sequence_of(41);
  // An empty list stands for every test from the starting one to 41. In the last case the typed 41
  // overrides the preset first test, and the blank after "41" in the field makes sure no range
  // follows it.
  struct {
    int16_t mode, first;
    const char* keys;
    const char* field;
    std::string list;
  } cases[] = {
      {0, 1, "", "TEST LIST: FULL SEQUENCE", ""},
      {1, 7, "\n", "TEST LIST: 7-41", ""},
      {1, 1, "41\n", "TEST LIST: 41 ", "41 "},
  };
  for (auto& c : cases) {
    ExecState& e = exec_state();
    e.run_mode = c.mode;
    e.first_test = c.first;
    e.loop_spec = LoopSpec{3, -1, 0};
    answers({c.keys});
    // Starts at 7 so that the 0 checked below proves st_tests wrote it.
    int16_t cancelled = 7;
    ASSERT_EQ(st_tests(&cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(on_screen(c.field)) << c.field << "\n" << screen();
    std::string want = c.list;
    if (want.empty()) {
      for (int n = c.mode == 0 ? 1 : c.first; n <= 41; ++n) want += std::to_string(n) + " ";
    }
    EXPECT_EQ(list_of(e.test_list), want);
    EXPECT_EQ(e.cur_test, e.test_list);
    EXPECT_EQ(e.loops_left, 3);
  }
}

TEST_F(StatesTest, SelectedTestsKeepTheirTextAndF3Cancels) {
  sequence_of(7);
  ExecState& e = exec_state();
  e.run_mode = 2;
  // A range may run downwards: "6-4,2" gives 6, 5, 4, 2 in that order.
  answers({"6-4,2\n"});
  int16_t cancelled = 0;
  ASSERT_EQ(st_tests(&cancelled), 0);
  EXPECT_EQ(list_of(e.test_list), "6 5 4 2 ");
  ASSERT_NE(e.list_text_saved, nullptr);
  // The text is kept as typed, not expanded, and without the return.
  EXPECT_STREQ(e.list_text_saved, "6-4,2");
  // An empty answer takes the previous list again.
  answers({"\n"});
  ASSERT_EQ(st_tests(&cancelled), 0);
  EXPECT_EQ(list_of(e.test_list), "6 5 4 2 ");
  answers({"Q"});
  // Cancelling is not an error: the call returns 0 and tells of it through cancelled alone.
  ASSERT_EQ(st_tests(&cancelled), 0);
  EXPECT_EQ(cancelled, 1);
}

TEST_F(StatesTest, ASequenceWithoutTestsIsRefused) {
  sequence_of(0);
  exec_state().run_mode = 0;
  int16_t cancelled = 0;
  EXPECT_EQ(st_tests(&cancelled), -1);
  // The refusal comes before test_list_build is reached, so no list is left behind.
  EXPECT_EQ(exec_state().test_list, nullptr);
}

TEST_F(StatesTest, CompletionMenuOfOneModelAndOneSequence) {
  DutModel table[] = {{"58604", 1, {&seq}}, {nullptr, 0, {}}};
  use(table);
  sequence_of(3);
  ExecState& e = exec_state();
  e.cur_dut = &table[0];
  // Without this flag the test could pass its screen checks simply because the handler never ran.
  bool checked = false;
  term->set_idle_handler([&](plat::FakeTerminal& t) {
    checked = true;
    EXPECT_TRUE(on_screen("SEQUENCE COMPLETED"));
    EXPECT_TRUE(on_screen("3. TEST ANOTHER 58604"));
    EXPECT_FALSE(on_screen("4."));
    t.push_text("3\n");
  });
  EXPECT_EQ(st_done(), ST_DUT);
  EXPECT_TRUE(checked);
  // With both flags set, the next pass through st_dut and st_sequence keeps the model and the
  // sequence instead of asking again. The typed 3 is stored as 2, counted from 0.
  EXPECT_EQ(e.skip_dut_select, 1);
  EXPECT_EQ(e.skip_seq_select, 1);
  EXPECT_EQ(e.done_choice, 2);
}

}  // namespace
