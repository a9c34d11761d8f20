// The utility's operator texts on the screen, each written out here as the operator reads
// it: the menu, the path prompt, the overwrite warning and the titles of both actions.
#include <fstream>
#include <string>
#include <vector>

#include "procedures/screen_texts_test.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Here shows() takes a screen as a list of its lines, where type() names just one, so a changed
// line or item fails these tests.
class UtilityTextsTest : public ScreenTextsTest<BenchTest> {
 protected:
  // The items follow the title in the order of their numbers: "2\n" picks "const_file > DUT".
  const std::vector<std::string> kMenu = {"Select which UTILITY you want to use.",
                                          "DUT_const > file", "const_file > DUT", "Exit menu"};
  // The prompt must stay first, since the last test uses kPath[0] alone.
  const std::vector<std::string> kPath = {
      "Enter complete path and filename for calibration constants.", "EXAMPLE: b:calconst.dat"};
};

TEST_F(UtilityTextsTest, ConstantsToAFileNamesEachStage) {
  start_bench("model = 58604\nfirmware = V2.8\n", "58604", "UTILITY");
  // This title waits for no answer, so its check is tied to the first query sent and must be set
  // up before utility() runs.
  shows_when_sent("mcalconstant?0", 1, {"Reading DUT constants into file."});
  script({shows(kMenu), shows(kPath, "c:/consts.dat\n"),
          shows({"Done reading DUT constants into file."})});
  ASSERT_EQ(utility(), 0) << error_text();
}

TEST_F(UtilityTextsTest, FileToConstantsWarnsBeforeItOverwrites) {
  start_bench("model = 58604\nfirmware = V2.8\n", "58604", "UTILITY");
  std::ofstream(at("c/edit.dat")) << "12:0.5\n";
  // The file has one data line, so this command is the moment to look at the title.
  shows_when_sent("MCALCONSTANT 12:0.5", 1, {"Writing constants from file to DUT."});
  script({shows(kMenu, "2\n"), shows(kPath, "c:/edit.dat\n"),
          shows({"WARNING:  This will OVERWRITE the DUT calibration constants.",
                 "Are you sure you want to do this?", "Yes", "No"},
                "1\n"),
          shows({"Done writing constants from file to DUT."})});
  ASSERT_EQ(utility(), 0) << error_text();
}

TEST_F(UtilityTextsTest, AFileThatDoesNotOpenHasItsOwnText) {
  start_bench("model = 58604\nfirmware = V2.8\n", "58604", "UTILITY");
  // The overwrite is confirmed before the file is opened, so even a missing file needs the third
  // answer.
  script({type("Select which UTILITY you want to use.", "2\n"), type(kPath[0], "c:/none.dat\n"),
          type("Are you sure you want to do this?", "1\n")});
  EXPECT_EQ(utility(), -1);
  EXPECT_EQ(error_text(), "FAILED WHILE TRYING TO OPEN FILE");
}

}  // namespace
