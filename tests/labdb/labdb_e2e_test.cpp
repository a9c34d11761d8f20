// velksync and velkrpt --db against a real PostgreSQL server that the suite starts itself
// (as the postgres system user when run as root, the server refusing to run as root), on
// a Unix socket in a temporary folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Ran {
  int status;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs a program (no shell), standard output and error collected.
Ran run(const std::vector<std::string>& args, const fs::path& tmp) {
  const fs::path out = tmp / "out", err = tmp / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  return {WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws), slurp(out), slurp(err)};
}

// The server's programs, from Debian's postgresql package.
std::string pg_bin() {
  std::string best;
  std::error_code ec;
  for (const auto& d : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(d.path() / "bin" / "initdb")) best = std::max(best, (d.path() / "bin").string());
  return best;
}

class LabDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bin_ = pg_bin();
    if (bin_.empty()) return;
    char tmpl[] = "/tmp/velk-pg-XXXXXX";
    dir_ = mkdtemp(tmpl);
    chmod(dir_.c_str(), 0755);
    std::string as;  // how the server's programs are run
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        bin_.clear();
        return;
      }
      as = "runuser -u postgres -- ";
    }
    const std::string log = dir_ + "/server.log";
    const std::string cmd = as + bin_ + "/initdb -D " + dir_ + "/data --auth=trust -U postgres " +
                            "-E UTF8 --locale=C.UTF-8 >" + dir_ + "/initdb.log 2>&1 && " + as +
                            bin_ + "/pg_ctl -D " + dir_ + "/data -l " + log +
                            " -o \"-k " + dir_ + " -c listen_addresses='' -c fsync=off\" -w start" +
                            " >/dev/null 2>&1";
    started_ = std::system(cmd.c_str()) == 0;
    as_ = as;
  }
  static void TearDownTestSuite() {
    if (started_) {
      const std::string stop = as_ + bin_ + "/pg_ctl -D " + dir_ + "/data -m fast -w stop";
      // Nothing to do when the stop fails: the folder goes below all the same.
      if (std::system((stop + " >/dev/null 2>&1").c_str()) != 0) {
      }
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no PostgreSQL server could be started here";
    char tmpl[] = "/tmp/velk-labdb-XXXXXX";
    tmp_ = mkdtemp(tmpl);
    db_ = "labdb_" + std::to_string(++count_);
    ASSERT_EQ(sql_admin("CREATE DATABASE " + db_), 0);
    url_ = "host=" + dir_ + " user=postgres dbname=" + db_;
    ASSERT_EQ(sync({"--init"}).status, 0);
  }
  void TearDown() override {
    if (!tmp_.empty()) fs::remove_all(tmp_);
  }

  static int sql_admin(const std::string& statement) {
    return std::system(("psql -q -X -h " + dir_ + " -U postgres -d postgres -c '" + statement +
                        "' >/dev/null 2>&1")
                           .c_str());
  }
  // One value a query of this test's database gives.
  std::string sql(const std::string& query) {
    Ran r = run({"/usr/bin/psql", "-X", "-A", "-t", "-q", url_, "-c", query}, tmp_);
    EXPECT_EQ(r.status, 0) << r.err;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  Ran sync(std::vector<std::string> args) {
    std::vector<std::string> a = {VELKSYNC_PATH};
    if (args.size() == 1 && args[0] == "--init") return run({VELKSYNC_PATH, "--init", url_}, tmp_);
    a.push_back(url_);
    for (auto& s : args) a.push_back(s);
    return run(a, tmp_);
  }
  Ran velkrpt(std::vector<std::string> args) {
    std::vector<std::string> a = {VELKRPT_PATH};
    for (auto& s : args) a.push_back(s);
    return run(a, tmp_);
  }
  Ran velkrpt_db(std::vector<std::string> args) {
    args.insert(args.begin(), {"--db", url_});
    return velkrpt(args);
  }
  // A station root under the test's folder with the report fixtures named.
  fs::path station(const std::string& name, const std::vector<std::string>& fixtures) {
    const fs::path logs = tmp_ / name / "orbvelk";
    fs::create_directories(logs);
    for (const std::string& f : fixtures) fs::copy_file(fs::path(REPORT_FIXTURES) / f, logs / f);
    return tmp_ / name;
  }
  static void append(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::app | std::ios::binary) << text;
  }
  static std::string run_text(const std::string& serial, const std::string& test, bool pass,
                              const std::string& date = "12/24/26") {
    return "SH;58604;" + serial + ";58604.cal;2.0;CAL;1.7;PC;;QA1;" + date + " 080000\n" +
           "TH;" + test + ";" + date + " 080001\n" + "D;" + (pass ? "P" : "F") +
           ";1;5.01;V;4.95;V;5.05;V;5V;;\n" + "TF;" + (pass ? "1:PASS" : "0:FAIL") + ";2.1;" +
           date + " 080002\nSF;" + (pass ? "1:PASS" : "0:FAIL") + ";" + date + " 080003\n";
  }

  static std::string bin_, dir_, as_;
  static bool started_;
  static int count_;
  fs::path tmp_;
  std::string db_, url_;
};
std::string LabDb::bin_, LabDb::dir_, LabDb::as_;
bool LabDb::started_ = false;
int LabDb::count_ = 0;

