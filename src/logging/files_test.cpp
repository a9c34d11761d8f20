// The file rule, the case rule and the registry of test files, on real files.
#include "logging/files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "config/config.h"
#include "logging/log_fixture.h"

namespace {

// Checks name joining, file lookup, the registry of open files and the clearing of old temporary
// copies. A test typically writes files through the fixture, where c/ answers to drive C and
// orbvelk/ to the home directory, may point the station config at a directory, and then compares
// the contents, error text or registry slots it gets back. Same-named files carry different text,
// so the line read tells which of them was opened.
class FilesTest : public LogFixture {
 protected:
  // Sets the flag and the name together: home_open ignores files_dir while the flag is false, and
  // an empty name counts as no directory even when it is true.
  void use_files_dir(const char* dir) {
    station_config().has_files_dir = true;
    station_config().files_dir = dir;
  }
  // The first line of an opened stream (and closes it).
  static std::string first_line(std::FILE* f) {
    char buf[128] = {};
    // A failed open becomes a text that matches no expected line, so the comparison fails with a
    // readable message instead of fgets getting a null stream.
    if (f == nullptr) return "<not opened>";
    // An empty file gives an empty string. Otherwise the newline stays in the result, which is why
    // the expected texts end in \n.
    if (std::fgets(buf, sizeof buf, f) == nullptr) buf[0] = '\0';
    std::fclose(f);
    return buf;
  }
};

TEST_F(FilesTest, HomePathJoinsInDosForm) {
  // Forward slashes come out as backslashes, and exactly one separator joins the parts whether or
  // not the directory ends in one. A name starting with a slash, a backslash or a dot and
  // separator ignores the directory: C:\DATA with /orbvelk/B1.DLF gives \orbvelk\B1.DLF.
  struct Case {
    const char* dir;
    const char* name;
    const char* joined;
  } cases[] = {
      {"C:\\DATA", "58604.EIS", "C:\\DATA\\58604.EIS"},
      {"C:\\DATA\\", "58604.EIS", "C:\\DATA\\58604.EIS"},
      {"C:/DATA", "58604.EIS", "C:\\DATA\\58604.EIS"},
      {"C:/DATA/", "sub/x.dat", "C:\\DATA\\sub\\x.dat"},
      {"\\orbvelk\\", "./tempdata", ".\\tempdata"},
      {"C:\\DATA", ".\\velk.seq", ".\\velk.seq"},
      {"C:\\DATA", "/orbvelk/B1.DLF", "\\orbvelk\\B1.DLF"},
      {"C:\\DATA", "\\x.dat", "\\x.dat"},
      {"", "x.dat", "\\x.dat"},
  };
  for (const Case& c : cases) {
    const char* joined = home_path(c.dir, c.name);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, c.joined) << c.dir << " + " << c.name;
  }
}

TEST_F(FilesTest, VelkfilesFirstThenHomeDirectory) {
  write_file("c/DATA/LIST.DAT", "from velkfiles\n");
  write_file("orbvelk/LIST.DAT", "from home\n");
  // Exists only in the home directory, so reading it while VELKFILES is set proves that the search
  // goes on there.
  write_file("orbvelk/ONLYHOME.DAT", "home only\n");
  for (const char* dir : {"C:\\DATA", "C:\\DATA\\", "C:/DATA"}) {
    use_files_dir(dir);
    EXPECT_EQ(first_line(home_open("LIST.DAT", "r")), "from velkfiles\n") << dir;
    EXPECT_EQ(first_line(home_open("ONLYHOME.DAT", "r")), "home only\n") << dir;
  }
  // files_dir still holds C:/DATA here; clearing the flag alone must turn the directory off.
  station_config().has_files_dir = false;
  EXPECT_EQ(first_line(home_open("LIST.DAT", "r")), "from home\n");
  // A set but empty VELKFILES names no directory.
  use_files_dir("");
  EXPECT_EQ(first_line(home_open("LIST.DAT", "r")), "from home\n");
}

