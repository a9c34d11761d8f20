// The factory save against the simulated unit's non-volatile memory: success only on
// event 486, and what was saved is what a new unit on the same memory powers on with.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Checks save_factory() by its return value, its error text and the file that stands for the
// unit's memory. The success test changes a constant and looks for it in that file; the failing
// modes must leave no file and still switch the service request mask off.
class SaveFactoryTest : public BenchTest {
 protected:
  // The colon in the prefix keeps constant 13 from matching the line of 130.
  std::string nvram_line(int n) {
    std::ifstream in(at("nvram"));
    const std::string prefix = std::to_string(n) + ":";
    for (std::string l; std::getline(in, l);)
      if (l.rfind(prefix, 0) == 0) return l;
    return "";
  }
  void expect_not_saved(const char* mode) {
    start_bench("cal.nvram = " + at("nvram") + "\ncal.savefactory = " + mode + "\n");
    EXPECT_EQ(save_factory(), -1);
    EXPECT_EQ(error_text(), "CALIBRAITON CONSTANTS NOT SAVED IN EEROM");
    EXPECT_FALSE(std::filesystem::exists(at("nvram")));
    EXPECT_EQ(sent_with("srqmask").back(), "srqmask opcmpl:off");
  }
};

TEST_F(SaveFactoryTest, EventOf486IsTheOnlySuccess) {
  start_bench("cal.nvram = " + at("nvram") + "\n");
  unit().constants()[130] = 95;
  std::string during;
  // The procedure clears the warning before it returns, so the screen is captured while the
  // command is being handled.
  on_command({"savefactory", 1, [&] { during = screen(); }});
  script({type("Calibration Constants Saved in EEROM", "\n")});
  ASSERT_EQ(save_factory(), 0) << error_text();
  EXPECT_EQ(nvram_line(130), "130:95");
  EXPECT_EQ(sent_with("srqmask"),
            (std::vector<std::string>{"srqmask opcmpl:on", "srqmask opcmpl:off"}));
  EXPECT_NE(during.find("WARNING!! Do Not turn off"), std::string::npos) << during;
}

TEST_F(SaveFactoryTest, AFailedSaveIsNotReportedAsSuccess) {
  expect_not_saved("fail");
}

TEST_F(SaveFactoryTest, ASaveThatNeverAnswersIsNotReportedAsSuccess) {
  expect_not_saved("silent");
}

}  // namespace