// Fixtures whose every line is a whole record: the report of the files and of the
// database must be the same byte for byte.
const std::vector<std::string> kStation1 = {"example.DLF", "filters.DLF", "pages.DLF"};
const std::vector<std::string> kStation2 = {"status.DLF", "three_runs.DLF", "wide.DLF"};

TEST_F(LabDb, SeveralStationsLoadedReportAsTheirFilesDo) {
  const fs::path s1 = station("st1", kStation1), s2 = station("st2", kStation2);
  Ran r = sync({s1.string(), s2.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "velksync: 10 runs loaded from 6 files\n");
  EXPECT_EQ(sql("SELECT count(*) FROM stations"), "2");
  EXPECT_EQ(sql("SELECT string_agg(s.name || ':' || f.path || ':' || r.byte_offset, ' ' ORDER BY "
                "s.name, f.path, r.byte_offset) FROM runs r JOIN files f ON f.id = r.file_id "
                "JOIN stations s ON s.id = f.station_id WHERE f.path LIKE '%filters%'"),
            "st1:orbvelk/filters.DLF:0 st1:orbvelk/filters.DLF:752 st1:orbvelk/filters.DLF:957");
  std::vector<std::string> files;
  for (const auto& f : kStation1) files.push_back((s1 / "orbvelk" / f).string());
  for (const auto& f : kStation2) files.push_back((s2 / "orbvelk" / f).string());
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"-f"}, {"-p"}, {"-widefp"}, {"-date", "11/04/88"}}) {
    std::vector<std::string> with_files = options;
    with_files.insert(with_files.end(), files.begin(), files.end());
    const Ran want = velkrpt(with_files), got = velkrpt_db(options);
    ASSERT_EQ(want.status, 0);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out) << (options.empty() ? "" : options[0]);
  }
  // Selections narrow it: one serial number, one model, a date range.
  const Ran one = velkrpt_db({"--serial", "B010123"});
  EXPECT_EQ(one.out, velkrpt({(s1 / "orbvelk" / "example.DLF").string()}).out);
  EXPECT_EQ(velkrpt_db({"--model", "none"}).out, "\f");
  EXPECT_EQ(velkrpt_db({"--from", "1988-11-05", "--to", "1988-11-05"}).out,
            velkrpt_db({"-date", "11/05/88"}).out);
}

