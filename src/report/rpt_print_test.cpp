// Report layout: headers, step columns, status pieces, pagination and the filters.
#include "report/rpt_print.h"

#include <gtest/gtest.h>

#include "report/rpt_test_util.h"

namespace {

using Page = std::vector<std::string>;

// Builds one test's records from TH to TF, with no SH or SF: the caller must wrap them in both, or
// nothing is reported. All steps carry verdict P, whatever the status says. With steps 0 no D line
// is written, so has_steps stays false and the test prints without a column heading.
std::string test_with_steps(const std::string& name, int steps, const std::string& status) {
  std::string s = "TH;" + name + ";11/04/88 132520\n";
  for (int i = 1; i <= steps; ++i) s += step('P', i);
  return s + "TF;" + status + ";2.1;11/04/88 132611\n";
}

TEST(PrintSequence, HeaderBlocksAndStepColumns) {
  // The D fields are not in column order: 5.01, the measured value, is field 3 and the low limit
  // 4.95 is field 5, yet the report prints Low first. Swapped columns would show up here.
  std::string log = sh() + "TH;FRNT_PNL_CAL;11/04/88 132520\n" +
                    "D;P;1;5.01;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;\n" +
                    "D;F;2;0.512;Volts;0.495;Volts;0.505;Volts;0.5V Sqwave;;\n" +
                    "TF;0:DUT ERROR-> FAILED TEST;2.1;11/04/88 132611\n" +
                    "SF;0:FAIL;11/04/88 132700\n";
  RptRun r = report_text(log);
  EXPECT_EQ(r.result, 0);
  // Compares the whole output, so a stray blank or line end anywhere fails. The sequence status
  // 0:FAIL is reduced to FAIL, while the test's exit status is printed as it was logged.
  EXPECT_EQ(r.out,
            "\n\n"
            "Instrument:    58604          \tStart Date/Time:    11/04/88 13:25:14\n"
            "Serial Number: B010123        \tEnd Date/Time:      11/04/88 13:27:00\n"
            "Sequence Name: 58604.cal      \tSequence Pass/Fail: FAIL\n"
            "VELK Station:  PC             \tUser:               QA1\n"
            "\n" + std::string(80, '=') + "\n\n"
            "       Test Name:        FRNT_PNL_CAL\n"
            "       Start Date/Time:  11/04/88 13:25:20\n"
            "       End Date/Time:    11/04/88 13:26:11\n"
            "       Test Exit Status: 0:DUT ERROR-> FAILED TEST\n"
            "\n"
            "       Step Description           Low        Measured        Hi       Units Fail\n"
            "----------------------------- ------------ ------------ ------------ ------ ----\n"
            "5V Sqwave                             4.95         5.01         5.05  Volts PASS\n"
            "0.5V Sqwave                          0.495        0.512        0.505  Volts FAIL\n");
}

TEST(PrintStep, NormalAndWideCuts) {
  const std::string desc35 = "Thirty-five character description..";
  ASSERT_EQ(desc35.size(), 35u);
  // Semicolons after the description start fields 10 and up. step_fields stops after field 9, so
  // none of this tail may reach the printed line.
  std::string d = "D;F;7;1.2345678e-009;Seconds;-1.0000000e-009;s;1.0000000e-009;s;" + desc35 +
                  ";misc;with;semicolons";
  // Text is cut at the column width and numbers are not reformatted. In 12 characters
  // -1.0000000e-009 becomes -1.0000000e-, while the wide layout's 16 hold all 15 characters plus
  // one blank of padding. Wide pays for this with a description of 20 instead of 29 and a
  // one-letter result.
  struct Case {
    bool wide;
    const char* line;
  } cases[] = {
      {false,
       "Thirty-five character descrip -1.0000000e- 1.2345678e-0 1.0000000e-0 Second FAIL\n"},
      {true,
       "Thirty-five characte  -1.0000000e-009   1.2345678e-009   1.0000000e-009 Second F\n"},
  };
  for (const Case& c : cases) {
    rpt_reset();
    rpt_state().options.wide_fp = c.wide;
    print_step(d);
    rpt_state().out.flush();
    EXPECT_EQ(rpt_state().out.captured(), c.line);
  }
}

// Missing fields leave their columns blank, but the line keeps its full length: 29 + 3 * 13 + 8 =
// 76 blanks, then four letters and the line end make 81. "D;" has no verdict character at all and
// so counts as failed.
TEST(PrintStep, ShortLinesPrintEmptyColumns) {
  rpt_reset();
  print_step("D;P");
  print_step("D;");
  rpt_state().out.flush();
  EXPECT_EQ(rpt_state().out.captured(),
            std::string(29 + 3 * 13 + 8, ' ') + "PASS\n" + std::string(29 + 3 * 13 + 8, ' ') +
                "FAIL\n");
}

TEST(PrintTestHead, StatusInPiecesOfFifty) {
  std::string status;
  for (int i = 0; i < 130; ++i) status += static_cast<char>('A' + i % 26);
  const std::string indent(25, ' ');
  // Lengths on both sides of the piece size: exactly 50 must not add an empty continuation line,
  // and 51 puts a single character on one. An empty status still prints its label line.
  struct Case {
    std::size_t length;
    std::vector<std::string> lines;  // the status lines of the test head
  } cases[] = {
      {0, {"       Test Exit Status: "}},
      {50, {"       Test Exit Status: " + status.substr(0, 50)}},
      {51, {"       Test Exit Status: " + status.substr(0, 50), indent + status.substr(50, 1)}},
      {120,
       {"       Test Exit Status: " + status.substr(0, 50), indent + status.substr(50, 50),
        indent + status.substr(100, 20)}},
      // longer than the station writes: cut to 120
      {130,
       {"       Test Exit Status: " + status.substr(0, 50), indent + status.substr(50, 50),
        indent + status.substr(100, 20)}},
  };
  for (const Case& c : cases) {
    RptRun r = report_text(sh() + test_with_steps("T", 0, status.substr(0, c.length)) +
                           "SF;0:FAIL;11/04/88 132700\n");
    Page p = pages_of(r.out)[0];
    // Twelve lines precede the status: 2 empty ones, 4 of the sequence head and 6 of the test
    // head. The closing empty line makes 13, and the test has no steps, so no heading follows. The
    // last check ties the counter in page.lines to the lines really printed.
    ASSERT_EQ(p.size(), 13 + c.lines.size()) << c.length;
    EXPECT_EQ(Page(p.begin() + 12, p.end() - 1), c.lines) << c.length;
    EXPECT_EQ(p.back(), "") << c.length;
    EXPECT_EQ(rpt_state().page.lines, static_cast<int>(p.size())) << c.length;
  }
}

TEST(Pagination, StepLinesFillPagesOfSixtyThree) {
  // A page opens with 2 empty lines, the sequence head (4), the test head (8) and the column
  // heading (2): 16 lines, so 47 steps fill it to exactly 63.
  struct Case {
    // A continuation page loses 2 lines to its opening blanks and holds 61 steps, so 47 + 61 = 108
    // steps fill two pages exactly. One step more gives a third page of 2 + 1 = 3 lines. A full
    // last page must not open another.
    int steps;
    std::vector<std::size_t> page_sizes;
  } cases[] = {
      {46, {62}}, {47, {63}}, {48, {63, 3}}, {47 + 61, {63, 63}}, {47 + 62, {63, 63, 3}},
  };
  for (const Case& c : cases) {
    RptRun r = report_text(sh() + test_with_steps("T", c.steps, "1:PASS") + "SF;1:PASS;x\n");
    std::vector<Page> pages = pages_of(r.out);
    std::vector<std::size_t> sizes;
    for (const Page& p : pages) sizes.push_back(p.size());
    EXPECT_EQ(sizes, c.page_sizes) << c.steps;
    for (std::size_t i = 1; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i][0], "");
      EXPECT_EQ(pages[i][1], "");
      EXPECT_NE(pages[i][2].find("PASS"), std::string::npos) << "no heading is repeated";
    }
  }
}

