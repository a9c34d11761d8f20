/*
 * Runs short data logs, held as text, through the scanner and compares what comes out with the
 * exact CSV, JSON Lines or JUnit text expected. The row tests share one path: scan turns a log
 * into a DlfRun, append_rows adds it to a string, and the string is matched whole or by fragments.
 * Headers and footers come from separate calls, so a test that wants a full document must add them
 * itself. Date conversion and the yield output are tested directly, without a log.
 */
#include "report/rpt_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One complete run with both shapes a row can come from: a failed test with a passed and a failed
// step, and a passed test that wrote no step. The second description holds a comma and quotes so
// that escaping shows, and its misc text "a;b" holds the separator itself, which the last field
// keeps.
const char kRun[] =
    "SH;58604;B010123;58604.cal;2.0;CAL;1.7;PC;;QA1;11/04/88 132514\n"
    "TH;FRNT_PNL_CAL;11/04/88 132520\n"
    "D;P;1;5.01;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;\n"
    "D;F;2;0.512;Volts;0.495;Volts;0.505;Volts;0.5V, \"Sq\";a;b\n"
    "TF;0:DUT ERROR-> FAILED TEST;2.1;11/04/88 132611\n"
    "TH;SAVE_FACTORY;11/04/88 132620\n"
    "TF;1:PASS;1.0;11/04/88 132630\n"
    "SF;0:FAIL;11/04/88 132700\n";

// Expects exactly one run in the text. A log that stops before its SF line needs finish set, so
// that the scanner closes the run still open. The size check alone does not stop the test, but
// at(0) then throws on an empty list instead of reading past it.
DlfRun scan(const std::string& text, bool finish = false) {
  DlfRunScanner s;
  dlf_scan_text(s, text, 0);
  if (finish) s.finish();
  std::vector<DlfRun> runs = s.take_runs();
  EXPECT_EQ(runs.size(), 1u);
  return runs.at(0);
}

TEST(IsoTime, TheStationsDateTextAsIso8601) {
  // A null second member means the text must be refused. The years 69 and 70 stand on either side
  // of the century change, and February 29 is tried in a leap year and in a common one.
  const std::pair<const char*, const char*> cases[] = {
      {"11/04/88 132514", "1988-11-04T13:25:14"},
      {"01/03/27 100114", "2027-01-03T10:01:14"},
      {"01/01/69 000000", "2069-01-01T00:00:00"},
      {"01/01/70 000000", "1970-01-01T00:00:00"},
      {"12/25/126 090000", "2026-12-25T09:00:00"},  // year counted from 1900
      {"02/29/24 120000", "2024-02-29T12:00:00"},
      {"02/29/25 120000", nullptr},
      {"13/01/26 000000", nullptr},
      {"12/25/26 250000", nullptr},
      {"12/25/26 0900", nullptr},
      {"", nullptr},
  };
  for (const auto& [text, want] : cases) {
    const std::optional<std::string> got = dlf_iso_time(text);
    if (want)
      EXPECT_EQ(got, std::optional<std::string>(want)) << text;
    else
      EXPECT_FALSE(got) << text;
  }
}

TEST(Rows, CsvQuotesAsRfc4180HasIsoTimesAndATestWithoutSteps) {
  const DlfRun run = scan(kRun);
  std::string csv = row_header(RowFormat::kCsv);
  append_rows(csv, RowFormat::kCsv, run, "st1/orbvelk/B010123.DLF", true, true);
  // The twelve columns that the three rows share. The empty SH field between PC and QA1 has no
  // column, so QA1 follows PC directly.
  const std::string run_fields =
      "st1/orbvelk/B010123.DLF,58604,B010123,58604.cal,2.0,CAL,1.7,PC,QA1,1988-11-04T13:25:14,"
      "1988-11-04T13:27:00,0:FAIL,";
  // The whole output is compared, which also fixes the row order and the CR LF ends. The first
  // step's line ends in ";;": one ends the description, and the other is left as the misc text.
  // SAVE_FACTORY has its ten step columns empty, hence the eleven commas before "true".
  EXPECT_EQ(csv,
            "source,instrument,serial,sequence_file,sequence_rev,spec_type,limits_rev,station,"
            "user,run_start,run_end,run_status,test,test_start,test_end,test_status,test_rev,"
            "verdict,step,value,unit,low,low_unit,high,high_unit,description,misc,run_complete\r\n" +
                run_fields +
                "FRNT_PNL_CAL,1988-11-04T13:25:20,1988-11-04T13:26:11,0:DUT ERROR-> FAILED TEST,2.1,"
                "P,1,5.01,Volts,4.95,Volts,5.05,Volts,5V Sqwave,;,true\r\n" +
                run_fields +
                "FRNT_PNL_CAL,1988-11-04T13:25:20,1988-11-04T13:26:11,0:DUT ERROR-> FAILED TEST,2.1,"
                "F,2,0.512,Volts,0.495,Volts,0.505,Volts,\"0.5V, \"\"Sq\"\"\",a;b,true\r\n" +
                run_fields +
                "SAVE_FACTORY,1988-11-04T13:26:20,1988-11-04T13:26:30,1:PASS,1.0,,,,,,,,,,,true\r\n");
  // -f keeps the failed step only; -p the passed step and the passing test without steps.
  std::string failed, passed;
  append_rows(failed, RowFormat::kCsv, run, "x", false, true);
  append_rows(passed, RowFormat::kCsv, run, "x", true, false);
  // No header was put into these strings and no field holds a line feed, so counting line feeds
  // counts rows.
  EXPECT_EQ(std::count(failed.begin(), failed.end(), '\n'), 1);
  EXPECT_EQ(std::count(passed.begin(), passed.end(), '\n'), 2);
  EXPECT_NE(passed.find("SAVE_FACTORY"), std::string::npos);
}