TEST_F(LabDb, LoadsAreIncrementalAndTakeOnlyWholeRuns) {
  const fs::path s1 = station("st1", {"example.DLF"});
  const fs::path log = s1 / "orbvelk" / "example.DLF";
  ASSERT_EQ(sync({s1.string()}).out, "velksync: 1 run loaded from 1 file\n");
  // Nothing new: nothing loaded, nothing doubled.
  EXPECT_EQ(sync({s1.string()}).out, "velksync: 0 runs loaded from 1 file\n");
  EXPECT_EQ(sql("SELECT count(*) FROM runs"), "1");
  // An appended run comes with the next load.
  append(log, run_text("B010123", "APPENDED", true));
  EXPECT_EQ(sync({s1.string()}).out, "velksync: 1 run loaded from 1 file\n");
  // A run still open, then cut off mid-line (the station killed while writing its SF).
  std::string open = run_text("B010123", "TORN", false);
  open.resize(open.size() - 5);
  append(log, open);
  EXPECT_EQ(sync({s1.string()}).out, "velksync: 0 runs loaded from 1 file\n");
  append(log, "0003\n");
  EXPECT_EQ(sync({s1.string()}).out, "velksync: 1 run loaded from 1 file\n");
  EXPECT_EQ(sql("SELECT string_agg(t.name || '=' || t.passed, ',' ORDER BY r.byte_offset) FROM "
                "tests t JOIN runs r ON r.id = t.run_id"),
            "FRNT_PNL_CAL=false,APPENDED=true,TORN=false");
  EXPECT_EQ(sql("SELECT loaded_to FROM files"), std::to_string(fs::file_size(log)));
  EXPECT_EQ(velkrpt_db({}).out, velkrpt({log.string()}).out);
}

