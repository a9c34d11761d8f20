// Printer-log layout and the printing rules of the three modes.
#include "logging/printlog.h"

#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "logging/guard.h"
#include "logging/printer_port.h"
#include "logging/run_record.h"
#include "ui/errors.h"
#include "ui/protect.h"

using logging_detail::Protected;

namespace {

// Lays out the run-time printer log and decides by hardcopy mode what is printed. Banner and test
// heading are only prepared in the shared printer log and go out ahead of the next step that is
// printed, so in FAIL mode a test without failed steps prints neither. Each is emptied only after
// its write and flush succeed, so a failed one is tried again with the next printed step. Printer
// failures are left as error texts.
constexpr const char* kBannerFormat = "\n\n\n*** %s    SN# %s    %s\n";
constexpr const char* kHeadFormat = "\n*   %s    %s\n";
constexpr const char* kHeading1 = "    STEP DESCRIPTION           MEASURED";
constexpr const char* kHeading2 = "    HILIMIT    LOLIMIT  STEP# RESULT\n";
// Each width is also a precision, so long values are cut and the columns stay aligned: 70
// characters of fields, 5 blanks and the newline make 76.
constexpr const char* kStepFormat = "%-29.29s %10.10s %10.10s %10.10s %5.5s %6.6s\n";
constexpr const char* kFooterFormat = "    %s    %s    %s\n";

// A text cut to the buffer still ends its line.
void format_line(char (&out)[kPrtLine], const char* format, const char* a, const char* b,
                 const char* c) {
  const int n = std::snprintf(out, sizeof out, format, a, b, c);
  // snprintf returns the length it needed, so a value of at least the buffer size means the text
  // was cut. The last character before the terminator then becomes the newline.
  if (n >= static_cast<int>(sizeof out)) out[sizeof out - 2] = '\n';
}

// Stops at one character, so a field of three blanks keeps one blank and an empty field stays
// empty.
void trim_trailing_blanks(char* field) {
  size_t len = std::strlen(field);
  while (len > 1 && field[len - 1] == ' ') field[--len] = '\0';
}

void prt_banner_flush() {
  PrinterLog& log = printer_log();
  if (log.banner[0] == '\0') return;
  if (!printer_write(log.banner) || !printer_flush()) {
    printer_close();
    set_error_text("LOG ERROR-> CAN'T WRITE TO THE PRINTER");
    return;
  }
  log.banner[0] = '\0';
}

void prt_head_flush() {
  PrinterLog& log = printer_log();
  if (log.test_head[0] == '\0') return;
  if (!printer_write(log.test_head) || !printer_write(kHeading1) ||
      !printer_write(kHeading2) || !printer_flush()) {
    printer_close();
    set_error_text("LOG ERROR-> CAN'T WRITE TO THE PRINTER");
    return;
  }
  log.test_head[0] = '\0';
}

void prt_step() {
  PrinterLog& log = printer_log();
  const char* result = std::strcmp(log.fields[0], "F") == 0 ? "*FAIL*" : "PASS";
  char line[160];
  // The fields are picked by column, not in step order: "F;12;3.5;;1;;5;;Rise" prints Rise, 3.5,
  // 5, 1, 12 and *FAIL*.
  std::snprintf(line, sizeof line, kStepFormat, log.fields[8], log.fields[2], log.fields[6],
                log.fields[4], log.fields[1], result);
  if (!printer_write(line) || !printer_flush()) {
    printer_close();
    set_error_text("LOG ERROR-> CAN'T WRITE TO PRINTER");
  }
}

void print_step_now() {
  // One protected section spans all three parts, so a heading and its step go out together.
  Protected section;
  prt_banner_flush();
  prt_head_flush();
  prt_step();
}

}  // namespace

PrinterLog& printer_log() {
  static PrinterLog log;
  return log;
}

void printer_log_reset() {
  PrinterLog& log = printer_log();
  // The copy is freed before the assignment below overwrites the only pointer to it.
  xfree(log.step_copy);
  log = PrinterLog{};
  printer_close();
}

