/*
 * Reads a data log and the as-found log beside it into one LogFile. Each file is held whole in
 * memory while its scanner goes over it; errno carries the reason of a failed read from slurp to
 * read_log_file.
 */
#include "report/rpt_logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The whole file; false with errno kept when it cannot be opened or read.
bool slurp(const std::string& name, std::string* out) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, which the caller still needs.
      const int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    out->append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

std::string afl_path_for(std::string_view dlf) {
  const std::size_t slash = dlf.rfind('/');
  const std::size_t dot = dlf.rfind('.');
  // A dot before the last slash belongs to a directory: "logs.d/b1" gives "logs.d/b1.AFL".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::string(dlf) + ".AFL";
  const std::string_view ext = dlf.substr(dot + 1);
  // The first letter decides the case.
  const bool lower = !ext.empty() && ext[0] >= 'a' && ext[0] <= 'z';
  return std::string(dlf.substr(0, dot + 1)) + (lower ? "afl" : "AFL");
}

int16_t read_log_file(const std::string& name, LogFile* out, std::string* error) {
  out->name = name;
  std::string text;
  if (!slurp(name, &text)) return *error = name + ": " + std::strerror(errno), -1;
  DlfRunScanner scanner;
  // No finish() follows, which is what leaves out a run still open.
  dlf_scan_text(scanner, text, 0);
  out->runs = scanner.take_runs();
  const std::string afl_name = afl_path_for(name);
  std::string afl;
  if (!slurp(afl_name, &afl)) {
    if (errno == ENOENT) return 0;
    return *error = afl_name + ": " + std::strerror(errno), -1;
  }
  out->has_afl = true;
  AflScanner a;
  afl_scan_text(a, afl, 0);
  out->afl = std::move(a.runs());
  out->afl_problems = std::move(a.problems());
  return 0;
}
