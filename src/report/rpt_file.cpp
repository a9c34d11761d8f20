// A data-log file by name.
#include "report/rpt_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "report/rpt_chunks.h"
#include "report/rpt_lines.h"
#include "report/rpt_rowscan.h"
#include "report/rpt_state.h"

namespace {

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
  int error() const { return error_; }  // the errno of the first failed read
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
      int none = 0;
      error_.compare_exchange_strong(none, errno);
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
  std::atomic<int> error_{0};
  std::atomic<bool> read_any_{false};
};

// Closes a descriptor on every way out.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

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

int16_t export_rows_file(const char* name, RowFormat format) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "velkrpt: Couldn't open file: %s: %s\n", name, std::strerror(errno));
    return -1;
  }
  FdCloser closer{fd};
  FileSource src(fd);
  // Rows are 3 to 8 times the bytes they come from: smaller chunks keep the output in flight
  // (a few chunks per thread) near the report's.
  RptChunking how;
  how.chunk = 1 << 17;
  (void)report_chunked(name, src, how, rows_reader(format, name));
  if (src.failed()) {
    std::fprintf(stderr, "velkrpt: Couldn't read file: %s: %s\n", name,
                 std::strerror(src.error()));
    return -1;
  }
  return 0;
}
