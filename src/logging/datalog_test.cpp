// The data-log writer on real files: record grammar and order, status texts, the run
// identity checks, failures of the file, DEBUG mode and the drive argument.
#include "logging/datalog.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "logging/files.h"
#include "logging/log_fixture.h"
#include "ui/errors.h"

namespace {

// Drives the data-log writer through whole runs on real files and compares the resulting text,
// mostly line for line. A run goes Logsh, Logth, data_header, Logd or logdata, Logtf, Logsf; the
// order matters because the SH line is only prepared by Logsh and reaches the file with the first
// Logth. Identity, writer flags, log directory and current error are global, so tests change them
// directly to provoke a case. The clock moves only when a test moves it, which makes the dates in
// the records exact. Failure tests check both the returned error and what is left in the file.
class DataLogTest : public LogFixture {
 protected:
  // The identity is filled in after the base set-up, so ident_check passes by default. Tests that
  // need another serial number or a missing field change log_ident() afterwards.
  void SetUp() override {
    LogFixture::SetUp();
    set_ident("58604", "B010123");
  }
  // Can be called while the writer has the file open, because each record is flushed before its
  // call returns.
  std::string dlf(const char* serial = "B010123") const {
    return read_file(std::string("orbvelk/") + serial + ".DLF");
  }
  // The clock moves on by whole seconds between records.
  void later(int seconds) { clock_->advance_by(seconds * 1000); }
};

// The cases cover the year 2000 written as "00", zero padding (9, 5, 7 becomes 090507) and a last
// calendar field of 50 that leaves no trace in the text.
TEST_F(DataLogTest, DateAndTimeKeepFifteenCharacters) {
  struct Case {
    plat::Calendar when;
    const char* text;
  } cases[] = {
      {{1988, 11, 4, 13, 25, 14, 0}, "11/04/88 132514"},
      {{1999, 12, 31, 23, 59, 59, 0}, "12/31/99 235959"},
      {{2000, 1, 1, 0, 0, 0, 0}, "01/01/00 000000"},
      {{2026, 12, 22, 9, 5, 7, 50}, "12/22/26 090507"},
  };
  for (const Case& c : cases) {
    clock_->set_calendar(c.when);
    EXPECT_STREQ(Get_dt(), c.text);
    // Eight characters of date, a space and six of time.
    EXPECT_EQ(std::strlen(Get_dt()), 15u);
  }
}

TEST_F(DataLogTest, OneCompleteRunLineForLine) {
  write_file("orbvelk/B010123.DLF", "earlier;run\n");
  ASSERT_EQ(Logsh(), 0);
  EXPECT_EQ(dlf(), "earlier;run\n") << "nothing is written before the first test";
  EXPECT_EQ(*log_ident().log_path, "/orbvelk/B010123.DLF");
  // The SH line keeps the time of Logsh, 132514, though it is written together with a TH line
  // dated 132520.
  later(6);
  ASSERT_EQ(Logth("FRNT_PNL_CAL"), 0);
  EXPECT_EQ(dlf(),
            "earlier;run\n"
            "SH;58604;B010123;58604.cal;2.0;CAL;1.7;PC;;QA1;12/22/26 132514\n"
            "TH;FRNT_PNL_CAL;12/22/26 132520\n");
  // The revision may be set after the TH record, since only Logtf reads it.
  ASSERT_EQ(data_header("$Revision: 2.1 $"), 0);
  ASSERT_EQ(Logd("P;1;5.01;Volts;4.95;Volts;5.05;Volts;5V Sqwave;"), 0);
  // The leading blanks are not part of the step body and do not reach the file.
  ASSERT_EQ(Logd("  F;2;0.512;Volts;0.495;Volts;0.505;Volts;0.5V Sqwave;"), 0);
  // From 13:25:20, 51 seconds give the TF time 132611, and the 49 after that give 132700 for the
  // SF.
  later(51);
  // Exit code 0 quotes the current error in the TF. The SF below uses code 5, which gives 0:FAIL
  // whatever the error is.
  set_error_number(101);
  ASSERT_EQ(Logtf(0), 0);
  later(49);
  ASSERT_EQ(Logsf(5), 0);
  EXPECT_EQ(dlf(),
            "earlier;run\n"
            "SH;58604;B010123;58604.cal;2.0;CAL;1.7;PC;;QA1;12/22/26 132514\n"
            "TH;FRNT_PNL_CAL;12/22/26 132520\n"
            "D;P;1;5.01;Volts;4.95;Volts;5.05;Volts;5V Sqwave;\n"
            "D;F;2;0.512;Volts;0.495;Volts;0.505;Volts;0.5V Sqwave;\n"
            "TF;0:DUT ERROR-> FAILED TEST;2.1;12/22/26 132611\n"
            "SF;0:FAIL;12/22/26 132700\n");
  EXPECT_EQ(log_writer().log_stream, nullptr);

  // The next run is appended after it.
  const std::string first = dlf();
  // Logsf cleared sh_written, so this call prepares a new header instead of returning at once. The
  // clock stands still from here on, hence 132700 in all four records.
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("A_D_GAIN"), 0);
  ASSERT_EQ(data_header("$Revision: 2.0 $"), 0);
  ASSERT_EQ(Logtf(1), 0);
  ASSERT_EQ(Logsf(1), 0);
  EXPECT_EQ(dlf(), first +
                       "SH;58604;B010123;58604.cal;2.0;CAL;1.7;PC;;QA1;12/22/26 132700\n"
                       "TH;A_D_GAIN;12/22/26 132700\n"
                       "TF;1:PASS;2.0;12/22/26 132700\n"
                       "SF;1:PASS;12/22/26 132700\n");
}

