// velksync and velkrpt --db against a real PostgreSQL server that the suite starts itself
// (as the postgres system user when run as root, the server refusing to run as root), on
// a Unix socket in a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness/pg_server.h"

namespace fs = std::filesystem;

namespace {

using harness::Ran;
using harness::run;
using harness::slurp;

class LabDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_.start(); }
  static void TearDownTestSuite() { server_.stop(); }

  void SetUp() override {
    if (!server_.started()) GTEST_SKIP() << "no PostgreSQL server could be started here";
    dir_ = server_.dir();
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

  static int sql_admin(const std::string& statement) { return server_.admin(statement); }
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

  static harness::PgServer server_;
  static int count_;
  std::string dir_;
  fs::path tmp_;
  std::string db_, url_;
};
harness::PgServer LabDb::server_;
int LabDb::count_ = 0;

// Fixtures whose every line is a whole record: the report of the files and of the
// database must be the same byte for byte.
const std::vector<std::string> kStation1 = {"example.DLF", "filters.DLF", "pages.DLF"};
// Both lists are in name order, because the files are handed to velkrpt in this order and the
// database report has to come out the same.
const std::vector<std::string> kStation2 = {"status.DLF", "three_runs.DLF", "wide.DLF"};

TEST_F(LabDb, SeveralStationsLoadedReportAsTheirFilesDo) {
  const fs::path s1 = station("st1", kStation1), s2 = station("st2", kStation2);
  Ran r = sync({s1.string(), s2.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "velksync: 10 runs loaded from 6 files\n");
  EXPECT_EQ(sql("SELECT count(*) FROM stations"), "2");
  // A run is identified by its file and the byte where it starts: the three runs of filters.DLF
  // begin at 0, 752 and 957.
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
  // A selection that matches nothing still ends with a form feed and nothing else.
  EXPECT_EQ(velkrpt_db({"--model", "none"}).out, "\f");
  // Both ends of the range are inclusive: the same day given twice has to select what -date does
  // for that day.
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
  // The last five characters are "0003" and the line end, so the SF line stops at "12/24/26 08".
  // The run must not be loaded yet; appending those five later completes it.
  open.resize(open.size() - 5);
  append(log, open);
  EXPECT_EQ(sync({s1.string()}).out, "velksync: 0 runs loaded from 1 file\n");
  append(log, "0003\n");
  EXPECT_EQ(sync({s1.string()}).out, "velksync: 1 run loaded from 1 file\n");
  EXPECT_EQ(sql("SELECT string_agg(t.name || '=' || t.passed, ',' ORDER BY r.byte_offset) FROM "
                "tests t JOIN runs r ON r.id = t.run_id"),
            "FRNT_PNL_CAL=false,APPENDED=true,TORN=false");
  // After the last load the stored position equals the file size, so no bytes are left over for
  // the next one.
  EXPECT_EQ(sql("SELECT loaded_to FROM files"), std::to_string(fs::file_size(log)));
  EXPECT_EQ(velkrpt_db({}).out, velkrpt({log.string()}).out);
}

TEST_F(LabDb, ARecordThatDoesNotParseIsReportedAndSkipped) {
  const fs::path s1 = station("st1", {"tag_i.DLF"});
  const Ran r = sync({s1.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "velksync: 3 runs loaded from 1 file\n");
  // The offset is the byte position of the bad line in the file. The line costs only itself: the
  // status stays 0 and all three runs are loaded.
  EXPECT_EQ(r.err, "velksync: " + (s1 / "orbvelk" / "tag_i.DLF").string() +
                       ": offset 278: not a data-log record (skipped)\n");
  // The run holding the bad line is loaded without it.
  EXPECT_EQ(sql("SELECT count(*) FROM runs WHERE raw LIKE '%I;%'"), "0");
}

TEST_F(LabDb, ALoadCutOffByTheServerIsCompletedByTheNextWithNothingLostOrDoubled) {
  // The server drops the connection when the 301st run's rows arrive: the first batch is
  // in, the one being loaded is not. Cut while its runs arrive, or while its steps do (the
  // batch's last statement, whose end and commit a load leaves in flight while it reads on).
  for (const std::string table : {"runs", "steps"}) {
    SCOPED_TRACE(table);
    const std::string db = db_ + "_" + table;
    ASSERT_EQ(sql_admin("CREATE DATABASE " + db), 0);
    url_ = "host=" + dir_ + " user=postgres dbname=" + db;
    ASSERT_EQ(sync({"--init"}).status, 0);
    const fs::path s1 = station("st_" + table, {});
    const fs::path log = s1 / "orbvelk" / "B000001.DLF";
    std::string text;
    for (int i = 0; i < 450; ++i) text += run_text("B000001", "T" + std::to_string(i), i % 3 != 0);
    append(log, text);
    sql("CREATE FUNCTION cut() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF (SELECT count(*) "
        "FROM runs) >= 300 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; "
        "END $$");
    sql("CREATE TRIGGER cut BEFORE INSERT ON " + table + " FOR EACH ROW EXECUTE FUNCTION cut()");
    const Ran cut = sync({s1.string()});
    EXPECT_EQ(cut.status, 1) << cut.out << cut.err;
    EXPECT_NE(cut.err.find("B000001.DLF"), std::string::npos) << cut.err;
    const std::string loaded = sql("SELECT count(*) FROM runs");
    EXPECT_EQ(loaded, "200");
    EXPECT_EQ(sql("SELECT loaded_to = (SELECT max(byte_offset) FROM runs) + length((SELECT raw FROM "
                  "runs ORDER BY byte_offset DESC LIMIT 1)) FROM files"),
              "t");
    EXPECT_EQ(sql("SELECT sum(runs) FROM model_weeks"), "200");
    sql("DROP TRIGGER cut ON " + table);
    EXPECT_EQ(sync({s1.string()}).out, "velksync: 250 runs loaded from 1 file\n");
    EXPECT_EQ(sql("SELECT count(*) || ' ' || count(DISTINCT byte_offset) FROM runs"), "450 450");
    EXPECT_EQ(sql("SELECT count(*) FROM steps"), "450");
    EXPECT_EQ(sql("SELECT sum(runs) FROM model_weeks"), "450");
    EXPECT_EQ(velkrpt_db({}).out, velkrpt({log.string()}).out);
  }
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
                             ",58605A,B000002,58605.cal,2.1,CAL,1.3,PC,\"Q,A\",2026-12-24T08:00:00,"
                             "2026-12-24T08:00:03,0:FAIL,VERT_GAIN,2026-12-24T08:00:01,"
                             "2026-12-24T08:00:02,0:DUT ERROR-> FAILED TEST,2.0,";
  const std::string header =
      "source,instrument,serial,sequence_file,sequence_rev,spec_type,limits_rev,station,user,"
      "run_start,run_end,run_status,test,test_start,test_end,test_status,test_rev,verdict,step,"
      "value,unit,low,low_unit,high,high_unit,description,misc,run_complete\r\n";
  const std::string csv = header + prefix +
                          "P,1,412,counts,400,counts,420,counts,\"left \"\"slot\"\", mean\",a;b;c,true\r\n" +
                          prefix + "F,2,8.06,div,7.95,div,8.05,div,cursor delta,,true\r\n";
  EXPECT_EQ(velkrpt({"-format", "csv", log.string()}).out, csv);
  const Ran failed = velkrpt({"-f", "-format", "jsonl", log.string()});
  EXPECT_EQ(failed.out,
            "{\"source\":\"" + log.string() +
                "\",\"instrument\":\"58605A\",\"serial\":\"B000002\",\"sequence_file\":\"58605.cal\","
                "\"sequence_rev\":\"2.1\",\"spec_type\":\"CAL\",\"limits_rev\":\"1.3\",\"station\":\"PC\","
                "\"user\":\"Q,A\",\"run_start\":\"2026-12-24T08:00:00\",\"run_end\":\"2026-12-24T08:00:03\","
                "\"run_status\":\"0:FAIL\",\"test\":\"VERT_GAIN\",\"test_start\":\"2026-12-24T08:00:01\","
                "\"test_end\":\"2026-12-24T08:00:02\",\"test_status\":\"0:DUT ERROR-> FAILED TEST\","
                "\"test_rev\":\"2.0\",\"verdict\":\"F\",\"step\":2,\"value\":8.06,\"unit\":\"div\","
                "\"low\":7.95,\"low_unit\":\"div\",\"high\":8.05,\"high_unit\":\"div\","
                "\"description\":\"cursor delta\",\"misc\":\"\",\"run_complete\":true}\n");
  ASSERT_EQ(sync({s1.string()}).status, 0);
  // From the database the source is the station and the file's place in it.
  EXPECT_EQ(velkrpt_db({"-format", "csv"}).out,
            std::regex_replace(csv, std::regex(log.string()), "st1/orbvelk/B000002.DLF"));
}

// Every test of every run is in the exports, read back by parsers of their own: a test
// without steps (passing and failing), a missing limit, a reading that is not a number,
// and a run that the station never closed; the files and the database give the same.
TEST_F(LabDb, ExportsHoldEveryTestAndReadBackWithOtherParsers) {
  const fs::path s1 = station("st1", {});
  const fs::path log = s1 / "orbvelk" / "B000013.DLF";
  append(log,
         "SH;58604;B000013;58604.cal;2.0;CAL;1.7;PC;;QA1;12/24/26 080000\n"
         "TH;VERT_GAIN;12/24/26 080001\n"
         "D;P;1;-9.9930;V; ;V; ;V;Info Only;\n"
         "D;F;2;8.06;div;7.95;div;8.05;div;cursor <delta> & \"gain\";\n"
         "D;P;3;OK;;;;;;judged;\n"
         "TF;0:DUT ERROR-> FAILED TEST;2.0;12/24/26 080010\n"
         "TH;MCP_CUTOFF;12/24/26 080011\n"
         "TF;0:DUT ERROR-> FAILED TEST;2.0;12/24/26 080012\n"
         "TH;SAVE_FACTORY;12/24/26 080013\n"
         "TF;1:PASS;1.0;12/24/26 080020\n"
         "SF;0:FAIL;12/24/26 080021\n"
         // The station killed in the middle of a run: no TF, no SF, then the next run.
         "SH;58604;B000013;58604.cal;2.0;CAL;1.7;PC;;QA1;12/24/26 090000\n"
         "TH;A_D_GAIN_OFFSET;12/24/26 090001\n"
         "D;P;1;5.01;V;4.95;V;5.05;V;5V;\n"
         "SH;58604;B000013;58604.cal;2.0;CAL;1.7;PC;;QA1;12/24/26 100000\n"
         "TH;A_D_GAIN_OFFSET;12/24/26 100001\n"
         "D;P;1;5.00;V;4.95;V;5.05;V;5V;\n"
         "TF;1:PASS;2.0;12/24/26 100030\n"
         "SF;1:PASS;12/24/26 100031\n");
  const Ran loaded = sync({s1.string()});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, "velksync: 3 runs loaded from 1 file\n");
  EXPECT_NE(loaded.err.find("cut off by the next SH (kept as incomplete)"), std::string::npos) << loaded.err;
  EXPECT_EQ(sql("SELECT string_agg(complete::text || ':' || passed::text, ',' ORDER BY byte_offset) FROM runs"),
            "true:false,false:false,true:true");
  auto exports = [&](bool from_db) {
    const fs::path dir = tmp_ / (from_db ? "db" : "files");
    fs::create_directories(dir);
    for (const char* format : {"csv", "jsonl", "junit"}) {
      const Ran r = from_db ? velkrpt_db({"-format", format}) : velkrpt({"-format", format, log.string()});
      EXPECT_EQ(r.status, 0) << r.err;
      std::ofstream(dir / (std::string("out.") + format), std::ios::binary)
          << std::regex_replace(r.out, std::regex(log.string()), "st1/orbvelk/B000013.DLF");
    }
    const Ran valid = run({"/usr/bin/xmllint", "--noout", "--schema", JUNIT_XSD, (dir / "out.junit").string()}, tmp_);
    EXPECT_EQ(valid.status, 0) << valid.err;
    const Ran read = run({"/usr/bin/python3", READ_EXPORTS, (dir / "out.csv").string(),
                          (dir / "out.jsonl").string(), (dir / "out.junit").string()}, tmp_);
    EXPECT_EQ(read.status, 0) << read.err;
    return read.out;
  };
  const std::string files = exports(false);
  EXPECT_EQ(files,
            "csv rows 7\n"
            "csv VERT_GAIN 1 -9.9930 - 2026-12-24T08:00:00 true\n"
            "csv VERT_GAIN 2 8.06 7.95 2026-12-24T08:00:00 true\n"
            "csv VERT_GAIN 3 OK - 2026-12-24T08:00:00 true\n"
            "csv MCP_CUTOFF - - - 2026-12-24T08:00:00 true\n"
            "csv SAVE_FACTORY - - - 2026-12-24T08:00:00 true\n"
            "csv A_D_GAIN_OFFSET 1 5.01 4.95 2026-12-24T09:00:00 false\n"
            "csv A_D_GAIN_OFFSET 1 5.00 4.95 2026-12-24T10:00:00 true\n"
            "jsonl rows 7\n"
            "jsonl VERT_GAIN 2026-12-24T08:00:01 2026-12-24T08:00:10 int,float,NoneType,NoneType,bool -\n"
            "jsonl VERT_GAIN 2026-12-24T08:00:01 2026-12-24T08:00:10 int,float,float,float,bool -\n"
            "jsonl VERT_GAIN 2026-12-24T08:00:01 2026-12-24T08:00:10 int,str,NoneType,NoneType,bool -\n"
            "jsonl MCP_CUTOFF 2026-12-24T08:00:11 2026-12-24T08:00:12 NoneType,NoneType,NoneType,NoneType,bool -\n"
            "jsonl SAVE_FACTORY 2026-12-24T08:00:13 2026-12-24T08:00:20 NoneType,NoneType,NoneType,NoneType,bool -\n"
            "jsonl A_D_GAIN_OFFSET 2026-12-24T09:00:01 None int,float,float,float,bool -\n"
            "jsonl A_D_GAIN_OFFSET 2026-12-24T10:00:01 2026-12-24T10:00:30 int,float,float,float,bool -\n"
            "junit testsuites 3\n"
            "suite 58604 B000013 2026-12-24T08:00:00 3 2 0 0 true\n"
            "case VERT_GAIN failure step 2: 8.06 div (limits 7.95 div .. 8.05 div) cursor <delta> & \"gain\"\n"
            "case MCP_CUTOFF failure \n"
            "case SAVE_FACTORY passed \n"
            "suite 58604 B000013 2026-12-24T09:00:00 1 0 1 0 false\n"
            "case A_D_GAIN_OFFSET error \n"
            "suite 58604 B000013 2026-12-24T10:00:00 1 0 0 0 true\n"
            "case A_D_GAIN_OFFSET passed \n");
  EXPECT_EQ(exports(true), files);
  // The files' rows and the database's, byte for byte.
  for (const char* format : {"out.csv", "out.jsonl", "out.junit"})
    EXPECT_EQ(slurp(tmp_ / "db" / format), slurp(tmp_ / "files" / format)) << format;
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
            "MODEL       TEST                             UNITS FIRST PASS   YIELD FAILURES   RUNS ADJUSTED FAILED STOPPED\n"
            "58604       VERT_GAIN                            2          1   50.0%        1      3        0      1       0\n");
  EXPECT_NE(velkrpt_db({"--yield", "--from", "2026-12-02"}).out.find("2          2  100.0%        0      2"),
            std::string::npos);
  EXPECT_EQ(velkrpt_db({"--yield", "-format", "csv"}).out,
            "model,test,units,first_pass,yield,failures,runs,adjusted,failed,stopped\r\n"
            "58604,VERT_GAIN,2,1,0.5000,1,3,0,1,0\r\n");
  EXPECT_EQ(velkrpt_db({"--yield", "-format", "jsonl"}).out,
            "{\"model\":\"58604\",\"test\":\"VERT_GAIN\",\"units\":2,\"first_pass\":1,\"yield\":0.5000,"
            "\"failures\":1,\"runs\":3,\"adjusted\":0,\"failed\":1,\"stopped\":0}\n");
  EXPECT_EQ(velkrpt_db({"--yield", "-format", "junit"}).status, 1);
}

