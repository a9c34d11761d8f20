// velkrpt run as a program on fixture data logs: whole standard output compared byte for byte
// with its golden file, standard error and the exit status with the texts the program owns.
#include <sys/resource.h>

#include <csignal>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "report/run_velkrpt.h"

namespace {

// Runs the velkrpt program on fixture logs and checks the three things a caller sees: standard
// output, standard error and exit status. The ordinary cases are tables of arguments and expected
// results that go through run_velkrpt, with whole reports kept as golden files. The last two tests
// put velkrpt under address-space limits: one forks it by hand to feed it through a pipe without
// end, the other compares limited runs with an unlimited one on a large generated file.
const std::string kData = REPORT_DATA_DIR;
const std::string kFixtures = kData + "/fixtures";

// It begins with a line end because it is appended to messages that have none, such as "Invalid
// option -x".
const std::string kUsage =
    "\nLegal arguments: [-date mm/dd/yy] [-f] [-p] [-widefp] files\n\n\tUse \"-h\" for help\n";

// One row of the report table; args are given to velkrpt in this order, since options may also
// follow the file names.
struct Case {
  const char* name;
  std::vector<std::string> args;
  const char* golden;  // golden/<golden>.out holds the whole standard output
  int status;
};

// Every report case prints nothing on standard error.
const Case kReports[] = {
    {"example", {"example.DLF"}, "example", 0},
    {"dos line ends, last line without line end", {"dos.DLF"}, "example", 0},
    {"two complete sequences and a third without SF", {"three_runs.DLF"}, "three_runs", 0},
    {"statuses, long names, missing TF", {"status.DLF"}, "status", 0},
    {"pages of 63 lines", {"pages.DLF"}, "pages", 0},
    {"normal layout cuts", {"wide.DLF"}, "wide_normal", 0},
    {"wide layout cuts", {"-widefp", "wide.DLF"}, "wide_wide", 0},
    {"-wide is -widefp", {"wide.DLF", "-wide"}, "wide_wide", 0},
    {"no filter", {"filters.DLF"}, "filters_all", 0},
    {"-f and -p together report everything", {"-f", "-p", "filters.DLF"}, "filters_all", 0},
    {"-f", {"-f", "filters.DLF"}, "filters_f", 0},
    {"options after file names", {"filters.DLF", "-fail"}, "filters_f", 0},
    {"-p", {"filters.DLF", "-p"}, "filters_p", 0},
    {"date filter", {"-date", "1/5/88", "dates.DLF"}, "dates_0105", 0},
    {"date filter, date after the file", {"dates.DLF", "-d", "01/05/88"}, "dates_0105", 0},
    {"date that matches nothing", {"-date", "12/31/99", "dates.DLF"}, "empty", 0},
    {"unrecognised tag", {"tag_i.DLF", "example.DLF"}, "tag_i", 2},
    {"a nonexistent file among several",
     {"example.DLF", "nothere.DLF", "three_runs.DLF"},
     "missing_among",
     0},
    {"records outside sequences", {"orphans.DLF"}, "orphans", 0},
};

TEST(VelkrptReport, GoldenOutputs) {
  for (const Case& c : kReports) {
    Outcome r = run_velkrpt(c.args, kFixtures);
    std::string want = slurp(kData + "/golden/" + c.golden + ".out");
    // A missing golden file must not pass for an expected empty report, so even the case that
    // matches no date needs a golden file with content.
    ASSERT_FALSE(want.empty()) << c.golden;
    EXPECT_EQ(r.out, want) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

TEST(VelkrptReport, CommandLineErrorsAndHelp) {
  // The help text is the usage text followed by lines that each get a leading tab; an empty entry
  // becomes a line with just the tab.
  std::string help = kUsage;
  for (const char* h :
       {"", "-date mm/dd/yy", "\tReport only tests that were run on the specified date", "",
        "-f\tReport only tests that failed, and only steps that failed", "\twithin them.", "",
        "-p\tReport only tests that passed, and only steps that passed", "\twithin them.", "",
        "-widefp\tUse wide floating point format (at expense of step description).", "",
        "files\tList of Data Log (.DLF) files to be processed.",
        "\tSeparate multiple file names with blanks.",
        "\tGive full path if file is not in the current directory."})
    help += std::string("\t") + h + "\n";
  // err is the whole of standard error. Missing arguments and -h give status 0, mistakes give 1,
  // and standard output stays empty in all of them.
  struct ErrCase {
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {{}, kUsage, 0},
      {{"-x", "log.dlf"}, "Invalid option -x" + kUsage, 1},
      {{"example.DLF", "-h"}, help, 0},
      {{"example.DLF", "-date"}, "Missing date argument" + kUsage, 1},
      {{"-date", "-f", "example.DLF"}, "Missing date argument" + kUsage, 1},
      {{"-date", "1/5", "example.DLF"}, "Invalid date argument 1/5" + kUsage, 1},
      {{"-f", "-date", "1/5/88"}, "Missing filename\n" + kUsage, 1},
  };
  for (const ErrCase& c : cases) {
    Outcome r = run_velkrpt(c.args, kFixtures);
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.status, c.status) << what;
  }
}

TEST(VelkrptReport, UnwritableOutputIsAFailure) {
  // /dev/full opens normally but fails each write with "no space left", so the error may not show
  // before buffered output is flushed.
  Outcome r = run_velkrpt({"example.DLF"}, kFixtures, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "velkrpt: Couldn't write the report\n");
}

// ASan reserves more address space than the limit below allows: the case cannot run there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// One endless sequence read from a pipe by a velkrpt limited to 256 MB of address space: it
// must end with the out-of-memory message, not crash.
TEST(VelkrptReport, ExhaustedMemoryEndsWithStatusOne) {
  if (kAddressSanitizer) GTEST_SKIP() << "address sanitizer build";
  int feed[2], err[2];
  ASSERT_EQ(pipe(feed), 0);
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // 256u << 20 is 268,435,456 bytes. The limit survives execl, so it holds for velkrpt and not
    // for the test itself.
    struct rlimit limit = {256u << 20, 256u << 20};
    if (dup2(feed[0], 0) < 0 || dup2(err[1], 2) < 0 || setrlimit(RLIMIT_AS, &limit) != 0)
      _exit(127);
    // The child must drop its own copy of the writing end, or reading its input would never reach
    // the end.
    close(feed[1]);
    close(err[0]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(VELKRPT_PATH, "velkrpt", "/dev/stdin", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's copy of the reading end closed, a write fails as soon as velkrpt is gone,
  // which ends the feeding loop.
  close(feed[0]);
  // Needed for the read loop below to see the end of the error pipe.
  close(err[1]);
  // Otherwise the first write after velkrpt has ended would kill the test program; now write
  // returns -1. It is set after the fork, so the child does not inherit it.
  signal(SIGPIPE, SIG_IGN);
  const std::string head = "SH;58604;B1;s;r;CAL;e;PC;;QA1;11/04/88 132514\nTH;T;x\n";
  // Each line is 34 bytes, so a block is 34,000. No TF or SF ever follows, so the test stays open
  // and its steps pile up.
  std::string block;
  for (int i = 0; i < 1000; ++i) block += "D;P;1;5.01;V;4.95;V;5.05;V;step;;\n";
  bool open_pipe = write(feed[1], head.data(), head.size()) > 0;
  // 8 GB at most: far more than the limit, were the steps held.
  for (long sent = 0; open_pipe && sent < (8L << 30); sent += block.size())
    open_pipe = write(feed[1], block.data(), block.size()) == static_cast<ssize_t>(block.size());
  close(feed[1]);
  int wstatus = 0;
  // Waiting before reading works because the message is short enough to fit in the pipe; a long
  // one would block the child.
  waitpid(pid, &wstatus, 0);
  std::string message;
  char buf[256];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) message.append(buf, n);
  close(err[0]);
  // An exit is required, as a crash would show up as a signal.
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 1);
  EXPECT_EQ(message, "** velkrpt PANIC, out of mem **\n");
}

// A file of several megabytes is reported on threads. With too little address space for
// them the report is still the whole one, as long as one pass over the file fits.
TEST(VelkrptReport, LargeFileInLittleAddressSpace) {
  if (kAddressSanitizer) GTEST_SKIP() << "address sanitizer build";
  char dir[] = "/tmp/velkrpt-large-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/LARGE.DLF";
  {
    std::ofstream f(path, std::ios::binary);
    for (int run = 0; run < 400; ++run) {
      f << "SH;58604;B" << run << ";58604.cal;2.0;CAL;1.7;PC;;QA1;11/04/88 132514\n";
      for (int t = 0; t < 5; ++t) {
        f << "TH;TEST_" << t << ";11/04/88 1325" << t << "0\n";
        for (int s = 0; s < 40; ++s)
          f << "D;" << ((run + s) % 13 ? 'P' : 'F') << ";" << s << ";5.01;Volts;4.95;Volts;5.05;"
            << "Volts;Step " << s << " of run " << run << ";;\n";
        f << "TF;" << (t % 3 ? "1:PASS" : "0:FAIL") << ";2.1;11/04/88 132600\n";
      }
      f << "SF;0:FAIL;11/04/88 132700\n";
    }
  }
  Outcome want = run_velkrpt({path}, dir);
  ASSERT_EQ(want.status, 0);
  ASSERT_GT(want.out.size(), 4u << 20);
  // What the program itself takes (its libraries mapped) is its floor: the least address
  // space in which it reports a small file. With 40 and 88 MB more the report is whole
  // (its workers' stacks are small).
  const std::string small = std::string(dir) + "/SMALL.DLF";
  std::ofstream(small) << "SH;58604;B1;58604.cal;2.0;CAL;1.7;PC;;QA1;11/04/88 132514\n"
                          "SF;1:PASS;11/04/88 132700\n";
  rlim_t floor_mb = 4;
  while (floor_mb < 256 && run_velkrpt({small}, dir, nullptr, floor_mb << 20).status != 0)
    floor_mb += 2;
  ASSERT_LT(floor_mb, 256u);
  unlink(small.c_str());
  for (rlim_t mb : {floor_mb + 40, floor_mb + 88}) {
    Outcome got = run_velkrpt({path}, dir, nullptr, mb << 20);
    EXPECT_EQ(got.status, 0) << mb << " MB";
    EXPECT_EQ(got.err, "") << mb << " MB";
    EXPECT_TRUE(got.out == want.out) << mb << " MB: the report differs";
  }
  // Just above the floor some workers start and then find no memory: the report goes on
  // in one pass from the last chunk written, and is still whole (a chunk's report larger
  // than the output's buffer goes out without one being allocated for it).
  for (rlim_t mb : {floor_mb + 12, floor_mb + 14}) {
    Outcome got = run_velkrpt({path}, dir, nullptr, mb << 20);
    EXPECT_EQ(got.status, 0) << mb << " MB";
    EXPECT_EQ(got.err, "") << mb << " MB";
    EXPECT_TRUE(got.out == want.out) << mb << " MB: the report differs";
  }
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
