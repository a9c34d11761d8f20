// velkweb against a real PostgreSQL server the suite starts, loaded by velksync, each page
// loaded by Debian's headless Chromium: its DOM dumped and checked against the data, a
// screenshot of it taken (kept in the test's folder under VELK_KEEP_SCREENSHOTS).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/pg_server.h"

namespace fs = std::filesystem;

namespace {

using harness::Ran;
using harness::run;

std::string chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// One attempt at a test: its TF status and its step (none when empty).
struct Attempt {
  std::string status, step;
};

// A run of a unit: attempts at one test (a re-run after an adjustment is a second one).
std::string run_text(const std::string& serial, const std::string& date, const std::string& test,
                     const std::vector<Attempt>& attempts) {
  std::string t = "SH;58604;" + serial + ";58604.cal;2.0;CAL;1.7;PC;;QA1;" + date + " 080000\n";
  for (const Attempt& a : attempts) {
    t += "TH;" + test + ";" + date + " 080001\n";
    if (!a.step.empty()) t += a.step + "\n";
    t += "TF;" + a.status + ";2.0;" + date + " 080100\n";
  }
  return t + "SF;" + (attempts.back().status == "1:PASS" ? "1:PASS" : "0:FAIL") + ";" + date + " 080101\n";
}
std::string run_text(const std::string& serial, const std::string& date, const std::string& test,
                     const std::string& status, const std::string& step = "") {
  return run_text(serial, date, test, std::vector<Attempt>{{status, step}});
}

std::string gain_step(double v, const std::string& description = "5V gain") {
  char b[160];
  std::snprintf(b, sizeof b, "D;%s;1;%.4f;V;4.95;V;5.05;V;%s;", v >= 4.95 && v <= 5.05 ? "P" : "F",
                v, description.c_str());
  return b;
}

class LabWeb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_.start(); }
  static void TearDownTestSuite() { server_.stop(); }

  void SetUp() override {
    if (!server_.started()) GTEST_SKIP() << "no PostgreSQL server could be started here";
    browser_ = chromium();
    if (browser_.empty()) GTEST_SKIP() << "no Chromium here (scripts/deps installs it)";
    char tmpl[] = "/tmp/velk-labweb-XXXXXX";
    tmp_ = mkdtemp(tmpl);
    db_ = "labweb_" + std::to_string(++count_);
    ASSERT_EQ(server_.admin("CREATE DATABASE " + db_), 0);
    url_ = "host=" + server_.dir() + " user=postgres dbname=" + db_;
    ASSERT_EQ(run({VELKSYNC_PATH, "--init", url_}, tmp_).status, 0);
  }
  void TearDown() override {
    web_.reset();
    if (!tmp_.empty() && !std::getenv("VELK_KEEP_SCREENSHOTS")) fs::remove_all(tmp_);
  }

  void log(const std::string& station, const std::string& file, const std::string& text) {
    const fs::path dir = tmp_ / station / "orbvelk";
    fs::create_directories(dir);
    std::ofstream(dir / file, std::ios::app | std::ios::binary) << text;
  }
  void sync() {
    std::vector<std::string> args = {VELKSYNC_PATH, url_};
    for (const auto& e : fs::directory_iterator(tmp_))
      if (fs::exists(e.path() / "orbvelk")) args.push_back(e.path().string());
    const Ran r = run(args, tmp_);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // velkweb on a free port of the loopback address.
  void serve(const std::string& url) {
    web_ = std::make_unique<harness::ChildProcess>(
        std::vector<std::string>{VELKWEB_PATH, "--listen", "127.0.0.1:0", url});
    const std::string first = web_->wait_for("velkweb listening on ", 10000);
    ASSERT_FALSE(first.empty()) << web_->text();
    base_ = "http://" + first.substr(std::string("velkweb listening on ").size());
  }
  // The page as the browser built it, and a screenshot of it.
  std::string dom(const std::string& path) {
    std::vector<std::string> args = {browser_, "--headless", "--disable-gpu", "--disable-quic",
                                     "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync",
                                     "--user-data-dir=" + (tmp_ / "chromium").string()};
    if (geteuid() == 0) args.push_back("--no-sandbox");  // Chromium will not start as root otherwise
    std::vector<std::string> shot = args;
    args.push_back("--dump-dom");
    args.push_back(base_ + path);
    const Ran r = run(args, tmp_);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string name = "page" + std::to_string(++shots_) + ".png";
    shot.push_back("--window-size=1000,900");
    shot.push_back("--screenshot=" + (tmp_ / name).string());
    shot.push_back(base_ + path);
    EXPECT_EQ(run(shot, tmp_).status, 0);
    EXPECT_GT(fs::exists(tmp_ / name) ? fs::file_size(tmp_ / name) : 0u, 1000u) << path;
    return r.out;
  }
  // The HTTP status of a page (curl).
  int status(const std::string& path) {
    const Ran r = run({"/usr/bin/curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", base_ + path}, tmp_);
    return std::atoi(r.out.c_str());
  }

  static harness::PgServer server_;
  static int count_;
  std::string browser_, db_, url_, base_;
  fs::path tmp_;
  std::unique_ptr<harness::ChildProcess> web_;
  int shots_ = 0;
};
harness::PgServer LabWeb::server_;
int LabWeb::count_ = 0;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Two weeks of two stations: B100001 failing VERT_GAIN and passing its re-run in the same
// run, then passing the next day; B100002 passing; B100003 stopped, then passing; B100004
// failing.
TEST_F(LabWeb, UnitsRunsYieldAndTheControlChartShowWhatTheDatabaseHolds) {
  log("st1", "B100001.DLF",
      run_text("B100001", "12/07/26", "VERT_GAIN",
               {{"0:DUT ERROR-> FAILED TEST", gain_step(5.061)}, {"1:PASS", gain_step(5.012)}}) +
          run_text("B100001", "12/08/26", "VERT_GAIN", "1:PASS", gain_step(5.004)));
  log("st1", "B100002.DLF", run_text("B100002", "12/09/26", "VERT_GAIN", "1:PASS", gain_step(4.998)));
  log("st2", "B100003.DLF",
      run_text("B100003", "12/15/26", "VERT_GAIN", "2:OPERATOR INTERRUPT") +
          run_text("B100003", "12/16/26", "VERT_GAIN", "1:PASS", gain_step(5.031)));
  log("st2", "B100004.DLF",
      run_text("B100004", "12/17/26", "VERT_GAIN", "0:DUT ERROR-> FAILED TEST", gain_step(4.90)));
  sync();
  serve(url_);

  const std::string stations = dom("/");
  EXPECT_NE(stations.find("<td>st1</td>"), std::string::npos) << stations;
  EXPECT_NE(stations.find("<td>2026-12-17T08:00:00</td><td class=\"n\">3</td>"), std::string::npos) << stations;

  const std::string units = dom("/units?serial=B1000");
  EXPECT_EQ(count(units, "<a href=\"/unit/"), 4) << units;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(units, m, std::regex("<a href=\"(/unit/[0-9]+)\">B100001</a>"))) << units;
  const std::string unit = dom(m[1].str());
  EXPECT_EQ(count(unit, "class=\"run\""), 2) << unit;
  // Newest first: the pass, then the failure, each with its report.
  const std::size_t pass = unit.find("2026-12-08T08:00:00"), fail = unit.find("2026-12-07T08:00:00");
  ASSERT_NE(pass, std::string::npos);
  ASSERT_NE(fail, std::string::npos);
  EXPECT_LT(pass, fail);
  EXPECT_NE(unit.find("<span class=\"fail\" title=\"0:DUT ERROR-&gt; FAILED TEST\">VERT_GAIN</span>"),
            std::string::npos) << unit;
  ASSERT_TRUE(std::regex_search(unit, m, std::regex("href=\"(/run/[0-9]+/report)\">report</a>"))) << unit;
  const Ran report = run({"/usr/bin/curl", "-s", base_ + m[1].str()}, tmp_);
  const Ran want = run({VELKRPT_PATH, (tmp_ / "st1" / "orbvelk" / "B100001.DLF").string()}, tmp_);
  EXPECT_NE(report.out.find("VERT_GAIN"), std::string::npos) << report.out;
  EXPECT_NE(want.out.find(report.out.substr(0, report.out.find('\n'))), std::string::npos);

  // Each test once per run. Week of 12/07: passed after a failed attempt (B100001's first
  // run), first pass twice; week of 12/14: stopped, first pass, failed.
  const std::string yield = dom("/yield?model=58604");
  EXPECT_NE(yield.find("data-week=\"2026-12-07\" data-first-pass=\"2\" data-passed-later=\"1\" "
                       "data-failed=\"0\" data-stopped=\"0\""),
            std::string::npos) << yield;
  EXPECT_NE(yield.find("data-week=\"2026-12-14\" data-first-pass=\"1\" data-passed-later=\"0\" "
                       "data-failed=\"1\" data-stopped=\"1\""),
            std::string::npos) << yield;
  EXPECT_NE(yield.find("<tr data-label=\"VERT_GAIN\">"), std::string::npos);
  EXPECT_NE(yield.find("<td class=\"n\">6</td><td class=\"n\">50.0 %</td>"), std::string::npos) << yield;

  // The chart's points are the six values in time order, the limits its lines.
  const std::string chart = dom("/chart?model=58604&test=VERT_GAIN&step=1");
  std::vector<std::string> values;
  const std::regex point("<circle class=\"(pt|pt out)\"[^>]*data-value=\"([-0-9.e]+)\"");
  for (auto it = std::sregex_iterator(chart.begin(), chart.end(), point); it != std::sregex_iterator(); ++it)
    values.push_back((*it)[1].str() + " " + (*it)[2].str());
  EXPECT_EQ(values, (std::vector<std::string>{"pt out 5.061", "pt 5.012", "pt 5.004", "pt 4.998",
                                              "pt 5.031", "pt out 4.9"}))
      << chart;
  EXPECT_NE(chart.find("data-limit=\"low\" data-value=\"4.95\""), std::string::npos);
  EXPECT_NE(chart.find("data-limit=\"high\" data-value=\"5.05\""), std::string::npos);
  // The smallest margin: 4.90 lies 0.05 below 4.95, -50 % of the 0.1 band.
  EXPECT_NE(chart.find("<td class=\"n\" id=\"margin\">-50.0 % of the band</td>"), std::string::npos) << chart;
  const std::string st2 = dom("/chart?model=58604&test=VERT_GAIN&step=1&station=st2");
  EXPECT_EQ(count(st2, "<circle"), 2) << st2;
}