TEST_F(DataLogTest, RunWithoutAStartedTestLeavesTheFileUnchanged) {
  write_file("orbvelk/B010123.DLF", "SH;old\n");
  ASSERT_EQ(Logsh(), 0);
  // With no SH in the file yet, the second call closes the first stream and opens the log again.
  ASSERT_EQ(Logsh(), 0);
  EXPECT_EQ(Logtf(2), 0);
  // Because sh_written is false, Logsf closes the stream and drops the prepared header without
  // writing an SF.
  EXPECT_EQ(Logsf(2), 0);
  EXPECT_EQ(dlf(), "SH;old\n");
  EXPECT_EQ(log_writer().log_stream, nullptr);
  // Footers with nothing to close do nothing.
  EXPECT_EQ(Logtf(1), 0);
  EXPECT_EQ(Logsf(1), 0);
  EXPECT_EQ(dlf(), "SH;old\n");
}

TEST_F(DataLogTest, SecondLogshBeforeTheFirstTestPreparesAFreshHeader) {
  ASSERT_EQ(Logsh(), 0);
  later(30);
  // Replaces the pending header, so the SH date is 30 seconds after the first call: 132544, not
  // 132514.
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("T1"), 0);
  // Once the SH is in the file, Logsh does nothing until Logsf.
  ASSERT_EQ(Logsh(), 0);
  EXPECT_EQ(dlf(),
            "SH;58604;B010123;58604.cal;2.0;CAL;1.7;PC;;QA1;12/22/26 132544\n"
            "TH;T1;12/22/26 132544\n");
}

TEST_F(DataLogTest, FootersCloseWhatWasOpenedWithEveryCode) {
  struct Case {
    int code;
    const char* status;
  } cases[] = {{0, "0:DUT ERROR-> FAILED TEST"}, {1, "1:PASS"}, {2, "2:OPERATOR INTERRUPT"},
               {3, "0:DUT ERROR-> FAILED TEST"}, {4, "0:SYSTEM INTERRUPT"}, {5, "0:FAIL"}};
  for (const Case& c : cases) {
    // Each code gets an empty log, so the whole file can be compared. The stream was closed by the
    // last Logsf, so the removal does not count as a log lost during a run.
    std::filesystem::remove(at("orbvelk/B010123.DLF"));
    ASSERT_EQ(Logsh(), 0);
    ASSERT_EQ(Logth("T"), 0);
    ASSERT_EQ(data_header("$Revision: 3.4 $"), 0);
    // Codes 0 and 3 quote the current error, so it is set before each footer; the other codes
    // ignore it.
    set_error_number(101);
    ASSERT_EQ(Logtf(c.code), 0);
    // The first Logtf cleared th_written, so this one returns 0 before it reaches the file.
    ASSERT_EQ(Logtf(c.code), 0) << "a second TF is not written";
    set_error_number(101);
    ASSERT_EQ(Logsf(c.code), 0);
    ASSERT_EQ(Logsf(c.code), 0) << "a second SF is not written";
    const std::string dt = " 12/22/26 132514";
    EXPECT_EQ(dlf(), "SH;58604;B010123;58604.cal;2.0;CAL;1.7;PC;;QA1;12/22/26 132514\n"
                     "TH;T;12/22/26 132514\n"
                     "TF;" + std::string(c.status) + ";3.4;12/22/26 132514\n"
                     "SF;" + c.status + ";12/22/26 132514\n")
        << "code " << c.code;
  }
}

