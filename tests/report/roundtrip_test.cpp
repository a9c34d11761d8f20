// Round trip: data logs written by the station's own writer (Logsh, Logth, Logd, Logtf, Logsf
// on the virtual clock) and reported by the velkrpt program.
#include <gtest/gtest.h>

#include <string>

#include "logging/datalog.h"
#include "logging/log_fixture.h"
#include "report/run_velkrpt.h"
#include "ui/errors.h"

namespace {

// Checks that the station's log writer and velkrpt agree on the file format. The fixture sets a
// known instrument, serial number and virtual time; the test writes three runs with the Log
// functions, moving the clock between calls so that each printed time is predictable, and then
// runs velkrpt on the resulting file. The order of the calls matters, as it is the order of the
// records in the log: run header, test header, steps, test footer, run footer.
class RoundTrip : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    set_ident("58604", "B010123");
    clock_->set_calendar(plat::Calendar{1988, 11, 4, 13, 25, 14, 0});
  }
  // The clock is moved in milliseconds.
  void later(int seconds) { clock_->advance_by(seconds * 1000); }
};

// append works on the row of 80 signs before the leading line end is joined on.
const std::string kRule = "\n" + std::string(80, '=').append("\n\n");
const std::string kHeading =
    "       Step Description           Low        Measured        Hi       Units Fail\n"
    "----------------------------- ------------ ------------ ------------ ------ ----\n";

