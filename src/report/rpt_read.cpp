// Record recognition and the in-memory sequence of the report program.
#include "report/rpt_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "report/rpt_chunks.h"
#include "report/rpt_lines.h"
#include "report/rpt_print.h"
#include "report/rpt_state.h"
#include "report/rpt_text.h"

namespace {

bool begins(std::string_view line, std::string_view tag) {
  return line.size() >= tag.size() && std::memcmp(line.data(), tag.data(), tag.size()) == 0;
}

// Records outside a sequence (a TH, D, TF or SF line with no open SH before it, as in a file
// whose head was cut off) belong to no complete sequence and are passed over.
void sh_line(std::string_view line) {
  RptSequence& seq = rpt_state().seq;
  std::string_view f[kRptFields];
  int n = split_fields(line, ';', f, kRptFields);
  seq.clear_tests();
  seq.open = false;
  seq.skipping = date_skip(f, n);
  if (seq.skipping) return;
  copy_cut(seq.instrument, field_or_empty(f, n, 1), 12);
  copy_cut(seq.serial, field_or_empty(f, n, 2), 8);
  copy_cut(seq.name, field_or_empty(f, n, 3), 21);
  copy_cut(seq.station, field_or_empty(f, n, 7), 11);
  copy_cut(seq.user, field_or_empty(f, n, 9), 11);
  copy_cut(seq.start, field_or_empty(f, n, 10), 17);
  seq.open = true;
}

void sf_line(std::string_view line) {
  RptSequence& seq = rpt_state().seq;
  if (!seq.open) return;
  std::string_view f[kRptFields];
  int n = split_fields(line, ';', f, kRptFields);
  copy_cut(seq.status, field_or_empty(f, n, 1), 60);
  copy_cut(seq.end, field_or_empty(f, n, 2), 17);
  print_sequence();
  seq.clear_tests();
  seq.open = false;
}

void th_line(std::string_view line) {
  RptSequence& seq = rpt_state().seq;
  if (!seq.open) return;
  std::string_view f[kRptFields];
  int n = split_fields(line, ';', f, kRptFields);
  RptTest& test = seq.tests.emplace_back();
  copy_cut(test.name, field_or_empty(f, n, 1), 32);
  copy_cut(test.start, field_or_empty(f, n, 2), 16);
  test.first_step = seq.steps.size() / kRptStepLine;
}

void d_line(std::string_view line) {
  RptState& st = rpt_state();
  RptSequence& seq = st.seq;
  if (!seq.open || seq.tests.empty()) return;
  RptTest& test = seq.tests.back();
  test.has_steps = true;
  // A step the filters leave out is never printed: it need not be held.
  if (step_passed(line) ? !st.options.show_passed : !st.options.show_failed) return;
  format_step(line, st.options.wide_fp, seq.steps.grow(kRptStepLine));
  ++test.step_count;
}

void tf_line(std::string_view line) {
  RptSequence& seq = rpt_state().seq;
  if (!seq.open || seq.tests.empty()) return;
  std::string_view f[kRptFields];
  int n = split_fields(line, ';', f, kRptFields);
  RptTest& test = seq.tests.back();
  copy_cut(test.status, field_or_empty(f, n, 1), kRptStatusSize);
  copy_cut(test.end, field_or_empty(f, n, 3), 16);
}

void unrecognised(const char* name, std::string_view line) {
  RptOut& out = rpt_state().out;
  out.put("\nUnrecognized line in file ");
  out.put(name);
  out.put(":\n\t<");
  out.put(line);
  out.put(">\n\nAre you sure this is a data log file?\n\n");
}

// A file by its descriptor: a regular file is read positionally (by the threads of a large
// report at once), anything else in order.
class FileSource : public RptSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      positional_ = true;
      size_ = static_cast<std::uint64_t>(st.st_size);
    }
  }
  std::size_t read(char* p, std::size_t n) override {
    return counted(retry([&] { return ::read(fd_, p, n); }));
  }
  bool positional() const override { return positional_; }
  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t at, char* p, std::size_t n) override {
    return counted(retry([&] { return ::pread(fd_, p, n, static_cast<off_t>(at)); }));
  }
  bool failed() const { return failed_; }
  bool read_nothing() const { return !read_any_; }

 private:
  template <class F>
  static ssize_t retry(F f) {
    ssize_t k;
    do k = f();
    while (k < 0 && errno == EINTR);
    return k;
  }
  std::size_t counted(ssize_t k) {
    if (k < 0) {
      failed_ = true;
      return 0;
    }
    if (k > 0 && !read_any_) read_any_ = true;
    return static_cast<std::size_t>(k);
  }

  int fd_;
  bool positional_ = false;
  std::uint64_t size_ = 0;
  std::atomic<bool> failed_{false};
  std::atomic<bool> read_any_{false};
};

// Closes a descriptor on every way out.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

bool date_skip(const std::string_view* fields, int count) {
  const std::string& filter = rpt_state().options.date_filter;
  if (filter.empty()) return false;
  std::string dt;
  copy_cut(dt, field_or_empty(fields, count, 10), 20);
  std::string_view date = dt;
  return date.substr(0, date.find(' ')) != filter;
}

int16_t report_line(const char* name, std::string_view line) {
  RptSequence& seq = rpt_state().seq;
  if (begins(line, "SH;")) {
    sh_line(line);
    return 0;
  }
  // A skipped sequence is passed over unread up to its SF line; a new SH line (after a run
  // that was cut off without SF) ends the skip, so the next run is not lost with it.
  if (seq.skipping) {
    if (begins(line, "SF;")) seq.skipping = false;
    return 0;
  }
  if (begins(line, "SF;")) {
    sf_line(line);
  } else if (begins(line, "TH;")) {
    th_line(line);
  } else if (begins(line, "D;")) {
    d_line(line);
  } else if (begins(line, "TF;")) {
    tf_line(line);
  } else {
    unrecognised(name, line);
    return -1;
  }
  return 0;
}

void report_end_of_file() {
  RptSequence& seq = rpt_state().seq;
  seq.clear_tests();
  seq.open = false;
  seq.skipping = false;
}

int16_t report_lines(const char* name, RptLineReader& reader) {
  std::string_view line;
  while (reader.read_line(line)) {
    if (report_line(name, line) == -1) return -1;
  }
  report_end_of_file();
  return 0;
}

int16_t report_file(const char* name) {
  RptOut& out = rpt_state().out;
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.put("velkrpt: Couldn't open file: ");
    out.put(name);
    out.put('\n');
    return 0;
  }
  FdCloser closer{fd};
  FileSource src(fd);
  int16_t result = report_chunked(name, src);
  // A directory opens but does not read; an I/O error can also stop a file midway (its
  // incomplete sequence is then dropped like any sequence without SF).
  if (result == 0 && src.failed()) {
    out.put(src.read_nothing() ? "velkrpt: Couldn't open file: " : "velkrpt: Couldn't read file: ");
    out.put(name);
    out.put('\n');
  }
  return result;
}
