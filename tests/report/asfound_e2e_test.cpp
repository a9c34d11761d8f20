// velkrpt as a program on data logs with their as-found logs (tests/report/fixtures/asfound,
// written by hand in the station's format): the yield's categories and the certificates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "harness/pg_server.h"
#include "report/run_velkrpt.h"

namespace fs = std::filesystem;

namespace {

// Runs velkrpt as a child process on data logs and checks what it writes: certificates as PDF and
// HTML, and yield tables as text, CSV and JSON lines. The certificate tests share a fixture that
// makes a temporary folder with a logo and a settings file and passes them on through environment
// variables, which the child inherits. The second argument of run_velkrpt is the folder in which
// relative log and output names are resolved. PDFs are read back through the poppler tools, and
// the HTML is also rendered and printed by Chromium where it is installed. The yield test works on
// the fixture logs alone, without that setup.
const std::string kAsFound = std::string(REPORT_DATA_DIR) + "/fixtures/asfound";

// A PNG of 4 x 2 red pixels.
const char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00"
    "\x00\x02\x08\x02\x00\x00\x00\xf0\xca\xea\x34\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63"
    "\x38\xa1\xa1\x01\x47\x0c\xc8\x1c\x00\x76\xda\x08\xc1\xf4\xba\xfd\x50\x00\x00\x00\x00\x49"
    "\x45\x4e\x44\xae\x42\x60\x82";

// Gives a test its own folder and a known lab identity. The settings live in the process
// environment, so a test that changes one after SetUp must put it back before the next run of
// velkrpt that should not see it.
class Certificates : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velk-cert-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a string literal.
    tmp_ = mkdtemp(tmpl);
    logo_ = tmp_ / "logo.png";
    // The length comes from sizeof because the image holds zero bytes that would end a C string
    // early; the 1 taken off is the literal's own terminator. The temporary stream closes at the
    // end of the statement, so the file is complete before velkrpt reads it.
    std::ofstream(logo_, std::ios::binary).write(kPng, sizeof kPng - 1);
    // The lab's name from the settings file, its address from the environment over it.
    conf_ = tmp_ / "velk.conf";
    // The lines cover several forms of the settings file: a comment, a quoted value with blanks
    // around the equals sign, and bare values, one of them with blanks inside. The HTML test finds
    // the name without its quotes.
    std::ofstream(conf_) << "# the lab\nVELKLAB_NAME = \"Velk Calibration Lab\"\n"
                            "VELKLAB_ADDRESS=Old Street 1\nVELKLAB_LOGO="
                         << logo_.string() << "\n";
    setenv("VELKCONF", conf_.c_str(), 1);
    // This competes with the address in the file, and the tests expect this one to be printed.
    // They look for the texts on the two sides of the bar separately.
    setenv("VELKLAB_ADDRESS", "12 Bench Street|Springfield 4711", 1);
    // A name or logo inherited from the shell that started the tests would hide the values of the
    // settings file.
    unsetenv("VELKLAB_NAME");
    unsetenv("VELKLAB_LOGO");
  }
  // The environment outlives the test, so the address and the settings path are reset for later
  // tests in the same process. Setting VELK_KEEP_CERTIFICATES to any value keeps the folder for a
  // look at the output.
  void TearDown() override {
    unsetenv("VELKLAB_ADDRESS");
    setenv("VELKCONF", "", 1);
    if (!std::getenv("VELK_KEEP_CERTIFICATES")) fs::remove_all(tmp_);
  }
  // pdftotext -layout of a certificate: one text line per table row.
  std::string text_of(const fs::path& pdf) {
    // The final "-" sends the text to standard output, where run collects it. The status is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    const harness::Ran r = harness::run({"/usr/bin/pdftotext", "-layout", pdf.string(), "-"}, tmp_);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  std::string pdf_info(const fs::path& pdf) {
    return harness::run({"/usr/bin/pdfinfo", pdf.string()}, tmp_).out;
  }
  // A line of the text that matches the pattern (whole words in order, any blanks between).
  static bool has_row(const std::string& text, const std::vector<std::string>& words) {
    // Builds one regular expression from the cells: {"5V square wave", "4.950 V"} becomes "5V
    // square wave +4\.950 V". Regex signs in a cell are escaped so that they match as text. The
    // joint takes blanks but no line break, so a match proves that the cells stand in this order
    // on one line; the line may hold more before and after them.
    std::string pattern;
    for (const std::string& w : words)
      pattern += (pattern.empty() ? "" : " +") +
                 std::regex_replace(w, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    return std::regex_search(text, std::regex(pattern));
  }
  fs::path tmp_, logo_, conf_;
};