TEST_F(LabDb, APasswordIsNeverPrinted) {
  // Refused connections, and texts that libpq cannot parse: it quotes a malformed URI
  // whole, and a bad percent-encoding's token, in its own message.
  for (const std::string& url :
       {std::string("postgresql://postgres:s3cret@/nodb?host=") + dir_ + "/none",
        "host=" + dir_ + "/none user=postgres password=s3cret dbname=nodb",
        std::string("postgresql://lab:s3cret-PW@[::1]x/velk"),
        std::string("postgresql://lab:s3cret%zz@localhost/velk"),
        std::string("postgresql://lab:s3cret@localhost/velk?password=s3cret&sslmode=%zz")}) {
    const Ran init = run({VELKSYNC_PATH, "--init", url}, tmp_);
    EXPECT_EQ(init.status, 1);
    EXPECT_EQ((init.out + init.err).find("s3cret"), std::string::npos) << init.err;
    const Ran a = run({VELKSYNC_PATH, url, tmp_.string()}, tmp_);
    const Ran b = run({VELKRPT_PATH, "--db", url}, tmp_);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ((a.out + a.err + b.out + b.err).find("s3cret"), std::string::npos) << a.err << b.err;
    EXPECT_NE(a.err.find("***"), std::string::npos) << a.err;
  }
}

