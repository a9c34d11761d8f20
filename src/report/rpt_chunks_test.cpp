// Chunked reporting gives the report of the one-thread reader, byte for byte, wherever the
// chunks are cut and however many threads run.
#include "report/rpt_chunks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "report/rpt_file.h"
#include "report/rpt_read.h"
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
  return RptRun{result, std::string(rpt_state().out.captured())};
}

TEST(ReportChunked, SameReportAsOneThread) {
  RptOptions all, failed, passed_wide, dated;
  failed.show_passed = false;
  passed_wide.show_failed = false;
  passed_wide.wide_fp = true;
  dated.date_filter = "01/05/88";
  // Chunks smaller than a line (cut at nearly every SH line), than a sequence, and one as
  // large as the whole input (read on the calling thread).
  const RptChunking hows[] = {
      {13, 1}, {29, 3}, {700, 8}, {5000, 2}, {100, 4}, {1 << 20, 0},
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

// Threads as the affinity mask allows, none where one CPU or one chunk is all there is.
TEST(ReportChunked, WorkerThreadsFollowTheCpusAllowedAndTheInput) {
  struct Case {
    unsigned asked, cpus;
    std::uint64_t size;
    unsigned want;
  };
  constexpr std::size_t kChunk = 1000;
  const Case cases[] = {
      {0, 16, 100000, 8},  // all CPUs, at most 8
      {0, 2, 100000, 2},   // taskset -c 0,1
      {0, 1, 100000, 0},   // one CPU: the calling thread
      {0, 8, 1000, 0},     // one chunk: the calling thread
      {0, 8, 2500, 3},     // no more threads than chunks
      {4, 1, 100000, 4},   // asked for
      {1, 8, 100000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked) + " asked, " + std::to_string(c.cpus) + " cpus, " +
                 std::to_string(c.size) + " bytes");
    EXPECT_EQ(rpt_worker_threads(c.asked, c.cpus, c.size, kChunk), c.want);
  }
  EXPECT_GE(rpt_cpus_allowed(), 1u);
}

TEST(ReportChunked, EmptyAndTinyInputs) {
  for (const std::string& log : {std::string(), std::string("\n"), std::string("SH;x"),
                                 sh() + "SF;1:PASS;x", std::string("SH;a\nSH;b\nSF;c\n")}) {
    RptRun want = report_text(log);
    RptRun got = chunked(log, RptOptions{}, RptChunking{1, 4});
    EXPECT_EQ(got.result, want.result) << log;
    EXPECT_EQ(got.out, want.out) << log;
  }
}

// A real file of several chunks, read with positional reads on the default threads, with a
// sequence longer than two chunks in it (chunks with no SH line of their own).
TEST(ReportChunked, FilesOfManyChunks) {
  std::string huge = sh() + "TH;HUGE;11/04/88 1325\n";
  while (huge.size() < 5 * RptChunking{}.chunk / 2) huge += step('P', 7, "long run");
  huge += "TF;1:PASS;2;x\nSF;1:PASS;x\n";
  for (bool junk : {false, true}) {
    std::string log;
    for (unsigned seed = 1; log.size() < 6 * RptChunking{}.chunk; ++seed) {
      log += mixed_log(seed, junk && seed == 7);
      if (seed == 2) log += huge;
    }
    char path[] = "/tmp/velkrpt-chunks-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, log.data(), log.size()), static_cast<ssize_t>(log.size()));
    close(fd);
    RptRun want = report_text(log);
    rpt_reset();
    int16_t result = report_file(path);
    std::string got(rpt_state().out.captured());
    std::remove(path);
    // The unrecognised-line message names the file.
    std::size_t at = got.find(path);
    if (at != std::string::npos) got.replace(at, sizeof path - 1, "T.DLF");
    EXPECT_EQ(result, junk ? -1 : 0);
    EXPECT_EQ(result, want.result);
    EXPECT_TRUE(got == want.out) << "the report differs from the one-thread report";
  }
}

}  // namespace
