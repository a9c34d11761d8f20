// Station names to host paths, case-insensitive lookup, and the printer readiness rule
// on files, directories and a descriptor that cannot be written.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace plat {
namespace {

// Sets or, given a null value, unsets one environment variable for the length of a scope, then
// puts back what was there. Objects for the same name must end in reverse order of their creation,
// which nested scopes ensure.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because the pointer from getenv may stop being valid once setenv
    // changes the variable. had_ keeps "set but empty" apart from "not set", which old_ alone
    // could not tell.
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests here pass string
  // literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// A fresh directory under /tmp for one test, removed with its contents when the object goes. The
// paths given to mkdir() and touch() are relative to it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/velk_paths_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    // The overload with an error code does not report a failed removal by an exception, which must
    // not leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  void mkdir(const std::string& rel) const { ::mkdir((path_ + "/" + rel).c_str(), 0755); }
  std::string touch(const std::string& rel, mode_t mode = 0644) const {
    const std::string p = path_ + "/" + rel;
    // The stream is a temporary, so the one byte is written and the file closed before chmod runs.
    // Setting the mode afterwards also makes it exact whatever the umask is, and lets a 0444 file
    // be filled first.
    std::ofstream(p) << "x";
    chmod(p.c_str(), mode);
    return p;
  }

 private:
  std::string path_;
};

TEST(HostPath, MapsStationNamesUnderTheRoot) {
  struct Case {
    const char* root;  // nullptr: VELKROOT unset
    const char* in;
    const char* out;
  };
  // The drive directory is itself a top: with root /srv/velk, "c:\..\..\etc" stays in /srv/velk/c
  // and gives /srv/velk/c/etc. A relative name has no known top, so "sub\..\x" keeps its "..". An
  // empty VELKROOT gives the same result as an unset one.
  const Case cases[] = {
      {nullptr, "\\orbvelk\\58604.EIS", "/orbvelk/58604.EIS"},
      {nullptr, "d:/", "/d/"},
      {nullptr, "D:", "/d/"},
      {nullptr, "A:CAL.DAT", "/a/CAL.DAT"},
      {nullptr, "C:\\DATA\\58604.EIS", "/c/DATA/58604.EIS"},
      {nullptr, "./velk.seq", "./velk.seq"},
      {nullptr, ".\\tempdata", "./tempdata"},
      {nullptr, "LIST.DAT", "LIST.DAT"},
      {nullptr, "sub\\..\\x", "sub/../x"},
      {nullptr, "/", "/"},
      {nullptr, "", ""},
      {"/srv/velk", "\\orbvelk\\58604.EIS", "/srv/velk/orbvelk/58604.EIS"},
      {"/srv/velk/", "\\orbvelk\\", "/srv/velk/orbvelk/"},
      {"/srv/velk", "d:/", "/srv/velk/d/"},
      {"/srv/velk", "c:\\data\\x.dlf", "/srv/velk/c/data/x.dlf"},
      {"/srv/velk", "\\..\\..\\etc\\passwd", "/srv/velk/etc/passwd"},
      {"/srv/velk", "c:\\..\\..\\etc", "/srv/velk/c/etc"},
      {"/srv/velk", "\\orbvelk\\.\\\\x\\..\\58604.NUM", "/srv/velk/orbvelk/58604.NUM"},
      {"/srv/velk", "/", "/srv/velk/"},
      {"", "\\orbvelk\\a", "/orbvelk/a"},
      {"/srv/velk", "rel\\name", "rel/name"},
  };
  for (const Case& k : cases) {
    // Lives for one turn of the loop, so each row starts from the environment the test was run
    // with.
    ScopedEnv e("VELKROOT", k.root);
    EXPECT_EQ(host_path(k.in), k.out) << "root " << (k.root ? k.root : "(unset)") << " in " << k.in;
  }
  EXPECT_EQ(host_path(nullptr), "");
}

