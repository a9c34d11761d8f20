// The as-found log (<serial>.AFL beside <serial>.DLF): its records parsed, gathered into
// runs, tied to the data log's runs and tests by the SH and TH byte offsets, and what each
// test's attempts in a run came to. Pure: lines go in, records and verdicts come out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/rpt_runs.h"

// The ten step fields of a D record, as an AF or AL record carries them.
using AflStepFields = std::array<std::string, 10>;

// One line of the log. ref is the SH offset (RH, SU) or the TH offset (AF, AL) in the .DLF.
struct AflRecord {
  enum class Kind { kRunHeader, kStandard, kFound, kLeft };
  Kind kind = Kind::kRunHeader;
  std::uint64_t ref = 0;
  // RH: sh date, station name, software version. SU: kind, make, model, serial, due,
  // identity, state. AF, AL: the test's name.
  std::vector<std::string> text;
  bool adjusted = false;  // AL
  AflStepFields step;     // AF, AL
};

// Parses one line (no line end). nullopt when it is not a record of the log, with *why
// saying what is wrong.
std::optional<AflRecord> afl_parse(std::string_view line, std::string* why);

struct AflStandard {
  std::string kind, make, model, serial, due, identity, state;
};

// What an adjusting test measured of one quantity: as found, and as left once done
// (has_left false: the test ended before it left the quantity, "not left").
struct AflMeasure {
  std::uint64_t th_offset = 0;
  std::string test;
  AflStepFields found;
  bool has_found = false;  // false for an AL whose AF is missing
  AflStepFields left;
  bool has_left = false;
  bool adjusted = false;
};

// One run of the log: its RH, the standards it used, its tests' measures in file order.
struct AflRun {
  std::uint64_t offset = 0;  // of the RH line in the .AFL
  std::uint64_t sh_offset = 0;
  std::string sh_date, station, software;
  std::vector<AflStandard> standards;
  std::vector<AflMeasure> measures;
};

struct AflProblem {
  std::uint64_t offset = 0;
  std::string what;
};

// Gathers whole lines into runs. An AL goes with the earliest AF of the same test (TH
// offset) and step (number and name) not yet left.
class AflScanner {
 public:
  void line(std::string_view text, std::uint64_t offset);
  std::vector<AflRun>& runs() { return runs_; }
  std::vector<AflProblem>& problems() { return problems_; }

 private:
  std::vector<AflRun> runs_;
  std::vector<AflProblem> problems_;
};

// Feeds every whole line of `text` (its first byte at `base` in the file) to the scanner;
// a last line without its line end is left out (a torn tail). Returns the offset where the
// unread rest begins.
std::uint64_t afl_scan_text(AflScanner& scanner, std::string_view text, std::uint64_t base);

// The AFL run of a data-log run: the one whose RH names its SH's offset and date, or
// nullptr.
const AflRun* afl_match(const std::vector<AflRun>& runs, const DlfRun& run);
// The measures of one test of that run (tied by its TH offset and name), in order.
std::vector<const AflMeasure*> afl_measures(const AflRun* run, const DlfTest& test);

// What the attempts at one test within one run came to.
enum class Outcome { kFirstPass, kPassedAfter, kFailed, kStopped };
const char* outcome_name(Outcome o);  // "first_pass", "passed_after", "failed", "stopped"

// A TF status of an operator interrupt ("2:...").
bool status_stopped(std::string_view status);

struct Attempt {
  std::string status;         // its TF status ("" without a footer)
  bool found_failed = false;  // one of its as-found measurements failed
};
// First pass: the first attempt that passed did so with no earlier attempt failed (an
// operator stop is no failure) and no as-found measurement failed up to it; passed after:
// it passed otherwise (adjusted, or re-run after a failure); stopped: none passed and the
// last was stopped by the operator; else failed.
Outcome attempts_outcome(const std::vector<Attempt>& attempts);

// The outcome of every test of a run, on the first attempt of each test name (the later
// attempts, re-runs of it, get nullopt), with its as-found records when afl is given.
std::vector<std::optional<Outcome>> run_outcomes(const DlfRun& run, const AflRun* afl);