// A station whose values walk towards a limit is warned about; one that holds is not.
TEST_F(LabWeb, DriftWarnsOfAStepWalkingTowardsItsLimit) {
  std::string walking, steady;
  for (int d = 1; d <= 28; ++d) {
    char date[16];
    std::snprintf(date, sizeof date, "12/%02d/26", d);
    walking += run_text("B200001", date, "VERT_GAIN", "1:PASS", gain_step(d <= 14 ? 5.0 : 5.04));
    steady += run_text("B200002", date, "VERT_GAIN", "1:PASS", gain_step(5.0));
  }
  log("walk", "B200001.DLF", walking);
  log("hold", "B200002.DLF", steady);
  sync();
  serve(url_);
  const std::string drift = dom("/drift?window=14&threshold=0.2");
  EXPECT_EQ(count(drift, "class=\"warning\""), 1) << drift;
  EXPECT_NE(drift.find("<tr class=\"warning\" data-kind=\"margin\"><td>walk</td><td>58604</td>"
                       "<td>VERT_GAIN</td><td>1</td><td>mean margin to a limit</td>"
                       "<td class=\"n\">50.0 %</td><td class=\"n\">10.0 %</td>"),
            std::string::npos) << drift;
  EXPECT_EQ(drift.find("<td>hold</td>"), std::string::npos);
  EXPECT_NE(dom("/drift?window=14&threshold=0.5").find("id=\"none\""), std::string::npos);
}