TEST_F(DataLogTest, ExitStatusTexts) {
  // The status is one field of a record, so each ';' of the error text has to come out as ':' or
  // the record would gain fields.
  set_error_text("BAD;TEXT;HERE");
  EXPECT_STREQ(exit_status_text(0), "0:BAD:TEXT:HERE");
  EXPECT_STREQ(exit_status_text(3), "0:BAD:TEXT:HERE");
  EXPECT_STREQ(exit_status_text(1), "1:PASS");
  EXPECT_STREQ(exit_status_text(2), "2:OPERATOR INTERRUPT");
  EXPECT_STREQ(exit_status_text(4), "0:SYSTEM INTERRUPT");
  EXPECT_STREQ(exit_status_text(5), "0:FAIL");
  EXPECT_STREQ(exit_status_text(9), "0:UNKNOWN COMPLETION CODE");
  const std::string long_text(200, 'e');
  set_error_text(long_text.c_str());
  // Compared with error_text() and not with the 200 characters put in, so the check holds even if
  // the error text itself was shortened when set.
  EXPECT_EQ(exit_status_text(0), "0:" + error_text());
  EXPECT_LE(std::strlen(exit_status_text(0)), 119u);
}

TEST_F(DataLogTest, StepTextsAreValidatedBeforeTheFile) {
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("T"), 0);
  // 300 + 1 + 211 = 512 characters with a ';' among them: the last field of a step may contain the
  // separator.
  const std::string misc = std::string(300, 'a') + ";" + std::string(211, 'b');
  // Without the ';' after the description there is no last field, not even an empty one.
  EXPECT_EQ(logdata("P;1;x;V;1;V;1;V;d", "D"), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> MISSING FIELD (BAD DELIMITER)");
  EXPECT_EQ(logdata("P;12a;x;V;1;V;1;V;d;", "D"), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> NON-NUMERIC STEP ARGUMENT");
  // 61 characters of description are one too many; the accepted step below has 60.
  EXPECT_EQ(logdata(("P;1;x;V;1;V;1;V;" + std::string(61, 'd') + ";").c_str(), "D"), -1);
  EXPECT_EQ(error_text(), "EXCEEDED STEP DESCRIPTION LENGTH");
  // The whole record is 2 + 16 + 60 + 1 + 512 + 1 = 592 bytes, within the writer's buffer of 1024.
  // The leading tab and blanks are skipped.
  EXPECT_EQ(logdata(("\t  P;3;x;V;1;V;1;V;" + std::string(60, 'd') + ";" + misc).c_str(), "D"), 0);
  const std::string text = dlf();
  // The text from the first D record to the end of the file must equal the accepted step alone, so
  // this also proves that the three refused ones wrote nothing.
  EXPECT_EQ(text.substr(text.find("\nD;") + 1),
            "D;P;3;x;V;1;V;1;V;" + std::string(60, 'd') + ";" + misc + "\n");
}

TEST_F(DataLogTest, RefusedStepIsShownToTheOperatorAndLost) {
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("T"), 0);
  std::string shown;
  // Keeps the last screen shown and answers it with a line end.
  terminal_->set_idle_handler([&](plat::FakeTerminal& t) {
    shown = screen_text();
    t.push_char(10);
  });
  // Logd and not logdata: both refuse the step, but only Logd puts the failure on the screen.
  EXPECT_EQ(Logd("P;1;x;V;1;V;1;V;d"), -1);
  EXPECT_NE(shown.find("VELK SYSTEM ERROR"), std::string::npos) << shown;
  EXPECT_NE(shown.find("LOG ERROR-> MISSING FIELD (BAD DELIMITER)"), std::string::npos) << shown;
  EXPECT_EQ(dlf().find("\nD;"), std::string::npos);
}

