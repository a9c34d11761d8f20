// velkrpt's machine-readable output and its options beyond the paged report: a line per
// step (and per test without steps) as CSV or JSON Lines, or JUnit XML, from files or from
// the lab's database, and the database's selections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/rpt_rows.h"

struct RptExtra {
  bool rows = false;  // -format given
  RowFormat format = RowFormat::kCsv;
  bool db = false;  // --db given
  std::string db_url;
  bool yield = false;
  bool certificate = false;   // --certificate
  std::string out_dir = ".";  // -o DIR: where the certificates go
  std::string paper;          // --paper a4|letter; empty: from the locale
  std::string model, serial, from, to;  // --model, --serial, --from, --to (YYYY-MM-DD)
};

// Takes -format, --db, --yield, --certificate, -o, --paper, --model, --serial, --from and --to out of argv into
// `extra`; the other arguments stay, in order, in `rest` (rest[0] is the program). Returns
// -1 to go on, else the exit status, with the message appended to err.
int parse_extra(int argc, char** argv, RptExtra& extra, std::vector<char*>& rest,
                std::string& err);

// Writes the rows of one data log's runs that the report's options select (the -date
// filter on runs, -f and -p on steps) to the report's output; a run without its SF line is
// written as incomplete. A file that cannot be
// read gets its message on standard error and -1.
[[nodiscard]] int16_t export_file(const char* name, RowFormat format);

// The yield of the runs of these data logs (and their as-found logs) that the -date
// filter keeps, as a table or in `format` when extra.rows. -1 when a file cannot be read
// (its message on standard error, the others still counted).
[[nodiscard]] int16_t yield_files(const std::vector<const char*>& files, const RptExtra& extra);

// The rows of one run (its lines in `raw`), selected as export_file does.
void export_run(const std::string& source, const std::string& raw, RowFormat format);

// The report, the rows (-format) or the yield (--yield) of the runs the database selects,
// on the report's output. Returns the exit status: 0, or 1 when the database cannot be
// reached or read (the message on standard error, no password in it). Built from the
// database part (src/labdb): velkrpt hands its whole command line (argv) to velkrpt-db,
// which does the work; a build without libpq refuses with status 1.
int report_from_db(const RptExtra& extra, char** argv);
