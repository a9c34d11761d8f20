// The rows read in chunks on threads are those of the whole-run scanner (DlfRunScanner and
// append_rows, which the lab database's export goes through), byte for byte, wherever the
// chunks are cut and however many threads run.
#include "report/rpt_rowscan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "report/rpt_export.h"
#include "report/rpt_lines.h"
#include "report/rpt_state.h"
#include "report/rpt_test_util.h"

namespace {

// A data log with every shape the rows meet: runs cut off by the next SH or the end, records
// outside runs and before a run's first test, steps after their test's footer, torn lines
// (a record cut in the middle, an SF without its line end that runs into the next SH), CR LF,
// NUL bytes, lines far longer than the report keeps, texts and numbers that need escaping.
std::string mixed_rows_log(unsigned seed) {
  std::mt19937 rnd(seed);
  const char* dates[] = {"01/05/88 090000", "11/04/88 132514", "12/25/126 090000", "bad"};
  const char* values[] = {"5.01", "+5", " 7 ", "1e999", "OK", "", " ", "0x1F", "-.5", "007"};
  const char* texts[] = {"plain", "a,b", "q\"q", "\xe9", "tab\t", "x;y;z"};
  std::string log;
  for (int run = 0; run < 50; ++run) {
    switch (rnd() % 12) {
      case 0: log += "TH;ORPHAN;x\n" + step('P', 1) + "TF;1:PASS;2;x\nSF;1:PASS;x\n"; break;
      case 1: log += "D;P;1;" + std::string(1500 + rnd() % 3000, 'L') + "\n"; break;
      case 2: log += std::string("D;F;2;3\0;V;1;V;5;V;nul;;\n", 25); break;
      case 3: log += "I;not a record\n"; break;
      case 4: log += "SF;0:FA"; break;  // torn: runs into the SH below
      default: break;
    }
    log += sh(dates[rnd() % 4]);
    if (rnd() % 8 == 0) log += step('P', 0, "before any test") + "TF;1:PASS;1;x\n";
    const int tests = static_cast<int>(rnd() % 4);
    for (int t = 0; t < tests; ++t) {
      log += "TH;TEST_" + std::to_string(run) + "_" + std::to_string(t) + ";11/04/88 132500\r\n";
      const int steps = static_cast<int>(rnd() % 30);
      for (int s = 0; s < steps; ++s) {
        std::string d = std::string("D;") + (rnd() % 4 ? 'P' : 'F') + ";" + std::to_string(s) +
                        ";" + values[rnd() % 10] + ";Volts;" + values[rnd() % 10] + ";V;5.05;V;" +
                        texts[rnd() % 6] + ";" + texts[rnd() % 6];
        if (rnd() % 20 == 0) d.resize(rnd() % d.size());  // torn
        log += d + (rnd() % 10 ? "\n" : "\r\n");
      }
      if (rnd() % 5) log += rnd() % 2 ? "TF;1:PASS;2;11/04/88 132600\n" : "TF;0:FAIL;2;x\n";
      if (rnd() % 10 == 0) log += step('F', 99, "after the footer");
    }
    if (rnd() % 6) log += rnd() % 2 ? "SF;1:PASS;11/04/88 132700\n" : "SF;0:FAIL;x\n";
  }
  if (seed % 2) log += "SH;58604;B1;f;2.0;CAL;1.7;PC;;QA1;01/05/88 090000\nTH;END;x\nD;P;1;5";
  return log;
}

// The rows of the whole-run scanner, the last line whole as export_file takes it.
std::string scanner_rows(std::string log, RowFormat format, const RptOptions& options) {
  rpt_reset();
  rpt_state().options = options;
  if (!log.empty() && log.back() != '\n') log += '\n';
  export_run("T.DLF", log, format);
  rpt_state().out.flush();
  return std::string(rpt_state().out.captured());
}

std::string chunked_rows(const std::string& log, RowFormat format, const RptOptions& options,
                         const RptChunking& how) {
  rpt_reset();
  rpt_state().options = options;
  RptMemorySource src(log);
  EXPECT_EQ(report_chunked("T.DLF", src, how, rows_reader(format, "T.DLF")), 0);
  rpt_state().out.flush();
  return std::string(rpt_state().out.captured());
}

TEST(RowsChunked, SameRowsAsTheWholeRunScanner) {
  RptOptions all, failed, passed, dated;
  failed.show_passed = false;
  passed.show_failed = false;
  dated.date_filter = "01/05/88";
  // Chunks smaller than a line, than a run, and one as large as the whole input (read on the
  // calling thread).
  const RptChunking hows[] = {{13, 1}, {29, 3}, {700, 8}, {5000, 2}, {100, 4}, {1 << 22, 0}};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const std::string log = mixed_rows_log(seed);
    for (RowFormat format : {RowFormat::kCsv, RowFormat::kJsonLines}) {
      for (const RptOptions* o : {&all, &failed, &passed, &dated}) {
        const std::string want = scanner_rows(log, format, *o);
        ASSERT_FALSE(o == &all && want.empty());
        for (const RptChunking& how : hows) {
          SCOPED_TRACE("seed " + std::to_string(seed) + ", chunk " + std::to_string(how.chunk) +
                       ", threads " + std::to_string(how.threads));
          EXPECT_TRUE(chunked_rows(log, format, *o, how) == want) << "the rows differ";
        }
      }
    }
  }
}

TEST(RowsChunked, EmptyAndTinyInputs) {
  const std::string logs[] = {"", "\n", "SH;x", "SH;a\nSH;b\nSF;c\n", "SF;1:PASS;x\n",
                              sh() + "TH;T;x\nD;P;1;5", sh() + "SF;1:PASS;x"};
  for (const std::string& log : logs) {
    for (RowFormat format : {RowFormat::kCsv, RowFormat::kJsonLines}) {
      EXPECT_EQ(chunked_rows(log, format, RptOptions{}, RptChunking{1, 4}),
                scanner_rows(log, format, RptOptions{}))
          << log;
    }
  }
}

// A chunk ends before the first SH line at or after its end: a run that begins exactly there
// is the next chunk's, written once; so is one that begins a byte later.
TEST(RowsChunked, ARunBeginningAtAChunksEnd) {
  const std::string first = sh() + "TH;A;x\n" + step('P', 1) + "SF;1:PASS;x\n";
  const std::string second = sh() + "TH;B;x\n" + step('F', 2) + "SF;0:FAIL;x\n";
  for (const std::string& log : {first + second + first, first + "\n" + second + first}) {
    for (RowFormat format : {RowFormat::kCsv, RowFormat::kJsonLines}) {
      const std::string want = scanner_rows(log, format, RptOptions{});
      EXPECT_EQ(chunked_rows(log, format, RptOptions{}, RptChunking{first.size(), 3}), want);
      EXPECT_EQ(chunked_rows(log, format, RptOptions{}, RptChunking{first.size() + 1, 2}), want);
    }
  }
}

}  // namespace
