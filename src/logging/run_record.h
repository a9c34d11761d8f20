// What the data log, the limits files and the printer log share, below all three: the
// run's identity, and the date stamp and completion status of their records.
#pragma once

#include <optional>
#include <string>

// A text of the run identity: present (possibly empty) or absent after being cleared.
using LogText = std::optional<std::string>;

struct LogIdent {
  LogText instrument{""};
  LogText serial{""};
  LogText test_rev{""};
  LogText seq_rev{""};
  LogText eis_rev{""};
  LogText station_rev{""};
  LogText seq_file{""};
  LogText spec_type{""};
  LogText station{""};
  LogText user{""};
  LogText log_path{""};
};

LogIdent& log_ident();
void log_ident_reset();

// Local date and time as "MM/DD/YY hhmmss" (15 characters; the year modulo 100). The text
// lives in a static buffer that the next call overwrites.
const char* Get_dt();
// The status field of TF and SF for a completion code 0..5 (static buffer for 0 and 3).
const char* exit_status_text(int code);