// The certificate's run (fixtures/asfound/cert.*): HOR_GAIN's gain found at 1.060 and
// adjusted to 1.003, its position found in limits and not adjusted; VERT_GAIN without
// as-found records (no adjustment); HOR_MAG_REG found at 0.6, adjusted to 0.31 and still
// failing; LINE_TRIG found at 83.5 % and stopped before it was left. Three standards, the
// synthesizer past due (DUE-WARNED).
const std::vector<std::vector<std::string>> kCertRows = {
    {"1", "Horizontal gain", "9.800e-01 div", "1.020e+00 div", "1.060e+00 div", "FAIL",
     "1.003e+00 div", "PASS", "ADJUSTED"},
    {"2", "Horizontal position", "-2.000e-02 div", "2.000e-02 div", "1.000e-02 div", "PASS",
     "1.000e-02 div", "PASS", "no"},
    {"1", "5V square wave", "4.950 V", "5.050 V", "5.012 V", "PASS", "5.012 V", "PASS", "no"},
    {"2", "0.5V square wave", "0.495 V", "0.505 V", "0.501 V", "PASS", "0.501 V", "PASS", "no"},
    {"1", "X10 magnifier shift", "-2.000e-01 div", "2.000e-01 div", "6.000e-01 div", "FAIL",
     "3.100e-01 div", "FAIL", "ADJUSTED"},
    {"1", "Line trigger level", "9.000e+01 %", "1.000e+02 %", "8.350e+01 %", "FAIL", "not left",
     "no"},
};
// In column order: kind, maker, model, serial number, due date, identity as read, and status. The
// HTML test uses the status as the cell's class as well as its text.
const std::vector<std::vector<std::string>> kStandards = {
    {"DMM", "Maker", "Model 34", "SN123", "2027-06-30", "MAKER,MODEL 34,SN123,1.2", "OK"},
    {"SYNTHESIZER", "Synthco", "S-200", "77", "2026-12-01", "not read", "DUE-WARNED"},
    {"VOLTAGE REFERENCE", "Maker", "VR-10", "44", "2027-02-01", "not read", "OK"},
};
// The serial number and the start of the run joined by hyphens: C100001, 2026-12-24, 08:00:00. It
// is both the printed certificate number and the stem of the file names.
const char kCert[] = "C100001-20261224-080000";

