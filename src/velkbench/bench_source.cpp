/*
 * Turns a path into bench text, a "missing" answer or a refusal with its reason. read_bench_file
 * first checks the file's type and size through stat, then reads it under the same size bound, and
 * finally has is_text scan the bytes. The first step that fails decides the result. The read
 * repeats the bound because the file may be replaced or grow after stat.
 */
#include "velkbench/bench_source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/paths.h"

namespace velkbench {
namespace {

const char* kind_of(mode_t m) {
  if (S_ISFIFO(m)) return "a FIFO";
  if (S_ISCHR(m)) return "a character device";
  if (S_ISBLK(m)) return "a block device";
  if (S_ISDIR(m)) return "a directory";
  if (S_ISSOCK(m)) return "a socket";
  return "not a regular file";
}

BenchRead refused(std::string why) {
  BenchRead r;
  r.state = BenchRead::kRefused;
  r.why = std::move(why);
  return r;
}

BenchRead check(const struct stat& st) {
  if (!S_ISREG(st.st_mode))
    return refused(std::string("not a bench file: ") + kind_of(st.st_mode) +
                   ", not a regular file");
  // The bound itself is allowed: 262144 bytes pass and 262145 are refused.
  if (static_cast<unsigned long long>(st.st_size) > kMaxBenchBytes)
    return refused("not a bench file: " + std::to_string(st.st_size) + " bytes, more than " +
                   std::to_string(kMaxBenchBytes));
  return BenchRead{BenchRead::kText, {}, {}};
}

}  // namespace

// Stops at the first byte that is not text. Empty input passes, and why is left untouched on
// success.
bool is_text(const std::string& bytes, std::string* why) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned, so that a byte such as 0xe9 is reported as 0xe9 and not sign-extended.
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if ((c >= 0x20 && c < 0x7f) || c == '\t' || c == '\r' || c == '\n') continue;
    char text[80];
    std::snprintf(text, sizeof text, "not a bench file: byte 0x%02x at offset %zu is not text", c,
                  i);
    if (why) *why = text;
    return false;
  }
  return true;
}

BenchRead read_bench_file(const std::string& path) {
  // Looked at before it is opened: opening a FIFO or a device may block or act.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // A default BenchRead is kMissing, so an absent file or directory on the path is not reported
    // as a refusal.
    if (errno == ENOENT || errno == ENOTDIR) return BenchRead{};
    return refused(std::string("cannot be read: ") + std::strerror(errno));
  }
  if (BenchRead r = check(st); r.state == BenchRead::kRefused) return r;
  std::string error;
  int error_number = 0;
  std::optional<std::string> text =
      plat::read_small_file(path, static_cast<long>(kMaxBenchBytes), error, &error_number);
  if (!text) {
    if (error_number == ENOENT) return BenchRead{};  // renamed away just now
    if (error_number != 0) return refused("cannot be read: " + error);
    // What was opened replaced what was looked at, or grew past the bound.
    return refused("not a bench file: " + error);
  }
  BenchRead r{BenchRead::kText, std::move(*text), {}};
  // is_text writes its reason straight into r.why; the text is then dropped so that a refused
  // result carries none.
  if (!is_text(r.text, &r.why)) {
    r.state = BenchRead::kRefused;
    r.text.clear();
  }
  return r;
}

}  // namespace velkbench