TEST_F(RoundTrip, RunsWrittenByTheStationAreReported) {
  const std::string desc60(60, 'd');
  const std::string long_error =
      "DUT ERROR-> EVENT 462 NEVER CAME; DUT DID NOT ANSWER INIT WITHIN 30 SECONDS OF THE BREAK";

  // Run 1: a failed test, then a passed one.
  ASSERT_EQ(Logsh(), 0);
  // The clock starts at 13:25:14, so the first test starts at 13:25:20, ends 51 s later at
  // 13:26:11, the second ends at 13:26:20 and the run at 13:27:00.
  later(6);
  ASSERT_EQ(Logth("FRNT_PNL_CAL"), 0);
  ASSERT_EQ(data_header("$Revision: 2.1 $"), 0);
  ASSERT_EQ(Logd("P;1;5.01;Volts;4.95;Volts;5.05;Volts;5V Sqwave;"), 0);
  // Chosen to overflow the report's columns: the 60-character description is cut to 29, and
  // 1.2345678e-009 to the 12 characters 1.2345678e-0. The leading blanks must not matter either.
  const std::string f2 = "  F;2;1.2345678e-009;s;1.000e-09;s;1.100e-09;s;" + desc60 + ";a;b;c";
  ASSERT_EQ(Logd(f2.c_str()), 0);
  ASSERT_EQ(Logd("P;3; ;T/F; ;T/F; ;T/F;Info Only;;"), 0);
  later(51);
  set_error_text(long_error.c_str());
  ASSERT_EQ(Logtf(0), 0);
  ASSERT_EQ(Logth("A_D_GAIN"), 0);
  ASSERT_EQ(data_header("$Revision: 2.0 $"), 0);
  ASSERT_EQ(Logd("P;;2.000e+00;div;1.900e+00;div;2.100e+00;div;Gain;"), 0);
  later(9);
  ASSERT_EQ(Logtf(1), 0);
  later(40);
  // Unlike the 1 that closes run 2, this 5 has to be reported as FAIL.
  ASSERT_EQ(Logsf(5), 0);

  // Run 2, the next day: one passed test.
  clock_->set_calendar(plat::Calendar{1988, 11, 5, 8, 0, 0, 0});
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("VREF_ADJ"), 0);
  ASSERT_EQ(data_header("$Revision: 1.3 $"), 0);
  ASSERT_EQ(Logd("P;1;9.998e+00;V;9.990e+00;V;1.001e+01;V;Ref 10V;"), 0);
  later(2);
  ASSERT_EQ(Logtf(1), 0);
  ASSERT_EQ(Logsf(1), 0);

  // Run 3 is cut off: the station stops before its footers.
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("CUT_OFF"), 0);
  ASSERT_EQ(data_header("$Revision: 1.0 $"), 0);
  ASSERT_EQ(Logd("P;1;1;V;0;V;2;V;Never reported;"), 0);
  // Run 3 has neither TF nor SF, so nothing of it may appear in the report.
  log_writer_reset();

  // The status as the writer put it in the file (it turns ';' into ':' and keeps what fits
  // its buffer); the report shows it without trailing blanks, in pieces of 50.
  const std::string dlf = read_file("orbvelk/B010123.DLF");
  // The 4 skips the line end and "TF;", so the status starts at its "0:" and runs to the next
  // semicolon.
  const std::size_t tf = dlf.find("\nTF;0:") + 4;
  std::string status = dlf.substr(tf, dlf.find(';', tf) - tf);
  while (status.back() == ' ') status.pop_back();
  // Between 51 and 100 characters the status takes exactly two pieces, which the expected text
  // below relies on.
  ASSERT_GT(status.size(), 50u);
  ASSERT_LE(status.size(), 100u);
  ASSERT_EQ(status.substr(0, 36), "0:DUT ERROR-> EVENT 462 NEVER CAME: ");
  const std::string run1 =
      "Instrument:    58604          \tStart Date/Time:    11/04/88 13:25:14\n"
      "Serial Number: B010123        \tEnd Date/Time:      11/04/88 13:27:00\n"
      "Sequence Name: 58604.cal      \tSequence Pass/Fail: FAIL\n"
      "VELK Station:  PC             \tUser:               QA1\n" +
      kRule +
      "       Test Name:        FRNT_PNL_CAL\n"
      "       Start Date/Time:  11/04/88 13:25:20\n"
      "       End Date/Time:    11/04/88 13:26:11\n"
      "       Test Exit Status: " + status.substr(0, 50) + "\n" +
      std::string(25, ' ') + status.substr(50) + "\n" +
      "\n" +
      kHeading +
      "5V Sqwave                             4.95         5.01         5.05  Volts PASS\n" +
      std::string(29, 'd') + "    1.000e-09 1.2345678e-0    1.100e-09      s FAIL\n" +
      "Info Only                                                               T/F PASS\n" +
      kRule +
      "       Test Name:        A_D_GAIN\n"
      "       Start Date/Time:  11/04/88 13:26:11\n"
      "       End Date/Time:    11/04/88 13:26:20\n"
      "       Test Exit Status: 1:PASS\n"
      "\n" +
      kHeading +
      "Gain                             1.900e+00    2.000e+00    2.100e+00    div PASS\n";
  const std::string run2 =
      "Instrument:    58604          \tStart Date/Time:    11/05/88 08:00:00\n"
      "Serial Number: B010123        \tEnd Date/Time:      11/05/88 08:00:02\n"
      "Sequence Name: 58604.cal      \tSequence Pass/Fail: PASS\n"
      "VELK Station:  PC             \tUser:               QA1\n" +
      kRule +
      "       Test Name:        VREF_ADJ\n"
      "       Start Date/Time:  11/05/88 08:00:00\n"
      "       End Date/Time:    11/05/88 08:00:02\n"
      "       Test Exit Status: 1:PASS\n"
      "\n" +
      kHeading +
      "Ref 10V                          9.990e+00    9.998e+00    1.001e+01      V PASS\n";

  Outcome r = run_velkrpt({"B010123.DLF"}, at("orbvelk"));
  // Each run is preceded by two line ends and followed by a form feed.
  EXPECT_EQ(r.out, "\n\n" + run1 + "\f\n\n" + run2 + "\f");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  Outcome failed_only = run_velkrpt({"-f", "-date", "11/4/88", "B010123.DLF"}, at("orbvelk"));
  // The passed test is dropped from its separating rule onwards, and run 2 is left out by the
  // date.
  std::string want = run1.substr(0, run1.find(kRule + "       Test Name:        A_D_GAIN"));
  // A step row is 80 columns plus the line end, 81 characters; the two passed steps go and only
  // the failed one stays.
  want.erase(want.find("5V Sqwave"), 81);
  want.erase(want.find("Info Only"), 81);
  EXPECT_EQ(failed_only.out, "\n\n" + want + "\f");
  EXPECT_EQ(failed_only.status, 0);
}

}  // namespace
