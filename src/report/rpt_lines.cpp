// Line reading over a large buffer: lines are handed out in place, compacting only when a
// line straddles the end of what has been read.
#include "report/rpt_lines.h"

#include <algorithm>
#include <cstring>

RptLineReader::RptLineReader(RptSource& src, std::size_t buffer_size)
    : src_(&src), size_(std::max<std::size_t>(buffer_size, 4 * kRptMaxLine)) {
  own_.reset(new char[size_]);
  buf_ = own_.get();
}

RptLineReader::RptLineReader(RptSource& src, char* buf, std::size_t size, std::size_t filled,
                             std::size_t from)
    : src_(&src), buf_(buf), size_(size), pos_(from), end_(filled), total_(filled) {
  has_nul_ = filled > 0 && std::memchr(buf, '\0', filled) != nullptr;
}

// The text is never written: a reader without a source only hands out lines of it.
RptLineReader::RptLineReader(std::string_view text)
    : src_(nullptr), buf_(const_cast<char*>(text.data())), size_(text.size()) {
  end_ = text.size();
  total_ = text.size();
  eof_ = true;
  has_nul_ = !text.empty() && std::memchr(text.data(), '\0', text.size()) != nullptr;
}

bool RptLineReader::fill() {
  if (src_ == nullptr) return false;
  std::size_t n = src_->read(buf_ + end_, size_ - end_);
  if (!has_nul_ && std::memchr(buf_ + end_, '\0', n) != nullptr) has_nul_ = true;
  end_ += n;
  total_ += n;
  return n > 0;
}

std::string_view RptLineReader::finish(const char* p, std::size_t len) {
  if (has_nul_) {
    if (const void* nul = std::memchr(p, '\0', len)) len = static_cast<const char*>(nul) - p;
  }
  return std::string_view(p, std::min(len, kRptMaxLine));
}

bool RptLineReader::read_line(std::string_view& line) {
  for (;;) {
    char* p = buf_ + pos_;
    std::size_t avail = end_ - pos_;
    if (avail > 0) {
      if (const void* nl = std::memchr(p, '\n', avail)) {
        std::size_t len = static_cast<const char*>(nl) - p;
        pos_ += len + 1;
        if (len > 0 && p[len - 1] == '\r') --len;
        line = finish(p, len);
        return true;
      }
    }
    if (eof_) {
      if (avail == 0) return false;
      pos_ = end_;
      line = finish(p, avail);
      return true;
    }
    // No line end in sight and more than a kept line plus a CR: the line is too long. Keep
    // its head and pass over the rest without holding it.
    if (avail > kRptMaxLine + 1) {
      std::memcpy(long_line_, p, kRptMaxLine);
      pos_ = end_ = 0;
      while (fill()) {
        if (const void* nl = std::memchr(buf_, '\n', end_)) {
          pos_ = static_cast<const char*>(nl) - buf_ + 1;
          break;
        }
        end_ = 0;
      }
      if (pos_ == 0) eof_ = true;
      line = finish(long_line_, kRptMaxLine);
      return true;
    }
    std::memmove(buf_, p, avail);
    pos_ = 0;
    end_ = avail;
    if (!fill()) eof_ = true;
  }
}