TEST_F(Certificates, APdfOnA4AndLetterHoldsEveryResultAsFoundAndAsLeftAndTheStandards) {
  for (const char* paper : {"a4", "letter"}) {
    const fs::path out = tmp_ / paper;
    // The output path is absolute because velkrpt runs in the fixtures' folder, and a folder per
    // paper keeps the second pass from overwriting the first. Only cert.DLF is named; velkrpt
    // finds the as-found log beside it by itself.
    const Outcome r =
        run_velkrpt({"--certificate", "--paper", paper, "-o", out.string(), "cert.DLF"}, kAsFound);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, std::string("certificate ") + kCert + ": " + (out / kCert).string() + ".pdf " +
                         (out / kCert).string() + ".html\n");
    const fs::path pdf = out / (std::string(kCert) + ".pdf");
    // Sizes are in points of 1/72 inch: A4 is 210 mm / 25.4 * 72 = 595.276 wide, and letter is 8.5
    // * 72 = 612.
    EXPECT_NE(pdf_info(pdf).find(std::string(paper) == "a4" ? "595.276 x 841.89 pts (A4)"
                                                            : "612 x 792 pts (letter)"),
              std::string::npos)
        << pdf_info(pdf);
    // Two forms of the text are used: this one keeps its lines for the table rows, the flattened
    // one lets a phrase match wherever the layout wrapped it.
    const std::string text = text_of(pdf);
    // The results table lays out one line a row (wrapped cells aside, which the fixture's
    // values are not).
    const std::string flat = std::regex_replace(text, std::regex("\\s+"), " ");
    for (const char* want :
         {"Velk Calibration Lab", "12 Bench Street", "Springfield 4711", "Calibration Certificate",
          "Certificate number C100001-20261224-080000", "Serial number C100001", "Model 58604",
          "Technician QA1", "Station BENCH-3", "Station software 1.4.0",
          "Calibrated 2026-12-24 08:00:00 to 2026-12-24 08:05:00", "Result FAIL (0:FAIL)",
          "HOR_GAIN PASS", "VERT_GAIN PASS", "HOR_MAG_REG FAIL", "LINE_TRIG STOPPED", "Page 1 of 2",
          "Page 2 of 2", "Calibrated by: QA1"})
      EXPECT_NE(flat.find(want), std::string::npos) << paper << ": " << want << "\n" << text;
    EXPECT_EQ(flat.find("Old Street"), std::string::npos);  // the environment's address won
    // The LINE_TRIG row has one cell fewer than the others, since "not left" takes the place of
    // both the as-left value and its verdict; has_row takes a list of any length.
    for (const auto& row : kCertRows)
      EXPECT_TRUE(has_row(text, row)) << paper << ": " << row[1] << "\n" << text;
    for (const auto& s : kStandards) {
      // The identity cell wraps: its first word is on the row's line.
      std::vector<std::string> words = s;
      // "MAKER,MODEL 34,SN123,1.2" is cut at its first blank to "MAKER,MODEL". "not read" fits its
      // cell and is matched whole.
      if (s[5] != "not read") words[5] = s[5].substr(0, s[5].find(' '));
      // The longest kind wraps too, so its second word is not on the line that holds the maker.
      if (s[0] == "VOLTAGE REFERENCE") words[0] = "VOLTAGE";
      EXPECT_TRUE(has_row(text, words)) << paper << ": " << s[0] << "\n" << text;
    }
    EXPECT_NE(flat.find("Adjusted results (as found: before the first adjustment; as left: after "
                        "it): HOR_GAIN"),
              std::string::npos)
        << text;
    // Goes on where the phrase before it ends, after HOR_GAIN. The closing full stop shows that
    // the list ends here, so tests that were not adjusted do not follow.
    EXPECT_NE(flat.find("(Horizontal gain), HOR_MAG_REG (X10 magnifier shift)."), std::string::npos)
        << text;
    // The run is of 2026-12-24 and the due date 2026-12-01, so the standard was 23 days past due:
    // that is reported on the certificate but does not prevent it.
    EXPECT_NE(flat.find("The SYNTHESIZER Synthco S-200 serial 77 was used past its calibration due date "
                        "(2026-12-01)."),
              std::string::npos)
        << text;
    // A page as an image, at the paper's size (looked at when the layout was made).
    const harness::Ran png = harness::run({"/usr/bin/pdftoppm", "-r", "50", "-png", "-f", "1", "-l",
                                           "1", pdf.string(), (out / "page").string()},
                                          tmp_);
    // Has to stop the test on failure, because file_size throws when the image is missing.
    // pdftoppm appends the page number to the given prefix; with two pages that is a single digit,
    // hence page-1.png.
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_GT(fs::file_size(out / "page-1.png"), 5000u);
  }
}