TEST_F(DataLogTest, TestWithoutRevisionGetsNoFooter) {
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("NOREV"), 0);
  // Absent is different from empty here: Logtf refuses an absent revision, while an empty one is
  // written as an empty field.
  log_ident().test_rev.reset();
  EXPECT_EQ(Logtf(1), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> NO TEST REVISION NUMBER");
  EXPECT_FALSE(log_writer().th_written);
  // Logtf closed the test although it failed, so this TH is written. Had th_written stayed set,
  // Logth would have returned without a record.
  ASSERT_EQ(Logth("NEXT"), 0);
  EXPECT_EQ(data_header(""), -1);
  EXPECT_EQ(get_error_number(), 27);
  // There is no second word, so the stored revision is empty and the TF reads "1:PASS;;" before
  // its date.
  ASSERT_EQ(data_header("$Revision:"), 0);
  ASSERT_EQ(Logtf(1), 0);
  ASSERT_EQ(Logsf(1), 0);
  EXPECT_EQ(dlf(), "SH;58604;B010123;58604.cal;2.0;CAL;1.7;PC;;QA1;12/22/26 132514\n"
                   "TH;NOREV;12/22/26 132514\n"
                   "TH;NEXT;12/22/26 132514\n"
                   "TF;1:PASS;;12/22/26 132514\n"
                   "SF;1:PASS;12/22/26 132514\n");
}

TEST_F(DataLogTest, IdentityFieldsAreCheckedInOrder) {
  struct Case {
    // A pointer to member lets the loop drop a different identity field in each pass.
    LogText LogIdent::*field;
    const char* text;
  } cases[] = {
      {&LogIdent::instrument, "LOG ERROR-> NO INSTRUMENT NAME"},
      {&LogIdent::serial, "LOG ERROR-> NO SERIAL NUMBER"},
      {&LogIdent::seq_file, "LOG ERROR-> NO SEQUENCE FILE NAME"},
      {&LogIdent::spec_type, "LOG ERROR-> NO SPEC TYPE"},
      {&LogIdent::station, "LOG ERROR-> NO LOCATION NAME"},
      {&LogIdent::user, "LOG ERROR-> NO USER NAME"},
      {&LogIdent::seq_rev, "LOG ERROR-> CAN'T FIND SEQUENCE FILE RCS REV NUMBER"},
  };
  for (const Case& c : cases) {
    // Restores the full identity, so the field reset next is the only one missing.
    set_ident("58604", "B010123");
    (log_ident().*c.field).reset();
    EXPECT_EQ(Logsh(), -1) << c.text;
    EXPECT_EQ(error_text(), c.text);
  }
  // Absent fields are reported first in the order above; empty texts pass.
  set_ident("58604", "B010123");
  // ident_check asks whether the user is present, not whether it has text, and it does not look at
  // station_rev at all.
  log_ident().user = "";
  log_ident().station_rev.reset();
  EXPECT_EQ(Logsh(), 0);
  // Logsh opens the log for appending, which may create it, so the file may exist but must be
  // empty.
  EXPECT_FALSE(exists("orbvelk/B010123.DLF") && !dlf().empty());
}