TEST(FindFileAnyCase, FindsEntriesDifferingOnlyInCase) {
  TempDir t;
  t.mkdir("orbvelk");
  t.touch("orbvelk/58604.eis");
  t.touch("orbvelk/Exact.Num");
  const std::string d = t.path();
  struct Case {
    std::string in, out;
  };
  // The rows go from an exact name, through a wrong file name and a wrong directory name, to a
  // file that does not exist in a directory that does. A trailing separator must survive the
  // lookup.
  const Case cases[] = {
      {d + "/orbvelk/Exact.Num", d + "/orbvelk/Exact.Num"},
      {d + "/orbvelk/58604.EIS", d + "/orbvelk/58604.eis"},
      {d + "/ORBVELK/58604.EIS", d + "/orbvelk/58604.eis"},
      {d + "/ORBVELK/NEW.DLF", d + "/orbvelk/NEW.DLF"},
      {d + "/NOPE/X.DAT", d + "/NOPE/X.DAT"},
      {d + "/ORBVELK/", d + "/orbvelk/"},
      {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(find_file_any_case(k.in), k.out) << k.in;

  // A relative name is looked up from the working directory, which belongs to the whole process,
  // so it is put back before the temporary directory is removed.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(d.c_str()), 0);
  EXPECT_EQ(find_file_any_case("ORBVELK/58604.EIS"), "orbvelk/58604.eis");
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(FilesIn, NewestRegularFilesBySuffixAndSize) {
  TempDir t;
  const std::string d = t.path();
  // Modification times a second apart: A oldest, then b, c and D newest.
  int age = 4;
  for (const char* name : {"A.DLF", "b.dlf", "c.Dlf", "D.DLF"}) {
    const std::string p = t.touch(name);
    // The first entry is the access time and the second the modification time, the one that
    // matters here. age counts down from 4, so A.DLF gets 999999996 and D.DLF 999999999.
    const struct timespec times[2] = {{1000000000L, 0}, {1000000000L - age--, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  t.touch("NOTES.TXT");
  t.mkdir("DIR.DLF");
  // Keeps its present modification time, so it is newer than the four dated files. Only its 100
  // bytes keep it out of the lists limited to 10.
  std::ofstream(d + "/BIG.DLF") << std::string(100, 'x');
  const std::vector<std::string> newest = {d + "/D.DLF", d + "/c.Dlf", d + "/b.dlf", d + "/A.DLF"};
  EXPECT_EQ(files_in(d, ".DLF", 10, 10), newest);
  // A directory given with a trailing slash must not yield a doubled one, and a count of 2 must
  // drop the oldest files, not the newest.
  EXPECT_EQ(files_in(d + "/", ".DLF", 10, 2), (std::vector<std::string>{d + "/D.DLF", d + "/c.Dlf"}));
  // The size limit is inclusive: 100 bytes pass a limit of 100, and as the newest file BIG.DLF
  // takes the only place.
  EXPECT_EQ(files_in(d, ".DLF", 100, 1), (std::vector<std::string>{d + "/BIG.DLF"}));
  EXPECT_TRUE(files_in(d + "/none", ".DLF", 10, 10).empty());
}

TEST(Env, AnswersSetEmptyAndUnset) {
  {
    ScopedEnv e("VELK_TEST_VAR", "abc");
    EXPECT_EQ(env("VELK_TEST_VAR"), "abc");
  }
  {
    ScopedEnv e("VELK_TEST_VAR", "");
    EXPECT_EQ(env("VELK_TEST_VAR"), "");
  }
  ScopedEnv e("VELK_TEST_VAR", nullptr);
  EXPECT_FALSE(env("VELK_TEST_VAR").has_value());
}

// Runs printer_state as an unprivileged user when the tests run as root, since root may
// write any file.
PrinterState state_unprivileged(const std::string& spec) {
  if (geteuid() != 0) return printer_state(spec);
  const pid_t pid = fork();
  if (pid == 0) {
    // The group has to go first, since after setuid the process no longer has the right to change
    // it. Status 99 lies outside the values of PrinterState, so the parent can tell this failure
    // from an answer.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    // The state travels to the parent as the exit status. _exit skips the exit handlers and stream
    // flushing that the child inherited from the test program.
    _exit(static_cast<int>(printer_state(spec)));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 99) << "could not drop privileges";
  return static_cast<PrinterState>(WEXITSTATUS(status));
}

TEST(PrinterState, FollowsTheReadinessRule) {
  TempDir t;
  // mkdtemp makes the directory with mode 0700; the unprivileged child needs search permission on
  // it to reach the files inside.
  chmod(t.path().c_str(), 0755);
  const std::string writable = t.touch("lpt.txt", 0666);
  const std::string readonly = t.touch("ro.txt", 0444);
  t.mkdir("adir");
  const std::string fifo = t.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);

  struct Case {
    std::string spec;
    PrinterState expect;
  };
  const Case cases[] = {
      {writable, PrinterState::kOnline},
      {t.path() + "/new.txt", PrinterState::kOnline},
      {t.path() + "/missing/new.txt", PrinterState::kUnavailable},
      {t.path() + "/adir", PrinterState::kUnavailable},
      {"/dev/null", PrinterState::kOnline},
      // No printer on the default port: unavailable, though root may create files in /dev.
      {"/dev/velk-no-such-lp", PrinterState::kUnavailable},
      {fifo, PrinterState::kOffline},
      {"|cat >/dev/null", PrinterState::kOnline},
      {"|  ", PrinterState::kUnavailable},
  };
  for (const Case& k : cases) EXPECT_EQ(printer_state(k.spec), k.expect) << k.spec;

  // Without O_NONBLOCK this open would wait for a writer. Holding the reading end open is the only
  // change that turns the pipe from offline in the table to online here.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(printer_state(fifo), PrinterState::kOnline);
  close(reader);

  EXPECT_EQ(state_unprivileged(readonly), PrinterState::kOffline);
  EXPECT_EQ(state_unprivileged(writable), PrinterState::kOnline);
  EXPECT_EQ(state_unprivileged(t.path() + "/adir/new.txt"), PrinterState::kOffline);
}

TEST(PrinterState, DefaultsToTheFirstParallelPort) {
  {
    ScopedEnv e("VELKLPT", nullptr);
    EXPECT_EQ(printer_spec(), "/dev/lp0");
  }
  {
    ScopedEnv e("VELKLPT", "");
    EXPECT_EQ(printer_spec(), "/dev/lp0");
  }
  TempDir t;
  const std::string f = t.touch("out.prn", 0666);
  ScopedEnv e("VELKLPT", f.c_str());
  EXPECT_EQ(printer_spec(), f);
  // An empty spec falls back to VELKLPT, so the answer is for the writable file and not for
  // /dev/lp0.
  EXPECT_EQ(printer_state(""), PrinterState::kOnline);
}

}  // namespace
}  // namespace plat
