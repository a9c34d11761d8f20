// A data log read whole with the as-found log beside it (<serial>.AFL next to
// <serial>.DLF): what the yield and the certificates from files work on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/rpt_afl.h"
#include "report/rpt_runs.h"

// The as-found log's name for a data log's: its extension replaced by "AFL" in the case
// of the data log's ("b1.dlf" gives "b1.afl"), or ".AFL" added when it has none.
std::string afl_path_for(std::string_view dlf);

struct LogFile {
  std::string name;
  std::vector<DlfRun> runs;  // whole runs, and those cut off by the next SH (incomplete)
  bool has_afl = false;      // the as-found log was there
  std::vector<AflRun> afl;
  std::vector<AflProblem> afl_problems;
};

// Reads a data log and its as-found log. A run still open at the end of the data log is
// left out (its station may be writing it); so is a torn last line of the as-found log.
// Failure contract: -1 when the data log cannot be read, *error saying why; a missing
// as-found log is none (has_afl false), one that cannot be read is -1 too.
[[nodiscard]] int16_t read_log_file(const std::string& name, LogFile* out, std::string* error);