// The data log is bytes: a serial number that is not UTF-8 and a NUL in a test name are
// loaded (exactly in raw_bytes, escaped in the text columns), reported, and stop neither
// their file nor the files after it.
TEST_F(LabDb, BytesThatAreNotUtf8AreLoadedExactlyAndReported) {
  const fs::path s1 = station("st1", {});
  const fs::path bad = s1 / "orbvelk" / "A_BAD.DLF", clean = s1 / "orbvelk" / "B_CLEAN.DLF";
  std::string text = run_text("B0\xff" "1", "VERT_GAIN", true);
  const std::string nul = run_text("B0\xff" "1", std::string("MCP\0CUT", 7), false);
  text += nul;
  append(bad, text);
  append(clean, run_text("B000009", "GRAT_LIGHT", true));
  const Ran r = sync({s1.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "velksync: 3 runs loaded from 2 files\n");
  // The SH of the first run, and the second run's SH and TH.
  const std::string note = ": bytes that are not UTF-8 (kept exactly, shown escaped)\n";
  const std::size_t second = text.size() - nul.size();
  const std::size_t th = second + nul.find("TH;");
  EXPECT_EQ(r.err, "velksync: " + bad.string() + ": offset 0" + note + "velksync: " +
                       bad.string() + ": offset " + std::to_string(second) + note +
                       "velksync: " + bad.string() + ": offset " + std::to_string(th) + note);
  EXPECT_EQ(sql("SELECT string_agg(serial, ',' ORDER BY serial) FROM units"), "B000009,B0\\xff1");
  EXPECT_EQ(sql("SELECT string_agg(name, ',' ORDER BY name) FROM tests"),
            "GRAT_LIGHT,MCP\\x00CUT,VERT_GAIN");
  EXPECT_EQ(sql("SELECT bool_and(raw_bytes = convert_to(raw, 'UTF8')) FROM runs r JOIN units u ON"
                " u.id = r.unit_id WHERE u.serial = 'B000009'"),
            "t");
  // The report from the database is the file's, byte for byte.
  // The serial number is selected as the text columns show it.
  EXPECT_EQ(velkrpt_db({"--serial", "B0\\xff1"}).out, velkrpt({bad.string()}).out);
  const Ran all = velkrpt_db({});
  EXPECT_EQ(all.out, velkrpt({bad.string(), clean.string()}).out);
}

// A data log replaced or rewritten after it was loaded loads nothing until told, and
// --reload drops its runs and loads it again.
TEST_F(LabDb, AFileRewrittenAfterItWasLoadedIsReportedAndReloadedOnlyWhenAsked) {
  const fs::path s1 = station("st1", {});
  const fs::path log = s1 / "orbvelk" / "B000010.DLF";
  std::string first;
  for (int i = 0; i < 3; ++i) first += run_text("B000010", "T" + std::to_string(i), true);
  append(log, first);
  ASSERT_EQ(sync({s1.string()}).out, "velksync: 3 runs loaded from 1 file\n");
  struct Case {
    const char* what;
    std::string text;
  };
  std::string same_size = first;
  same_size.replace(same_size.find("D;P"), 3, "D;F");
  std::string other;
  for (int i = 0; i < 5; ++i) other += run_text("B000099", "U" + std::to_string(i), i % 2 == 0);
  const Case cases[] = {{"same size, PASS made FAIL", same_size},
                        {"another unit's longer log", other}};
  for (const Case& c : cases) {
    fs::remove(log);
    append(log, c.text);
    const Ran r = sync({s1.string()});
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.out, "velksync: 0 runs loaded from 1 file\n") << c.what;
    EXPECT_NE(r.err.find(log.string() + ": rewritten since it was loaded"), std::string::npos)
        << c.what << r.err;
    EXPECT_NE(r.err.find("--reload"), std::string::npos) << r.err;
    EXPECT_EQ(sql("SELECT count(*) FROM runs"), "3") << c.what;
    EXPECT_EQ(sql("SELECT string_agg(verdict, '') FROM steps"), "PPP") << c.what;
  }
  // Told to, the file is loaded again from its start, and then incrementally as before.
  const Ran again = sync({"--reload", s1.string()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "velksync: 5 runs loaded from 1 file\n");
  EXPECT_EQ(sql("SELECT string_agg(t.name, ',' ORDER BY r.byte_offset) FROM tests t JOIN runs r"
                " ON r.id = t.run_id"),
            "U0,U1,U2,U3,U4");
  EXPECT_EQ(velkrpt_db({}).out, velkrpt({log.string()}).out);
  append(log, run_text("B000099", "U5", true));
  EXPECT_EQ(sync({s1.string()}).out, "velksync: 1 run loaded from 1 file\n");
  // A file cut shorter than what was loaded is reported as before, and reloadable too.
  fs::resize_file(log, 10);
  EXPECT_NE(sync({s1.string()}).err.find("shorter than what was loaded"), std::string::npos);
  EXPECT_EQ(sync({"--reload", s1.string()}).status, 0);
  EXPECT_EQ(sql("SELECT count(*) FROM runs"), "0");
}

// A version 1 database (as the previous release created it, with runs in it) upgraded in
// place by --init: nothing lost, the new columns filled from the old text.
TEST_F(LabDb, AVersionOneDatabaseIsUpgradedInPlace) {
  const std::string v1 = db_ + "_v1";
  ASSERT_EQ(sql_admin("CREATE DATABASE " + v1), 0);
  const std::string url = "host=" + dir_ + " user=postgres dbname=" + v1;
  const fs::path ddl = tmp_ / "v1.sql";
  std::ofstream(ddl) << R"sql(
CREATE TABLE velk_schema (version integer NOT NULL);
INSERT INTO velk_schema VALUES (1);
CREATE TABLE stations (id bigserial PRIMARY KEY, name text NOT NULL UNIQUE);
CREATE TABLE files (id bigserial PRIMARY KEY, station_id bigint NOT NULL REFERENCES stations,
  path text NOT NULL, loaded_to bigint NOT NULL DEFAULT 0, UNIQUE (station_id, path));
CREATE TABLE units (id bigserial PRIMARY KEY, model text NOT NULL, serial text NOT NULL,
  UNIQUE (model, serial));
CREATE TABLE runs (id bigserial PRIMARY KEY, file_id bigint NOT NULL REFERENCES files,
  byte_offset bigint NOT NULL, unit_id bigint NOT NULL REFERENCES units,
  sequence_file text NOT NULL, sequence_rev text NOT NULL, spec_type text NOT NULL,
  limits_rev text NOT NULL, station text NOT NULL, station_rev text NOT NULL,
  operator text NOT NULL, started text NOT NULL, started_at timestamp, ended text NOT NULL,
  status text NOT NULL, passed boolean NOT NULL, raw text NOT NULL, UNIQUE (file_id, byte_offset));
CREATE TABLE tests (run_id bigint NOT NULL REFERENCES runs ON DELETE CASCADE,
  ord integer NOT NULL, byte_offset bigint NOT NULL, name text NOT NULL, started text NOT NULL,
  ended text NOT NULL, status text NOT NULL, revision text NOT NULL, passed boolean NOT NULL,
  PRIMARY KEY (run_id, ord));
CREATE TABLE steps (run_id bigint NOT NULL, test_ord integer NOT NULL, ord integer NOT NULL,
  byte_offset bigint NOT NULL, verdict text NOT NULL, step text NOT NULL, value text NOT NULL,
  unit text NOT NULL, low text NOT NULL, low_unit text NOT NULL, high text NOT NULL,
  high_unit text NOT NULL, description text NOT NULL, misc text NOT NULL,
  PRIMARY KEY (run_id, test_ord, ord),
  FOREIGN KEY (run_id, test_ord) REFERENCES tests ON DELETE CASCADE);
INSERT INTO stations (name) VALUES ('st1');
INSERT INTO files (station_id, path, loaded_to) VALUES (1, 'orbvelk/B000011.DLF', 181);
INSERT INTO units (model, serial) VALUES ('58604', 'B000011');
INSERT INTO runs (file_id, byte_offset, unit_id, sequence_file, sequence_rev, spec_type,
  limits_rev, station, station_rev, operator, started, started_at, ended, status, passed, raw)
  VALUES (1, 0, 1, '58604.cal', '2.0', 'CAL', '1.7', 'PC', '', 'QA1', '12/24/26 080000',
  '2026-12-24 08:00:00', '12/24/26 080003', '1:PASS', true, 'SH;58604;B000011;...');
INSERT INTO tests VALUES (1, 0, 70, 'A_D_GAIN_OFFSET', '12/24/26 080001', '12/24/26 080002',
  '1:PASS', '2.1', true);
INSERT INTO steps VALUES (1, 0, 0, 100, 'P', '1', '-9.9930', 'V', ' ', 'V', '1e400', 'V',
  'Info Only', ''), (1, 0, 1, 140, 'P', '2', '5.01', 'V', '4.95', 'V', '5.05', 'V', '5V', '');
)sql";
  const Ran made = run({"/usr/bin/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", url, "-f", ddl.string()}, tmp_);
  ASSERT_EQ(made.status, 0) << made.err;
  // Before the upgrade the new release refuses to read it, saying what to do.
  const Ran refused = run({VELKRPT_PATH, "--db", url}, tmp_);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("schema version 1 (run velksync --init to upgrade it)"),
            std::string::npos) << refused.err;
  const Ran up = run({VELKSYNC_PATH, "--init", url}, tmp_);
  ASSERT_EQ(up.status, 0) << up.err;
  url_ = url;
  EXPECT_EQ(sql("SELECT version FROM velk_schema"), "3");
  EXPECT_EQ(sql("SELECT count(*) || ' ' || min(raw) FROM runs"), "1 SH;58604;B000011;...");
  EXPECT_EQ(sql("SELECT convert_from(raw_bytes, 'UTF8') || ' ' || ended_at FROM runs"),
            "SH;58604;B000011;... 2026-12-24 08:00:03");
  EXPECT_EQ(sql("SELECT started_at || ' ' || ended_at || ' ' || outcome FROM tests"),
            "2026-12-24 08:00:01 2026-12-24 08:00:02 first_pass");
  // Numbers where the text is one, NULL where not (a blank, out of range).
  EXPECT_EQ(sql("SELECT string_agg(coalesce(value_num::text, 'null') || '/' || coalesce("
                "low_num::text, 'null') || '/' || coalesce(high_num::text, 'null'), ' ' ORDER BY"
                " ord) FROM steps"),
            "-9.993/null/null 5.01/4.95/5.05");
  EXPECT_EQ(sql("SELECT round((value_num - low_num)::numeric, 3) FROM steps WHERE ord = 1"), "0.060");
  // Harmless a second time; the upgraded database takes new runs.
  // The weekly summary counted from it (the 24th of December 2026 is in the week from the 21st).
  EXPECT_EQ(sql("SELECT model || ' ' || week || ' ' || runs FROM model_weeks"), "58604 2026-12-21 00:00:00 1");
  EXPECT_EQ(sql("SELECT test || ' ' || outcome || ' ' || tests FROM test_weeks"), "A_D_GAIN_OFFSET first_pass 1");
  EXPECT_EQ(run({VELKSYNC_PATH, "--init", url}, tmp_).status, 0);
  EXPECT_EQ(sql("SELECT version FROM velk_schema"), "3");
}

