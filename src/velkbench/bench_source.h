// Reading the bench file: a regular file of bounded size holding text lines, written
// whole and renamed into place by the unit. Anything else (a FIFO, a device, a directory,
// a huge or binary file) is refused with the reason, and never blocks or grows.
#pragma once

#include <cstddef>
#include <string>

namespace velkbench {

inline constexpr std::size_t kMaxBenchBytes = 256 * 1024;

struct BenchRead {
  enum State { kText, kMissing, kRefused } state = kMissing;
  std::string text;  // kText: the file's text
  std::string why;   // kRefused: what is wrong with it
};

// Reads path without blocking: kMissing when there is no such file (yet), kRefused when
// it is not a bench file (why says so), else its text.
BenchRead read_bench_file(const std::string& path);

// Whether bytes are text lines (printable ASCII, tab, CR, LF); otherwise *why says where.
bool is_text(const std::string& bytes, std::string* why);

}  // namespace velkbench
