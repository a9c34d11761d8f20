/*
 * Checks what goes into a calibration certificate before it is drawn: paper size, file name, rows,
 * statements and text conversion. The certificate tests scan a small data log written as text into
 * a DlfRun, pair it where needed with an AflRun filled by hand, and give both to make_certificate.
 * The two halves must agree: the AflRun repeats the SH line's date, and its measures carry the
 * offset of the scanned test.
 */
#include "report/rpt_cert.h"

#include <gtest/gtest.h>

namespace {

TEST(CertPaper, LetterWhereTheTerritoryUsesIt) {
  // The territory decides, not the language: es_MX gets Letter and en_GB gets A4. Codeset and
  // modifier don't matter, and a locale without a territory gets A4.
  const std::pair<const char*, Paper> cases[] = {
      {"en_US.UTF-8", Paper::kLetter},
      {"es_MX", Paper::kLetter},
      {"en_CA.UTF-8@euro", Paper::kLetter},
      {"en_GB.UTF-8", Paper::kA4},
      {"de_DE@euro", Paper::kA4},
      {"C", Paper::kA4},
      {"C.UTF-8", Paper::kA4},
      {"", Paper::kA4},
      {"POSIX", Paper::kA4},
  };
  for (const auto& [locale, want] : cases) EXPECT_EQ(paper_for_locale(locale), want) << locale;
}

// One sequence, one test T and two passing results: 1 is Gain, 2 is Offset. The arguments go in
// unescaped, so a semicolon in either would shift the fields after it.
DlfRun one_run(const std::string& serial, const std::string& date) {
  DlfRunScanner s;
  const std::string text = "SH;58604;" + serial + ";58604.cal;2.0;CAL;1.7;PC;;QA1;" + date +
                           "\nTH;T;12/24/26 080001\nD;P;1;1.0;V;0.9;V;1.1;V;Gain;\n"
                           "D;P;2;0.0;V;-0.1;V;0.1;V;Offset;\nTF;1:PASS;2.0;12/24/26 080002\n"
                           "SF;1:PASS;12/24/26 080003\n";
  dlf_scan_text(s, text, 0);
  return s.take_runs().at(0);
}

TEST(CertContent, NumberAndFileNameFromSerialAndStart) {
  // Dates are month first with a two-digit year: 26 gives 2026, 99 gives 1999. Slash and space
  // become underscores, and a leading dot gets one in front, so the file isn't hidden.
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"B010123", "12/24/26 080000"}, "B010123-20261224-080000"},
      {{"A/B C", "01/02/99 235959"}, "A_B_C-19990102-235959"},
      {{".hidden", "12/24/26 080000"}, "_.hidden-20261224-080000"},
      {{"B1", "not a date"}, "B1-OFFSET0"},
  };
  for (const auto& [in, want] : cases) {
    const Certificate c = make_certificate(one_run(in.first, in.second), nullptr, {}, "2027-01-03");
    EXPECT_EQ(cert_file_name(c), want) << in.first;
  }
}

