// The menus on a real terminal through the driver program: a 45-item menu with paging
// and a list entry.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "station_fixture_e2e.h"

namespace {

class MenuE2E : public StationE2E {
 protected:
  void start_driver(std::vector<std::string> args) {
    options.argv = {MENU_DRIVER_PROGRAM};
    for (auto& a : args) options.argv.push_back(a);
    start();
  }
  // Screen column at which text starts on row r, -1 when it is not there.
  int column_of(int r, const std::string& text) {
    auto pos = screen->text_at(r).find(text);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
  }
};

TEST_F(MenuE2E, FortyFiveItemsPageWithSpace) {
  start_driver({"menu"});
  expect_prompt(kMenuPrompt);
  expect_screen("30.SELECTION 30");
  // Page 1: items 1-30 in three columns of 10 rows from body row 0 (screen row 8).
  EXPECT_EQ(column_of(8, "1.SELECTION 1 "), 6) << screen->screen_text();
  EXPECT_EQ(column_of(17, "10.SELECTION 10"), 6);
  EXPECT_EQ(column_of(8, "11.SELECTION 11"), 30);
  EXPECT_EQ(column_of(17, "30.SELECTION 30"), 54);
  EXPECT_FALSE(on_screen("31.SELECTION 31"));
  // The default (item 30) is marked; others are not.
  EXPECT_TRUE(screen->cell(17, 54).reverse);
  EXPECT_FALSE(screen->cell(8, 6).reverse);
  const std::string next = "------->PRESS <SPACE> FOR NEXT PAGE of SELECTIONS<-------";
  EXPECT_EQ(column_of(18, next), 9);
  EXPECT_TRUE(screen->cell(18, 9).reverse);

  screen->send(" ");
  // The page is complete once its last item is drawn.
  expect_screen("45.SELECTION 45");
  // Page 2: items 31-45 in two columns of 8 rows from body row 1.
  EXPECT_EQ(column_of(9, "31.SELECTION 31"), 18) << screen->screen_text();
  EXPECT_EQ(column_of(16, "38.SELECTION 38"), 18);
  EXPECT_EQ(column_of(9, "39.SELECTION 39"), 42);
  EXPECT_EQ(column_of(15, "45.SELECTION 45"), 42);
  EXPECT_EQ(screen->text_at(8), "|" + std::string(78, ' ') + "|");
  EXPECT_FALSE(on_screen("1.SELECTION 1 "));

  screen->send(" ");
  expect_screen("30.SELECTION 30");
  EXPECT_FALSE(on_screen("31.SELECTION 31"));
  screen->send("44\r");
  answer("ANSWER: 43", kReturnPrompt, "\r");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0);
  expect_terminal_restored();
}

TEST_F(MenuE2E, ListEntryWithFunctionKeys) {
  start_driver({"list"});
  expect_prompt("ENTER LIST:");
  EXPECT_TRUE(on_screen("CANCEL,"));
  EXPECT_TRUE(on_screen("END SEQ."));
  EXPECT_TRUE(on_screen(" RECALL"));
  screen->send("1,4-6-");
  expect_screen("Enter a comma-separated series of selection numbers.");
  screen->send(",8-");
  expect_screen("ENTER LIST: 1,4-6,8-");
  screen->send_key("F5");
  expect_screen("LIST SAVED");
  screen->send("\r");
  answer("LIST: 1,4-6,8-", kReturnPrompt, "\r");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0);
  std::ifstream in(root / "velk.seq");
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, "1,4-6,8-");
}

TEST_F(MenuE2E, ListEntryCancelledWithF3) {
  start_driver({"list", "2-3"});
  expect_prompt("ENTER LIST:");
  screen->send("7,9");
  expect_screen("ENTER LIST: 7,9");
  screen->send_key("F3");
  answer("LIST: CANCELLED", kReturnPrompt, "\r");
  EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0);
}

}  // namespace
