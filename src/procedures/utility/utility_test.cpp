// The utility test: the DUT's constants to a file and back, against the simulated unit.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logging/files.h"
#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"
#include "procedures/utility/utility_actions.h"

namespace {

// Each test queues the operator's answers with script() before it calls utility(), then checks the
// return value, error_text() and sent_, the command lines the unit got, in order.
class UtilityTest : public BenchTest {
 protected:
  // Constant 447 is the last one the utility reads, so a dump that stops short shows. Both values
  // are exact in binary, so they come back unchanged through text and float.
  const std::string kUnit =
      "model = 58604\nfirmware = V2.8\ncalconst.5 = 1.25\ncalconst.447 = -3.5\n";
  static constexpr const char* kPath =
      "Enter complete path and filename for calibration constants.";

  // A file that does not open gives an empty string and no test failure, so compare the result
  // with text that is not empty.
  std::string file(const std::string& rel) const {
    std::ifstream in(at(rel));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // utility() opens it.
  void write(const std::string& rel, const std::string& text) const {
    std::ofstream(at(rel)) << text;
  }
  // Asks the unit itself, not the file. The tests check sent_ before they call this. EXPECT is
  // used because ASSERT can't stand in a function that returns a value.
  float constant(int n) {
    float v = 0;
    EXPECT_EQ(get_calconst(n, &v), 0) << error_text();
    return v;
  }
  // Sends a file through the utility menu, confirming the overwrite.
  void send_file(const char* path) {
    // The closing "Done writing" screen is left out because a failing run never reaches it; a test
    // that expects success adds it with a second script() call.
    script({type("Select which UTILITY you want to use.", "2\n"),
            type(kPath, std::string(path) + "\n"),
            type("Are you sure you want to do this?", "1\n")});
  }
};

TEST_F(UtilityTest, ConstantsToAFileAndBack) {
  start_bench(kUnit, "58604", "UTILITY");
  script({type("Select which UTILITY you want to use.", "\n"),  // the first item by default
          type("EXAMPLE: b:calconst.dat", "c:/consts.dat\n"),
          type("Done reading DUT constants into file.", "\n")});
  ASSERT_EQ(utility(), 0) << error_text();

  // The header names model and serial number and has a space before its line end.
  std::string expected = "# Calibration Constants for DUT 58604:B012345 \n";
  for (int n = 0; n < 448; ++n) {
    // The unit's serial number B012345 lives in constants 136 (200 + 1) and 137.
    const double v = n == 5 ? 1.25 : n == 447 ? -3.5 : n == 136 ? 201 : n == 137 ? 2345 : 0;
    char line[40];
    // "%f" writes six decimals, so constant 5 becomes "5:1.250000" and constant 136
    // "136:201.000000".
    std::snprintf(line, sizeof line, "%d:%f\n", n, v);
    expected += line;
  }
  EXPECT_EQ(file("c/consts.dat"), expected);
  // One query for each constant from 0 to 447 and no other command.
  EXPECT_EQ(sent_.size(), 448u);
  EXPECT_EQ(sent_.front(), "mcalconstant?0");
  EXPECT_EQ(sent_.back(), "mcalconstant?447");
  EXPECT_TRUE(d_records().empty()) << "the utility writes no step records";

  // Change the unit, then send the file back: the header line is skipped.
  ASSERT_EQ(set_calconst(5, 9.0), 0);
  // Constants 5 and 447 now differ from the file, so only a real write can bring 1.25 and -3.5
  // back.
  ASSERT_EQ(set_calconst(447, 0.0), 0);
  // Without this the 448 queries of the first action would count in the checks below.
  sent_.clear();
  send_file("c:/consts.dat");
  script({type("Done writing constants from file to DUT.", "\n")});
  ASSERT_EQ(utility(), 0) << error_text();
  // 448 data lines and one status query; the header line sends nothing.
  EXPECT_EQ(sent_.size(), 449u);
  // With the header skipped, the line of constant n is sent_[n], and its text goes out with the
  // file's six decimals.
  EXPECT_EQ(sent_[5], "MCALCONSTANT 5:1.250000");
  EXPECT_EQ(sent_.back(), "STBYTE?") << "the DUT's status decides";
  EXPECT_FLOAT_EQ(constant(5), 1.25f);
  EXPECT_FLOAT_EQ(constant(447), -3.5f);
}

TEST_F(UtilityTest, CommentsAndBlankLinesAreSkippedAndLinesSentAsTheyAre) {
  start_bench(kUnit);
  // The indented line has no '#' and is skipped as well. The line with two pairs goes out as one
  // command, and the CR before a line feed is not sent.
  write("c/edit.dat",
        "# restored by hand\n"
        "12:0.5\n"
        "\n"
        "   indented comment\n"
        "5:1.5,6:-2\n"
        "#\n"
        "7:3\r\n"
        "8:4");
  send_file("c:/edit.dat");
  script({type("Done writing constants from file to DUT.", "\n")});
  ASSERT_EQ(utility(), 0) << error_text();
  EXPECT_EQ(sent_, (std::vector<std::string>{"MCALCONSTANT 12:0.5", "MCALCONSTANT 5:1.5,6:-2",
                                             "MCALCONSTANT 7:3", "MCALCONSTANT 8:4",
                                             "STBYTE?"}));
  // Constant 6 is the second pair of "5:1.5,6:-2", so the unit took both.
  EXPECT_FLOAT_EQ(constant(6), -2.0f);
  EXPECT_FLOAT_EQ(constant(8), 4.0f) << "a last line without a line end keeps its last character";
}

TEST_F(UtilityTest, LineOf97CharactersIsSentAnd98Fail) {
  struct Row {
    size_t length;  // characters before the line end
    int16_t result;
  };
  // 97 is the longest data line that passes and 98 the shortest that fails; 150 is far beyond the
  // limit.
  const Row rows[] = {{97, 0}, {98, -1}, {150, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.length);
    // The framework calls SetUp() once for the whole test, so each row closes that bench and opens
    // a new one; otherwise sent_ and the unit's constants would carry over from the row before.
    TearDown();
    SetUp();
    start_bench(kUnit);
    // "3:1." is 4 characters, so length 97 takes 93 zeros; the value stays 1.0 however long the
    // line is.
    const std::string line = "3:1." + std::string(r.length - 4, '0');
    // The good line before the long one shows that sending had begun, the one after it that
    // sending stopped.
    write("c/long.dat", "1:2\n" + line + "\n2:5\n");
    send_file("c:/long.dat");
    if (r.result == 0) script({type("Done writing constants from file to DUT.", "\n")});
    EXPECT_EQ(utility(), r.result) << error_text();
    if (r.result == 0) {
      EXPECT_EQ(sent_, (std::vector<std::string>{"MCALCONSTANT 1:2", "MCALCONSTANT " + line,
                                                 "MCALCONSTANT 2:5", "STBYTE?"}));
      EXPECT_FLOAT_EQ(constant(3), 1.0f);
    } else {
      EXPECT_EQ(error_text(), "DATA LINE FROM FILE TOO LONG");
      EXPECT_EQ(sent_, std::vector<std::string>{"MCALCONSTANT 1:2"})
          << "nothing is sent from the bad line on";
    }
    EXPECT_EQ(velkcloseall(), 0);
  }
}

TEST_F(UtilityTest, LongCommentLineIsSkippedWhole) {
  start_bench(kUnit);
  // The line has 155 characters, past the limit for data lines, yet it is no error. Its tail looks
  // like a constant, so a reader that took the rest of a long line for a new one would show in
  // sent_.
  write("c/comment.dat", "#" + std::string(150, 'x') + " 9:9\n1:2\n");
  send_file("c:/comment.dat");
  script({type("Done writing constants from file to DUT.", "\n")});
  ASSERT_EQ(utility(), 0) << error_text();
  EXPECT_EQ(sent_, (std::vector<std::string>{"MCALCONSTANT 1:2", "STBYTE?"}));
}

// What the DUT must not be sent, and what it refused, fails the action instead of ending
// "Done writing constants from file to DUT.".
TEST_F(UtilityTest, FilesTheDutMustNotGetOrRefusesFailTheAction) {
  struct Row {
    const char* name;
    const char* text;                // the file's text; null: the name is a directory
    const char* error;
    std::vector<std::string> sent;   // the command lines sent
  };
  // A ';' stops the sending at its line, and the status is not asked. A line the DUT refuses does
  // not: all four lines go out first, and only then do STBYTE? and EVENT? fetch what went wrong.
  const Row rows[] = {
      {"directory", nullptr, "FAILED WHILE TRYING TO OPEN FILE", {}},
      {"semicolon", "1:2\n5:1.0;savefactory\n6:3\n",
       "VELK ERROR-> ';' IN A CONSTANTS FILE LINE, LINE NOT SENT", {"MCALCONSTANT 1:2"}},
      {"refused lines", "5:2\nbogus\n999:1\n6:3\n",
       "DUT REFUSED CONSTANTS FROM THE FILE (EVENT 102)",
       {"MCALCONSTANT 5:2", "MCALCONSTANT bogus", "MCALCONSTANT 999:1", "MCALCONSTANT 6:3",
        "STBYTE?", "STBYTE?", "EVENT?", "STBYTE?", "EVENT?"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    start_bench(kUnit);
    // Linux lets a directory be opened for reading and fails only at the read, so a check of the
    // open call alone would miss this row.
    if (r.text == nullptr) {
      std::filesystem::create_directory(at("c/consts.dat"));
    } else {
      write("c/consts.dat", r.text);
    }
    send_file("c:/consts.dat");
    EXPECT_EQ(utility(), -1);
    EXPECT_EQ(error_text(), r.error);
    EXPECT_EQ(sent_, r.sent);
    // Nothing is rolled back: in "refused lines" the accepted "5:2" stays in the unit. In the
    // other rows no line for constant 5 was sent, so it keeps the 1.25 of kUnit.
    EXPECT_FLOAT_EQ(constant(5), std::string(r.name) == "refused lines" ? 2.0f : 1.25f);
    EXPECT_EQ(velkcloseall(), 0);
  }
}

TEST_F(UtilityTest, FilesThatCannotBeOpened) {
  start_bench(kUnit);
  // Reading a file that is not there.
  send_file("c:/missing.dat");
  EXPECT_EQ(utility(), -1);
  EXPECT_EQ(error_text(), "FAILED WHILE TRYING TO OPEN FILE");
  // The operator had confirmed the overwrite, so it is the failed open alone that keeps the DUT
  // untouched.
  EXPECT_TRUE(sent_.empty());
  // Writing into a directory that is not there.
  script({type("Select which UTILITY you want to use.", "1\n"), type(kPath, "q:/no/such.dat\n")});
  EXPECT_EQ(utility(), -1);
  // Writing has its own error text, which also shows that the error of the read above was
  // replaced.
  EXPECT_EQ(error_text(), "DUT ERROR-> CAN'T OPEN DUT BOOT FILE");
  EXPECT_TRUE(sent_.empty()) << "nothing is asked of the DUT";
}

// A constants file that never ends or never opens (a link to /dev/zero, a FIFO, a file
// far larger than any constants file) is refused at once, nothing sent.
TEST_F(UtilityTest, FilesThatNeverEndAreRefused) {
  start_bench(kUnit);
  // The device yields bytes without end and never a line end, so reading up to the end of the line
  // would not return.
  std::filesystem::create_symlink("/dev/zero", at("c/zero.dat"));
  // A plain open of a FIFO for reading waits for a writer. There is none here, so such an open
  // would hang the test.
  ASSERT_EQ(::mkfifo(at("c/fifo.dat").c_str(), 0644), 0);
  write("c/big.dat", "1:2\n");
  // The file is 1 GiB long but starts with the good line "1:2", which would be sent if the size
  // were not judged before the first line.
  std::filesystem::resize_file(at("c/big.dat"), 1L << 30);  // sparse
  for (const char* name : {"c:/zero.dat", "c:/fifo.dat", "c:/big.dat"}) {
    SCOPED_TRACE(name);
    send_file(name);
    EXPECT_EQ(utility(), -1);
    EXPECT_EQ(error_text(), "FAILED WHILE TRYING TO OPEN FILE");
  }
  // sent_ is not cleared between the names, so one check covers all three.
  EXPECT_TRUE(sent_.empty());
}

TEST_F(UtilityTest, DecliningTheOverwriteSendsNothing) {
  start_bench(kUnit);
  write("c/consts.dat", "5:7\n");
  for (const char* answer : {"\n", "2\n"}) {  // the default is No
    // This names the first line of the same screen that send_file() answers by its question.
    script({type("Select which UTILITY you want to use.", "2\n"), type(kPath, "c:/consts.dat\n"),
            type("WARNING:  This will OVERWRITE the DUT calibration constants.", answer)});
    // Declining is a normal end, not a failure, so the action returns 0.
    EXPECT_EQ(utility(), 0) << error_text();
  }
  EXPECT_TRUE(sent_.empty());
  EXPECT_FLOAT_EQ(constant(5), 1.25f);
}

// Leaving by the menu's third item succeeds, while an empty file name fails the action; neither
// sends anything.
TEST_F(UtilityTest, ExitAndNoFileName) {
  start_bench(kUnit);
  script({type("Select which UTILITY you want to use.", "3\n")});
  EXPECT_EQ(utility(), 0);
  script({type("Select which UTILITY you want to use.", "1\n"), type(kPath, "\n")});
  EXPECT_EQ(utility(), -1);
  EXPECT_EQ(error_text(), "VELK ERROR-> NO FILE NAME ENTERED");
  EXPECT_TRUE(sent_.empty());
}

TEST_F(UtilityTest, ReplyThatDoesNotScanLeavesTheFileThatWasThere) {
  // The added line makes the simulated unit answer mcalconstant with something that does not scan
  // as a number.
  start_bench(kUnit + "garbage = mcalconstant\n");
  write("c/bad.dat", "# a good file from before\n5:1.25\n");
  script({type("Select which UTILITY you want to use.", "1\n"), type(kPath, "c:/bad.dat\n")});
  EXPECT_EQ(utility(), -1);
  EXPECT_EQ(error_text(), "ERROR WHILE PARSING DUT MCALCONSTANT");
  EXPECT_EQ(file("c/bad.dat"), "# a good file from before\n5:1.25\n")
      << "a failed write leaves the file that was there, not half a new one";
  // The action stops at the first bad reply instead of asking for the other 447 constants.
  EXPECT_EQ(sent_.size(), 1u);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(at("c"))) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left beside it";
  EXPECT_EQ(velkcloseall(), 0);
}

TEST_F(UtilityTest, ConstantsFileNeverReplacesADataLog) {
  start_bench(kUnit);
  const std::string log_before = file("orbvelk/B012345.DLF");
  // file() gives "" for a missing log, and two empty strings would pass the comparison at the end,
  // so the log must be shown to have content first.
  ASSERT_NE(log_before.find("TH;TEST;"), std::string::npos);
  write("orbvelk/OLD.dlf", "SH;an older unit's log\n");
  std::filesystem::create_symlink(at("orbvelk/B012345.DLF"), at("c/link.dat"));
  // The names cover the unit's own log in two spellings, another unit's log in other case, a log
  // name that does not exist yet, and a link whose own name ends in .dat. So both the extension
  // and the link's target count.
  const char* names[] = {"B012345.DLF", "b012345.dlf", "old.DLF", "c:/new.Dlf", "c:/link.dat"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    script({type("Select which UTILITY you want to use.", "1\n"),
            type(kPath, std::string(name) + "\n")});
    EXPECT_EQ(utility(), -1);
    EXPECT_EQ(error_text(), "VELK ERROR-> A CONSTANTS FILE CAN'T REPLACE A DATA LOG");
    EXPECT_TRUE(sent_.empty()) << "nothing is asked of the DUT";
  }
  EXPECT_EQ(file("orbvelk/B012345.DLF"), log_before);
  EXPECT_EQ(file("orbvelk/OLD.dlf"), "SH;an older unit's log\n");
  // A refused name is not created either, and the link is still a link.
  EXPECT_FALSE(std::filesystem::exists(at("c/new.Dlf")));
  EXPECT_TRUE(std::filesystem::is_symlink(at("c/link.dat")));
}

// Nor a file the station reads as its own: the limits, spec-number and list files, by
// name in any case or through a link; each stays as it was and the DUT is asked nothing.
TEST_F(UtilityTest, ConstantsFileNeverReplacesAStationFile) {
  start_bench(kUnit);
  write("orbvelk/58604.EIS", "# $Header: 58604.EIS,v 1.7 x $\ns 1 2 3 4 5 6\n");
  write("orbvelk/58604.NUM", "key s\n");
  write("velk.seq", "1-3\n");
  std::filesystem::create_symlink(at("orbvelk/58604.EIS"), at("c/limits.dat"));
  // kind is the end of the error text, which names the sort of file that was protected.
  struct Case {
    const char* name;
    const char* kind;
  } cases[] = {{"58604.EIS", "LIMITS FILE"},      {"\\orbvelk\\58604.eis", "LIMITS FILE"},
               {"58604.Num", "SPEC-NUMBER FILE"}, {"c:/new.NUM", "SPEC-NUMBER FILE"},
               {"./velk.seq", "LIST FILE"},       {"./VELK.SEQ", "LIST FILE"},
               {"c:/limits.dat", "LIMITS FILE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script({type("Select which UTILITY you want to use.", "1\n"),
            type(kPath, std::string(c.name) + "\n")});
    EXPECT_EQ(utility(), -1);
    EXPECT_EQ(error_text(),
              std::string("VELK ERROR-> A CONSTANTS FILE CAN'T REPLACE THE STATION'S ") + c.kind);
    EXPECT_TRUE(sent_.empty()) << "nothing is asked of the DUT";
  }
  EXPECT_EQ(file("orbvelk/58604.EIS"), "# $Header: 58604.EIS,v 1.7 x $\ns 1 2 3 4 5 6\n");
  EXPECT_EQ(file("orbvelk/58604.NUM"), "key s\n");
  EXPECT_EQ(file("velk.seq"), "1-3\n");
  EXPECT_TRUE(std::filesystem::is_symlink(at("c/limits.dat")));
  EXPECT_FALSE(std::filesystem::exists(at("c/new.NUM")));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(at("orbvelk"))) {
    // rfind() from position 0 matches only at the start of the name, so npos means that the entry
    // is no leftover temporary file.
    EXPECT_EQ(e.path().filename().string().rfind(".velktmp", 0), std::string::npos) << e.path();
    ++entries;
  }
  // With no entries the loop above would have checked nothing and still passed.
  EXPECT_GT(entries, 0u);
}

// A link to an ordinary file is not refused, unlike the links to a log or limits file above. The
// link itself gives way to a regular file, and its target keeps its text.
TEST_F(UtilityTest, ConstantsFileReplacesALinkInsteadOfWritingThroughIt) {
  start_bench(kUnit);
  write("c/other.txt", "someone else's file\n");
  std::filesystem::create_symlink(at("c/other.txt"), at("c/consts.dat"));
  script({type("Select which UTILITY you want to use.", "1\n"), type(kPath, "c:/consts.dat\n"),
          type("Done reading DUT constants into file.", "\n")});
  ASSERT_EQ(utility(), 0) << error_text();
  EXPECT_EQ(file("c/other.txt"), "someone else's file\n");
  EXPECT_FALSE(std::filesystem::is_symlink(at("c/consts.dat")));
  // rfind() from position 0 returns 0 only if the file begins with this header.
  EXPECT_EQ(file("c/consts.dat").rfind("# Calibration Constants for DUT 58604:B012345 \n", 0), 0u);
}

}  // namespace
