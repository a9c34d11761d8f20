// The machine-readable forms of a data log's runs: CSV and JSON Lines (a row per step, and
// one for a test that wrote no step), JUnit XML (a test suite per run, a test case per
// test), and the typed readings of the log's texts they share with the lab database.
// Pure: runs go in, text comes out.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/rpt_runs.h"

enum class RowFormat { kCsv, kJsonLines, kJunit };

// The station's "MM/DD/YY HHMMSS" as ISO 8601, "YYYY-MM-DDTHH:MM:SS" (the station's local
// time, no zone). A two-digit year below 70 is 20YY, 70 and above 19YY; a three-digit
// year counts from 1900 (as older stations wrote it from 2000 on). nullopt for a text that
// is not such a date (or not a day of the calendar).
std::optional<std::string> dlf_iso_time(std::string_view text);

// A step's value or limit as a number: optional blanks, a sign, digits with an optional
// point (".5" and "5." too), an optional exponent; nothing else (no "inf", no hex, no
// unit). nullopt for anything else and for a value too large for a double.
std::optional<double> dlf_number(std::string_view text);

// The header of the output (CSV's column line with "\r\n", as RFC 4180 writes line ends;
// JUnit's XML declaration and opening element; nothing for JSON Lines), and its footer.
std::string row_header(RowFormat format);
std::string row_footer(RowFormat format);

// Appends the run in `format`: the rows of its steps that the verdict filters keep, and a
// row for each test without steps whose own verdict they keep (CSV, JSON Lines); or its
// test suite with the test cases they keep (JUnit). `source` names the file it came from.
void append_rows(std::string& out, RowFormat format, const DlfRun& run, std::string_view source,
                 bool keep_passed, bool keep_failed);

// A run's texts as views, of a DlfRun or of the file's bytes in place: the header's ten
// fields, the SF line's status and time (empty without one), the tests in file order, each
// with its steps (its D records' ten fields) as a range of a table of the run's steps.
struct RowRun {
  std::array<std::string_view, 10> sh;
  std::string_view status, end_time;
  bool complete = true;
};
struct RowTest {
  std::string_view name, start;            // TH
  std::string_view status, revision, end;  // TF
  bool has_footer = false;
  std::size_t first_step = 0, steps = 0;
  bool passed() const { return status == "1:PASS" || status == "PASS"; }
};
using RowStep = std::array<std::string_view, 10>;

// Writes the CSV or JSON Lines rows of runs, as append_rows does, keeping its memory from
// one run to the next.
class RowWriter {
 public:
  RowWriter(RowFormat format, std::string_view source, bool keep_passed, bool keep_failed)
      : format_(format), source_(source), keep_passed_(keep_passed), keep_failed_(keep_failed) {}
  // Out is std::string or RptOut.
  template <class Out>
  void run(Out& out, const RowRun& run, const RowTest* tests, std::size_t count,
           const RowStep* steps);

 private:
  RowFormat format_;
  std::string_view source_;
  bool keep_passed_, keep_failed_;
  std::string run_head_, run_tail_, test_head_;  // the columns every row of them shares
};

// The yield of a test of a model, as velkrpt --yield prints it. Each unit counts once, by
// what the attempts at the test in its first run with it came to (attempts_outcome,
// rpt_afl.h): first_pass + adjusted + failed + stopped = units. failures and runs count
// every attempt; an attempt the operator stopped is no failure.
struct YieldLine {
  std::string model, test;
  long units = 0, first_pass = 0, failures = 0, runs = 0;
  long adjusted = 0, failed = 0, stopped = 0;
};
// As CSV or JSON Lines (a header line first for CSV).
void append_yield(std::string& out, RowFormat format, const std::vector<YieldLine>& rows);
// As the report's text table.
void append_yield_table(std::string& out, const std::vector<YieldLine>& rows);