// A new station root: the limits come from the shipped files and the run's data log
// gets its home directory (the root itself is never made).
TEST_F(DataLogTest, ANewStationRootGetsItsHomeDirectory) {
  // Takes away the home directory but keeps the root above it, which is the one case in which
  // make_log_dir creates a directory.
  std::filesystem::remove_all(at("orbvelk"));
  files_set_shipped_dir(VELK_STATION_DIR);
  set_ident("58604", "B010123");
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("T1"), 0);
  EXPECT_TRUE(exists("orbvelk/B010123.DLF"));
  EXPECT_EQ(dlf().rfind("SH;", 0), 0u) << dlf();

  // A drive's directory stands for a disk: it is not made in its place.
  log_writer_reset();
  // The log directory becomes "d:/", and the ':' in it makes log_open skip make_log_dir.
  log_set_drive('d');
  EXPECT_EQ(Logsh(), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T OPEN LOG FILE");
  EXPECT_FALSE(std::filesystem::exists(at("d")));

  log_writer_reset();
  // log_writer_reset keeps log_dir, so the home directory has to be put back by hand after the
  // drive.
  std::snprintf(log_writer().log_dir, sizeof log_writer().log_dir, "/orbvelk/");
  // Neither the home directory nor the root above it exists now, so make_log_dir creates nothing
  // and the open fails.
  setenv("VELKROOT", at("missing-root").c_str(), 1);
  EXPECT_EQ(Logsh(), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T OPEN LOG FILE");
  EXPECT_FALSE(std::filesystem::exists(at("missing-root")));
}

TEST_F(DataLogTest, NoLimitsRevisionStopsTheRun) {
  // A limits file with data but no revision header. get_rcs fails before log_open is reached, so
  // no stream is opened.
  write_file("orbvelk/58604.EIS", "s 1 2 3 4 5 6\n");
  EXPECT_EQ(Logsh(), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T FIND EIS RCS REVISION NUMBER");
  EXPECT_EQ(log_writer().log_stream, nullptr);
}

TEST_F(DataLogTest, SerialNumbersThatCouldEscapeAreRefused) {
  // Counted before the attempts, so that the total at the end shows up even an empty file left by
  // a refused serial number.
  const int station_files = static_cast<int>(std::distance(
      std::filesystem::directory_iterator(at("orbvelk")), std::filesystem::directory_iterator()));
  // Each entry breaks one rule of serial_is_safe: a "..", a slash of either kind, a ';', or a
  // control character including 0x7f.
  const char* bad[] = {"../x", "..", "a/b", "a\\b", "B01;23", "B01\n", "B\t1", "\x7f", "/etc/x"};
  for (const char* serial : bad) {
    log_ident().serial = serial;
    EXPECT_FALSE(serial_is_safe(serial)) << serial;
    EXPECT_EQ(Logsh(), -1) << serial;
    EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T OPEN LOG FILE");
  }
  for (const char* serial : {"B010123", "b-01.2", "X"}) EXPECT_TRUE(serial_is_safe(serial));
  // Only the home directory's own files were ever there.
  int entries = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root_)) {
    (void)e;
    ++entries;
  }
  // The 1 is the home directory itself, which the recursive walk counts along with its files.
  EXPECT_EQ(entries, 1 + station_files);
}

