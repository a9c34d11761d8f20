// The yield of data-log runs (velkrpt --yield from files): each test of each model, the
// units counted by what their first run with it came to, every attempt counted as a run.
// Pure: runs go in, lines come out.
#pragma once

#include <string>
#include <vector>

#include "report/rpt_afl.h"
#include "report/rpt_rows.h"

struct YieldRun {
  std::string source;  // the file it came from
  const DlfRun* run = nullptr;
  const AflRun* afl = nullptr;  // its as-found records, or none
};

// The lines by model and test name. A unit's runs are taken in the order of their start
// (a run whose start is not a date last), then file, then place in the file.
std::vector<YieldLine> yield_lines(const std::vector<YieldRun>& runs);
