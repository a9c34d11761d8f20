// velksync loading the as-found logs beside the data logs, and velkrpt --db reading them
// back (the yield, the certificates), against the suite's own PostgreSQL server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/pg_server.h"

namespace fs = std::filesystem;

namespace {

using harness::Ran;
using harness::run;
using harness::slurp;

const fs::path kAsFound = fs::path(REPORT_FIXTURES) / "asfound";

class LabDbAsFound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_.start(); }
  static void TearDownTestSuite() { server_.stop(); }

  void SetUp() override {
    if (!server_.started()) GTEST_SKIP() << "no PostgreSQL server could be started here";
    char tmpl[] = "/tmp/velk-labdb-afl-XXXXXX";
    tmp_ = mkdtemp(tmpl);
    db_ = "labdb_afl_" + std::to_string(++count_);
    ASSERT_EQ(server_.admin("CREATE DATABASE " + db_), 0);
    url_ = "host=" + server_.dir() + " user=postgres dbname=" + db_;
    ASSERT_EQ(run({VELKSYNC_PATH, "--init", url_}, tmp_).status, 0);
    logs_ = tmp_ / "st1" / "orbvelk";
    fs::create_directories(logs_);
  }
  void TearDown() override {
    if (!tmp_.empty()) fs::remove_all(tmp_);
  }
  std::string sql(const std::string& query) {
    Ran r = run({"/usr/bin/psql", "-X", "-A", "-t", "-q", url_, "-c", query}, tmp_);
    EXPECT_EQ(r.status, 0) << r.err;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  Ran sync() { return run({VELKSYNC_PATH, url_, (tmp_ / "st1").string()}, tmp_); }
  Ran velkrpt(std::vector<std::string> args) {
    args.insert(args.begin(), VELKRPT_PATH);
    return run(args, tmp_);
  }
  // The weekly summary as it is kept, and as the tests' outcomes count to: the two agree.
  std::string summary() {
    const std::string kept = sql(
        "SELECT string_agg(model || ' ' || week::date || ' ' || test || ' ' || outcome || ' ' ||"
        " tests, ', ' ORDER BY model, week, test, outcome) FROM test_weeks");
    EXPECT_EQ(kept, sql("SELECT string_agg(x, ', ' ORDER BY m, w, n, o) FROM (SELECT u.model AS m,"
                        " date_trunc('week', r.started_at) AS w, t.name AS n, t.outcome AS o,"
                        " u.model || ' ' || date_trunc('week', r.started_at)::date || ' ' ||"
                        " t.name || ' ' || t.outcome || ' ' || count(*) AS x FROM tests t JOIN runs"
                        " r ON r.id = t.run_id JOIN units u ON u.id = r.unit_id WHERE r.started_at"
                        " IS NOT NULL AND t.outcome IS NOT NULL GROUP BY 1, 2, 3, 4) q"));
    return kept;
  }
  void copy(const std::vector<std::string>& names) {
    for (const std::string& n : names) fs::copy_file(kAsFound / n, logs_ / n);
  }

  static harness::PgServer server_;
  static int count_;
  fs::path tmp_, logs_;
  std::string db_, url_;
};
harness::PgServer LabDbAsFound::server_;
int LabDbAsFound::count_ = 0;

