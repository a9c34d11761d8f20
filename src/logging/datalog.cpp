// The data-log writer: run identity, record order, and whole, synced records.
#include "logging/datalog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "config/config.h"
#include "logging/asfound_log.h"
#include "logging/files.h"
#include "logging/guard.h"
#include "logging/limits.h"
#include "logging/printlog.h"
#include "logging/record_write.h"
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

constexpr const char* kDisappeared = "LOG ERROR-> DATA LOG FILE DISAPPEARED";

const char* text_of(const LogText& t) { return t ? t->c_str() : ""; }

// Set when the file on the data log's path is no longer the file open (deleted, renamed,
// replaced by a directory): the stream is closed then, and every later record of the run
// fails with kDisappeared instead of going into a file nobody will ever read.
bool g_log_lost = false;
// Why the last record was not written.
const char* g_write_failure = kWriteFailed;
// The byte offset in the file of the first byte of the last record written (the as-found
// log ties its runs and tests to the data log by the offsets of the SH and TH lines).
long g_record_offset = 0;

void close_stream();

// True while the data log's path still names the file the stream writes.
bool log_still_on_its_path(int fd) {
  struct stat open_file {};
  struct stat on_path {};
  if (::fstat(fd, &open_file) != 0) return false;
  // A device or a pipe standing for the log (a test's /dev/full) is taken as it is.
  if (!S_ISREG(open_file.st_mode)) return true;
  const std::string path = station_host_path(text_of(log_ident().log_path));
  return ::stat(path.c_str(), &on_path) == 0 && on_path.st_dev == open_file.st_dev &&
         on_path.st_ino == open_file.st_ino;
}

// Formats one record and hands it to the file in a single write, then syncs it. Records
// are rare (a handful per test, paced by the operator and the DUT) and the file is the
// unit's permanent calibration record, so the few milliseconds a sync costs buy a file
// that survives a power cut with at most the record being written lost.
//
// A record that could not be written whole (a full disk takes part of it) is cut off
// again, so the file ends with its last whole record and the next run's header does not
// glue onto half a line. A file whose last byte is not a line end (left by an older
// station, or by a copy) gets one before the record.
bool write_record(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool write_record(const char* format, ...) {
  std::FILE* stream = log_writer().log_stream;
  g_write_failure = g_log_lost ? kDisappeared : kWriteFailed;
  if (stream == nullptr) return false;
  if (!log_still_on_its_path(fileno(stream))) {
    g_log_lost = true;
    g_write_failure = kDisappeared;
    close_stream();
    return false;
  }
  char buffer[kRecordSize + 1];
  char* record = buffer + 1;  // room for a line end before it
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(record, kRecordSize, format, args);
  va_end(args);
  if (n < 0 || n >= kRecordSize) return false;
  size_t len = static_cast<size_t>(n);
  // The stream holds nothing of its own: every record goes straight to the descriptor.
  if (std::fflush(stream) != 0) {
    std::clearerr(stream);
    return false;
  }
  const int fd = fileno(stream);
  const RecordTarget target = record_target(fd);
  const off_t before = target.size;
  char last = '\n';
  if (before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n') {
    --record;
    *record = '\n';
    ++len;
  }
  if (!write_record_whole(fd, target, record, len, [stream] { return plat::flush_to_disk(stream); })) {
    std::clearerr(stream);
    return false;
  }
  g_record_offset = static_cast<long>(before) + (record == buffer ? 1 : 0);
  return true;
}

void close_stream() {
  LogWriter& w = log_writer();
  afl_run_end();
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
    return post(g_write_failure);
  }
  w.sh_written = true;
  // The as-found log's run header carries the SH line's own date field.
  std::string date = w.sh_pending;
  while (!date.empty() && date.back() == '\n') date.pop_back();
  date = date.substr(date.find_last_of(';') + 1);
  w.sh_pending[0] = '\0';
  afl_run_begin(fileno(w.log_stream), g_record_offset, date.c_str());
  return 0;
}

}  // namespace

LogWriter& log_writer() {
  static LogWriter writer;
  return writer;
}

void log_writer_reset() {
  LogWriter& w = log_writer();
  close_stream();
  g_log_lost = false;
  w.sh_written = false;
  w.th_written = false;
  w.sh_pending[0] = '\0';
  w.current_test[0] = '\0';
}

void log_set_drive(char drive) {
  std::snprintf(log_writer().log_dir, sizeof log_writer().log_dir, "%c:/", drive);
}

void log_set_run_end_hook(void (*hook)()) { log_writer().run_end_hook = hook; }
void log_set_step_hook(void (*hook)(const char* body)) { log_writer().step_hook = hook; }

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

// A new station root has no home directory yet: the home directory is made when the root
// exists. A drive's directory is never made (it stands for a disk that may not be there:
// the log would land beside it), nor the root.
void make_log_dir(const char* station_path) {
  const std::string host = station_host_path(station_path);
  const size_t slash = host.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string dir = host.substr(0, slash);
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return;
  const size_t up = dir.find_last_of('/');
  const std::string above = up == std::string::npos || up == 0 ? "/" : dir.substr(0, up);
  if (::stat(above.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) (void)::mkdir(dir.c_str(), 0777);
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
  if (station_config().log_normal != 0 && std::strchr(w.log_dir, ':') == nullptr) {
    make_log_dir(path);
  }
  // Opened for reading too, so that a record can look at the file's last byte.
  w.log_stream = home_open(path, "a+");
  if (w.log_stream == nullptr) w.log_stream = home_open(path, "a");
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
      result = post(g_write_failure);
    } else {
      afl_test_begin(g_record_offset, test);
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
    if (!write_record("%s;%s\n", tag, body)) result = logdata_fault(g_write_failure);
  }
  prt_step_log(body);
  return result;
}

int16_t Logd(const char* step) {
  trace_log_fn("Logd()");
  const int16_t result = logdata(step, "D");
  if (result == -1) system_error();
  if (result == 0 && log_writer().step_hook != nullptr) log_writer().step_hook(step_text_body(step));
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
    result = post(g_write_failure);
  } else {
    prt_test_footer(w.current_test, code);
  }
  afl_test_begin(-1, "");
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
  if (!write_record("SF;%s;%s\n", exit_status_text(code), Get_dt())) {
    result = post(g_write_failure);
  }
  close_stream();
  w.sh_written = false;
  if (w.run_end_hook != nullptr) w.run_end_hook();
  return result;
}
