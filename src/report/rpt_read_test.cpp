// Record recognition: complete and incomplete sequences, records out of place, the date
// filter, unrecognised lines and the cut sizes of the copied fields.
#include "report/rpt_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "report/rpt_file.h"
#include "report/rpt_print.h"
#include "report/rpt_test_util.h"

namespace {

// A complete sequence from SH to SF with a single test. The same date goes into all four dated
// records and the same status into TF and SF; the one step passes even when the status is a
// failure.
std::string seq(const std::string& date, const std::string& test, const std::string& status) {
  return sh(date) + "TH;" + test + ";" + date + "\n" + step('P', 1) + "TF;" + status + ";2;" +
         date + "\n" + "SF;" + status + ";" + date + "\n";
}

// The test names reported, in order.
std::vector<std::string> tests_in(const std::string& out) {
  std::vector<std::string> names;
  // Reads the names back from the printed test heads, so a test counts only if it got through the
  // filters and its sequence was completed. The label is 25 characters long, and the name follows
  // it.
  for (const auto& page : pages_of(out))
    for (const std::string& l : page)
      if (l.rfind("       Test Name:        ", 0) == 0) names.push_back(l.substr(25));
  return names;
}

// Tests are printed only from sf_line, so a sequence cut off by a new SH or by the end of the file
// leaves no trace in the output.
TEST(ReportLines, OnlyCompleteSequencesAreReported) {
  struct Case {
    const char* what;
    std::string log;
    std::vector<std::string> tests;
  } cases[] = {
      {"two complete and a third without SF",
       seq("11/04/88 1", "A", "1:PASS") + seq("11/04/88 2", "B", "1:PASS") +
           sh() + "TH;C;x\n" + step('P', 1) + "TF;1:PASS;2;x\n",
       {"A", "B"}},
      {"an SH without SF is dropped at the next SH",
       sh() + "TH;LOST;x\n" + step('F', 1) + seq("11/04/88 2", "B", "1:PASS"),
       {"B"}},
      {"records before any SH are passed over",
       "TH;ORPHAN;x\n" + step('P', 1) + "TF;1:PASS;2;x\nSF;1:PASS;x\n" +
           seq("11/04/88 1", "A", "0:FAIL"),
       {"A"}},
      {"records after an SF belong to no sequence",
       seq("11/04/88 1", "A", "1:PASS") + "TH;AFTER;x\n" + step('P', 1) + "SF;1:PASS;x\n",
       {"A"}},
      {"D and TF before the first TH are passed over",
       sh() + step('F', 9) + "TF;0:X;2;x\nTH;A;x\nTF;1:PASS;2;x\nSF;1:PASS;x\n", {"A"}},
  };
  for (const Case& c : cases) {
    RptRun r = report_text(c.log);
    // Records out of place are passed over quietly: they are still data-log records, so the result
    // stays 0 and reading goes on.
    EXPECT_EQ(r.result, 0) << c.what;
    EXPECT_EQ(tests_in(r.out), c.tests) << c.what;
  }
}

TEST(ReportLines, OutOfPlaceRecordsDoNotBecomeSteps) {
  RptRun r = report_text(sh() + step('F', 9, "EARLY") + "TH;A;x\n" + step('P', 1, "MINE") +
                         "TF;1:PASS;2;x\n" + step('P', 2, "LATE") + "SF;1:PASS;x\n");
  // EARLY comes while the sequence has no test to attach it to and is dropped. LATE is kept
  // because a TF only fills in the status and end time; it does not close the test.
  EXPECT_EQ(r.out.find("EARLY"), std::string::npos);
  EXPECT_NE(r.out.find("MINE"), std::string::npos);
  // A step after its test's TF still belongs to the most recent test.
  EXPECT_NE(r.out.find("LATE"), std::string::npos);
}

TEST(ReportLines, DateFilter) {
  // The cut-off run checks how a skip ends. Under 01/05/88 it is skipped along with its junk line,
  // and as no SF follows, only the SH of JAN5C can end the skip; otherwise that run would be lost
  // too.
  std::string log = seq("01/05/88 090000", "JAN5", "1:PASS") +
                    seq("01/06/88 090000", "JAN6", "1:PASS") +
                    seq("01/05/88 100000", "JAN5B", "0:FAIL") +
                    // cut off without SF on another date, then a run on the wanted date
                    sh("02/01/88 080000") + "TH;CUT;x\n" + "I;junk in a skipped run\n" +
                    seq("01/05/88 110000", "JAN5C", "1:PASS");
  struct Case {
    const char* filter;
    std::vector<std::string> tests;
  } cases[] = {
      {"", {"JAN5", "JAN6", "JAN5B", "JAN5C"}},
      {"01/05/88", {"JAN5", "JAN5B", "JAN5C"}},
      {"01/06/88", {"JAN6"}},
      {"12/31/99", {}},
  };
  for (const Case& c : cases) {
    RptOptions o;
    o.date_filter = c.filter;
    RptRun r = report_text(log, o);
    // Unfiltered, the junk line of the cut-off run is read and stops the report.
    EXPECT_EQ(r.result, *c.filter ? 0 : -1) << c.filter;
    // With no filter the report stops at the junk line, before JAN5C is read, so the names listed
    // for that case are not compared.
    if (*c.filter) {
      EXPECT_EQ(tests_in(r.out), c.tests) << c.filter;
    }
  }
}

// The date is the text up to the first blank and must equal the filter exactly. 01/05/88 without a
// time matches, 01/05/880 does not, and 1/5/88 is not padded to fit. An empty date matches no
// filter that is set.
TEST(ReportLines, DateFilterComparesTheDateOfTheShField) {
  struct Case {
    const char* sh_date;
    bool reported;
  } cases[] = {
      {"01/05/88 090000", true}, {"01/05/88", true},   {"01/05/88  0900", true},
      {"01/05/880 0900", false}, {"1/5/88 0900", false}, {"", false},
  };
  for (const Case& c : cases) {
    RptOptions o;
    o.date_filter = "01/05/88";
    RptRun r = report_text(seq(c.sh_date, "T", "1:PASS"), o);
    EXPECT_EQ(tests_in(r.out).size(), c.reported ? 1u : 0u) << c.sh_date;
  }
}

TEST(ReportLines, UnrecognisedLineStopsTheReport) {
  // Tags count only at the start of the line, in capitals and with their semicolon, so "SH" and "
  // D;P" are both refused, as is an empty line.
  for (const char* bad : {"I;58604", "", "sh;lower", "SH", "D", " D;P", "TFX;a"}) {
    std::string log = seq("11/04/88 1", "FIRST", "1:PASS") + sh() + "TH;SECOND;x\n" + bad +
                      "\n" + "SF;1:PASS;x\n" + seq("11/04/88 3", "THIRD", "1:PASS");
    RptRun r = report_text(log);
    EXPECT_EQ(r.result, -1) << bad;
    // FIRST was printed at its own SF. SECOND was still held in memory when the bad line came, and
    // THIRD is not read at all, so the message is the last thing in the output.
    EXPECT_EQ(tests_in(r.out), std::vector<std::string>{"FIRST"}) << bad;
    std::string tail = std::string("\nUnrecognized line in file T.DLF:\n\t<") + bad +
                       ">\n\nAre you sure this is a data log file?\n\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << bad;
  }
}

TEST(ReportLines, FieldsAreCutToTheirSizes) {
  std::string name40(40, 'N');
  std::string log =
      std::string("SH;INSTRUMENT-XYZ;SERIAL-NUMBER;SEQUENCE-NAME-OF-30-CHARACTERS;r;t;e;STATION-NAME;;"
      "USER-NAME-LONG;11/04/88 132514 extra\n") +
      "TH;" + name40 + ";11/04/88 1325201\n" + "TF;0:X;2;11/04/88 1326112\n" +
      "SF;" + std::string(70, 'S') + ";11/04/88 1327003 more\n";
  // The sizes given to copy_cut are one more than the characters kept: 12 leaves the 11 of
  // INSTRUMENT-, and 8 leaves the 7 of SERIAL-.
  RptRun r = report_text(log);
  std::vector<std::string> p = pages_of(r.out)[0];
  ASSERT_GE(p.size(), 13u);
  EXPECT_EQ(p[2], "Instrument:    INSTRUMENT-    \tStart Date/Time:    11/04/88 13:25:14");
  EXPECT_EQ(p[3], "Serial Number: SERIAL-        \tEnd Date/Time:      11/04/88 13:27:00");
  // The name keeps 20 characters, more than its 15-wide column. The column pads but does not cut,
  // so the tab follows at once.
  EXPECT_EQ(p[4], "Sequence Name: SEQUENCE-NAME-OF-30-\tSequence Pass/Fail: FAIL");
  EXPECT_EQ(p[5], "VELK Station:  STATION-NA     \tUser:               USER-NAME-");
  EXPECT_EQ(p[9], "       Test Name:        " + name40.substr(0, 31));
  EXPECT_EQ(p[10], "       Start Date/Time:  11/04/88 13:25:20");
  EXPECT_EQ(p[11], "       End Date/Time:    11/04/88 13:26:11");
}

TEST(ReportLines, MissingFieldsAreEmpty) {
  // The escape \x3b is a semicolon and ends before T, which is no hex digit, so the record reads
  // TH;T. Each record stops short of its later fields, which must print as nothing.
  RptRun r = report_text("SH;58604\nTH\x3bT\nTF;1:PASS\nSF;1:PASS\n");
  std::vector<std::string> p = pages_of(r.out)[0];
  ASSERT_EQ(p.size(), 14u);
  EXPECT_EQ(p[2], "Instrument:    58604          \tStart Date/Time:    ");
  EXPECT_EQ(p[3], "Serial Number:                \tEnd Date/Time:      ");
  EXPECT_EQ(p[4], "Sequence Name:                \tSequence Pass/Fail: PASS");
  EXPECT_EQ(p[11], "       End Date/Time:    ");
  EXPECT_EQ(p[12], "       Test Exit Status: 1:PASS");
}

// Without a TF the status stays empty, and an empty status is not a pass, so the test must survive
// a report of failures only.
TEST(ReportLines, TestWithoutTfCountsAsFailed) {
  RptOptions only_failed;
  only_failed.show_passed = false;
  RptRun r = report_text(sh() + "TH;NOTF;11/04/88 132520\n" + step('F', 1) + "SF;0:FAIL;x\n",
                         only_failed);
  std::vector<std::string> p = pages_of(r.out)[0];
  ASSERT_GE(p.size(), 13u);
  EXPECT_EQ(p[9], "       Test Name:        NOTF");
  EXPECT_EQ(p[11], "       End Date/Time:    ");
  EXPECT_EQ(p[12], "       Test Exit Status: ");
}

// Makes a data log of `runs` runs on the fly, never holding more than one record.
class GeneratedLog : public RptSource {
 public:
  GeneratedLog(int runs, int steps) : runs_(runs), steps_(steps) {}
  // Fills the buffer across record borders. A record that does not fit is left partly in pending_
  // and continued by the next call, so a return of 0 for a non-empty buffer comes only after the
  // last run.
  std::size_t read(char* p, std::size_t n) override {
    std::size_t k = 0;
    while (k < n) {
      if (pending_.empty() && !next_record()) break;
      std::size_t m = pending_.copy(p + k, n - k);
      pending_.erase(0, m);
      k += m;
    }
    return k;
  }