// No paper is given here, so the A4 checks further down also pin the default size.
TEST_F(Certificates, TheHtmlHoldsTheSameAndEmbedsTheLogo) {
  const Outcome r = run_velkrpt({"--certificate", "-o", tmp_.string(), "cert.DLF"}, kAsFound);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string html = slurp((tmp_ / (std::string(kCert) + ".html")).string());
  // The base64 text is the start of any PNG file, its eight signature bytes, so the image itself
  // is in the page and not a link to logo.png.
  EXPECT_NE(html.find("<img alt=\"Velk Calibration Lab\" src=\"data:image/png;base64,iVBORw0KGgo"),
            std::string::npos);
  // The first four cells are checked alone and then together with the as-found value and verdict.
  // If just the second check fails, the as-found part is what differs. The description, at index
  // 1, is the one cell without the number class.
  for (const auto& row : kCertRows) {
    std::string cells;
    for (std::size_t i = 0; i < 4; ++i)
      cells += "<td" + std::string(i == 1 ? "" : " class=\"n\"") + ">" + row[i] + "</td>";
    EXPECT_NE(html.find(cells), std::string::npos) << row[1];
    const std::string found =
        "<td class=\"n\">" + row[4] + "</td><td class=\"" + row[5] + "\">" + row[5] + "</td>";
    EXPECT_NE(html.find(cells + found), std::string::npos) << row[1];
  }
  // LINE_TRIG was stopped before it was left, so one cell spans the value and verdict columns.
  EXPECT_NE(html.find("<td colspan=\"2\">not left</td>"), std::string::npos);
  for (const auto& s : kStandards)
    EXPECT_NE(html.find("<tr><td>" + s[0] + "</td><td>" + s[1] + "</td><td>" + s[2] + "</td><td>" +
                        s[3] + "</td><td>" + s[4] + "</td><td>" + s[5] + "</td><td class=\"" +
                        s[6] + "\">" + s[6] + "</td></tr>"),
              std::string::npos)
        << s[0];
  EXPECT_NE(html.find("@page { size: A4;"), std::string::npos);
  // In a browser: the page's DOM holds the results, and printing it gives two pages or so.
  const char* chromium = access("/usr/bin/chromium", X_OK) == 0 ? "/usr/bin/chromium" : nullptr;
  // The skip comes after the checks on the file itself, so those run without a browser too, and a
  // failure among them still counts as a failure of the test.
  if (!chromium) GTEST_SKIP() << "no Chromium here (scripts/deps installs it)";
  std::vector<std::string> args = {chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--user-data-dir=" + (tmp_ / "chromium").string()};
  if (geteuid() == 0) args.push_back("--no-sandbox");
  // Copied before the dump options are added, so that both runs share the common switches and the
  // profile in the test's folder but each has its own mode.
  std::vector<std::string> print = args;
  args.insert(args.end(),
              {"--dump-dom", "file://" + (tmp_ / (std::string(kCert) + ".html")).string()});
  const harness::Ran dom = harness::run(args, tmp_);
  ASSERT_EQ(dom.status, 0) << dom.err;
  EXPECT_NE(dom.out.find("<td class=\"n\">8.350e+01 %</td>"), std::string::npos) << dom.out;
  EXPECT_NE(dom.out.find("<strong id=\"number\">C100001-20261224-080000</strong>"),
            std::string::npos);
  // Chromium's own header and footer are switched off, so the certificate number and page count
  // found below come from the page's own print style.
  print.insert(print.end(),
               {"--no-pdf-header-footer", "--print-to-pdf=" + (tmp_ / "printed.pdf").string(),
                "file://" + (tmp_ / (std::string(kCert) + ".html")).string()});
  ASSERT_EQ(harness::run(print, tmp_).status, 0);
  // Just blanks are collapsed and line breaks stay, so the number and "Page 1 of" must be on the
  // same line. The total is left open because the browser decides where pages break.
  const std::string printed =
      std::regex_replace(text_of(tmp_ / "printed.pdf"), std::regex(" +"), " ");
  EXPECT_NE(printed.find("X10 magnifier shift"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Certificate C100001-20261224-080000 Page 1 of "), std::string::npos)
      << printed;
  EXPECT_NE(pdf_info(tmp_ / "printed.pdf").find("(A4)"), std::string::npos);
}

// A test of many steps runs over several pages: each page carries the certificate's number
// and "Page n of m", and the results table's heading row goes on with it.
TEST_F(Certificates, ALongTableGoesOnOverPagesWithItsHeading) {
  std::string dlf =
      "SH;58604;L1;58604.cal;2.0;CAL;1.7;PC;;QA1;12/24/26 080000\nTH;SWEEP;12/24/26 080001\n";
  // 150 steps, all in limits, with numbered descriptions, so that the rows can be told apart and
  // their order followed across pages.
  for (int i = 1; i <= 150; ++i)
    dlf += "D;P;" + std::to_string(i) + ";1.0;V;0.9;V;1.1;V;Point " + std::to_string(i) + ";\n";
  dlf += "TF;1:PASS;2.0;12/24/26 080002\nSF;1:PASS;12/24/26 080003\n";
  std::ofstream(tmp_ / "L.DLF", std::ios::binary) << dlf;
  ASSERT_EQ(run_velkrpt({"--certificate", "-o", "certs", "L.DLF"}, tmp_.string()).status, 0);
  const fs::path pdf = tmp_ / "certs" / "L1-20261224-080000.pdf";
  std::smatch m;
  const std::string info = pdf_info(pdf);
  // The match refers into the searched string, which is why the pdfinfo output is kept in a
  // variable.
  ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages: +([0-9]+)"))) << info;
  const int pages = std::stoi(m[1].str());
  // With four pages there are at least two between the first and the last, which the heading check
  // below needs.
  EXPECT_GE(pages, 4);
  std::string all;
  for (int p = 1; p <= pages; ++p) {
    const harness::Ran r = harness::run({"/usr/bin/pdftotext", "-f", std::to_string(p), "-l",
                                         std::to_string(p), "-layout", pdf.string(), "-"},
                                        tmp_);
    const std::string page = std::regex_replace(r.out, std::regex("\\s+"), " ");
    EXPECT_NE(page.find("Page " + std::to_string(p) + " of " + std::to_string(pages)),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("L1-20261224-080000"), std::string::npos) << p;
    // The first page opens with the certificate's data and the last may hold just what follows the
    // table, so the heading at the top of a continued table is asked for on the pages between.
    if (p > 1 && p < pages) {
      EXPECT_NE(page.find("# Description Low limit High limit As found As left Adjusted"),
                std::string::npos)
          << page;
    }
    all += page;
  }
  // Every row once, in order.
  std::size_t at = 0;
  // The search starts at the previous row's place, so a row out of order is not found. The limit
  // after the number keeps "Point 1" from matching "Point 10".
  for (int i = 1; i <= 150; ++i) {
    const std::size_t next = all.find(" Point " + std::to_string(i) + " 0.9 V", at);
    ASSERT_NE(next, std::string::npos) << i;
    at = next;
  }
}

// Expects markup from the logs and the settings to be escaped in the HTML, printed literally in
// the PDF and replaced in file names.
TEST_F(Certificates, HostileTextIsShownAsText) {
  // Markup in every text the run and its as-found log carry.
  const std::string x = "<script>alert(1)</script>";
  const std::string sh = "SH;58604;" + x + ";" + x + ";2.0;CAL;1.7;PC;;" + x + ";12/24/26 080000\n";
  const std::string th = "TH;" + x + ";12/24/26 080001\n";
  // The semicolon inside "&copy;0" is a field separator here: the value is "<b>1</b>", its unit
  // "&copy" and the low limit 0. That is why the HTML is searched for the escaped value, a blank
  // and "&amp;copy".
  const std::string dlf = sh + th + "D;P;1;<b>1</b>;&copy;0;V;2;V;<img src=x onerror=alert(1)>;\n" +
                          "TF;1:PASS;2.0;12/24/26 080002\nSF;1:PASS;12/24/26 080003\n";
  // An AF record names its test by the byte offset of the TH line in the data log. That line
  // follows directly on the SH line, so the offset is the length of sh and stays right when sh is
  // edited.
  const std::string afl = "RH;0;12/24/26 080000;" + x + ";" + x + "\nSU;0;" + x + ";" + x + ";" +
                          x + ";" + x + ";2027-01-01;" + x + ";OK\nAF;" +
                          std::to_string(sh.size()) + ";" + x + ";F;2;5;V;0;V;2;V;" + x + ";\n";
  std::ofstream(tmp_ / "H.DLF", std::ios::binary) << dlf;
  std::ofstream(tmp_ / "H.AFL", std::ios::binary) << afl;
  // The ampersand and quotes matter because the lab's name is also used inside an attribute, the
  // logo's alt text.
  setenv("VELKLAB_NAME", ("Lab " + x + " & \"Co\"").c_str(), 1);
  const Outcome r = run_velkrpt({"--certificate", "-o", "certs", "H.DLF"}, tmp_.string());
  // Done before the assertion, which may leave the test early.
  unsetenv("VELKLAB_NAME");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<fs::path> made;
  for (const auto& e : fs::directory_iterator(tmp_ / "certs")) made.push_back(e.path().filename());
  // Directory order is unspecified; sorted, the .html comes first and the .pdf second, as the
  // indexes below assume. In the name each of < > ( ) / turns into an underscore, so ")</" after
  // the 1 gives three in a row.
  std::sort(made.begin(), made.end());
  // The serial number's '<', '>' and '/' never reach a file name.
  ASSERT_EQ(made, (std::vector<fs::path>{"_script_alert_1___script_-20261224-080000.html",
                                         "_script_alert_1___script_-20261224-080000.pdf"}));
  const std::string html = slurp((tmp_ / "certs" / made[0]).string());
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  // The logo is an img element of its own, so the search is for the injected one by its source.
  EXPECT_EQ(html.find("<img src=x"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("Lab &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Co&quot;"),
            std::string::npos);
  EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;1&lt;/b&gt; &amp;copy"),
            std::string::npos);  // an entity in the log is text too
  // The PDF shows the same texts as they are.
  const std::string text = text_of(tmp_ / "certs" / made[1]);
  EXPECT_NE(text.find("<script>alert(1)</script>"), std::string::npos) << text;
}

// Y3 has a data log alone. The certificate must still be made, and must say which facts were not
// recorded instead of leaving them blank.
TEST_F(Certificates, ARunWithoutAsFoundLogIsCertifiedFromItsDataLog) {
  const Outcome r =
      run_velkrpt({"--certificate", "--paper", "letter", "-o", tmp_.string(), "Y3.DLF"}, kAsFound);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text =
      std::regex_replace(text_of(tmp_ / "Y3-20261204-080000.pdf"), std::regex("\\s+"), " ");
  EXPECT_NE(
      text.find(
          "No as-found record was kept for this run: every result is the one the data log holds, "
          "shown as found and as left alike (as found = as left)."),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("The standards used were not recorded for this run."), std::string::npos);
  // The single value of 1.5 V lies above the high limit of 1.1 V and stands in both the as-found
  // and the as-left columns with the same verdict. Whether it was adjusted cannot be known from
  // the data log.
  EXPECT_NE(text.find("1 S 0.9 V 1.1 V 1.5 V FAIL 1.5 V FAIL not recorded"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Station not recorded"), std::string::npos);
}

TEST_F(Certificates, AFaultyLogoOrPaperOrARunWithoutItsEndSaysSo) {
  std::ofstream(tmp_ / "bad.png") << "not a png";
  // Replaces the good logo of the settings file for this run.
  setenv("VELKLAB_LOGO", (tmp_ / "bad.png").c_str(), 1);
  // Two runs of one unit: the first, at offset 0, is cut off by the next SH line before any SF
  // line, the second is complete.
  std::ofstream(tmp_ / "O.DLF")
      << "SH;58604;O1;58604.cal;2.0;CAL;1.7;PC;;QA1;12/24/26 080000\n"
         "TH;X;12/24/26 080001\nTF;1:PASS;2.0;12/24/26 080002\n"
         "SH;58604;O1;58604.cal;2.0;CAL;1.7;PC;;QA1;12/25/26 080000\n"
         "TH;X;12/25/26 080001\nTF;1:PASS;2.0;12/25/26 080002\nSF;1:PASS;12/25/26 080003\n";
  const Outcome r = run_velkrpt({"--certificate", "-o", "certs", "O.DLF"}, tmp_.string());
  unsetenv("VELKLAB_LOGO");
  // Neither the bad logo nor the run without an end is an error for the program: both are reported
  // on the error output and the second run gets its certificate.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "velkrpt: the logo " + (tmp_ / "bad.png").string() +
                       " is not a PNG file: left out\n"
                       "velkrpt: O.DLF: the run at offset 0 has no SF line: no certificate\n");
  EXPECT_TRUE(fs::exists(tmp_ / "certs" / "O1-20261225-080000.pdf"));
  EXPECT_FALSE(fs::exists(tmp_ / "certs" / "O1-20261224-080000.pdf"));
  // Wrong usage ends with status 1: an unknown paper, certificate options without --certificate,
  // or a table format together with it.
  EXPECT_EQ(run_velkrpt({"--certificate", "--paper", "a3", "O.DLF"}, tmp_.string()).status, 1);
  const Outcome lone = run_velkrpt({"-o", "certs", "O.DLF"}, tmp_.string());
  EXPECT_EQ(lone.status, 1);
  EXPECT_EQ(lone.err, "-o and --paper need --certificate\n");
  EXPECT_EQ(run_velkrpt({"--certificate", "-format", "csv", "O.DLF"}, tmp_.string()).status, 1);
}

// Y1: HOR_GAIN found out of tolerance and adjusted; VERT_GAIN first pass; CAL_VOLTAGE_REF
// stopped twice, failed, passed. Y2: HOR_GAIN found in tolerance, VERT_GAIN failed,
// CAL_VOLTAGE_REF stopped; a second run adjusts HOR_GAIN again (a re-run, not counted as a
// unit). Y3, without an as-found log: HOR_GAIN failed then passed, VERT_GAIN stopped then
// passed.
TEST(AsFoundYield, FirstPassAdjustedFailedAndStoppedFromFiles) {
  // RUNS counts attempts: HOR_GAIN has 1 in Y1, 2 in Y2 and 2 in Y3, which makes 5. A unit falls
  // into one category, so for HOR_GAIN 1 first pass + 2 adjusted = 3 units, and the yield is 1/3.
  // A pass after a failure counts as adjusted, as Y3 shows, while a stop before the pass leaves
  // Y3's VERT_GAIN a first pass.
  const Outcome y = run_velkrpt({"--yield", "Y1.DLF", "Y2.DLF", "Y3.DLF"}, kAsFound);
  EXPECT_EQ(y.status, 0) << y.err;
  EXPECT_EQ(y.err, "");
  EXPECT_EQ(y.out,
            "MODEL       TEST                             UNITS FIRST PASS   YIELD FAILURES   RUNS "
            "ADJUSTED FAILED STOPPED\n"
            "58604       CAL_VOLTAGE_REF                      2          0    0.0%        1      5 "
            "       1      0       1\n"
            "58604       HOR_GAIN                             3          1   33.3%        1      5 "
            "       2      0       0\n"
            "58604       VERT_GAIN                            3          2   66.7%        1      4 "
            "       0      1       0\n");
  // Without its as-found log, Y1's HOR_GAIN looks first pass: the adjustment is what
  // the as-found log tells.
  const Outcome csv = run_velkrpt({"--yield", "-format", "csv", "Y3.DLF", "Y2.DLF"}, kAsFound);
  // CSV gives the yield as a fraction with four places and ends lines with CR LF. Y2 still counts
  // as a first pass for HOR_GAIN, since its later adjusting run adds to the runs but not to the
  // units.
  EXPECT_EQ(csv.out,
            "model,test,units,first_pass,yield,failures,runs,adjusted,failed,stopped\r\n"
            "58604,CAL_VOLTAGE_REF,1,0,0.0000,0,1,0,0,1\r\n"
            "58604,HOR_GAIN,2,1,0.5000,1,4,1,0,0\r\n"
            "58604,VERT_GAIN,2,1,0.5000,1,3,0,1,0\r\n");
  // -date keeps the runs of one day only: Y2's second run alone.
  const Outcome day =
      run_velkrpt({"--yield", "-format", "jsonl", "-date", "12/03/26", "Y2.DLF"}, kAsFound);
  // With the first run filtered out, the adjusting run becomes the one the unit is judged by, so
  // first_pass is 0 here although the whole file gives 1. No attempt failed, hence failures 0.
  EXPECT_EQ(
      day.out,
      "{\"model\":\"58604\",\"test\":\"HOR_GAIN\",\"units\":1,\"first_pass\":0,\"yield\":0.0000,"
      "\"failures\":0,\"runs\":1,\"adjusted\":1,\"failed\":0,\"stopped\":0}\n");
  // A missing file gives status 2 and is named in the error, but the table for the readable files
  // is still printed.
  const Outcome missing = run_velkrpt({"--yield", "Y1.DLF", "NONE.DLF"}, kAsFound);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("NONE.DLF"), std::string::npos);
  EXPECT_NE(missing.out.find("HOR_GAIN"), std::string::npos);
  EXPECT_EQ(run_velkrpt({"--yield", "--certificate", "Y1.DLF"}, kAsFound).status, 1);
  EXPECT_EQ(run_velkrpt({"--model", "58604", "Y1.DLF"}, kAsFound).status, 1);
}

}  // namespace
