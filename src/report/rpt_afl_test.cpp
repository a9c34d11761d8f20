#include "report/rpt_afl.h"

#include <gtest/gtest.h>

namespace {

TEST(AflParse, RecordsAndTheirFaults) {
  struct Case {
    const char* line;
    bool ok;
    const char* what;  // the record's first text, or the reason it was refused
  };
  const Case cases[] = {
      {"RH;0;12/24/126 080000;BENCH-3;1.4.0", true, "12/24/126 080000"},
      {"RH;0;12/24/126 080000;BENCH-3", false, "RH record with 3 fields, not 4"},
      {"RH;0;12/24/126 080000;BENCH-3;1.4.0;x", false, "RH record with 5 fields, not 4"},
      {"RH;x1;12/24/126 080000;BENCH-3;1.4.0", false, "offset x1 is not a number"},
      {"RH;;12/24/126 080000;BENCH-3;1.4.0", false, "offset  is not a number"},
      {"SU;0;DMM;Maker;Model 34;SN123;2027-06-30;MAKER,34,SN123,1.0;OK", true, "DMM"},
      {"SU;0;DMM;Maker;Model 34;SN123;2027-06-30;OK", false, "SU record with 7 fields, not 8"},
      {"AF;63;HOR_GAIN;F;1;1.06;div;0.98;div;1.02;div;Gain;", true, "HOR_GAIN"},
      {"AF;63;HOR_GAIN;F;1;1.06;div;0.98;div;1.02;div;Gain", false,
       "AF record with 11 fields, not 12"},
      {"AL;63;HOR_GAIN;A;P;1;1.00;div;0.98;div;1.02;div;Gain;", true, "HOR_GAIN"},
      {"AL;63;HOR_GAIN;Y;P;1;1.00;div;0.98;div;1.02;div;Gain;", false, "adjusted is Y, not A or N"},
      {"D;P;1;1.00;div;0.98;div;1.02;div;Gain;", false, "not an as-found record"},
      {"RHX;0;a;b;c", false, "not an as-found record"},
      {"", false, "not an as-found record"},
  };
  for (const Case& c : cases) {
    std::string why;
    const std::optional<AflRecord> r = afl_parse(c.line, &why);
    ASSERT_EQ(r.has_value(), c.ok) << c.line << ": " << why;
    EXPECT_EQ(c.ok ? r->text[0] : why, c.what) << c.line;
  }
  std::string why;
  const AflRecord al = *afl_parse("AL;63;HOR_GAIN;A;P;1;1.00;div;0.98;div;1.02;div;Gain;x;y", &why);
  EXPECT_EQ(al.ref, 63u);
  EXPECT_TRUE(al.adjusted);
  EXPECT_EQ(al.step[2], "1.00");
  EXPECT_EQ(al.step[9], "x;y");  // the last field runs to the line end, as a D record's
}

// A data log of two runs and its as-found log, by hand in the station's format: the
// offsets are those of the SH and TH lines.
struct Fixture {
  std::string dlf, afl;
  std::vector<DlfRun> runs;
  std::vector<AflRun> afl_runs;
  std::vector<AflProblem> problems;
  std::uint64_t afl_unread = 0;