TEST(Pagination, BlocksThatWouldNotFitMoveToTheNextPage) {
  // After a first test of k steps the page holds 16 + k lines. The next test head needs 7
  // lines and its closing empty line 1 more; the column heading needs 3.
  const std::string heading =
      "       Step Description           Low        Measured        Hi       Units Fail";
  const std::string rule(80, '=');
  const std::string dashes =
      "----------------------------- ------------ ------------ ------------ ------ ----";
  const std::string pad(8, ' ');
  const std::string step_line = "Step" + std::string(25, ' ') + " " + pad + "4.95 " + pad +
                                "5.01 " + pad + "5.05  Volts PASS";
  // Worked through for 37 steps: 16 + 37 = 53 lines, the head and its closing line bring 61, and
  // 61 + 3 is past 63, so the heading moves. The heading is only 2 lines long; the third one asked
  // for keeps room for a step below it. With 36 steps the same sum is 60 + 3 = 63 and everything
  // stays.
  struct Case {
    int first_steps;
    std::size_t first_page;
    std::string page2_line3, page2_line4;  // first printed lines of page 2
  } cases[] = {
      {36, 63, step_line, step_line},  // the second test's first step ends page 1 exactly
      {37, 61, heading, dashes},       // heading and a step would cross line 63: they move
      {40, 63, "", heading},      // head fits to line 63; only its closing empty line moves
      {41, 57, "", rule},         // the head would cross line 63: the whole block moves
  };
  for (const Case& c : cases) {
    std::string log = sh() + test_with_steps("ONE", c.first_steps, "1:PASS") +
                      test_with_steps("TWO", 3, "1:PASS") + "SF;1:PASS;x\n";
    std::vector<Page> pages = pages_of(report_text(log).out);
    ASSERT_EQ(pages.size(), 2u) << c.first_steps;
    EXPECT_EQ(pages[0].size(), c.first_page) << c.first_steps;
    EXPECT_EQ(pages[1][2], c.page2_line3) << c.first_steps;
    EXPECT_EQ(pages[1][3], c.page2_line4) << c.first_steps;
    for (const Page& p : pages) EXPECT_LE(p.size(), 63u);
  }
}

