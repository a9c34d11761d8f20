// The as-found log in the lab database: each data log's .AFL read from where its last load
// left it, its runs given to the data-log runs loaded with them (tied by SH offset and
// date), stored with them in their transaction (runs.station_name and software,
// run_standards, asfound), and read back for the certificates.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/rpt_afl.h"
#include "report/rpt_runs.h"

namespace labdb {

// What was read of one as-found log and not yet given to a run.
struct AflTail {
  std::vector<AflRun> runs;
  std::uint64_t end = 0;  // just past the last whole record read
  std::vector<AflProblem> problems;
};

// Reads the whole records of the as-found log beside the data log at dlf_path from byte
// `from` on (from 0 when the log is now shorter: it was replaced). No log is an empty
// tail. Failure contract: -1 when it is there but cannot be read, *error saying why.
[[nodiscard]] int read_afl_tail(const std::string& dlf_path, std::uint64_t from, AflTail* tail,
                                std::string* error);

// The as-found runs of `runs` (one entry per run, none where it has none), taken out of
// the tail; returns where the next load of the log starts: the first RH of a run the data
// log has not given yet (its SH at or past dlf_to), else the end of what was read.
std::uint64_t take_afl(AflTail& tail, const std::vector<DlfRun>& runs, std::uint64_t dlf_to,
                       std::vector<std::optional<AflRun>>* out);

// The rows of one batch, gathered as its runs get their ids, and stored in its transaction.
class AflBatch {
 public:
  void add(const std::string& run_id, const DlfRun& run, const AflRun& afl);
  void position(long long file_id, std::uint64_t afl_to) { positions_[file_id] = afl_to; }
  // COPY of the standards and as-found rows (after the batch's tests: they refer to them)
  // and the files' as-found positions; the runs' station names and software go with the
  // runs' own rows. Failure contract: -1 with *error (the caller rolls back).
  [[nodiscard]] int store(pg_conn* c, std::string* error) const;

 private:
  std::string standards_, asfound_;
  std::map<long long, std::uint64_t> positions_;
};

// The as-found runs of the database's runs, by run id, with their test offsets counted
// from the run's SH (as a run's lines read alone give them) and no SH date (the caller
// takes it from the run). Failure contract: -1 with *error.
[[nodiscard]] int read_afl_runs(pg_conn* c, const std::vector<std::string>& run_ids,
                                std::map<std::string, AflRun>* out, std::string* error);

}  // namespace labdb