  Fixture() {
    const std::string sh1 = "SH;58604;B1;58604.cal;2.0;CAL;1.7;PC;;QA1;12/24/126 080000\n";
    const std::string th1 = "TH;HOR_GAIN;12/24/126 080001\n";
    const std::string d1 = "D;P;1;1.00;div;0.98;div;1.02;div;Gain;\n";
    const std::string tf1 = "TF;1:PASS;2.0;12/24/126 080002\n";
    const std::string th2 = "TH;VERT_GAIN;12/24/126 080003\n";
    const std::string tf2 = "TF;1:PASS;2.0;12/24/126 080004\n";
    const std::string sf = "SF;1:PASS;12/24/126 080005\n";
    const std::string sh2 = "SH;58604;B1;58604.cal;2.0;CAL;1.7;PC;;QA1;12/25/126 080000\n";
    dlf = sh1 + th1 + d1 + tf1 + th2 + tf2 + sf + sh2 + th1 + d1 + tf1 + sf;
    const std::size_t run2 =
        sh1.size() + th1.size() + d1.size() + tf1.size() + th2.size() + tf2.size() + sf.size();
    const std::string o1 = std::to_string(sh1.size());
    const std::string o2 = std::to_string(run2), o2t = std::to_string(run2 + sh2.size());
    afl =
        "RH;0;12/24/126 080000;BENCH-3;1.4.0\n"
        "SU;0;DMM;Maker;Model 34;SN123;2027-06-30;;OK\n"
        "AF;" +
        o1 +
        ";HOR_GAIN;F;1;1.06;div;0.98;div;1.02;div;Gain;\n"
        "AF;" +
        o1 +
        ";HOR_GAIN;P;2;0.10;div;-0.2;div;0.2;div;Pos;\n"
        "AL;" +
        o1 +
        ";HOR_GAIN;N;P;2;0.10;div;-0.2;div;0.2;div;Pos;\n"
        "AL;" +
        o1 +
        ";HOR_GAIN;A;P;1;1.00;div;0.98;div;1.02;div;Gain;\n"
        // A run header of a run whose SH date is another: not this run's.
        "RH;" +
        o2 +
        ";12/25/126 090000;BENCH-3;1.4.0\n"
        "RH;" +
        o2 +
        ";12/25/126 080000;BENCH-3;1.4.0\n"
        "AF;" +
        o2t +
        ";HOR_GAIN;P;1;1.01;div;0.98;div;1.02;div;Gain;\n"
        "AL;" +
        o2t +
        ";HOR_GAIN;N;P;1;1.01;div;0.98;div;1.02;div;Gain;\n"
        "AF;" +
        o2t + ";HOR_GAIN;P;1;1.01;d";  // torn: the station was cut off mid-write
    DlfRunScanner s;
    dlf_scan_text(s, dlf, 0);
    runs = s.take_runs();
    AflScanner a;
    afl_unread = afl_scan_text(a, afl, 0);
    afl_runs = a.runs();
    problems = a.problems();
  }
};

TEST(AflJoin, RunsAndTestsTiedBySHAndTHOffsetsAndDates) {
  const Fixture f;
  ASSERT_EQ(f.runs.size(), 2u);
  EXPECT_EQ(f.afl_unread, f.afl.rfind("AF;"));
  EXPECT_TRUE(f.problems.empty());
  const AflRun* a1 = afl_match(f.afl_runs, f.runs[0]);
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->station, "BENCH-3");
  ASSERT_EQ(a1->standards.size(), 1u);
  EXPECT_EQ(a1->standards[0].due, "2027-06-30");
  const std::vector<const AflMeasure*> m = afl_measures(a1, f.runs[0].tests[0]);
  ASSERT_EQ(m.size(), 2u);
  // Each AL found its own AF by step, in whatever order they were left.
  EXPECT_EQ(m[0]->found[2], "1.06");
  EXPECT_EQ(m[0]->left[2], "1.00");
  EXPECT_TRUE(m[0]->adjusted);
  EXPECT_EQ(m[1]->left[2], "0.10");
  EXPECT_FALSE(m[1]->adjusted);
  EXPECT_TRUE(afl_measures(a1, f.runs[0].tests[1]).empty());
  // The second run: the RH with its SH's date, not the one with another date.
  const AflRun* a2 = afl_match(f.afl_runs, f.runs[1]);
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a2->sh_date, "12/25/126 080000");
  ASSERT_EQ(afl_measures(a2, f.runs[1].tests[0]).size(), 1u);
  // A run with another SH offset, or its date changed, has none.
  DlfRun other = f.runs[1];
  other.sh[9] = "12/26/126 080000";
  EXPECT_EQ(afl_match(f.afl_runs, other), nullptr);
  // A test with the right offset but another name is not tied either.
  DlfTest renamed = f.runs[0].tests[0];
  renamed.name = "VERT_GAIN";
  EXPECT_TRUE(afl_measures(a1, renamed).empty());
}