TEST(Pagination, EverySequenceOnANewPageWithoutEmptyPages) {
  std::string log = sh() + test_with_steps("A", 47, "1:PASS") + "SF;1:PASS;x\n" + sh() +
                    test_with_steps("B", 1, "1:PASS") + "SF;1:PASS;x\n";
  RptRun r = report_text(log);
  std::vector<Page> pages = pages_of(r.out);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].size(), 63u);
  EXPECT_EQ(pages[1][2].substr(0, 15), "Instrument:    ");
  EXPECT_EQ(r.out.substr(0, 3), "\n\nI") << "no form feed before the first page";
}

TEST(Filters, TestsAndStepsByVerdict) {
  // BAD mixes verdicts, and its lower-case p counts as failed. ALLSTEPSOK failed although its only
  // step passed: with passed steps hidden it still gets a heading, because d_line sets has_steps
  // before it filters. NOTF has no status and so counts as failed. NOTF and NOSTEPS have no D
  // lines and print no heading.
  std::string log = sh() + "TH;GOOD;x\n" + step('P', 1, "g1") + "TF;1:PASS;2;x\n" +
                    "TH;BAD;x\n" + step('P', 1, "b1") + step('F', 2, "b2") + step('p', 3, "b3") +
                    "TF;0:FAIL;2;x\n" + "TH;ALLSTEPSOK;x\n" + step('P', 1, "o1") +
                    "TF;0:ERR;2;x\n" + "TH;NOTF;x\n" + "TH;NOSTEPS;x\nTF;PASS;2;x\n" +
                    "SF;1:PASS;x\n";
  struct Case {
    bool passed, failed;
    std::vector<std::string> tests;
    std::vector<std::string> steps;
    int headings;
  } cases[] = {
      {true, true, {"GOOD", "BAD", "ALLSTEPSOK", "NOTF", "NOSTEPS"}, {"g1", "b1", "b2", "b3", "o1"}, 3},
      {false, true, {"BAD", "ALLSTEPSOK", "NOTF"}, {"b2", "b3"}, 2},
      {true, false, {"GOOD", "NOSTEPS"}, {"g1"}, 1},
  };
  for (const Case& c : cases) {
    RptOptions o;
    o.show_passed = c.passed;
    o.show_failed = c.failed;
    std::vector<std::string> tests, steps;
    int headings = 0;
    std::vector<Page> pages = pages_of(report_text(log, o).out);
    // Only the first page is searched. The unfiltered report takes 57 of its 63 lines, so tests or
    // steps added to the log can spill over and go unseen.
    for (const std::string& l : pages[0]) {
      if (l.rfind("       Test Name:        ", 0) == 0) tests.push_back(l.substr(25));
      if (l.rfind("-----", 0) == 0) ++headings;
      // A step line is 80 characters without its line end, as are both rules and the column
      // heading; the first character tells them apart. Step descriptions here must therefore not
      // begin with a blank, '-' or '='.
      if (l.size() == 80 && l[0] != '-' && l[0] != '=' && l[0] != ' ')
        steps.push_back(l.substr(0, l.find(' ')));
    }
    EXPECT_EQ(tests, c.tests);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(headings, c.headings);
  }
}

TEST(PassRules, ExactStatusesOnly) {
  for (const char* s : {"1:PASS", "PASS"}) EXPECT_TRUE(status_passed(s)) << s;
  // The match is on the whole status, so even a trailing blank or a longer word such as PASSED
  // fails.
  for (const char* s : {"", "1:PASS ", "1:pass", "0:FAIL", "2:OPERATOR INTERRUPT", "PASSED"})
    EXPECT_FALSE(status_passed(s)) << s;
  EXPECT_TRUE(step_passed("D;P"));
  // Only the character right after "D;" decides, so PX passes and a blank before the P does not.
  EXPECT_TRUE(step_passed("D;PX;1"));
  EXPECT_FALSE(step_passed("D;p;1"));
  EXPECT_FALSE(step_passed("D;"));
  EXPECT_FALSE(step_passed("D; P"));
}

}  // namespace