void prt_prepare_banner(const char* instrument, const char* serial) {
  // The time is that of the preparation, not of the later printing.
  format_line(printer_log().banner, kBannerFormat, instrument, serial, Get_dt());
}

void prt_prepare_head(const char* test) {
  char (&head)[kPrtLine] = printer_log().test_head;
  const int n = std::snprintf(head, sizeof head, kHeadFormat, test, Get_dt());
  if (n >= static_cast<int>(sizeof head)) head[sizeof head - 2] = '\n';
}

int16_t prt_split(const char* step) {
  PrinterLog& log = printer_log();
  xfree(log.step_copy);
  log.step_copy = nullptr;
  // The fields point into the copy just freed, so they are cleared before anything can fail.
  for (const char*& f : log.fields) f = nullptr;
  log.step_failed = false;
  const size_t len = std::strlen(step);
  // xmalloc takes a 16-bit size: a step of up to 65534 characters fits with its terminator. A
  // longer one would wrap to a small size, so it is reported as out of memory instead.
  if (len + 1 <= UINT16_MAX) {
    log.step_copy = static_cast<char*>(xmalloc(static_cast<uint16_t>(len + 1)));
  }
  if (log.step_copy == nullptr) {
    set_error_text("OUT OF MEMORY FOR RUN_TIME PRINTER CALL");
    return -1;
  }
  std::memcpy(log.step_copy, step, len + 1);
  char* p = log.step_copy;
  for (int i = 0; i < kStepFields; ++i) {
    log.fields[i] = p;
    char* end = std::strchr(p, ';');
    if (end == nullptr) {
      // With no separator left, p rests on the terminator, so the remaining fields become empty
      // strings rather than null: "F;3" gives "F", "3" and then "".
      p += std::strlen(p);
    } else {
      *end = '\0';
      p = end + 1;
    }
  }
  for (const char* f : log.fields) trim_trailing_blanks(const_cast<char*>(f));
  // Compared after trimming, so "F  " counts as failed too.
  log.step_failed = std::strcmp(log.fields[0], "F") == 0;
  return 0;
}

int16_t prt_step_log(const char* step) {
  // A step copy that could not be made leaves nothing to print.
  const bool have_copy = prt_split(step) == 0;
  const std::string& mode = station_config().hardcopy;
  if (mode == "NORMAL") {
    if (std::strcmp(printer_status(), "ON-LINE") != 0) {
      set_error_text("CAN'T WRITE TO THE PRINTER");
    } else if (have_copy) {
      print_step_now();
    }
  } else if (mode == "FAIL") {
    if (std::strcmp(printer_status(), "ON-LINE") != 0) {
      set_error_text("CAN'T WRITE TO THE PRINTER");
    } else if (have_copy && printer_log().step_failed) {
      print_step_now();
    }
  } else if (mode != "OFF") {
    set_error_text("Unavailable VELKPRINTLOG Mode");
  }
  // Printer trouble does not fail the step; it shows only in the error text.
  return 0;
}

void prt_test_footer(const char* test, int code) {
  const std::string& mode = station_config().hardcopy;
  // Code 1, for example, prints a footer in NORMAL mode but not in FAIL mode, where only code 0
  // does.
  const bool wanted = (mode == "NORMAL" && code != 2) || (mode == "FAIL" && code == 0);
  if (!wanted) return;
  Protected section;
  char line[400];
  // exit_status_text and Get_dt both use static buffers of their own.
  const char* status = exit_status_text(code);
  std::snprintf(line, sizeof line, kFooterFormat, test, status, Get_dt());
  const bool written = printer_write(line);
  // The flush runs even after a failed write, so a device or file is closed either way.
  const bool flushed = printer_flush();
  if (!written || !flushed) {
    printer_close();
    set_error_text("LOG ERROR-> CAN'T WRITE TO RUN-TIME PRINTER");
  }
}