// A unit's history links each finished run to its calibration certificate, served as
// HTML: the run's as-found and as-left results and its standards, from the database.
TEST_F(LabWeb, ARunsCertificateIsLinkedFromTheUnitsHistory) {
  const fs::path fixtures = fs::path(REPORT_FIXTURES) / "asfound";
  for (const char* f : {"cert.DLF", "cert.AFL"}) {
    std::ifstream in(fixtures / f, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    log("st1", f, text.str());
  }
  log("st1", "C100001.DLF", "SH;58604;C100001;58604.cal;2.0;CAL;1.7;PC;;QA1;12/26/26 080000\n"
                            "TH;VERT_GAIN;12/26/26 080001\nTF;1:PASS;2.0;12/26/26 080002\n"
                            "SH;58604;C100001;58604.cal;2.0;CAL;1.7;PC;;QA1;12/27/26 080000\n"
                            "TH;VERT_GAIN;12/27/26 080001\nTF;1:PASS;2.0;12/27/26 080002\n");
  sync();
  serve(url_);
  std::smatch m;
  const std::string units = dom("/units?serial=C100001");
  ASSERT_TRUE(std::regex_search(units, m, std::regex("<a href=\"(/unit/[0-9]+)\">C100001</a>"))) << units;
  const std::string unit = dom(m[1].str());
  // Three runs: the certified one, one cut off by the next (no certificate), the last open
  // one not loaded.
  EXPECT_EQ(count(unit, "class=\"run\""), 2) << unit;
  EXPECT_EQ(count(unit, ">certificate</a>"), 1) << unit;
  ASSERT_TRUE(std::regex_search(unit, m, std::regex("href=\"(/run/[0-9]+/certificate)\">certificate</a>"))) << unit;
  const std::string cert = dom(m[1].str());
  EXPECT_NE(cert.find("<strong id=\"number\">C100001-20261224-080000</strong>"), std::string::npos) << cert;
  EXPECT_NE(cert.find("<td class=\"n\">6.000e-01 div</td><td class=\"FAIL\">FAIL</td><td class=\"n\">3.100e-01 div</td>"),
            std::string::npos) << cert;
  EXPECT_NE(cert.find("<td class=\"DUE-WARNED\">DUE-WARNED</td>"), std::string::npos);
  EXPECT_NE(cert.find("<td colspan=\"2\">not left</td>"), std::string::npos);
  ASSERT_TRUE(std::regex_search(unit, m, std::regex("data-run=\"([0-9]+)\">[^\n]*2026-12-26"))) << unit;
  EXPECT_EQ(status("/run/" + m[1].str() + "/certificate"), 404);  // the run cut off
  EXPECT_EQ(status("/run/999999/certificate"), 404);
  EXPECT_EQ(status("/run/1/other"), 404);
}

// A station whose units are found out of limits more often before adjustment is warned
// about, though every run passes after it.
TEST_F(LabWeb, DriftWarnsOfAsFoundFailuresRising) {
  for (int d = 1; d <= 28; ++d) {
    char date[16], serial[16];
    std::snprintf(date, sizeof date, "12/%02d/26", d);
    std::snprintf(serial, sizeof serial, "B3000%02d", d);
    const std::string sh = std::string("SH;58604;") + serial + ";58604.cal;2.0;CAL;1.7;PC;;QA1;" + date + " 080000\n";
    const std::string run = sh + "TH;HOR_GAIN;" + date + " 080001\nD;P;1;1.00;div;0.98;div;1.02;div;Gain;\n" +
                            "TF;1:PASS;2.0;" + date + " 080002\nSF;1:PASS;" + date + " 080003\n";
    const std::string th = std::to_string(sh.size());
    const bool found_out = d > 14 && d % 2 == 0;  // half the units of the last two weeks
    const std::string afl = std::string("RH;0;") + date + " 080000;BENCH-3;1.4.0\nAF;" + th + ";HOR_GAIN;" +
                            (found_out ? "F;1;1.06" : "P;1;1.00") + ";div;0.98;div;1.02;div;Gain;\nAL;" + th +
                            ";HOR_GAIN;" + (found_out ? "A" : "N") + ";P;1;1.00;div;0.98;div;1.02;div;Gain;\n";
    log("bench3", std::string(serial) + ".DLF", run);
    log("bench3", std::string(serial) + ".AFL", afl);
  }
  sync();
  serve(url_);
  const std::string drift = dom("/drift?window=14&threshold=0.2");
  EXPECT_EQ(count(drift, "class=\"warning\""), 1) << drift;
  EXPECT_NE(drift.find("<tr class=\"warning\" data-kind=\"asfound\"><td>bench3</td><td>58604</td>"
                       "<td>HOR_GAIN</td><td>-</td><td>runs found out of limits (as found)</td>"
                       "<td class=\"n\">0.0 %</td><td class=\"n\">50.0 %</td><td class=\"n\">14 / 14</td>"),
            std::string::npos) << drift;
  EXPECT_NE(dom("/drift?window=14&threshold=0.6").find("id=\"none\""), std::string::npos);
  // The weekly yield counts a run found out of limits and adjusted as passed after
  // adjustment: three in each of the last two whole weeks, one in the last.
  const std::string yield = dom("/yield?model=58604");
  for (const char* week : {"data-week=\"2026-12-07\" data-first-pass=\"7\" data-passed-later=\"0\"",
                           "data-week=\"2026-12-14\" data-first-pass=\"4\" data-passed-later=\"3\"",
                           "data-week=\"2026-12-21\" data-first-pass=\"4\" data-passed-later=\"3\"",
                           "data-week=\"2026-12-28\" data-first-pass=\"0\" data-passed-later=\"1\""})
    EXPECT_NE(yield.find(week), std::string::npos) << week << "\n" << yield;
}

// Markup in every text field shows as text; unknown things and a database that is down
// give a clear page and status, and the server goes on.
TEST_F(LabWeb, HostileDataUnknownThingsAndADatabaseDown) {
  const std::string evil = "<script>document.title='owned'</script><b>x</b>";
  log("st1", "EVIL.DLF",
      "SH;58604;B3<script>x</script>;58604.cal;2.0;CAL;1.7;PC;;<i>QA</i>;12/10/26 080000\n"
      "TH;" + evil + ";12/10/26 080001\n"
      "D;F;1;5.2;V;4.95;V;5.05;V;" + evil + ";" + evil + "\n"
      "TF;0:" + evil + ";2.0;12/10/26 080100\nSF;0:FAIL;12/10/26 080101\n");
  sync();
  serve(url_);
  for (const std::string& path :
       {std::string("/"), std::string("/units?serial=B3"), std::string("/yield?model=58604"),
        std::string("/chart?model=58604"), std::string("/drift")}) {
    const std::string page = dom(path);
    EXPECT_EQ(page.find("<script>"), std::string::npos) << path << page;
    EXPECT_EQ(page.find("<b>x</b>"), std::string::npos) << path;
    EXPECT_EQ(page.find("<title>owned"), std::string::npos) << path;  // the script never ran
  }
  const std::string units = dom("/units?serial=B3");
  EXPECT_NE(units.find("B3&lt;script&gt;x&lt;/script&gt;"), std::string::npos) << units;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(units, m, std::regex("<a href=\"(/unit/[0-9]+)\">"))) << units;
  const std::string unit = dom(m[1].str());
  EXPECT_NE(unit.find("&lt;script&gt;document.title='owned'&lt;/script&gt;&lt;b&gt;x&lt;/b&gt;"),
            std::string::npos) << unit;
  EXPECT_NE(unit.find("<title>Unit B3&lt;script&gt;x&lt;/script&gt; - velk lab</title>"), std::string::npos) << unit;

  EXPECT_EQ(status("/units?serial=NOSUCH"), 404);
  EXPECT_NE(dom("/units?serial=NOSUCH").find("No unit has a serial number beginning with NOSUCH."),
            std::string::npos);
  EXPECT_EQ(status("/unit/999999"), 404);
  EXPECT_EQ(status("/unit/1%27%20OR%201=1"), 404);
  EXPECT_EQ(status("/nothing/here"), 404);
  EXPECT_EQ(status("/yield?model=58604&weeks=0"), 400);
  EXPECT_EQ(status("/drift?threshold=abc"), 400);
  EXPECT_EQ(status("/"), 200);

  // A database that does not answer: a clear page with 503, and no crash.
  serve("host=" + (tmp_ / "nowhere").string() + " user=postgres password=s3cret dbname=x");
  EXPECT_EQ(status("/"), 503);
  const std::string down = dom("/units?serial=B3");
  EXPECT_NE(down.find("The lab database cannot be read now"), std::string::npos) << down;
  EXPECT_EQ(down.find("s3cret"), std::string::npos);
  EXPECT_EQ(status("/yield?model=58604"), 503);
}

}  // namespace
