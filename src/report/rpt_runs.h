// Whole runs of a data log as records with their fields and where each came from: what a
// loader or a machine-readable export works on (the paged report keeps its own reader).
// Pure: lines go in with their byte offsets, complete runs come out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A D record: verdict, step number, value, unit, low limit, its unit, high limit, its unit,
// description, and the miscellaneous text (which runs to the end of the line, ';' included).
struct DlfStep {
  std::uint64_t offset = 0;
  std::array<std::string, 10> f;
  bool passed() const { return f[0] == "P"; }
};

struct DlfTest {
  std::uint64_t offset = 0;
  std::string name, start;           // TH
  std::string status, revision, end;  // TF; empty while it has none
  bool has_footer = false;
  std::vector<DlfStep> steps;
  bool passed() const { return status == "1:PASS" || status == "PASS"; }
};

// An SH ... SF run. sh holds the header's ten fields (instrument, serial number, sequence
// file, sequence revision, spec type, limits revision, station, station revision, user,
// date and time); raw its lines as they stand in the file, each with "\n".
struct DlfRun {
  std::uint64_t offset = 0;  // of the SH line
  std::uint64_t end = 0;     // just past the SF line's line end
  std::array<std::string, 10> sh;
  std::string status, end_time;  // SF
  std::vector<DlfTest> tests;
  std::string raw;
  // False for a run without its SF line: cut off by the next SH (the station stopped in
  // the middle of it), or still open at the end of a file read whole.
  bool complete = true;
  bool passed() const { return complete && (status == "1:PASS" || status == "PASS"); }
};

// A line passed over, with why: not a data-log record, a record outside a run; or, with
// kept set, a run that a new SH cut off before its SF (given on as an incomplete run).
struct DlfProblem {
  std::uint64_t offset = 0;
  std::string what;
  bool kept = false;
};

class DlfRunScanner {
 public:
  // One whole line without its line end, starting at `offset`; `next` is where the line
  // after it starts.
  void line(std::string_view text, std::uint64_t offset, std::uint64_t next);

  // The runs completed (and those cut off by the next SH, as incomplete) and the problems
  // met since the last call.
  std::vector<DlfRun> take_runs();
  std::vector<DlfProblem> take_problems();

  // Where a later scan must start to miss nothing: the SH of the run still open, or else
  // just past the last line given.
  std::uint64_t resume_offset() const { return open_ ? run_.offset : next_; }
  bool open() const { return open_; }
  // The end of a file read whole: a run still open is given on as incomplete.
  void finish();

 private:
  void problem(std::uint64_t offset, std::string what);

  bool open_ = false;
  DlfRun run_;
  std::uint64_t next_ = 0;
  std::vector<DlfRun> done_;
  std::vector<DlfProblem> problems_;
};

// Feeds every whole line of `text` (whose first byte is at `base` in the file) to the
// scanner. A last line without its line end is not whole and is left out: returns the
// offset where the unread rest begins. CR LF counts as a line end.
std::uint64_t dlf_scan_text(DlfRunScanner& scanner, std::string_view text, std::uint64_t base);
