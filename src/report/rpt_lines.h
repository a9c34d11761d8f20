// Line reading of the report program: one data-log line at a time from a byte source, in
// bounded memory whatever the size of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// The most characters of a line that are kept.
constexpr std::size_t kRptMaxLine = 999;

// Calls each(line, offset, next) for every whole line of text (a CR before its LF left
// off), offset and next the file offsets of its first byte and of the line after it, text
// starting at base. Returns the offset of the first byte not taken (a last line without
// its LF is left for more text).
template <class Each>
std::uint64_t rpt_each_whole_line(std::string_view text, std::uint64_t base, Each&& each) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) return base + pos;
    std::string_view line = text.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line, base + pos, base + lf + 1);
    pos = lf + 1;
  }
}

// Where the bytes come from.
class RptSource {
 public:
  virtual ~RptSource() = default;
  // Reads up to n bytes into p. Returns the count, 0 at the end (or on a read error).
  virtual std::size_t read(char* p, std::size_t n) = 0;

  // Sources that can also be read at any place, by several threads at once (a regular file,
  // memory), say so and give their size at the start; the others are read in order only.
  virtual bool positional() const { return false; }
  virtual std::uint64_t size() const { return 0; }
  // Reads up to n bytes at offset `at` into p, whatever read() has read. Returns the count,
  // 0 at the end; on a read error 0, and the source remembers the error.
  virtual std::size_t read_at(std::uint64_t at, char* p, std::size_t n) {
    (void)at, (void)p, (void)n;
    return 0;
  }
};

class RptMemorySource : public RptSource {
 public:
  explicit RptMemorySource(std::string_view data) : data_(data) {}
  std::size_t read(char* p, std::size_t n) override {
    std::size_t k = data_.substr(pos_).copy(p, n);
    pos_ += k;
    return k;
  }
  bool positional() const override { return true; }
  std::uint64_t size() const override { return data_.size(); }
  std::size_t read_at(std::uint64_t at, char* p, std::size_t n) override {
    return at >= data_.size() ? 0 : data_.substr(static_cast<std::size_t>(at)).copy(p, n);
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// Splits a source into lines. A line ends at LF or CR LF (the line end is not part of it); the
// last line of a source may lack its line end and is taken whole. Of a line longer than
// kRptMaxLine characters the first kRptMaxLine are kept and the rest of it is passed over. A
// NUL byte ends the text of its line.
class RptLineReader {
 public:
  explicit RptLineReader(RptSource& src, std::size_t buffer_size = 1 << 20);
  // Reads from a buffer of `size` characters owned by the caller (at least 4 * kRptMaxLine),
  // whose first `filled` characters already hold the source's first bytes; the lines begin
  // at `from` (the bytes before it are passed over).
  RptLineReader(RptSource& src, char* buf, std::size_t size, std::size_t filled, std::size_t from);
  // Reads the lines of a text in memory, in place (the text must outlive the reader).
  explicit RptLineReader(std::string_view text);

  // Stores the next line in `line` (valid until the next call). Returns false at the end.
  bool read_line(std::string_view& line);
  // Where the next line begins: the bytes before it, counted from the first byte given.
  std::uint64_t offset() const { return total_ - (end_ - pos_); }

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
  std::uint64_t total_ = 0;  // bytes given to the reader so far
  bool has_nul_ = false;     // a NUL byte was read: lines must be searched for one
  char long_line_[kRptMaxLine];
};
