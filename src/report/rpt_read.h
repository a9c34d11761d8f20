// Reading data-log files: records recognised by their tag, one sequence held from its SH line
// to its SF line, printed when the SF line is read and then forgotten.
#pragma once

#include <cstdint>
#include <string_view>

class RptLineReader;

// Reports the lines of `reader` as the file `name`. Failure contract: -1 when a line is not
// a data-log record; the message has been printed and the rest is not read.
[[nodiscard]] int16_t report_lines(const char* name, RptLineReader& reader);

// Handles one line. Failure contract: -1 (message printed) when it is not a data-log record.
[[nodiscard]] int16_t report_line(const char* name, std::string_view line);

// At the end of a file: a sequence whose SF line never came is dropped.
void report_end_of_file();

// True when the date filter skips the sequence of this SH line (split into `count` fields).
bool date_skip(const std::string_view* fields, int count);