TEST(Rows, JsonLinesAreTyped) {
  struct Case {
    const char* step;  // a D record
    const char* want;  // what the row holds from "verdict" to the end
  };
  // A "_raw" member appears only where the typed value does not give the log's text back: "5."
  // becomes 5 and "+4.95" becomes 4.95, each with its raw text, while 5.05E+00 is already valid
  // JSON and stands alone. A blank limit is null. "OK" and 1e400, which is too large for a double,
  // stay strings and need no raw member.
  const Case cases[] = {
      {"D;P;1;-9.9930;V; ;V; ;V;Info Only;",
       "\"verdict\":\"P\",\"step\":1,\"value\":-9.9930,\"unit\":\"V\",\"low\":null,\"low_unit\":\"V\","
       "\"high\":null,\"high_unit\":\"V\",\"description\":\"Info Only\",\"misc\":\"\",\"run_complete\":true}"},
      {"D;F;2;5.;V;+4.95;V;5.05E+00;V;5V;",
       "\"verdict\":\"F\",\"step\":2,\"value\":5,\"value_raw\":\"5.\",\"unit\":\"V\",\"low\":4.95,"
       "\"low_raw\":\"+4.95\",\"low_unit\":\"V\",\"high\":5.05E+00,\"high_unit\":\"V\","
       "\"description\":\"5V\",\"misc\":\"\",\"run_complete\":true}"},
      {"D;P;3;OK;;;;;;judged \"good\";a;b",
       "\"verdict\":\"P\",\"step\":3,\"value\":\"OK\",\"unit\":\"\",\"low\":null,\"low_unit\":\"\","
       "\"high\":null,\"high_unit\":\"\",\"description\":\"judged \\\"good\\\"\",\"misc\":\"a;b\","
       "\"run_complete\":true}"},
      {"D;P; 4 ; 1.5e3 ;s;0;s;1e400;s;x;",
       "\"verdict\":\"P\",\"step\":4,\"step_raw\":\" 4 \",\"value\":1.5e3,\"value_raw\":\" 1.5e3 \","
       "\"unit\":\"s\",\"low\":0,\"low_unit\":\"s\",\"high\":\"1e400\",\"high_unit\":\"s\","
       "\"description\":\"x\",\"misc\":\"\",\"run_complete\":true}"},
  };
  for (const Case& c : cases) {
    const DlfRun run = scan(std::string("SH;58604;B1;f;1;CAL;1;PC;;U;12/24/26 080000\nTH;T;12/24/26 080001\n") +
                            c.step + "\nTF;1:PASS;2.0;12/24/26 080002\nSF;1:PASS;12/24/26 080003\n");
    std::string out;
    append_rows(out, RowFormat::kJsonLines, run, "s", true, true);
    const std::size_t at = out.find("\"verdict\"");
    // Must stop the test here, because substr would throw if given npos.
    ASSERT_NE(at, std::string::npos) << out;
    // Comparing up to the end of the output, line feed included, also shows that the step gave a
    // single row.
    EXPECT_EQ(out.substr(at), std::string(c.want) + "\n") << c.step;
    // The two times must be adjacent: a two-digit year gets no "run_start_raw" between them.
    EXPECT_NE(out.find("\"run_start\":\"2026-12-24T08:00:00\",\"run_end\":\"2026-12-24T08:00:03\""),
              std::string::npos)
        << out;
  }
}

