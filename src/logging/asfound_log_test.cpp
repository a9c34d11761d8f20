// The as-found log beside the data log: its records tied to the data log's SH and TH
// lines by their byte offsets, the fields kept clean, and a torn last line cut back.
#include "logging/asfound_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "config/standards.h"
#include "logging/datalog.h"
#include "logging/log_fixture.h"
#include "platform/program_info.h"
#include "ui/current_error.h"

namespace {

// Runs the real data-log writer on files under a test root and compares the as-found log it leaves
// beside the data log. The tests call Logsh, Logth, Logtf and Logsf, which open the AFL, name its
// current test and close it, and call afl_step directly for the step records. Expected offsets are
// searched for in the finished data log, so the two files are checked against each other. The
// standards list and the current error are state shared with the writer, so tests set them before
// the call that reads them.
class AsFoundLogTest : public LogFixture {
 protected:
  // The standards list outlives a test, so it is emptied here; a leftover entry would add SU lines
  // to the next test's AFL.
  void TearDown() override {
    standards_reset();
    LogFixture::TearDown();
  }
  // getline also returns a last line that has no line end, so a missing final line end does not
  // show in this result.
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The byte offset of the first line of text beginning with prefix.
  static long offset_of(const std::string& text, const std::string& prefix, int nth = 0) {
    // nth counts from 0 and goes down only on a match, because && skips the decrement otherwise.
    // After a final line end, at equals the text size, which compare accepts.
    size_t at = 0;
    for (;;) {
      if (text.compare(at, prefix.size(), prefix) == 0 && nth-- == 0) return static_cast<long>(at);
      at = text.find('\n', at);
      if (at == std::string::npos) return -1;
      ++at;
    }
  }
};

TEST_F(AsFoundLogTest, RecordsTiedToTheRunsAndTestsOfTheDataLog) {
  // The earlier lines take 27 bytes and lack a line end, so the writer puts one at offset 27 and
  // the SH line starts at 28. That is the offset RH and SU must carry.
  set_ident("58604", "AF1");
  // An earlier run's lines (without a last line end) before this one's SH.
  write_file("orbvelk/AF1.DLF", "SH;old\nTH;OLD;x\nSF;1:PASS;x");
  Standard dmm{"VELKSTANDARD_1",           "DMM", "Maker", "Model 34", "SN123", "2027-06-30", "dmm",
               "MAKER,MODEL 34,SN123,1.0", "OK"};
  Standard ref{"VELKSTANDARD_2", "VOLTAGE REFERENCE", "Ma;ker", "VR-10", "44", "2027-02-01", "", "",
               "DUE-WARNED"};
  // Must be in place before the first Logth: that call writes the SH line and, through
  // afl_run_begin, the SU records.
  standards().list = {dmm, ref};
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("HOR_GAIN"), 0);
  ASSERT_EQ(data_header("$Revision: 2.0 $"), 0);
  EXPECT_EQ(afl_step("F;26;1900; ; ; ; ; ;INFO ONLY - CAL CONSTANT;", 0), 0);
  ASSERT_EQ(Logd("P;26;2000; ; ; ; ; ;INFO ONLY - CAL CONSTANT;"), 0);
  EXPECT_EQ(afl_step("P;26;2000; ; ; ; ; ;INFO ONLY - CAL CONSTANT;", 'A'), 0);
  ASSERT_EQ(Logtf(1), 0);
  EXPECT_EQ(afl_step("P;1;1;V;0;V;2;V;after the test;", 0), 0);  // no test open: nothing
  ASSERT_EQ(Logth("LINE_TRIG"), 0);
  // The ';' inside the last step field stays in the record, while the tab is written as '?'.
  EXPECT_EQ(afl_step("P;3;83.50;%;0;%;100;%;Line trigger;a;b\tc", 0), 0);
  EXPECT_EQ(afl_step("P;3;83.50;%;0;%;100;%;Line trigger;a;b\tc", 'N'), 0);
  // A refused step leaves no record, which the exact list of seven lines below confirms.
  EXPECT_EQ(afl_step("P;3;short", 'N'), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> MISSING FIELD (BAD DELIMITER)");
  ASSERT_EQ(Logtf(1), 0);
  ASSERT_EQ(Logsf(1), 0);

  const std::string dlf = read_file("orbvelk/AF1.DLF");
  const std::string sh = std::to_string(offset_of(dlf, "SH;58604;"));
  const std::string th1 = std::to_string(offset_of(dlf, "TH;HOR_GAIN;"));
  const std::string th2 = std::to_string(offset_of(dlf, "TH;LINE_TRIG;"));
  const std::vector<std::string> d = lines_of(dlf);
  // Index 3, since the earlier run's three lines come first.
  const std::string sh_line = d[3];
  const std::string date = sh_line.substr(sh_line.find_last_of(';') + 1);
  const std::vector<std::string> want = {
      "RH;" + sh + ";" + date + ";" + station_name() + ";" + plat::program_version(),
      "SU;" + sh + ";DMM;Maker;Model 34;SN123;2027-06-30;MAKER,MODEL 34,SN123,1.0;OK",
      "SU;" + sh + ";VOLTAGE REFERENCE;Ma?ker;VR-10;44;2027-02-01;;DUE-WARNED",
      "AF;" + th1 + ";HOR_GAIN;F;26;1900; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
      "AL;" + th1 + ";HOR_GAIN;A;P;26;2000; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
      "AF;" + th2 + ";LINE_TRIG;P;3;83.50;%;0;%;100;%;Line trigger;a;b?c",
      "AL;" + th2 + ";LINE_TRIG;N;P;3;83.50;%;0;%;100;%;Line trigger;a;b?c",
  };
  EXPECT_EQ(lines_of(read_file("orbvelk/AF1.AFL")), want);
  EXPECT_EQ(date.size(), 15u);
}

TEST_F(AsFoundLogTest, ATornLastLineIsCutBackBeforeTheNextRun) {
  set_ident("58604", "AF2");
  const std::string whole = "RH;0;12/22/26 100000;S;2.19\nAF;70;T;P;1;1;V;0;V;2;V;x;\n";
  const struct {
    const char* tail;
    const char* kept;
  } cases[] = {
      {"AL;70;T;A;P;1;1;V;0;V;2", ""},  // torn mid-record
      {"", ""},                         // whole
      {"RH;0;12/22", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    write_file("orbvelk/AF2.AFL", whole + c.tail);
    // Logsh leaves the AFL alone; the cut happens in Logth, when the SH line goes out and the AFL
    // is opened.
    ASSERT_EQ(Logsh(), 0);
    ASSERT_EQ(Logth("T"), 0);
    ASSERT_EQ(Logsf(1), 0);
    const std::string afl = read_file("orbvelk/AF2.AFL");
    ASSERT_EQ(afl.compare(0, whole.size(), whole), 0) << afl;
    EXPECT_EQ(afl.substr(whole.size(), 3), "RH;") << afl;
    EXPECT_EQ(afl.back(), '\n');
    // Two kept lines plus one RH: this run lists no standards and calls no afl_step.
    EXPECT_EQ(lines_of(afl).size(), 3u) << afl;
  }
  // A file of one torn line only is emptied.
  write_file("orbvelk/AF2.AFL", "RH;0;12/2");
  // Opened for reading and writing, as the cut has to look at the bytes and shorten the file.
  const int fd = ::open(at("orbvelk/AF2.AFL").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(afl_cut_torn_tail(fd));
  ::close(fd);
  EXPECT_EQ(read_file("orbvelk/AF2.AFL"), "");
}

TEST_F(AsFoundLogTest, AWriteFailureIsShownAndNeverFailsTheDataLog) {
  set_ident("58604", "AF3");
  // A directory where the AFL would be: it cannot be opened.
  ASSERT_EQ(::mkdir(at("orbvelk/AF3.AFL").c_str(), 0777), 0);
  std::string shown;
  // Collects each screen and pushes a line end to answer the error display.
  terminal_->set_idle_handler([&](plat::FakeTerminal& t) {
    shown += screen_text();
    t.push_text("\n");
  });
  set_error_text("EARLIER ERROR");
  ASSERT_EQ(Logsh(), 0);
  // The AFL open fails inside this call, yet the TH record is written and the result stays 0.
  EXPECT_EQ(Logth("T"), 0);
  EXPECT_NE(shown.find("LOG ERROR-> CAN'T OPEN AS-FOUND LOG FILE"), std::string::npos) << shown;
  EXPECT_EQ(error_text(), "EARLIER ERROR");
  EXPECT_EQ(afl_step("P;1;1;V;0;V;2;V;x;", 0), 0);  // no AFL open: nothing to write
  ASSERT_EQ(Logd("P;1;1;V;0;V;2;V;x;"), 0);
  ASSERT_EQ(Logsf(1), 0);
  EXPECT_NE(read_file("orbvelk/AF3.DLF").find("D;P;1;1;V;0;V;2;V;x;\n"), std::string::npos);
}

TEST(AsFoundLogNames, PathAndFields) {
  EXPECT_EQ(afl_path_for("/r/orbvelk/B012345.DLF"), "/r/orbvelk/B012345.AFL");
  EXPECT_EQ(afl_path_for("/r/orbvelk/b012345.dlf"), "/r/orbvelk/b012345.afl");
  // An extension in mixed case gets the upper-case form.
  EXPECT_EQ(afl_path_for("/r/orbvelk/b012345.Dlf"), "/r/orbvelk/b012345.AFL");
  EXPECT_EQ(afl_path_for("/r/tempdata"), "/r/tempdata.AFL");
  // The literal is split because a hex escape takes every hex digit after it: "\x7fd" would be
  // read as one character.
  EXPECT_EQ(afl_field("a;b\nc\x7f"
                      "d"),
            "a?b?c?d");
}

}  // namespace
