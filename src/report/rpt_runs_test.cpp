#include "report/rpt_runs.h"

#include <gtest/gtest.h>

namespace {

// One passed and one failed step, so that either verdict filter has something to drop. The second
// description holds a comma and quotes, which CSV must quote, and its last field holds a ';' that
// must not split it.
const char kRun[] =
    "SH;58604;B010123;58604.cal;2.0;CAL;1.7;PC;;QA1;11/04/88 132514\n"
    "TH;FRNT_PNL_CAL;11/04/88 132520\n"
    "D;P;1;5.01;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;\n"
    "D;F;2;0.512;Volts;0.495;Volts;0.505;Volts;0.5V, \"Sq\";a;b\n"
    "TF;0:DUT ERROR-> FAILED TEST;2.1;11/04/88 132611\n"
    "SF;0:FAIL;11/04/88 132700\n";

TEST(DlfRunScanner, AWholeRunWithItsFieldsAndOffsets) {
  DlfRunScanner s;
  // The base of 100 shows that offsets are places in the file, not in the text; the -1 leaves out
  // the literal's closing NUL.
  EXPECT_EQ(dlf_scan_text(s, kRun, 100), 100 + sizeof kRun - 1);
  std::vector<DlfRun> runs = s.take_runs();
  ASSERT_EQ(runs.size(), 1u);
  const DlfRun& r = runs[0];
  EXPECT_EQ(r.offset, 100u);
  EXPECT_EQ(r.end, 100 + sizeof kRun - 1);
  EXPECT_EQ(r.raw, kRun);
  EXPECT_EQ(r.sh[0], "58604");
  // The station revision is empty in the sample (";;") and must still take its place, or the user
  // would land in sh[7].
  EXPECT_EQ(r.sh[7], "");
  EXPECT_EQ(r.sh[8], "QA1");
  EXPECT_EQ(r.sh[9], "11/04/88 132514");
  EXPECT_EQ(r.status, "0:FAIL");
  EXPECT_FALSE(r.passed());
  ASSERT_EQ(r.tests.size(), 1u);
  const DlfTest& t = r.tests[0];
  EXPECT_EQ(t.name, "FRNT_PNL_CAL");
  EXPECT_EQ(t.revision, "2.1");
  EXPECT_EQ(t.end, "11/04/88 132611");
  ASSERT_EQ(t.steps.size(), 2u);
  // Nine fields are cut off first, so of the closing ";;" one ends the description and the other
  // is left as the text of the last field.
  EXPECT_EQ(t.steps[0].f[9], ";");
  EXPECT_EQ(t.steps[1].f[8], "0.5V, \"Sq\"");
  EXPECT_EQ(t.steps[1].f[9], "a;b");
  // The base plus the lengths of the SH, TH and first D lines, each with its "\n".
  EXPECT_EQ(t.steps[1].offset, 100u + 63 + 32 + 51);
  EXPECT_TRUE(s.take_problems().empty());
  EXPECT_FALSE(s.open());
}

TEST(DlfRunScanner, WhatIsNotWholeWaitsAndWhatIsBadIsPassedOver) {
  struct Case {
    const char* text;
    size_t runs;
    std::vector<std::string> problems;
    std::uint64_t resume;  // where the next scan starts
  };
  const Case cases[] = {
      // A torn last line (the station killed mid-write) is not read; the run stays open.
      {"SH;a;B0;f;1;CAL;1;PC;;U;01/01/26 000000\nTH;T;01/01/26 000001\nSF;1:PA", 0, {}, 0},
      // The same run once its SF line is whole.
      {"SH;a;B0;f;1;CAL;1;PC;;U;01/01/26 000000\nTH;T;01/01/26 000001\nSF;1:PASS;x\n", 1, {}, 73},
      // CR LF line ends.
      {"SH;a;B0;f;1;CAL;1;PC;;U;d\r\nSF;1:PASS;x\r\n", 1, {}, 40},
      // A line that is no record, and records outside a run.
      {"XX;1\nTH;T;d\nSH;a;B0;f;1;CAL;1;PC;;U;d\nSF;1:PASS;x\n",
       1,
       {"0: not a data-log record", "5: record outside a run"},
       50},
      // A run cut off by the next SH is given on as incomplete, and the next one after it.
      {"SH;a;B1;f;1;CAL;1;PC;;U;d\nTH;T;d\nSH;a;B2;f;1;CAL;1;PC;;U;d\nSF;0:FAIL;x\n",
       2,
       {"0: run without its SF line, cut off by the next SH (kept as incomplete)"},
       71},
      // A step before any test of its run.
      {"SH;a;B0;f;1;CAL;1;PC;;U;d\nD;P;1;;;;;;;x;\nSF;1:PASS;x\n",
       1,
       {"26: step before the run's first test"},
       53},
  };
  for (const Case& c : cases) {
    DlfRunScanner s;
    const std::uint64_t unread = dlf_scan_text(s, c.text, 0);
    EXPECT_EQ(s.take_runs().size(), c.runs) << c.text;
    std::vector<std::string> got;
    for (const DlfProblem& p : s.take_problems()) got.push_back(std::to_string(p.offset) + ": " + p.what);
    EXPECT_EQ(got, c.problems) << c.text;
    EXPECT_EQ(s.resume_offset(), c.resume) << c.text;
    EXPECT_LE(s.resume_offset(), unread) << c.text;
  }
}

}  // namespace