TEST(Rows, AnIncompleteRunAndATestWithoutItsFooterAreNullWhereNothingWasWritten) {
  // No TF or SF line follows, so only finish hands this run over. The year 126 counts from 1900
  // and gives 2026.
  const DlfRun run = scan(
      "SH;58604;B1;f;1;CAL;1;PC;;U;12/24/126 080000\nTH;T;12/24/26 080001\nD;F;1;7;V;0;V;5;V;x;\n",
      true);
  EXPECT_FALSE(run.complete);
  EXPECT_FALSE(run.passed());
  std::string out;
  append_rows(out, RowFormat::kJsonLines, run, "s", true, true);
  // The three-digit year cannot be told from the ISO text, so the raw text is kept beside it.
  // Values that the absent TF and SF lines would have given are null, not empty strings, and the
  // failed step still gets its row.
  EXPECT_NE(out.find("\"run_start\":\"2026-12-24T08:00:00\",\"run_start_raw\":\"12/24/126 080000\","
                     "\"run_end\":null,\"run_status\":null,\"test\":\"T\","
                     "\"test_start\":\"2026-12-24T08:00:01\",\"test_end\":null,\"test_status\":null,"
                     "\"test_rev\":null,\"verdict\":\"F\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"run_complete\":false}"), std::string::npos) << out;
}

TEST(Rows, JunitHasASuitePerRunAndACasePerTest) {
  const DlfRun run = scan(std::string(kRun));
  std::string xml = row_header(RowFormat::kJunit);
  append_rows(xml, RowFormat::kJunit, run, "a&b<c>", true, true);
  xml += row_footer(RowFormat::kJunit);
  // Searching backwards from position 0 can match only there, so this checks how the text begins.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"velk\">\n", 0), 0u);
  // The times are whole seconds: 13:25:14 to 13:27:00 is 106. Failures counts failed tests, not
  // failed steps.
  EXPECT_NE(xml.find("<testsuite name=\"58604 B010123 1988-11-04T13:25:14\" tests=\"2\" failures=\"1\" "
                     "errors=\"0\" skipped=\"0\" timestamp=\"1988-11-04T13:25:14\" time=\"106\" "
                     "hostname=\"PC\">"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<property name=\"source\" value=\"a&amp;b&lt;c&gt;\"/>"), std::string::npos);
  // From 13:25:20 to 13:26:11 is 51 seconds. The failure text lists the failed step 2 and leaves
  // out step 1, which passed.
  EXPECT_NE(xml.find("<testcase name=\"FRNT_PNL_CAL\" classname=\"58604.B010123\" time=\"51\">\n"
                     "      <failure message=\"0:DUT ERROR-&gt; FAILED TEST\" type=\"FAIL\">step 2: "
                     "0.512 Volts (limits 0.495 Volts .. 0.505 Volts) 0.5V, &quot;Sq&quot;\n</failure>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testcase name=\"SAVE_FACTORY\" classname=\"58604.B010123\" time=\"10\">\n"
                     "    </testcase>"),
            std::string::npos)
      << xml;
  // The closing tag and its line feed are 14 characters, so nothing may follow the footer.
  EXPECT_EQ(xml.substr(xml.size() - 14), "</testsuites>\n");
}

TEST(Rows, YieldAsCsvAndJsonLines) {
  // The counts keep the rule that the outcomes add up to the units: 1 + 0 + 1 + 0 = 2 and 1 + 1 +
  // 0 + 1 = 3. Yield is first_pass over units, so 1/2 prints as 0.5000 and 1/3 as 0.3333.
  const std::vector<YieldLine> rows = {{"58604", "VERT_GAIN", 2, 1, 1, 3, 0, 1, 0},
                                      {"58605", "X,Y", 3, 1, 0, 5, 1, 0, 1}};
  std::string csv, json;
  append_yield(csv, RowFormat::kCsv, rows);
  append_yield(json, RowFormat::kJsonLines, rows);
  EXPECT_EQ(csv,
            "model,test,units,first_pass,yield,failures,runs,adjusted,failed,stopped\r\n"
            "58604,VERT_GAIN,2,1,0.5000,1,3,0,1,0\r\n58605,\"X,Y\",3,1,0.3333,0,5,1,0,1\r\n");
  EXPECT_EQ(json,
            "{\"model\":\"58604\",\"test\":\"VERT_GAIN\",\"units\":2,\"first_pass\":1,\"yield\":0.5000,"
            "\"failures\":1,\"runs\":3,\"adjusted\":0,\"failed\":1,\"stopped\":0}\n"
            "{\"model\":\"58605\",\"test\":\"X,Y\",\"units\":3,\"first_pass\":1,\"yield\":0.3333,"
            "\"failures\":0,\"runs\":5,\"adjusted\":1,\"failed\":0,\"stopped\":1}\n");
  // With zero units there is no ratio to print, and JSON has no way to write NaN, so the yield
  // must be null.
  std::vector<YieldLine> none = {{"58604", "X", 0, 0, 0, 0, 0, 0, 0}};
  std::string nojson;
  append_yield(nojson, RowFormat::kJsonLines, none);
  EXPECT_NE(nojson.find("\"yield\":null"), std::string::npos);
}

}  // namespace
