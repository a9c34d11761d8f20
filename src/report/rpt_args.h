// The command line of velkrpt: options recognised by their second character, in any order
// with the file names, and the usage and help texts.
#pragma once

#include <string>
#include <vector>

#include "report/rpt_state.h"

extern const char kRptUsage[];
extern const char* const kRptHelp[];

// Reads the options of argv[1..argc-1] into `options` and the file names into `files`, in
// the order given. Texts meant for standard error are appended to `err`. Returns -1 when the
// files are to be reported, or else the exit status to end with: 0 (no argument at all, or
// -h), 1 (an invalid option, a missing or invalid date, no file name). need_files false: no
// file name is fine (the report comes from elsewhere).
int parse_options(int argc, const char* const* argv, RptOptions& options,
                  std::vector<const char*>& files, std::string& err, bool need_files = true);