 private:
  // line_ is the position within a run: 0 is SH, 1 is TH, then the steps, TF and SF. With 500
  // steps the D lines are 2 to 501, TF is 502 and SF is 503.
  bool next_record() {
    if (run_ == runs_) return false;
    if (line_ == 0) {
      pending_ = sh();
    } else if (line_ == 1) {
      pending_ = "TH;T;11/04/88 132520\n";
    } else if (line_ < steps_ + 2) {
      pending_ = step(line_ % 5 ? 'P' : 'F', line_);
    } else if (line_ == steps_ + 2) {
      pending_ = "TF;0:FAIL;2;11/04/88 132611\n";
    } else {
      pending_ = "SF;0:FAIL;11/04/88 132700\n";
      // Returns early so that the increment below does not run; the next run has to start at 0
      // with its SH.
      line_ = 0;
      ++run_;
      return true;
    }
    ++line_;
    return true;
  }
  int runs_, steps_;
  int run_ = 0, line_ = 0;
  std::string pending_;
};

TEST(ReportLines, MemoryFollowsTheLargestSequenceNotTheInput) {
  struct Case {
    int runs;
    int steps;
  } cases[] = {{1, 500}, {2000, 500}};
  std::size_t capacity[2];
  for (int i = 0; i < 2; ++i) {
    rpt_reset();
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    // The long case prints a million step lines of 81 characters; sending them to /dev/null keeps
    // the collected report out of the test's memory.
    rpt_state().out.attach(null);
    GeneratedLog log(cases[i].runs, cases[i].steps);
    RptLineReader reader(log);
    EXPECT_EQ(report_lines("GEN.DLF", reader), 0);
    capacity[i] = rpt_state().seq.steps.capacity();
    EXPECT_EQ(rpt_state().seq.steps.size(), 0u) << "released at the SF line";
    // Detaches the output from the descriptor before it is closed.
    rpt_state().out.attach(RptOut::kCollect);
    close(null);
  }
  EXPECT_GE(capacity[0], 500 * kRptStepLine);
  // Clearing the steps empties the buffer but keeps its capacity, so 2000 runs of equal size must
  // need no more room than one. Growth here would mean that steps pile up from run to run.
  EXPECT_EQ(capacity[1], capacity[0]);
}

// A file that cannot be read gives a line in the report and the result 0, not the -1 of an
// unrecognised line. A directory is treated just like a missing path.
TEST(ReportFile, UnreadableFilesAreReportedInTheOutput) {
  rpt_reset();
  EXPECT_EQ(report_file("/nonexistent/dir/X.DLF"), 0);
  EXPECT_EQ(report_file("/"), 0);
  rpt_state().out.flush();
  EXPECT_EQ(rpt_state().out.captured(),
            "velkrpt: Couldn't open file: /nonexistent/dir/X.DLF\n"
            "velkrpt: Couldn't open file: /\n");
}

}  // namespace
