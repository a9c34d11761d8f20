// Reporting a data-log file by name: opened, then reported in chunks (rpt_chunks.h) on
// the record reader (rpt_read.h). Above both, so neither needs the other's caller.
#pragma once

#include <cstdint>

#include "report/rpt_rows.h"

// Reports one data-log file by name. A file that cannot be opened or read gets its message in
// the report and 0 is returned. Failure contract: -1 when a line is not a data-log record;
// the message has been printed and the rest of the file is not read.
[[nodiscard]] int16_t report_file(const char* name);

// Writes the CSV or JSON Lines rows of one data-log file (as export_file does) on the
// report's threads, in file order: the same rows whatever their number. Failure contract: a
// file that cannot be opened or read gets its message on standard error and -1.
[[nodiscard]] int16_t export_rows_file(const char* name, RowFormat format);
