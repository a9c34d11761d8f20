// The run's identity record, the records' date stamp and completion status text.
#include "logging/run_record.h"

#include <cstdio>

#include "config/config.h"
#include "platform/host.h"
#include "ui/current_error.h"

LogIdent& log_ident() {
  static LogIdent ident;
  return ident;
}

void log_ident_reset() { log_ident() = LogIdent{}; }

const char* Get_dt() {
  trace_log_fn("Get_dt()");
  static char text[32];
  const plat::Calendar c = plat::host().clock().calendar();
  // From 2000 on the year is written with two digits as well (the year modulo 100), so
  // the text keeps its 15 characters and MM/DD/YY date filters keep working.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d%02d%02d", c.month % 100,
                c.day % 100, c.year % 100, c.hour % 100, c.minute % 100, c.second % 100);
  return text;
}

const char* exit_status_text(int code) {
  static char status[120];
  switch (code) {
    case 0:
    case 3: {
      const char* error = nullptr;
      get_error_text(&error);
      std::snprintf(status, sizeof status, "0:%s", error != nullptr ? error : "");
      for (char* p = status; *p != '\0'; ++p) {
        if (*p == ';') *p = ':';
      }
      return status;
    }
    case 1: return "1:PASS";
    case 2: return "2:OPERATOR INTERRUPT";
    case 4: return "0:SYSTEM INTERRUPT";
    case 5: return "0:FAIL";
    default: return "0:UNKNOWN COMPLETION CODE";
  }
}