// The weekly summary the loader keeps: what counting the runs and tests themselves gives,
// through new runs, re-runs within a run, runs without a date and a reload; and a version 2
// database (the same tables without it) upgraded by --init to the same summary.
TEST_F(LabDb, TheWeeklySummaryIsWhatTheRunsCountToAndAVersionTwoDatabaseGetsIt) {
  // A run of one model with tests given as (name, status) in order.
  const auto a_run = [](const std::string& model, const std::string& serial, const std::string& date,
                        const std::vector<std::pair<std::string, std::string>>& tests) {
    std::string t = "SH;" + model + ";" + serial + ";" + model + ".cal;2.0;CAL;1.7;PC;;QA1;" + date + " 080000\n";
    for (const auto& [name, status] : tests)
      t += "TH;" + name + ";" + date + " 080001\nD;" + (status == "1:PASS" ? "P" : "F") +
           ";1;5.01;V;4.95;V;5.05;V;5V;;\nTF;" + status + ";2.1;" + date + " 080002\n";
    return t + "SF;1:PASS;" + date + " 080003\n";
  };
  const std::string pass = "1:PASS", fail = "0:FAIL", stop = "2:STOPPED BY OPERATOR";
  const fs::path s1 = station("st1", {});
  const fs::path a = s1 / "orbvelk" / "C000001.DLF", b = s1 / "orbvelk" / "C000002.DLF";
  append(a, a_run("58604", "C000001", "12/14/26", {{"GAIN", fail}, {"GAIN", pass}, {"OFFSET", pass}}) +
                a_run("58604", "C000001", "12/24/26", {{"GAIN", pass}, {"OFFSET", stop}}) +
                a_run("58604", "C000001", "bad date", {{"GAIN", pass}}));
  append(b, a_run("58605A", "C000002", "12/21/26", {{"GAIN", fail}, {"GAIN", fail}}) +
                a_run("58604", "C000002", "12/27/26", {{"GAIN", pass}}));
  ASSERT_EQ(sync({s1.string()}).status, 0);
  // Each model's runs and each test's first attempts in a run by week, as the summary holds
  // them and as counted from the runs and tests.
  const std::string summary =
      "SELECT (SELECT string_agg(model || ' ' || week::date || ' ' || runs, ', ' ORDER BY model, week)"
      " FROM model_weeks) || ' | ' || (SELECT string_agg(model || ' ' || week::date || ' ' || test ||"
      " ' ' || outcome || ' ' || tests, ', ' ORDER BY model, week, test, outcome) FROM test_weeks)";
  const std::string counted =
      "SELECT (SELECT string_agg(x, ', ' ORDER BY m, w) FROM (SELECT u.model AS m, date_trunc('week',"
      " r.started_at) AS w, u.model || ' ' || date_trunc('week', r.started_at)::date || ' ' || count(*)"
      " AS x FROM runs r JOIN units u ON u.id = r.unit_id WHERE r.started_at IS NOT NULL GROUP BY 1,"
      " 2) q) || ' | ' || (SELECT string_agg(x, ', ' ORDER BY m, w, n, o) FROM (SELECT u.model AS m,"
      " date_trunc('week', r.started_at) AS w, t.name AS n, t.outcome AS o, u.model || ' ' ||"
      " date_trunc('week', r.started_at)::date || ' ' || t.name || ' ' || t.outcome || ' ' ||"
      " count(*) AS x FROM tests t JOIN runs r ON r.id = t.run_id JOIN units u ON u.id = r.unit_id"
      " WHERE r.started_at IS NOT NULL AND t.outcome IS NOT NULL GROUP BY 1, 2, 3, 4) q)";
  EXPECT_EQ(sql(summary),
            "58604 2026-12-14 1, 58604 2026-12-21 2, 58605A 2026-12-21 1 | "
            "58604 2026-12-14 GAIN passed_after 1, 58604 2026-12-14 OFFSET first_pass 1, "
            "58604 2026-12-21 GAIN first_pass 2, 58604 2026-12-21 OFFSET stopped 1, "
            "58605A 2026-12-21 GAIN failed 1");
  EXPECT_EQ(sql(summary), sql(counted));
  // More runs in a week already counted, in a later sync: counted on.
  append(b, a_run("58604", "C000002", "12/28/26", {{"GAIN", pass}, {"OFFSET", pass}}) +
                a_run("58605A", "C000003", "12/22/26", {{"GAIN", pass}}));
  ASSERT_EQ(sync({s1.string()}).status, 0);
  EXPECT_NE(sql(summary).find("58605A 2026-12-21 2 |"), std::string::npos) << sql(summary);
  EXPECT_EQ(sql(summary), sql(counted));
  // A file rewritten and reloaded: its old runs counted off (a week left with none goes).
  fs::remove(a);
  append(a, a_run("58604", "C000001", "12/24/26", {{"GAIN", fail}}));
  ASSERT_EQ(sync({"--reload", s1.string()}).status, 0);
  EXPECT_EQ(sql(summary).find("2026-12-14"), std::string::npos) << sql(summary);
  EXPECT_EQ(sql(summary), sql(counted));
  const std::string before = sql(summary);

  // The same database as version 2 held it: no summary.
  sql("DROP TABLE model_weeks, test_weeks");
  sql("UPDATE velk_schema SET version = 2");
  const Ran refused = velkrpt_db({});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("schema version 2 (run velksync --init to upgrade it)"), std::string::npos)
      << refused.err;
  EXPECT_EQ(sync({s1.string()}).status, 1);
  const Ran up = sync({"--init"});
  ASSERT_EQ(up.status, 0) << up.err;
  EXPECT_EQ(sql("SELECT version FROM velk_schema"), "3");
  EXPECT_EQ(sql(summary), before);
  // And it is kept from there on.
  append(b, a_run("58604", "C000002", "12/29/26", {{"GAIN", stop}}));
  ASSERT_EQ(sync({s1.string()}).status, 0);
  EXPECT_EQ(sql(summary), sql(counted));
  EXPECT_NE(sql(summary).find("58604 2026-12-28 2,"), std::string::npos) << sql(summary);
}

