// List entry against a 45-item menu, and the saved list file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exec/list_entry.h"
#include "exec/station_fixture.h"
#include "exec/test_list_file.h"
#include "ui/menu.h"

namespace {

// Drives list_entry with typed keys against a menu of 45 items, and the list file functions both
// through it and directly. Each test runs in a temporary directory of its own, made the current
// one, because the list file velk.seq is found there. Most tests queue steps, each run at one wait
// for a key, so that a step can check the screen left by the keys of the step before it. The marks
// that list_entry keeps between calls are released before and after each test.
class ListEntryTest : public StationFixture {
 protected:
  void SetUp() override {
    StationFixture::SetUp();
    list_entry_reset();
    for (int i = 1; i <= 45; ++i) texts.push_back("TEST" + std::to_string(i));
    // The pointers are taken only once texts is complete: growing the vector moves the strings,
    // and short ones hold their characters inside the object.
    for (auto& t : texts) items.push_back(t.c_str());
    // list_entry counts the items up to this null, which gives the upper limit of 45.
    items.push_back(nullptr);
    old_dir = std::filesystem::current_path();
    // The process id and the test name keep test runs that overlap from sharing a directory.
    dir = std::filesystem::path(::testing::TempDir()) /
          ("list_entry_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    // The old directory is restored first, so that the current one is not removed from under the
    // process.
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(dir);
    list_entry_reset();
    StationFixture::TearDown();
  }
  bool on_screen(const std::string& text) { return screen().find(text) != std::string::npos; }
  void write_list_file(const std::string& content) {
    std::ofstream(dir / "velk.seq", std::ios::binary) << content;
  }
  std::string list_file() {
    std::ifstream in(dir / "velk.seq", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Each step runs at a wait for a key: checks, then the keys to type.
  void steps(std::vector<std::function<void(plat::FakeTerminal&)>> s) {
    // The handler outlives this call and may be copied, so the queue and the position are shared
    // through pointers.
    auto q = std::make_shared<decltype(s)>(std::move(s));
    auto i = std::make_shared<size_t>(0);
    term->set_idle_handler([q, i](plat::FakeTerminal& t) {
      // The position moves on before the step runs. Waits after the last step type nothing.
      if (*i < q->size()) (*q)[(*i)++](t);
    });
  }
  std::vector<std::string> texts;
  std::vector<const char*> items;
  std::filesystem::path dir, old_dir;
};

TEST_F(ListEntryTest, ListAcceptedKeyByKey) {
  // The text is checked at each separator, so unfinished forms such as "1," and "1,4-" must pass
  // too; the final open range needs no end.
  answers({"1,4-6,8-\n"});
  const char* text = list_entry(items.data(), nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "1,4-6,8-");
  EXPECT_EQ(term->bells(), 0);
  EXPECT_FALSE(on_screen("CANCEL,")) << "function keys restored";
}

// Each case gives the keys, the text that remains and the number of bells. In "4-6-,7" the second
// dash is dropped, leaving "4-6", and the comma and the 7 are then accepted.
TEST_F(ListEntryTest, RefusedCharactersShowTheListHelp) {
  struct {
    const char* keys;
    const char* expected;
    int bells;
  } cases[] = {
      {",1\n", "1", 1},          // a comma cannot begin the list
      {"4-6-,7\n", "4-6,7", 1},  // a second dash after a range
      {"4--5\n", "4-5", 1},
      {"1,,2\n", "1,2", 1},
      {"x1\n", "1", 1},
      {"46\n", "4", 1},          // 46 is past the end
  };
  for (const auto& c : cases) {
    int before = term->bells();
    bool helped = false;
    // The final newline is held back, so the next step sees the screen after the refusal but
    // before the entry ends.
    steps({[&](plat::FakeTerminal& t) { t.push_text(std::string(c.keys).substr(0, std::strlen(c.keys) - 1)); },
           [&](plat::FakeTerminal& t) {
             helped = on_screen("Enter a comma-separated series of selection numbers.") &&
                      on_screen("You may use \"-\" to indicate a range of selections.  E.g.:  1,4-6,8-");
             t.push_text("\n");
           }});
    const char* text = list_entry(items.data(), nullptr);
    ASSERT_NE(text, nullptr) << c.keys;
    EXPECT_STREQ(text, c.expected) << c.keys;
    EXPECT_EQ(term->bells() - before, c.bells) << c.keys;
    // The list help is not demanded for "46": its 6 is refused while the number is being edited,
    // not as a separator.
    if (c.keys[0] != '4' || c.keys[1] != '6') {
      EXPECT_TRUE(helped) << c.keys << screen();
    }
    title_clear();
  }
}

TEST_F(ListEntryTest, F3CancelsWhateverWasTyped) {
  steps({[](plat::FakeTerminal& t) { t.push_text("1,2"); },
         [&](plat::FakeTerminal& t) {
           EXPECT_TRUE(on_screen("CANCEL,")) << screen();
           EXPECT_TRUE(on_screen("END SEQ."));
           t.push_fkey(3);
         }});
  // The typed "1,2" and the previous "3" are both ignored: cancelling gives null, not a list.
  EXPECT_EQ(list_entry(items.data(), "3"), nullptr);
}

TEST_F(ListEntryTest, EmptyEntryTakesThePreviousListShownMarked) {
  steps({[&](plat::FakeTerminal& t) {
    // Items 3, 4 and 5 of the previous list are marked; 2 and 6 are not.
    for (int n : {2, 3, 4, 5, 6}) {
      std::string item = std::to_string(n) + ".TEST" + std::to_string(n);
      // Item n stands on row 7 + n, so item 3 is looked for on row 10. Finding its column first
      // lets the reverse video be tested on the item's own text.
      auto pos = row(8 + n - 1).find(item);
      ASSERT_NE(pos, std::string::npos) << screen();
      EXPECT_EQ(reverse_at(8 + n - 1, static_cast<int>(pos)), n >= 3 && n <= 5) << n;
    }
    t.push_text("\n");
  }});
  EXPECT_STREQ(list_entry(items.data(), "3-5"), "3-5");
}

TEST_F(ListEntryTest, EmptyEntryWithoutPreviousIsRefused) {
  steps({[](plat::FakeTerminal& t) { t.push_text("\n"); },
         [&](plat::FakeTerminal& t) {
           EXPECT_TRUE(on_screen("Enter a comma-separated series of selection numbers."));
           t.push_text("7\n");
         }});
  // 99 is past item 45, so nothing is marked and the first carriage return has no list to take. It
  // rings the one bell, and 7 then ends the entry.
  EXPECT_STREQ(list_entry(items.data(), "99"), "7");  // an invalid previous is no list
  EXPECT_EQ(term->bells(), 1);
}

TEST_F(ListEntryTest, SaveWithNothingToWrite) {
  steps({[](plat::FakeTerminal& t) { t.push_fkey(5); },
         [&](plat::FakeTerminal& t) {
           EXPECT_TRUE(on_screen("NO LIST TO WRITE")) << screen();
           t.push_fkey(3);
         }});
  // With nothing typed and no previous list there is no text to save, so no file may appear.
  EXPECT_EQ(list_entry(items.data(), nullptr), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir / "velk.seq"));
}

TEST_F(ListEntryTest, SaveThenRecall) {
  steps({[](plat::FakeTerminal& t) {
           t.push_text("2,9-");
           t.push_fkey(5);
         },
         [&](plat::FakeTerminal& t) {
           EXPECT_TRUE(on_screen("LIST SAVED")) << screen();
           t.push_fkey(3);
         }});
  // Cancelling afterwards does not undo the save; the file holds the text exactly as typed,
  // without a newline.
  EXPECT_EQ(list_entry(items.data(), nullptr), nullptr);
  EXPECT_EQ(list_file(), "2,9-");
  // Blanks, tabs and newlines in the file are dropped on recall, which leaves "1,4-6".
  write_list_file("1,\n4 -6\t");
  steps({[](plat::FakeTerminal& t) { t.push_fkey(7); },
         [&](plat::FakeTerminal& t) {
           EXPECT_NE(row(19).find("ENTER LIST: 1,4-6"), std::string::npos) << row(19);
           t.push_text("\n");
         }});
  EXPECT_STREQ(list_entry(items.data(), nullptr), "1,4-6");
}

// A velk.seq that is a link (to a unit's data log, say) is replaced by the list, never
// written through.
TEST_F(ListEntryTest, SaveReplacesALinkInsteadOfWritingThroughIt) {
  std::ofstream(dir / "B012345.DLF", std::ios::binary) << "SH;a unit's record\n";
  std::filesystem::create_symlink(dir / "B012345.DLF", dir / "velk.seq");
  // list_save is called directly, as the menu plays no part in how the file is replaced.
  ASSERT_EQ(list_save("2,9-"), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "velk.seq"));
  EXPECT_EQ(list_file(), "2,9-");
  std::ifstream log(dir / "B012345.DLF", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "SH;a unit's record\n");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  // The two entries are the log and the new list.
  EXPECT_EQ(entries, 2u) << "no temporary file is left";
}

TEST_F(ListEntryTest, RecallRefusesBadFiles) {
  // The same size as list_entry's buffer, so the limits tried below are the ones met in use.
  char buffer[55];
  EXPECT_EQ(list_recall(buffer, sizeof buffer, 45), -1);
  EXPECT_NE(title_row(0).find("CAN'T OPEN TEST LIST FILE"), std::string::npos);
  // 55 characters leave no room for the terminator; the buffer must come back empty, not cut
  // short.
  write_list_file(std::string(55, '1'));
  EXPECT_EQ(list_recall(buffer, sizeof buffer, 45), -1);
  EXPECT_NE(title_row(0).find("LIST TOO LONG"), std::string::npos);
  EXPECT_STREQ(buffer, "");
  // 54 characters do fit, so this text gets past the length check and is refused as a list
  // instead.
  write_list_file(std::string(54, '1'));
  EXPECT_EQ(list_recall(buffer, sizeof buffer, 45), -1);
  EXPECT_NE(title_row(0).find("INVALID LIST READ:"), std::string::npos);
  write_list_file("1,50");
  EXPECT_EQ(list_recall(buffer, sizeof buffer, 45), -1);
  // The second title row shows the refused text itself.
  EXPECT_NE(title_row(1).find("1,50"), std::string::npos);
  // A file of blanks alone comes down to an empty list, which is refused.
  write_list_file(" \n");
  EXPECT_EQ(list_recall(buffer, sizeof buffer, 45), -1);
  // A range that runs downwards is accepted and kept as written.
  write_list_file("3-1");
  EXPECT_EQ(list_recall(buffer, sizeof buffer, 45), 0);
  EXPECT_STREQ(buffer, "3-1");
}

TEST_F(ListEntryTest, StarReadsTheLoopingSpecificationIntoTheRun) {
  exec_state().fail_policy = 0;
  // The star ends the list, like a carriage return, and opens the looping prompt, which the second
  // step answers.
  steps({[](plat::FakeTerminal& t) { t.push_text("2*"); },
         [](plat::FakeTerminal& t) { t.push_text("P\n"); }});
  // The star is not part of the returned text; the looping choice goes to exec_state instead.
  EXPECT_STREQ(list_entry(items.data(), nullptr), "2");
  // P alone sets no loop limit: the -1 is shown on the status row as INFINITE.
  EXPECT_EQ(exec_state().loop_spec, (LoopSpec{-1, 0, 0}));
  EXPECT_NE(row(4).find("LOOPING  : INFINITE, ASK ON PASS"), std::string::npos) << screen();
}

}  // namespace
