// Line reading of the report program: one data-log line at a time from a byte source, in
// bounded memory whatever the size of the file.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

// The most characters of a line that are kept.
constexpr std::size_t kRptMaxLine = 999;

// Where the bytes come from.
class RptSource {
 public:
  virtual ~RptSource() = default;
  // Reads up to n bytes into p. Returns the count, 0 at the end (or on a read error).
  virtual std::size_t read(char* p, std::size_t n) = 0;
};

class RptMemorySource : public RptSource {
 public:
  explicit RptMemorySource(std::string_view data) : data_(data) {}
  std::size_t read(char* p, std::size_t n) override {
    std::size_t k = data_.copy(p, n);
    data_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view data_;
};

// Splits a source into lines. A line ends at LF or CR LF (the line end is not part of it); the
// last line of a source may lack its line end and is taken whole. Of a line longer than
// kRptMaxLine characters the first kRptMaxLine are kept and the rest of it is passed over. A
// NUL byte ends the text of its line.
class RptLineReader {
 public:
  explicit RptLineReader(RptSource& src, std::size_t buffer_size = 1 << 20);
  // Reads the lines of a text in memory, in place (the text must outlive the reader).
  explicit RptLineReader(std::string_view text);

  // Stores the next line in `line` (valid until the next call). Returns false at the end.
  bool read_line(std::string_view& line);

 private:
  std::string_view finish(const char* p, std::size_t len);
  bool fill();

  RptSource* src_;
  std::unique_ptr<char[]> own_;
  char* buf_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool has_nul_ = false;  // a NUL byte was read: lines must be searched for one
  char long_line_[kRptMaxLine];
};