TEST_F(LabDb, ARecordThatDoesNotParseIsReportedAndSkipped) {
  const fs::path s1 = station("st1", {"tag_i.DLF"});
  const Ran r = sync({s1.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "velksync: 3 runs loaded from 1 file\n");
  EXPECT_EQ(r.err, "velksync: " + (s1 / "orbvelk" / "tag_i.DLF").string() +
                       ": offset 278: not a data-log record (skipped)\n");
  // The run holding the bad line is loaded without it.
  EXPECT_EQ(sql("SELECT count(*) FROM runs WHERE raw LIKE '%I;%'"), "0");
}

TEST_F(LabDb, ALoadCutOffByTheServerIsCompletedByTheNextWithNothingLostOrDoubled) {
  const fs::path s1 = station("st1", {});
  const fs::path log = s1 / "orbvelk" / "B000001.DLF";
  std::string text;
  for (int i = 0; i < 450; ++i) text += run_text("B000001", "T" + std::to_string(i), i % 3 != 0);
  append(log, text);
  // The server drops the connection when the 301st run arrives: the first batches are in,
  // the one in flight is not.
  sql("CREATE FUNCTION cut() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF (SELECT count(*) "
      "FROM runs) >= 300 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; "
      "END $$");
  sql("CREATE TRIGGER cut BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION cut()");
  const Ran cut = sync({s1.string()});
  EXPECT_EQ(cut.status, 1) << cut.out << cut.err;
  EXPECT_NE(cut.err.find("B000001.DLF"), std::string::npos) << cut.err;
  const std::string loaded = sql("SELECT count(*) FROM runs");
  EXPECT_EQ(loaded, "200");
  EXPECT_EQ(sql("SELECT loaded_to = (SELECT max(byte_offset) FROM runs) + length((SELECT raw FROM "
                "runs ORDER BY byte_offset DESC LIMIT 1)) FROM files"),
            "t");
  sql("DROP TRIGGER cut ON runs");
  EXPECT_EQ(sync({s1.string()}).out, "velksync: 250 runs loaded from 1 file\n");
  EXPECT_EQ(sql("SELECT count(*) || ' ' || count(DISTINCT byte_offset) FROM runs"), "450 450");
  EXPECT_EQ(sql("SELECT count(*) FROM steps"), "450");
  EXPECT_EQ(velkrpt_db({}).out, velkrpt({log.string()}).out);
}

TEST_F(LabDb, RowsAsCsvAndJsonLinesFromFilesAndFromTheDatabase) {
  const fs::path s1 = station("st1", {});
  const fs::path log = s1 / "orbvelk" / "B000002.DLF";
  append(log,
         "SH;58605A;B000002;58605.cal;2.1;CAL;1.3;PC;;Q,A;12/24/26 080000\n"
         "TH;VERT_GAIN;12/24/26 080001\n"
         "D;P;1;412;counts;400;counts;420;counts;left \"slot\", mean;a;b;c\n"
         "D;F;2;8.06;div;7.95;div;8.05;div;cursor delta;\n"
         "TF;0:DUT ERROR-> FAILED TEST;2.0;12/24/26 080002\n"
         "SF;0:FAIL;12/24/26 080003\n");
  const std::string prefix = log.string() +
                             ",58605A,B000002,58605.cal,2.1,CAL,1.3,PC,\"Q,A\",12/24/26 080000,"
                             "12/24/26 080003,0:FAIL,VERT_GAIN,12/24/26 080001,12/24/26 080002,"
                             "0:DUT ERROR-> FAILED TEST,2.0,";
  const std::string header =
      "source,instrument,serial,sequence_file,sequence_rev,spec_type,limits_rev,station,user,"
      "run_start,run_end,run_status,test,test_start,test_end,test_status,test_rev,verdict,step,"
      "value,unit,low,low_unit,high,high_unit,description,misc\r\n";
  const std::string csv = header + prefix +
                          "P,1,412,counts,400,counts,420,counts,\"left \"\"slot\"\", mean\",a;b;c\r\n" +
                          prefix + "F,2,8.06,div,7.95,div,8.05,div,cursor delta,\r\n";
  EXPECT_EQ(velkrpt({"-format", "csv", log.string()}).out, csv);
  const Ran failed = velkrpt({"-f", "-format", "jsonl", log.string()});
  EXPECT_EQ(failed.out,
            "{\"source\":\"" + log.string() +
                "\",\"instrument\":\"58605A\",\"serial\":\"B000002\",\"sequence_file\":\"58605.cal\","
                "\"sequence_rev\":\"2.1\",\"spec_type\":\"CAL\",\"limits_rev\":\"1.3\",\"station\":\"PC\","
                "\"user\":\"Q,A\",\"run_start\":\"12/24/26 080000\",\"run_end\":\"12/24/26 080003\","
                "\"run_status\":\"0:FAIL\",\"test\":\"VERT_GAIN\",\"test_start\":\"12/24/26 080001\","
                "\"test_end\":\"12/24/26 080002\",\"test_status\":\"0:DUT ERROR-> FAILED TEST\","
                "\"test_rev\":\"2.0\",\"verdict\":\"F\",\"step\":\"2\",\"value\":\"8.06\",\"unit\":\"div\","
                "\"low\":\"7.95\",\"low_unit\":\"div\",\"high\":\"8.05\",\"high_unit\":\"div\","
                "\"description\":\"cursor delta\",\"misc\":\"\"}\n");
  ASSERT_EQ(sync({s1.string()}).status, 0);
  // From the database the source is the station and the file's place in it.
  EXPECT_EQ(velkrpt_db({"-format", "csv"}).out,
            std::regex_replace(csv, std::regex(log.string()), "st1/orbvelk/B000002.DLF"));
}

TEST_F(LabDb, FirstPassYieldPerModel) {
  const fs::path s1 = station("st1", {});
  append(s1 / "orbvelk" / "B000003.DLF",
         run_text("B000003", "VERT_GAIN", false, "12/01/26") +
             run_text("B000003", "VERT_GAIN", true, "12/02/26"));
  append(s1 / "orbvelk" / "B000004.DLF", run_text("B000004", "VERT_GAIN", true, "12/03/26"));
  ASSERT_EQ(sync({s1.string()}).status, 0);
  const Ran y = velkrpt_db({"--yield"});
  EXPECT_EQ(y.status, 0) << y.err;
  EXPECT_EQ(y.out,
            "MODEL       TEST                             UNITS FIRST PASS   YIELD FAILURES   RUNS\n"
            "58604       VERT_GAIN                            2          1   50.0%        1      3\n");
  EXPECT_NE(velkrpt_db({"--yield", "--from", "2026-12-02"}).out.find("2          2  100.0%        0      2"),
            std::string::npos);
}

TEST_F(LabDb, APasswordIsNeverPrinted) {
  for (const std::string& url :
       {std::string("postgresql://postgres:s3cret@/nodb?host=") + dir_ + "/none",
        "host=" + dir_ + "/none user=postgres password=s3cret dbname=nodb"}) {
    const Ran a = run({VELKSYNC_PATH, url, tmp_.string()}, tmp_);
    const Ran b = run({VELKRPT_PATH, "--db", url}, tmp_);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ((a.out + a.err + b.out + b.err).find("s3cret"), std::string::npos) << a.err << b.err;
    EXPECT_NE(a.err.find("***"), std::string::npos) << a.err;
  }
}

}  // namespace