// Y2's two runs: the data log and its as-found log first cut in the middle of the second
// run (the as-found log's last line torn, as a station killed mid-write leaves it), then
// whole.
TEST_F(LabDbAsFound, AnAsFoundLogIsLoadedIncrementallyWithItsRunsAndAfterATornTail) {
  const std::string dlf = slurp(kAsFound / "Y2.DLF"), afl = slurp(kAsFound / "Y2.AFL");
  const std::size_t run2 = dlf.find("SH;", 1), rh2 = afl.find("RH;", 1);
  const std::size_t torn = afl.find("AL;", rh2) + 10;
  std::ofstream(logs_ / "Y2.DLF", std::ios::binary) << dlf.substr(0, dlf.find("TF;", run2));
  std::ofstream(logs_ / "Y2.AFL", std::ios::binary) << afl.substr(0, torn);
  Ran r = sync();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "velksync: 1 run loaded from 1 file\n");
  EXPECT_EQ(sql("SELECT station_name || ' ' || software FROM runs"), "BENCH-3 1.4.0");
  EXPECT_EQ(sql("SELECT string_agg(t.name || ':' || a.kind || ':' || a.verdict || ':' || a.value ||"
                " ':' || coalesce(a.adjusted::text, '-') || ':' || a.value_num, ' ' ORDER BY "
                "a.ord) FROM asfound a"
                " JOIN tests t ON t.run_id = a.run_id AND t.ord = a.test_ord"),
            "HOR_GAIN:found:P:1.0:-:1 HOR_GAIN:left:P:1.0:false:1");
  // The position kept: the RH of the run not loaded yet.
  EXPECT_EQ(sql("SELECT afl_loaded_to FROM files"), std::to_string(rh2));
  // The station cuts the torn line back and goes on; the run ends.
  std::ofstream(logs_ / "Y2.AFL", std::ios::binary) << afl;
  std::ofstream(logs_ / "Y2.DLF", std::ios::binary) << dlf;
  r = sync();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "velksync: 1 run loaded from 1 file\n");
  EXPECT_EQ(sql("SELECT count(*) || ' ' || count(*) FILTER (WHERE adjusted) FROM asfound"), "4 1");
  EXPECT_EQ(sql("SELECT afl_loaded_to FROM files"), std::to_string(afl.size()));
  // The outcomes take the as-found verdicts: the second run's HOR_GAIN was found failing.
  EXPECT_EQ(sql("SELECT string_agg(r.byte_offset || ':' || t.name || ':' || t.outcome, ' ' ORDER BY"
                " r.byte_offset, t.ord) FROM tests t JOIN runs r ON r.id = t.run_id WHERE "
                "t.outcome IS NOT NULL"),
            "0:HOR_GAIN:first_pass 0:VERT_GAIN:failed 0:CAL_VOLTAGE_REF:stopped " +
                std::to_string(run2) + ":HOR_GAIN:passed_after");
  // The weekly summary, kept in the same transaction, counts them so: the as-found failure
  // is a pass after adjustment there too.
  EXPECT_NE(summary().find("HOR_GAIN passed_after 1"), std::string::npos) << summary();
  // A third sync finds nothing new, and doubles nothing.
  r = sync();
  EXPECT_EQ(r.out, "velksync: 0 runs loaded from 1 file\n");
  EXPECT_EQ(sql("SELECT count(*) FROM asfound"), "4");
  // A line of the as-found log that is not a record is named and passed over.
  std::ofstream(logs_ / "Y2.AFL", std::ios::app | std::ios::binary) << "XX;junk\n";
  r = sync();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "velksync: " + (logs_ / "Y2.AFL").string() + ": offset " +
                       std::to_string(afl.size()) + ": not an as-found record (skipped)\n");
}