// New loads fill the numeric and time columns the same way.
TEST_F(LabDb, StepValuesAndLimitsAreNumbersInSql) {
  const fs::path s1 = station("st1", {});
  append(s1 / "orbvelk" / "B000012.DLF",
         "SH;58604;B000012;58604.cal;2.0;CAL;1.7;PC;;QA1;12/24/26 080000\n"
         "TH;A_D_GAIN_OFFSET;12/24/26 080001\n"
         "D;P;1;-9.9930;V; ;V; ;V;Info Only;\n"
         "D;F;2;5.07;V;4.95;V;5.05;V;5V;\n"
         "D;P;3;OK;;;;;;judged;\n"
         "TF;0:DUT ERROR-> FAILED TEST;2.1;12/24/26 080002\n"
         "SF;0:FAIL;12/24/26 080003\n");
  ASSERT_EQ(sync({s1.string()}).status, 0);
  EXPECT_EQ(sql("SELECT string_agg(coalesce(value_num::text, 'null') || '/' || coalesce("
                "low_num::text, 'null') || '/' || coalesce(high_num::text, 'null'), ' ' ORDER BY"
                " ord) FROM steps"),
            "-9.993/null/null 5.07/4.95/5.05 null/null/null");
  EXPECT_EQ(sql("SELECT count(*) FROM steps WHERE value_num > high_num"), "1");
  EXPECT_EQ(sql("SELECT t.started_at || ' ' || t.ended_at || ' ' || r.ended_at FROM tests t JOIN"
                " runs r ON r.id = t.run_id"),
            "2026-12-24 08:00:01 2026-12-24 08:00:02 2026-12-24 08:00:03");
}

}  // namespace
