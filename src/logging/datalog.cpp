// The data-log writer: run identity, record order, and whole, synced records.
#include "logging/datalog.h"

#include <cstdarg>
#include <cstring>
#include <filesystem>

#include "config/config.h"
#include "logging/files.h"
#include "logging/guard.h"
#include "logging/limits.h"
#include "logging/printlog.h"
#include "logging/step_text.h"
#include "platform/durable_file.h"
#include "logging/log_faults.h"
#include "platform/host.h"
#include "ui/errors.h"
#include "ui/protect.h"

using logging_detail::Protected;

namespace {

constexpr const char* kWriteFailed = "LOG ERROR-> CAN'T WRITE TO DATA LOG FILE";
constexpr const char* kDebugPath = "./tempdata";
// Large enough for a D record of ten fields at their maximum lengths.
constexpr int kRecordSize = 1024;

const char* text_of(const LogText& t) { return t ? t->c_str() : ""; }

// Formats one record and hands it to the file in a single write, then syncs it. Records
// are rare (a handful per test, paced by the operator and the DUT) and the file is the
// unit's permanent calibration record, so the few milliseconds a sync costs buy a file
// that survives a power cut with at most the record being written lost.
bool write_record(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool write_record(const char* format, ...) {
  std::FILE* stream = log_writer().log_stream;
  if (stream == nullptr) return false;
  char record[kRecordSize];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(record, sizeof record, format, args);
  va_end(args);
  if (n < 0 || n >= static_cast<int>(sizeof record)) return false;
  const size_t len = static_cast<size_t>(n);
  if (std::fwrite(record, 1, len, stream) != len || !plat::flush_to_disk(stream)) {
    std::clearerr(stream);
    return false;
  }
  return true;
}

void close_stream() {
  LogWriter& w = log_writer();
  if (w.log_stream != nullptr) std::fclose(w.log_stream);
  w.log_stream = nullptr;
}

int16_t post(const char* text) { return log_record_fault(text); }

int16_t ident_check() {
  const LogIdent& id = log_ident();
  if (!id.instrument) return post("LOG ERROR-> NO INSTRUMENT NAME");
  if (!id.serial) return post("LOG ERROR-> NO SERIAL NUMBER");
  if (!id.seq_file) return post("LOG ERROR-> NO SEQUENCE FILE NAME");
  if (!id.spec_type) return post("LOG ERROR-> NO SPEC TYPE");
  if (!id.station) return post("LOG ERROR-> NO LOCATION NAME");
  if (!id.user) return post("LOG ERROR-> NO USER NAME");
  if (!id.seq_rev) return post("LOG ERROR-> CAN'T FIND SEQUENCE FILE RCS REV NUMBER");
  return 0;
}

// Writes the SH line prepared by Logsh; on failure the data log is closed.
int16_t sh_flush() {
  LogWriter& w = log_writer();
  if (w.sh_pending[0] == '\0') return 0;
  if (!write_record("%s", w.sh_pending)) {
    close_stream();
    return post(kWriteFailed);
  }
  w.sh_written = true;
  w.sh_pending[0] = '\0';
  return 0;
}

bool log_file_exists(const char* station_path) {
  std::error_code ec;
  return std::filesystem::exists(station_host_path(station_path), ec);
}

}  // namespace

LogWriter& log_writer() {
  static LogWriter writer;
  return writer;
}

void log_writer_reset() {
  LogWriter& w = log_writer();
  close_stream();
  w.sh_written = false;
  w.th_written = false;
  w.sh_pending[0] = '\0';
  w.current_test[0] = '\0';
}

void log_set_drive(char drive) {
  std::snprintf(log_writer().log_dir, sizeof log_writer().log_dir, "%c:/", drive);
}

void log_set_run_end_hook(void (*hook)()) { log_writer().run_end_hook = hook; }

int16_t data_header(const char* revision) {
  trace_log_fn("data_header()");
  if (revision == nullptr || revision[0] == '\0') {
    set_error_number(27);
    return -1;
  }
  char copy[128];
  std::snprintf(copy, sizeof copy, "%s", revision);
  log_ident().test_rev = second_word(copy);
  return 0;
}

bool serial_is_safe(const char* serial) {
  if (std::strstr(serial, "..") != nullptr) return false;
  for (const char* p = serial; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == ';' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

int16_t log_open() {
  LogIdent& id = log_ident();
  LogWriter& w = log_writer();
  const char* serial = text_of(id.serial);
  char path[kLogPathMax + 1];
  int n;
  if (station_config().log_normal == 0) {
    n = std::snprintf(path, sizeof path, "%s", kDebugPath);
  } else {
    n = std::snprintf(path, sizeof path, "%s%s.DLF", w.log_dir, serial);
  }
  // The name is made from the serial number: one that could climb out of the log
  // directory or add a field to the SH record is refused here, whatever the mode.
  if (!serial_is_safe(serial) || n > kLogPathMax) {
    return post("LOG ERROR-> CAN'T OPEN LOG FILE");
  }
  id.log_path = path;
  // Only one data-log stream is ever open: a second Logsh before the first test
  // closes the stream of the first.
  close_stream();
  w.log_stream = home_open(path, "a");
  if (w.log_stream == nullptr) return post("LOG ERROR-> CAN'T OPEN LOG FILE");
  return 0;
}

int16_t Logsh() {
  trace_log_fn("Logsh()");
  Protected section;
  LogWriter& w = log_writer();
  if (w.sh_written) return 0;
  if (ident_check() == -1) return -1;
  if (get_rcs() == -1) return -1;
  if (log_open() == -1) return -1;
  const LogIdent& id = log_ident();
  const int n = std::snprintf(
      w.sh_pending, sizeof w.sh_pending, "SH;%s;%s;%s;%s;%s;%s;%s;%s;%s;%s\n",
      text_of(id.instrument), text_of(id.serial), text_of(id.seq_file), text_of(id.seq_rev),
      text_of(id.spec_type), text_of(id.eis_rev), text_of(id.station),
      text_of(id.station_rev), text_of(id.user), Get_dt());
  // A header cut to the buffer would lose its line end and merge with the next record.
  if (n >= static_cast<int>(sizeof w.sh_pending)) {
    w.sh_pending[0] = '\0';
    close_stream();
    return post("LOG ERROR-> SEQUENCE HEADER TOO LONG");
  }
  prt_prepare_banner(text_of(id.instrument), text_of(id.serial));
  return 0;
}

int16_t Logth(const char* test) {
  trace_log_fn("Logth()");
  Protected section;
  LogWriter& w = log_writer();
  std::snprintf(w.current_test, sizeof w.current_test, "%s", test);
  if (w.th_written) return 0;
  int16_t result = sh_flush();
  if (result == 0) {
    if (!write_record("TH;%s;%s\n", test, Get_dt())) {
      result = post(kWriteFailed);
    } else {
      prt_prepare_head(test);
    }
  }
  w.th_written = true;
  return result;
}

int16_t logdata(const char* step, const char* tag) {
  trace_log_fn(logdata_trace_name());
  const char* body = step_text_body(step);
  if (const char* fault = step_text_fault(body)) return logdata_fault(fault);
  int16_t result = 0;
  {
    Protected section;
    if (!write_record("%s;%s\n", tag, body)) result = logdata_fault(kWriteFailed);
  }
  prt_step_log(body);
  return result;
}

int16_t Logd(const char* step) {
  trace_log_fn("Logd()");
  const int16_t result = logdata(step, "D");
  if (result == -1) system_error();
  return result;
}

int16_t Logtf(int code) {
  trace_log_fn("Logtf()");
  Protected section;
  LogWriter& w = log_writer();
  if (!w.th_written) return 0;
  int16_t result = 0;
  const LogIdent& id = log_ident();
  if (!id.test_rev) {
    result = post("LOG ERROR-> NO TEST REVISION NUMBER");
  } else if (!write_record("TF;%s;%s;%s\n", exit_status_text(code), id.test_rev->c_str(),
                           Get_dt())) {
    result = post(kWriteFailed);
  } else {
    prt_test_footer(w.current_test, code);
  }
  w.th_written = false;
  return result;
}

int16_t Logsf(int code) {
  trace_log_fn("Logsf()");
  Protected section;
  LogWriter& w = log_writer();
  // A test still open when the run ends is closed with it: otherwise the next run's
  // first Logth would find it open and write neither its SH nor its TH.
  w.th_written = false;
  if (!w.sh_written) {
    close_stream();
    w.sh_pending[0] = '\0';
    return 0;
  }
  int16_t result = 0;
  if (!log_file_exists(text_of(log_ident().log_path))) {
    result = post("LOG ERROR-> DATA LOG FILE DISAPPEARED");
  } else if (!write_record("SF;%s;%s\n", exit_status_text(code), Get_dt())) {
    result = post(kWriteFailed);
  }
  close_stream();
  w.sh_written = false;
  if (w.run_end_hook != nullptr) w.run_end_hook();
  return result;
}