TEST_F(LabDbAsFound, TheYieldAndTheCertificatesFromTheDatabaseAreTheFilesOnes) {
  copy({"Y1.DLF", "Y1.AFL", "Y2.DLF", "Y2.AFL", "Y3.DLF", "cert.DLF", "cert.AFL"});
  ASSERT_EQ(sync().status, 0);
  EXPECT_EQ(sql("SELECT string_agg(kind || '/' || coalesce(due::text, '-') || '/' || state, ' ' "
                "ORDER BY ord)"
                " FROM run_standards"),
            "DMM/2027-06-30/OK SYNTHESIZER/2026-12-01/DUE-WARNED VOLTAGE REFERENCE/2027-02-01/OK");
  const std::vector<std::string> ys = {(logs_ / "Y1.DLF").string(), (logs_ / "Y2.DLF").string(),
                                       (logs_ / "Y3.DLF").string(), (logs_ / "cert.DLF").string()};
  for (const char* format : {"", "csv", "jsonl"}) {
    std::vector<std::string> files = {"--yield"},
                             db = {"--db", url_, "--yield", "--model", "58604"};
    if (*format) {
      files.insert(files.end(), {"-format", format});
      db.insert(db.end(), {"-format", format});
    }
    const Ran from_db = velkrpt(db);
    files.insert(files.end(), ys.begin(), ys.end());
    const Ran from_files = velkrpt(files);
    ASSERT_EQ(from_db.status, 0) << from_db.err;
    EXPECT_EQ(from_db.out, from_files.out) << format;
    EXPECT_NE(from_db.out.find("CAL_VOLTAGE_REF"), std::string::npos);
  }
  // The certificates: the same files whether made from the logs or from the database.
  const Ran db =
      velkrpt({"--db", url_, "--certificate", "--serial", "C100001", "-o", (tmp_ / "db").string()});
  ASSERT_EQ(db.status, 0) << db.err;
  EXPECT_EQ(db.out, "certificate C100001-20261224-080000: " +
                        (tmp_ / "db" / "C100001-20261224-080000").string() + ".pdf " +
                        (tmp_ / "db" / "C100001-20261224-080000").string() + ".html\n");
  ASSERT_EQ(
      velkrpt({"--certificate", "-o", (tmp_ / "files").string(), (logs_ / "cert.DLF").string()})
          .status,
      0);
  EXPECT_EQ(slurp(tmp_ / "db" / "C100001-20261224-080000.html"),
            slurp(tmp_ / "files" / "C100001-20261224-080000.html"));
  const Ran text = run({"/usr/bin/pdftotext", "-layout",
                        (tmp_ / "db" / "C100001-20261224-080000.pdf").string(), "-"},
                       tmp_);
  EXPECT_NE(text.out.find("8.350e+01 %"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("DUE-WARNED"), std::string::npos);
  // -date selects the runs certified, as from files.
  const Ran day = velkrpt({"--db", url_, "--certificate", "-date", "12/02/26", "-o", (tmp_ / "day").string()});
  ASSERT_EQ(day.status, 0) << day.err;
  EXPECT_EQ(day.out, "certificate Y2-20261202-080000: " + (tmp_ / "day" / "Y2-20261202-080000").string() +
                         ".pdf " + (tmp_ / "day" / "Y2-20261202-080000").string() + ".html\n");
  // A run loaded without an as-found log is certified from its D records there too.
  const Ran y3 =
      velkrpt({"--db", url_, "--certificate", "--serial", "Y3", "-o", (tmp_ / "db").string()});
  ASSERT_EQ(y3.status, 0) << y3.err;
  EXPECT_NE(slurp(tmp_ / "db" / "Y3-20261204-080000.html").find("No as-found record was kept"),
            std::string::npos);
}

// A version 2 database (before the as-found log) upgraded by --init: the new tables and
// columns, and the outcomes taken again (a stop before a pass is no longer a failure) by
// the loader's own rule, for every kind of attempts a test can have in a run.
TEST_F(LabDbAsFound, AVersionTwoDatabaseIsUpgradedInPlace) {
  // Each test's attempts in the run, as TF statuses.
  const std::vector<std::pair<std::string, std::vector<std::string>>> attempts = {
      {"X", {"2:OPERATOR INTERRUPT", "1:PASS"}},
      {"Y", {"0:FAIL", "1:PASS"}},
      {"Z", {"2:OPERATOR INTERRUPT", "0:FAIL"}},
      {"W", {"0:FAIL", "2:OPERATOR INTERRUPT"}},
      {"V", {"1:PASS", "0:FAIL"}},
      {"T", {"0:FAIL", "2:OPERATOR INTERRUPT", "1:PASS"}},
      {"S", {"2:OPERATOR INTERRUPT", "2:OPERATOR INTERRUPT"}},
  };
  std::string dlf = "SH;58604;B1;58604.cal;2.0;CAL;1.7;PC;;QA1;12/24/26 080000\n";
  for (const auto& [name, statuses] : attempts)
    for (const std::string& status : statuses)
      dlf += "TH;" + name + ";12/24/26 080001\nTF;" + status + ";2.0;12/24/26 080002\n";
  std::ofstream(logs_ / "B1.DLF") << dlf + "SF;1:PASS;12/24/26 080005\n";
  ASSERT_EQ(sync().status, 0);
  const std::string outcomes =
      "SELECT string_agg(name || ':' || outcome, ' ' ORDER BY ord) FROM tests WHERE outcome IS NOT NULL";
  const std::string loaded = sql(outcomes);
  EXPECT_EQ(loaded, "X:first_pass Y:passed_after Z:failed W:stopped V:first_pass T:passed_after S:stopped");
  // Back to what version 2 held (no weekly summary either).
  sql("DROP TABLE asfound; DROP TABLE run_standards; DROP TABLE model_weeks, test_weeks;"
      " ALTER TABLE runs DROP COLUMN station_name;"
      " ALTER TABLE runs DROP COLUMN software; ALTER TABLE files DROP COLUMN afl_loaded_to;"
      " UPDATE tests SET outcome = 'passed_after' WHERE ord = 0; UPDATE velk_schema SET version = "
      "2");
  // Every other first attempt's outcome wrong too.
  sql("UPDATE tests SET outcome = CASE outcome WHEN 'first_pass' THEN 'failed' WHEN 'failed' THEN"
      " 'stopped' WHEN 'stopped' THEN 'passed_after' ELSE 'first_pass' END WHERE ord > 0 AND"
      " outcome IS NOT NULL");
  const Ran refused = velkrpt({"--db", url_});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("schema version 2 (run velksync --init to upgrade it)"),
            std::string::npos)
      << refused.err;
  const Ran up = run({VELKSYNC_PATH, "--init", url_}, tmp_);
  ASSERT_EQ(up.status, 0) << up.err;
  EXPECT_EQ(sql("SELECT version FROM velk_schema"), "3");
  EXPECT_EQ(sql("SELECT outcome FROM tests WHERE ord = 0"), "first_pass");
  EXPECT_EQ(sql(outcomes), loaded);
  // The weekly summary counted from the outcomes as taken again, not as version 2 had them.
  EXPECT_EQ(summary(), "58604 2026-12-21 S stopped 1, 58604 2026-12-21 T passed_after 1, "
                       "58604 2026-12-21 V first_pass 1, 58604 2026-12-21 W stopped 1, "
                       "58604 2026-12-21 X first_pass 1, 58604 2026-12-21 Y passed_after 1, "
                       "58604 2026-12-21 Z failed 1");
  EXPECT_EQ(sql("SELECT model || ' ' || week::date || ' ' || runs FROM model_weeks"), "58604 2026-12-21 1");
  EXPECT_EQ(sql("SELECT count(*) FROM asfound"), "0");
  EXPECT_EQ(sql("SELECT afl_loaded_to || ' ' || coalesce(station_name, 'none') FROM files, runs"),
            "0 none");
  // It loads as-found logs from now on.
  copy({"Y1.DLF", "Y1.AFL"});
  ASSERT_EQ(sync().status, 0);
  EXPECT_EQ(sql("SELECT count(*) FROM asfound"), "2");
  summary();
}

}  // namespace