TEST_F(DataLogTest, FullDeviceGivesTheWriteError) {
  full_device("FULL.DLF");
  log_ident().serial = "FULL";
  // Succeeds on a full device because Logsh only opens the file and prepares the header; the first
  // write comes with Logth.
  ASSERT_EQ(Logsh(), 0);
  EXPECT_EQ(Logth("T"), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T WRITE TO DATA LOG FILE");
  EXPECT_EQ(log_writer().log_stream, nullptr) << "closed after the failed SH";
  // The test counts as started although its TH failed, so the Logtf below tries to write and
  // reports the error instead of returning 0.
  EXPECT_TRUE(log_writer().th_written);
  EXPECT_EQ(logdata("P;1;1;V;1;V;1;V;d;", "D"), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T WRITE TO DATA LOG FILE");
  ASSERT_EQ(data_header("$Revision: 1.0 $"), 0);
  EXPECT_EQ(Logtf(1), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T WRITE TO DATA LOG FILE");
  // The SH never reached the file, so there is no run to end: 0, and no write is tried.
  EXPECT_EQ(Logsf(1), 0);
}

TEST_F(DataLogTest, StepWriteFailureMidRun) {
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("T"), 0);
  full_device("FULL.DAT");
  std::FILE* good = log_writer().log_stream;
  // Puts a stream on the full device in place of the log. The check that the path still names the
  // open file passes over anything that is not a regular file, so the write itself is what fails.
  log_writer().log_stream = std::fopen(at("orbvelk/FULL.DAT").c_str(), "a");
  ASSERT_NE(log_writer().log_stream, nullptr);
  EXPECT_EQ(logdata("P;1;1;V;1;V;1;V;d;", "D"), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T WRITE TO DATA LOG FILE");
  std::fclose(log_writer().log_stream);
  // The good stream goes back and the next step is written normally: one failed step does not
  // close the log.
  log_writer().log_stream = good;
  EXPECT_EQ(logdata("P;2;1;V;1;V;1;V;d;", "D"), 0);
  const std::string text = dlf();
  // Only step 2 is in the file; the failed step 1 left nothing behind.
  EXPECT_EQ(text.substr(text.find("\nD;") + 1), "D;P;2;1;V;1;V;1;V;d;\n");
}

TEST_F(DataLogTest, FileDeletedDuringTheRun) {
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("T"), 0);
  ASSERT_EQ(data_header("$Revision: 1.0 $"), 0);
  ASSERT_EQ(Logtf(1), 0);
  // Removed between the TF and the SF, so the SF is the first record to notice.
  std::filesystem::remove(at("orbvelk/B010123.DLF"));
  EXPECT_EQ(Logsf(1), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> DATA LOG FILE DISAPPEARED");
  EXPECT_EQ(log_writer().log_stream, nullptr);
  // The run is ended even though its SF failed; otherwise the next Logsh would return without
  // preparing a header.
  EXPECT_FALSE(log_writer().sh_written);
  // The writer must not create the file again just to hold an SF with no header before it.
  EXPECT_FALSE(exists("orbvelk/B010123.DLF"));
}

// The file on the log's path stops being the file open in the middle of a test: the next
// record notices and fails, and so does every later one of the run, instead of going on
// into a file that is gone or no longer the unit's log.
TEST_F(DataLogTest, LogTakenAwayMidRunFailsAtTheNextRecord) {
  struct Case {
    const char* name;
    void (*change)(const std::string& log);
  } cases[] = {
      {"deleted", [](const std::string& log) { std::filesystem::remove(log); }},
      {"moved away",
       [](const std::string& log) { std::filesystem::rename(log, log + ".moved"); }},
      {"replaced by a directory",
       [](const std::string& log) {
         // The path exists again afterwards, so comparing the file's identity is what tells. The
         // open descriptor keeps the old inode in use, so the new directory cannot be given the
         // same number.
         std::filesystem::remove(log);
         std::filesystem::create_directory(log);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = at("orbvelk/B010123.DLF");
    std::error_code ec;
    // Clears what the previous pass left, which may be a directory or a moved file. The error-code
    // form keeps a missing path from throwing.
    std::filesystem::remove_all(log, ec);
    std::filesystem::remove(log + ".moved", ec);
    ASSERT_EQ(Logsh(), 0);
    ASSERT_EQ(Logth("T"), 0);
    ASSERT_EQ(logdata("P;1;1;V;1;V;1;V;first;", "D"), 0);
    c.change(log);
    EXPECT_EQ(logdata("P;2;1;V;1;V;1;V;second;", "D"), -1);
    EXPECT_EQ(error_text(), "LOG ERROR-> DATA LOG FILE DISAPPEARED");
    // Without a revision Logtf would stop at that error and never reach the write being tested.
    ASSERT_EQ(data_header("$Revision: 1.0 $"), 0);
    EXPECT_EQ(Logtf(1), -1);
    EXPECT_EQ(error_text(), "LOG ERROR-> DATA LOG FILE DISAPPEARED");
    // Fails with -1 and not 0 because the SH of this run was written, so an SF is due.
    EXPECT_EQ(Logsf(1), -1);
    EXPECT_EQ(error_text(), "LOG ERROR-> DATA LOG FILE DISAPPEARED");
    EXPECT_EQ(log_writer().log_stream, nullptr);
    // Holds only in the case that renames the log. The open stream could still have written there,
    // so the content shows that it did not.
    if (std::filesystem::exists(log + ".moved")) {
      const std::string moved = read_file("orbvelk/B010123.DLF.moved");
      EXPECT_EQ(moved.substr(moved.find("D;")), "D;P;1;1;V;1;V;1;V;first;\n")
          << "nothing more goes into the file once it has left the path";
    }
    // The next run opens the path afresh.
    std::filesystem::remove_all(log, ec);
    ASSERT_EQ(Logsh(), 0);
    ASSERT_EQ(Logth("T"), 0) << error_text();
    ASSERT_EQ(Logsf(1), 0) << error_text();
  }
}

TEST_F(DataLogTest, DebugModeWritesTempdataForEverySerial) {
  // With log_normal at 0 the path no longer depends on the serial number, so both runs are
  // appended to one file.
  station_config().log_normal = 0;
  for (const char* serial : {"S1", "S2"}) {
    log_ident().serial = serial;
    ASSERT_EQ(Logsh(), 0);
    EXPECT_EQ(*log_ident().log_path, "./tempdata");
    ASSERT_EQ(Logth("T"), 0);
    // No TF is written for the open test, but th_written is cleared; the second run could not
    // write its SH and TH otherwise.
    ASSERT_EQ(Logsf(2), 0) << "a test left open is closed with the run";
  }
  EXPECT_EQ(read_file("tempdata"),
            "SH;58604;S1;58604.cal;2.0;CAL;1.7;PC;;QA1;12/22/26 132514\n"
            "TH;T;12/22/26 132514\n"
            "SF;2:OPERATOR INTERRUPT;12/22/26 132514\n"
            "SH;58604;S2;58604.cal;2.0;CAL;1.7;PC;;QA1;12/22/26 132514\n"
            "TH;T;12/22/26 132514\n"
            "SF;2:OPERATOR INTERRUPT;12/22/26 132514\n");
  EXPECT_FALSE(exists("orbvelk/S1.DLF"));
}

TEST_F(DataLogTest, DriveArgumentMovesTheLog) {
  // The directory has to exist beforehand, since log_open does not create one for a drive.
  std::filesystem::create_directories(at("d"));
  log_set_drive('d');
  ASSERT_EQ(Logsh(), 0);
  EXPECT_EQ(*log_ident().log_path, "d:/B010123.DLF");
  ASSERT_EQ(Logth("T"), 0);
  ASSERT_EQ(Logsf(1), 0);
  EXPECT_NE(read_file("d/B010123.DLF").find("TH;T;"), std::string::npos);
}

// Global because the hook is a plain function pointer, and a lambda that captures cannot be
// converted to one.
int g_run_ends = 0;

TEST_F(DataLogTest, SequenceFooterEndsTheRunnersResults) {
  g_run_ends = 0;
  log_set_run_end_hook([] { ++g_run_ends; });
  ASSERT_EQ(Logsh(), 0);
  // Logsf returns early when no SH was written, before it gets to the hook.
  ASSERT_EQ(Logsf(1), 0);
  EXPECT_EQ(g_run_ends, 0) << "no SH in the file: nothing to end";
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("T"), 0);
  ASSERT_EQ(Logsf(1), 0);
  EXPECT_EQ(g_run_ends, 1);
}

// A limits file's revision word and a long USER cannot break the SH record.
TEST_F(DataLogTest, HostileRevisionWordKeepsTheHeaderAtItsFields) {
  // The ';' and the two control characters are dropped from the revision word, so "1.7;evil;x"
  // becomes "1.7evilx" and stays a single field.
  write_file("orbvelk/58604.EIS", "# $Header: 58604.EIS,v 1.7;evil;x\x1b\a 88/10/01 x $\n");
  // The name comes out as ten upper-case characters, CALIBRATIO.
  log_ident().user = user_name_from_env("calibration-technician");
  ASSERT_EQ(Logsh(), 0) << error_text();
  ASSERT_EQ(Logth("T"), 0);
  EXPECT_EQ(dlf(),
            "SH;58604;B010123;58604.cal;2.0;CAL;1.7evilx;PC;;CALIBRATIO;12/22/26 132514\n"
            "TH;T;12/22/26 132514\n");
}

TEST_F(DataLogTest, OverlongHeaderIsRefusedNotCut) {
  // With 120 characters here, the fields up to the limits revision already fill 150, the size of
  // the buffer for the SH line, before station, user and date are added.
  log_ident().seq_file = std::string(120, 'f');
  EXPECT_EQ(Logsh(), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> SEQUENCE HEADER TOO LONG");
  EXPECT_EQ(log_writer().log_stream, nullptr);
  // No header is pending and no stream is open, so the TH fails too, and the file stays empty
  // instead of holding a test without its run.
  EXPECT_EQ(Logth("T"), -1);
  EXPECT_TRUE(dlf().empty());
}

// A small tmpfs of its own, unmounted at the end; absent when the machine does not let
// the test mount one (not root, no mount namespace).
struct SmallDisk {
  std::string path;
  bool mounted = false;
  explicit SmallDisk(std::string at) : path(std::move(at)) {
    std::filesystem::create_directories(path);
    // A failed mount is only remembered, so the test can skip itself where mounting is not
    // allowed.
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH lets the unmount go through even if a failed assertion left the log open on this
    // disk.
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
  // Writes into a file until the disk is full.
  void fill() const {
    const int fd = ::open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(512, 'x');
    // Whole blocks first, then single bytes for what is too small for a block, until the disk
    // refuses one byte.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "x", 1) == 1) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
  }
  void make_room() const { std::filesystem::remove(path + "/filler"); }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A full disk takes only part of a record: the file is cut back to its last whole record,
// and once there is room again the next records follow it line for line.
TEST_F(DataLogTest, RecordThatDidNotFitOnAFullDiskIsCutOff) {
  SmallDisk disk(at("d"));
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  const char* kStep = "P;1;5.01;Volts;4.95;Volts;5.05;Volts;a step that is long enough;";
  // How long the header and the test header are, from a run on the home directory.
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("T"), 0);
  const size_t heads = dlf().size();
  // Ends the measuring run, so that the next Logsh opens the log on the small disk with headers of
  // the same length.
  ASSERT_EQ(Logsf(1), 0);
  // An earlier run that leaves the file 12 bytes short of a whole page after this run's
  // two headers, so that a step record only partly fits once the disk is full.
  const size_t pad = 4096 - 12 - heads;
  const std::string earlier = "SH;earlier;run;" + std::string(pad - 16, 'e') + "\n";
  write_file("d/B010123.DLF", earlier);
  log_set_drive('d');
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("T"), 0);
  const std::string before = read_file("d/B010123.DLF");
  ASSERT_EQ(before.size(), 4096u - 12);
  disk.fill();
  // The record is 67 bytes and only the 12 left in the file's last page can be taken, so the write
  // stops partway and the part has to be cut off.
  EXPECT_EQ(logdata(kStep, "D"), -1);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T WRITE TO DATA LOG FILE");
  EXPECT_EQ(read_file("d/B010123.DLF"), before) << "no half record stays in the file";
  disk.make_room();
  // The failed step left the stream open, so the same run goes on as soon as there is room.
  ASSERT_EQ(logdata(kStep, "D"), 0) << error_text();
  ASSERT_EQ(data_header("$Revision: 1.0 $"), 0);
  ASSERT_EQ(Logtf(1), 0);
  ASSERT_EQ(Logsf(1), 0);
  const std::vector<std::string> lines = lines_of(read_file("d/B010123.DLF"));
  // The earlier line, SH, TH, one D, TF and SF: the step that failed adds no line and no fragment.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0] + "\n", earlier);
  EXPECT_EQ(lines[2], "TH;T;12/22/26 132514");
  EXPECT_EQ(lines[3], std::string("D;") + kStep);
  EXPECT_EQ(lines[4], "TF;1:PASS;1.0;12/22/26 132514");
  EXPECT_EQ(lines[5], "SF;1:PASS;12/22/26 132514");
}

// A data log whose last record lost its line end (an older station on a full disk, a
// copy cut short) gets one before the next run's header.
TEST_F(DataLogTest, TornLastRecordGetsItsLineEndBeforeTheNextRun) {
  // The torn text is kept and only completed with a line end, unlike the as-found log, where a
  // torn last line is cut away.
  write_file("orbvelk/B010123.DLF", "SH;58604;B010123;58604.cal;2.0;CAL");
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("T"), 0);
  ASSERT_EQ(Logsf(1), 0);
  EXPECT_EQ(dlf(),
            "SH;58604;B010123;58604.cal;2.0;CAL\n"
            "SH;58604;B010123;58604.cal;2.0;CAL;1.7;PC;;QA1;12/22/26 132514\n"
            "TH;T;12/22/26 132514\n"
            "SF;1:PASS;12/22/26 132514\n");
}

}  // namespace
