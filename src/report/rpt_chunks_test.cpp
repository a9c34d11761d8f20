// Chunked reporting gives the report of the one-thread reader, byte for byte, wherever the
// chunks are cut, however many threads run, and when a chunk grows too long.
#include "report/rpt_chunks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "report/rpt_test_util.h"

namespace {

// A data log with a bit of everything: complete runs, runs cut off, records out of place,
// several dates, long and CR LF lines, NUL bytes, and (when `junk`) an unrecognised line.
std::string mixed_log(unsigned seed, bool junk) {
  std::mt19937 rnd(seed);
  std::string log;
  const char* dates[] = {"01/05/88 090000", "01/06/88 100000", "11/04/88 132514"};
  for (int run = 0; run < 60; ++run) {
    switch (rnd() % 10) {
      case 0:
        log += "TH;ORPHAN;x\n" + step('P', 1) + "TF;1:PASS;2;x\nSF;1:PASS;x\n";
        break;
      case 1:
        log += "D;P;1;" + std::string(1500 + rnd() % 3000, 'L') + "\n";
        break;
      case 2:
        log += std::string("D;F;2;3\0;V;1;V;5;V;nul;;\n", 25);
        break;
      default:
        break;
    }
    log += sh(dates[rnd() % 3]);
    int tests = rnd() % 4;
    for (int t = 0; t < tests; ++t) {
      log += "TH;TEST_" + std::to_string(run) + "_" + std::to_string(t) + ";11/04/88 1325\r\n";
      int steps = rnd() % 70;
      for (int s = 0; s < steps; ++s) log += step(rnd() % 4 ? 'P' : 'F', s, std::to_string(s));
      if (rnd() % 5) log += rnd() % 2 ? "TF;1:PASS;2;x\n" : "TF;0:FAIL;2;x\n";
    }
    if (junk && run == 45) log += "I;not a record\n";
    if (rnd() % 6) log += rnd() % 2 ? "SF;1:PASS;x\n" : "SF;0:FAIL;x\n";
  }
  return log;
}

RptRun chunked(const std::string& data, const RptOptions& options, const RptChunking& how) {
  rpt_reset();
  rpt_state().options = options;
  RptMemorySource src(data);
  int16_t result = report_chunked("T.DLF", src, how);
  rpt_state().out.flush();
  return RptRun{result, rpt_state().out.captured()};
}

TEST(ReportChunked, SameReportAsOneThread) {
  RptOptions all, failed, passed_wide, dated;
  failed.show_passed = false;
  passed_wide.show_failed = false;
  passed_wide.wide_fp = true;
  dated.date_filter = "01/05/88";
  const RptChunking hows[] = {
      {1, 1 << 20, 1}, {1, 1 << 20, 3}, {700, 1 << 20, 8}, {5000, 1 << 20, 2},
      {1 << 20, 1 << 20, 0}, {100, 6000, 4},  // the last one falls back to one thread
  };
  for (unsigned seed = 1; seed <= 6; ++seed) {
    for (bool junk : {false, true}) {
      std::string log = mixed_log(seed, junk);
      for (const RptOptions* o : {&all, &failed, &passed_wide, &dated}) {
        RptRun want = report_text(log, *o);
        ASSERT_EQ(want.result, junk && o->date_filter.empty() ? -1 : want.result);
        for (const RptChunking& how : hows) {
          RptRun got = chunked(log, *o, how);
          EXPECT_EQ(got.result, want.result) << seed << " chunk " << how.chunk;
          EXPECT_EQ(got.out, want.out) << seed << " chunk " << how.chunk;
        }
      }
    }
  }
}

TEST(ReportChunked, EmptyAndTinyInputs) {
  for (const std::string& log : {std::string(), std::string("\n"), std::string("SH;x"),
                                 sh() + "SF;1:PASS;x", std::string("SH;a\nSH;b\nSF;c\n")}) {
    RptRun want = report_text(log);
    RptRun got = chunked(log, RptOptions{}, RptChunking{1, 1 << 20, 4});
    EXPECT_EQ(got.result, want.result) << log;
    EXPECT_EQ(got.out, want.out) << log;
  }
}

}  // namespace