TEST(AflScanner, AnAFWithoutALIsNotLeftAndStrayRecordsAreProblems) {
  AflScanner s;
  afl_scan_text(s,
                "AF;5;X;P;1;1;V;0;V;2;V;a;\n"  // before any RH
                "RH;0;d;S;1\n"
                "SU;9;DMM;M;N;S;2027-01-01;;OK\n"  // another run's standard
                "AF;50;X;F;1;3;V;0;V;2;V;a;\n"
                "AL;50;X;A;P;2;1;V;0;V;2;V;b;\n"  // another step: no AF of its own
                "junk\n",
                0);
  ASSERT_EQ(s.runs().size(), 1u);
  const AflRun& r = s.runs()[0];
  ASSERT_EQ(r.measures.size(), 2u);
  EXPECT_TRUE(r.measures[0].has_found);
  EXPECT_FALSE(r.measures[0].has_left);
  EXPECT_FALSE(r.measures[1].has_found);
  EXPECT_TRUE(r.measures[1].has_left);
  ASSERT_EQ(s.problems().size(), 3u);
  EXPECT_EQ(s.problems()[0].what, "record before the log's first RH");
  EXPECT_EQ(s.problems()[1].what, "SU of another run than its RH's");
  EXPECT_EQ(s.problems()[2].what, "not an as-found record");
}

TEST(Outcome, WhatTheAttemptsInOneRunCameTo) {
  const std::pair<std::vector<Attempt>, Outcome> cases[] = {
      {{{"1:PASS"}}, Outcome::kFirstPass},
      {{{"1:PASS", true}}, Outcome::kPassedAfter},  // found out of tolerance, adjusted
      {{{"0:DUT ERROR-> FAILED TEST"}, {"1:PASS"}}, Outcome::kPassedAfter},
      {{{"2:OPERATOR INTERRUPT"}, {"1:PASS"}}, Outcome::kFirstPass},  // a stop is no failure
      {{{"2:OPERATOR INTERRUPT", true}, {"1:PASS"}}, Outcome::kPassedAfter},
      {{{"2:OPERATOR INTERRUPT"}, {"0:X"}, {"1:PASS"}}, Outcome::kPassedAfter},
      {{{"1:PASS"}, {"0:X", true}}, Outcome::kFirstPass},  // judged by the first pass
      {{{"0:X"}, {"2:OPERATOR INTERRUPT"}}, Outcome::kStopped},
      {{{"2:OPERATOR INTERRUPT"}, {"0:X"}}, Outcome::kFailed},
      {{{"0:SYSTEM INTERRUPT"}}, Outcome::kFailed},
      {{{""}}, Outcome::kFailed},
      {{}, Outcome::kFailed},
  };
  for (const auto& [attempts, want] : cases)
    EXPECT_EQ(outcome_name(attempts_outcome(attempts)), std::string(outcome_name(want)))
        << (attempts.empty() ? "none" : attempts.front().status);
}

TEST(Outcome, ARunsTestsWithAndWithoutTheirAsFoundLog) {
  const Fixture f;
  const AflRun* a1 = afl_match(f.afl_runs, f.runs[0]);
  const std::vector<std::optional<Outcome>> with = run_outcomes(f.runs[0], a1);
  ASSERT_EQ(with.size(), 2u);
  EXPECT_EQ(with[0], Outcome::kPassedAfter);  // HOR_GAIN's gain was found at 1.06
  EXPECT_EQ(with[1], Outcome::kFirstPass);
  EXPECT_EQ(run_outcomes(f.runs[0], nullptr)[0], Outcome::kFirstPass);
}

}  // namespace