TEST_F(FilesTest, WritingCreatesInVelkfilesWhenItExists) {
  // Writing this placeholder makes the directory exist, which is the condition for new files to
  // land there.
  write_file("c/DATA/.keep", "");
  use_files_dir("C:\\DATA");
  std::FILE* f = home_open("NEW.DAT", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(exists("c/DATA/NEW.DAT"));
  EXPECT_FALSE(exists("orbvelk/NEW.DAT"));
  // No such directory was made, so the new file has to appear in the home directory instead.
  use_files_dir("C:\\MISSING");
  f = home_open("NEW2.DAT", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(exists("orbvelk/NEW2.DAT"));
}

TEST_F(FilesTest, ExactNameFirstThenOneDifferingInCase) {
  write_file("orbvelk/lower.eis", "lower\n");
  write_file("orbvelk/Both.Dat", "mixed\n");
  // This name and the one above differ only in case, so the test needs a file system that keeps
  // both. The exact spelling must win over the variant.
  write_file("orbvelk/BOTH.DAT", "exact\n");
  EXPECT_EQ(first_line(home_open("LOWER.EIS", "r")), "lower\n");
  EXPECT_EQ(first_line(home_open("BOTH.DAT", "r")), "exact\n");
  // Appending to a case variant extends that file rather than creating a second one.
  std::FILE* f = home_open("Lower.Eis", "a");
  ASSERT_NE(f, nullptr);
  std::fputs("more\n", f);
  std::fclose(f);
  EXPECT_EQ(read_file("orbvelk/lower.eis"), "lower\nmore\n");
  EXPECT_FALSE(exists("orbvelk/Lower.Eis"));
  // Directories are matched in any case too.
  write_file("c/data/sub/LIST.DAT", "in lower-case dirs\n");
  // On disk the directories are lower case and the file upper case, the reverse of what is asked
  // for, so both parts of the path need the case rule.
  use_files_dir("C:\\DATA\\SUB");
  EXPECT_EQ(first_line(home_open("list.dat", "r")), "in lower-case dirs\n");
}

TEST_F(FilesTest, RelativeAndDriveNames) {
  write_file("tempdata", "cwd\n");
  write_file("c/DATA/tempdata", "velkfiles\n");
  use_files_dir("C:\\DATA");
  // A name starting with ./ skips VELKFILES and is taken from the working directory, so this holds
  // only while that is the fixture's root.
  EXPECT_EQ(first_line(home_open("./tempdata", "r")), "cwd\n");
  write_file("a/CAL.DAT", "drive a\n");
  // A decoy whose literal name contains the drive prefix; it would be read if A: were treated as
  // part of a plain file name.
  write_file("orbvelk/A:CAL.DAT", "wrong\n");
  EXPECT_EQ(first_line(home_open("A:CAL.DAT", "r")), "drive a\n");
}

TEST_F(FilesTest, FailedOpenPostsCantOpen) {
  EXPECT_EQ(home_open("NOSUCH.EIS", "r"), nullptr);
  // A blank always follows the name, so the text ends in one when there is no reason to add.
  EXPECT_EQ(error_text(), "CAN'T OPEN NOSUCH.EIS ");
}

TEST_F(FilesTest, OpenErrorShortensNameAndReason) {
  // The cases sit on both sides of the limits. A name of 40 characters stays whole, one of 50
  // without a separator is cut to 39, and a path of 51 keeps only its last slash and what follows.
  // A reason of 30 characters is cut to 24.
  struct Case {
    std::string name;
    std::string reason;
    std::string text;
  } cases[] = {
      {"cal.dat", ": TOO MANY FILES OPEN", "CAN'T OPEN cal.dat : TOO MANY FILES OPEN"},
      {std::string(40, 'n'), "", "CAN'T OPEN " + std::string(40, 'n') + " "},
      {std::string(30, 'd') + "/" + std::string(20, 'f'), "",
       "CAN'T OPEN /" + std::string(20, 'f') + " "},
      {std::string(50, 'x'), "", "CAN'T OPEN " + std::string(39, 'x') + " "},
      {"n", std::string(30, 'r'), "CAN'T OPEN n " + std::string(24, 'r')},
  };
  for (const Case& c : cases) {
    open_error(c.name.c_str(), c.reason.c_str());
    EXPECT_EQ(error_text(), c.text);
    // The longest text is 11 characters of "CAN'T OPEN ", 40 of name, a blank and 24 of reason,
    // which makes 76.
    EXPECT_LE(error_text().size(), 76u);
  }
}

TEST_F(FilesTest, RegistryHoldsThreeFiles) {
  // The fourth file exists as well, so its refusal can only come from the registry being full.
  for (const char* n : {"F1.DAT", "F2.DAT", "F3.DAT", "F4.DAT"}) write_file(std::string("orbvelk/") + n, "x\n");
  std::FILE* a = velkopen("F1.DAT", "r");
  std::FILE* b = velkopen("F2.DAT", "rb");
  std::FILE* c = velkopen("F3.DAT", "a+");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(velkopen("F4.DAT", "r"), nullptr);
  EXPECT_EQ(error_text(), "CAN'T OPEN F4.DAT : TOO MANY FILES OPEN");
  // Closing the middle stream shows that a freed slot is used again, not just the last one.
  EXPECT_EQ(velkclose(b), 0);
  std::FILE* d = velkopen("F4.DAT", "r");
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(velkcloseall(), 0);
  for (std::FILE* slot : file_registry().slots) EXPECT_EQ(slot, nullptr);
  // With nothing registered, closing all succeeds.
  EXPECT_EQ(velkcloseall(), 0);
}

TEST_F(FilesTest, RegistryRefusesBadModesAndStrangers) {
  write_file("orbvelk/F1.DAT", "x\n");
  // The file is there, so the error must come from the mode check.
  EXPECT_EQ(velkopen("F1.DAT", "x"), nullptr);
  EXPECT_EQ(error_text(), "CAN'T OPEN F1.DAT : INVALID MODE SPECIFIED");
  // A failed open leaves no slot taken.
  EXPECT_EQ(velkopen("MISSING.DAT", "r"), nullptr);
  for (std::FILE* slot : file_registry().slots) EXPECT_EQ(slot, nullptr);

  // home_open does not enter the stream in the registry, so velkclose must refuse it and leave it
  // open.
  std::FILE* stranger = home_open("F1.DAT", "r");
  ASSERT_NE(stranger, nullptr);
  EXPECT_EQ(velkclose(stranger), -1);
  EXPECT_EQ(error_text(), "VELKCLOSE: INVALID FILE POINTER");
  // Still open: it can be read and closed by its owner.
  char buf[8];
  EXPECT_NE(std::fgets(buf, sizeof buf, stranger), nullptr);
  EXPECT_EQ(std::fclose(stranger), 0);
  EXPECT_EQ(velkclose(nullptr), -1);
}

TEST_F(FilesTest, CloseAllReportsAFailedClose) {
  full_device("FULL.DAT");
  std::FILE* f = velkopen("FULL.DAT", "w");
  ASSERT_NE(f, nullptr);
  write_file("orbvelk/F1.DAT", "x\n");
  // A second, healthy stream after the failing one: its slot must be emptied too, so one failure
  // may not end the loop.
  ASSERT_NE(velkopen("F1.DAT", "r"), nullptr);
  // The text fits the stream's buffer, so the write error appears only when closing flushes it.
  std::fputs("data that cannot be written", f);
  EXPECT_EQ(velkcloseall(), -1);
  EXPECT_EQ(error_text(), "ERROR CLOSING ONE OR MORE FILES");
  for (std::FILE* slot : file_registry().slots) EXPECT_EQ(slot, nullptr);
}

TEST_F(FilesTest, FailedCloseFreesTheSlot) {
  full_device("FULL.DAT");
  std::FILE* f = velkopen("FULL.DAT", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("data that cannot be written", f);
  EXPECT_EQ(velkclose(f), -1);
  EXPECT_EQ(error_text(), "VELKCLOSE: FCLOSE FAILED");
  // fclose ends the stream even when it fails, so a slot kept after that would have velkcloseall
  // close it a second time.
  for (std::FILE* slot : file_registry().slots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(velkcloseall(), 0);
}

}  // namespace

namespace {

// A process id that no process has now: a child that has ended and been waited for.
pid_t gone_pid() {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and stdio flushing that the child inherited from the test
  // program.
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  // Waiting comes first because an ended child keeps its process id until it is collected.
  return pid;
}

// The temporary copies a station killed in the middle of a write left beside the file
// are removed at the next write there; a live process's, and names not ours, stay.
TEST_F(FilesTest, StaleTemporaryFilesGoAtTheNextWrite) {
  const std::string dead = std::to_string(gone_pid());
  const std::string alive = std::to_string(::getppid());
  const std::vector<std::string> gone = {".velktmp." + dead + ".0", ".velktmp." + dead + ".12"};
  // Each name breaks one condition for removal: a live process, a process part that is no number,
  // a letter after the counter, and no leading dot.
  const std::vector<std::string> kept = {".velktmp." + alive + ".0", ".velktmp.x.0",
                                         ".velktmp." + dead + ".1b", "velktmp." + dead + ".0"};
  // A copy just written by a process this host does not know (another station sharing the
  // folder) stays.
  const std::string fresh = ".velktmp." + dead + ".3";
  write_file("c/" + fresh, "another station's copy, being written");
  // Two hours back, so the files in kept cannot owe their survival to being recent.
  const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  for (const auto& n : gone) {
    write_file("c/" + n, "half a constants file");
    std::filesystem::last_write_time(at("c/" + n), hour_ago);
  }
  for (const auto& n : kept) {
    write_file("c/" + n, "not ours to remove");
    std::filesystem::last_write_time(at("c/" + n), hour_ago);
  }
  std::filesystem::create_directories(at("c/.velktmp." + dead + ".7"));

  ReplaceFile out;
  ASSERT_TRUE(out.open("c:/consts.dat"));
  std::fputs("5:1.25\n", out.stream());
  // The checks follow the commit, so they hold wherever between open and commit the removal takes
  // place.
  ASSERT_TRUE(out.commit());
  for (const auto& n : gone) EXPECT_FALSE(std::filesystem::exists(at("c/" + n))) << n;
  for (const auto& n : kept) EXPECT_TRUE(std::filesystem::exists(at("c/" + n))) << n;
  EXPECT_TRUE(std::filesystem::exists(at("c/" + fresh))) << "touched within the hour";
  EXPECT_TRUE(std::filesystem::is_directory(at("c/.velktmp." + dead + ".7")))
      << "only regular files are removed";
  EXPECT_TRUE(std::filesystem::exists(at("c/consts.dat")));
}

}  // namespace