TEST(CertContent, AStepLeftAfterItsAsFoundIsOneRowAndTheOthersAreAsLeft) {
  const DlfRun run = one_run("B1", "12/24/26 080000");
  AflRun afl;
  afl.sh_offset = 0;
  afl.sh_date = "12/24/26 080000";
  AflMeasure m;
  m.th_offset = run.tests[0].offset;
  m.test = "T";
  // Fields follow the log's D line: verdict, number, value, low limit, high limit, each with its
  // unit, then the name. 1.3 lies above the limit 1.1, hence F.
  m.found = {"F", "1", "1.3", "V", "0.9", "V", "1.1", "V", "Gain", ""};
  m.has_found = true;
  m.left = {"P", "1", "1.0", "V", "0.9", "V", "1.1", "V", "Gain", ""};
  m.has_left = m.adjusted = true;
  afl.measures.push_back(m);
  const Certificate c = make_certificate(run, &afl, {}, "2027-01-03");
  // ASSERT rather than EXPECT, because the lines below index into what is counted here.
  ASSERT_EQ(c.tests.size(), 1u);
  ASSERT_EQ(c.tests[0].rows.size(), 2u);
  const CertRow& gain = c.tests[0].rows[0];
  EXPECT_EQ(
      gain.found.value + " " + gain.found.verdict + " " + gain.left.value + " " + gain.left.verdict,
      "1.3 V FAIL 1.0 V PASS");
  EXPECT_TRUE(gain.adjusted);
  // No measure exists for Offset, so both sides of its row come from the log.
  const CertRow& offset = c.tests[0].rows[1];
  EXPECT_EQ(offset.found.value, offset.left.value);
  EXPECT_FALSE(offset.adjusted);
  EXPECT_TRUE(c.tests[0].adjusted);
  EXPECT_NE(c.statements[0].find("T (Gain)"), std::string::npos) << c.statements[0];
  // A quantity adjusted in several results of one name (ext_ct's six levels) is named
  // once; each of its rows says ADJUSTED.
  {
    AflRun twice = afl;
    AflMeasure again = m;
    again.found[1] = again.left[1] = "2";
    twice.measures.push_back(again);
    const DlfRun run2 = one_run("B1", "12/24/26 080000");
    const Certificate c2 = make_certificate(run2, &twice, {}, "2027-01-03");
    const std::string& said = c2.statements[0];
    EXPECT_NE(said.find("T (Gain)"), std::string::npos) << said;
    // First and last occurrence coincide only if there is one; the check above rules out both
    // being npos.
    EXPECT_EQ(said.find("T (Gain)"), said.rfind("T (Gain)")) << said;
  }
  // A standard past due or not what it claims is named in a statement.
  afl.standards = {
      {"DMM", "Maker", "34", "SN1", "2027-06-30", "MAKER,34,SN1", "OK"},
      {"SYNTHESIZER", "Synthco", "S-200", "77", "2026-12-01", "", "DUE-WARNED"},
      {"COUNTER", "Count", "C1", "9", "2027-01-01", "OTHER,C2,1", "IDENTITY-MISMATCH"}};
  std::string said;
  // The range is a member of the returned temporary, which stays alive until the loop ends.
  for (const std::string& s : make_certificate(run, &afl, {}, "2027-01-03").statements)
    said += s + "\n";
  EXPECT_NE(said.find("The SYNTHESIZER Synthco S-200 serial 77 was used past its calibration due "
                      "date (2026-12-01).\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("The COUNTER Count C1 serial 9 did not identify itself as that instrument "
                      "(OTHER,C2,1).\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("DMM"), std::string::npos);
  // Without the as-found records, both are as left.
  const Certificate plain = make_certificate(run, nullptr, {}, "2027-01-03");
  EXPECT_EQ(plain.tests[0].rows[0].found.value, "1.0 V");
  EXPECT_EQ(plain.station, "not recorded");
}

// A value, limit and unit as the log pads them (a positive number written " 4.9e+07", a
// blank unit " ") shown without the padding, as found and as left alike.
TEST(CertContent, ValuesAndLimitsShownWithoutTheLogsPadding) {
  struct Case {
    const char *value, *unit, *shown;
  };
  const Case cases[] = {
      {" 4.999999990e+07", "Hz", "4.999999990e+07 Hz"},
      {"-0.3931", "Volts", "-0.3931 Volts"},
      {"9", " ", "9"},
      {" 1.5 ", " V ", "1.5 V"},
      {" ", " ", ""},
      {"", "V", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    DlfRunScanner s;
    // One pair serves as value and both limits, so a single expected string covers them all.
    const std::string v = std::string(k.value) + ";" + k.unit;
    dlf_scan_text(s,
                  "SH;58604;B1;58604.cal;2.0;CAL;1.7;PC;;QA1;12/24/26 080000\n"
                  "TH;T;12/24/26 080001\nD;P;1;" + v + ";" + v + ";" + v +
                      ";Gain;\nTF;1:PASS;2.0;12/24/26 080002\nSF;1:PASS;12/24/26 080003\n",
                  0);
    const DlfRun run = s.take_runs().at(0);
    AflRun afl;
    afl.sh_date = "12/24/26 080000";
    AflMeasure m;
    m.th_offset = run.tests.at(0).offset;
    m.test = "T";
    // Number 2 has no counterpart in the log, whose only result is 1, so this measure becomes a
    // second row and the padding is tested from both sources.
    m.found = {"F", "2", k.value, k.unit, k.value, k.unit, k.value, k.unit, "Level", ""};
    m.left = m.found;
    m.left[0] = "P";
    m.has_found = m.has_left = m.adjusted = true;
    afl.measures.push_back(m);
    const Certificate c = make_certificate(run, &afl, {}, "2027-01-03");
    ASSERT_EQ(c.tests.at(0).rows.size(), 2u);
    for (const CertRow& r : c.tests[0].rows) {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(r.found.value, k.shown);
      EXPECT_EQ(r.left.value, k.shown);
      EXPECT_EQ(r.low, k.shown);
      EXPECT_EQ(r.high, k.shown);
    }
  }
}

TEST(CertText, Utf8FromTheLogsLatin1) {
  // Latin-1 byte B5 becomes the two bytes C2 B5, and the tab a space.
  EXPECT_EQ(cert_utf8("5 \xb5s\tok"), "5 \xc2\xb5s ok");
  EXPECT_EQ(cert_utf8("plain"), "plain");
}

}  // namespace
