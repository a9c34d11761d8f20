// velkrpt -format csv and jsonl run as a program: the rows of a fixture with every record
// kind (runs cut off, records outside runs, torn lines, CR LF, NUL bytes, long lines, every
// shape of number and date) compared byte for byte with their golden files, on one, two and
// all CPUs; and a log of many megabytes, whose runs cross the chunks read in parallel, giving
// the same rows whatever the number of threads.
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "report/run_velkrpt.h"

namespace {

const std::string kData = REPORT_DATA_DIR;
const std::string kFixtures = kData + "/fixtures";

// One CPU (the report reads on its calling thread), two, and all this test may run on.
std::vector<int> cpu_counts() {
  cpu_set_t set;
  int all = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) all = CPU_COUNT(&set);
  std::vector<int> counts{1};
  if (all >= 2) counts.push_back(2);
  if (all > 2) counts.push_back(all);
  return counts;
}

struct Case {
  const char* name;
  std::vector<std::string> args;  // before -format and the files
  std::vector<std::string> files;
  const char* golden;  // golden/<golden>.csv and .jsonl
};

const Case kCases[] = {
    {"every record kind", {}, {"exports.DLF"}, "exports"},
    {"failed steps only", {"-f"}, {"exports.DLF"}, "exports_f"},
    {"passed steps only", {"-p"}, {"exports.DLF"}, "exports_p"},
    {"one date over two files", {"-date", "01/03/27"}, {"exports.DLF", "exports_end.DLF"},
     "exports_date"},
    {"a last line without its line end", {}, {"exports_end.DLF"}, "exports_end"},
};

TEST(VelkrptExport, GoldenRowsOnAnyNumberOfCpus) {
  for (const char* format : {"csv", "jsonl"}) {
    for (const Case& c : kCases) {
      const std::string want = slurp(kData + "/golden/" + c.golden + "." + format);
      ASSERT_FALSE(want.empty()) << c.golden << "." << format;
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"-format", format});
      args.insert(args.end(), c.files.begin(), c.files.end());
      for (int cpus : cpu_counts()) {
        const Outcome r = run_velkrpt(args, kFixtures, nullptr, 0, cpus);
        EXPECT_TRUE(r.out == want) << c.name << ", " << format << ", " << cpus << " CPUs";
        EXPECT_EQ(r.err, "") << c.name << ", " << format << ", " << cpus << " CPUs";
        EXPECT_EQ(r.status, 0) << c.name << ", " << format << ", " << cpus << " CPUs";
      }
    }
  }
}

// The fixture ends inside a run whose last line is whole and begins with an SH line, so a
// file of copies of it holds the fixture's rows once per copy: its last run, cut off by the
// next copy's SH, is as incomplete as at the end of the file. The copies (several megabytes)
// cut the file into many chunks, each boundary at another place in the fixture's runs.
TEST(VelkrptExport, RowsOfALargeLogWhateverTheThreads) {
  char dir[] = "/tmp/velkrpt-export-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fixture = slurp(kFixtures + "/exports.DLF");
  ASSERT_FALSE(fixture.empty());
  const int copies = static_cast<int>((6u << 20) / fixture.size()) + 1;
  const std::string path = std::string(dir) + "/exports.DLF";
  {
    std::ofstream f(path, std::ios::binary);
    for (int i = 0; i < copies; ++i) f << fixture;
  }
  for (const char* format : {"csv", "jsonl"}) {
    const std::string golden = slurp(kData + "/golden/exports." + format);
    const std::size_t head = std::string(format) == "csv" ? golden.find("\r\n") + 2 : 0;
    std::string want = golden.substr(0, head);
    for (int i = 0; i < copies; ++i) want.append(golden, head);
    for (int cpus : cpu_counts()) {
      const Outcome r = run_velkrpt({"-format", format, "exports.DLF"}, dir, nullptr, 0, cpus);
      EXPECT_EQ(r.status, 0) << format << ", " << cpus << " CPUs";
      EXPECT_EQ(r.err, "") << format << ", " << cpus << " CPUs";
      EXPECT_EQ(r.out.size(), want.size()) << format << ", " << cpus << " CPUs";
      EXPECT_TRUE(r.out == want) << format << ", " << cpus << " CPUs: the rows differ";
    }
  }
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
