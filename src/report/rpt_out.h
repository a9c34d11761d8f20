// Buffered report output: the few printf shapes the report uses ("%s", "%-15s", "%-29.29s",
// "%12.12s"), written straight into one buffer that goes to a file descriptor in large
// writes, or grows in memory (a chunk's report, tests).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

// Characters collected in memory; its storage is handed from one output to the next.
struct RptText {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t cap = 0;

  std::string_view view() const { return std::string_view(data.get(), size); }
};

class RptOut {
 public:
  // The buffer of an output to a file descriptor: the size of its writes.
  static constexpr std::size_t kSize = 1 << 18;
  static constexpr int kCollect = -1;

  // Output goes to the descriptor `fd`; with kCollect it collects in captured().
  explicit RptOut(int fd = kCollect) : fd_(fd) {}
  RptOut(const RptOut&) = delete;
  RptOut& operator=(const RptOut&) = delete;
  ~RptOut() { flush(); }

  void attach(int fd) {
    flush();
    fd_ = fd;
  }

  void put(std::string_view s) {
    if (s.empty()) return;
    if (s.size() > buf_.cap - buf_.size) {
      if (!make_room(s.size())) {
        write_out(s.data(), s.size());
        return;
      }
    }
    std::memcpy(buf_.data.get() + buf_.size, s.data(), s.size());
    buf_.size += s.size();
  }
  void put(char c) {
    if (buf_.size == buf_.cap) make_room(1);
    buf_.data[buf_.size++] = c;
  }
  // As a std::string appends (the rows of rpt_rows write to either).
  RptOut& operator+=(std::string_view s) {
    put(s);
    return *this;
  }
  RptOut& operator+=(char c) {
    put(c);
    return *this;
  }
  // Room for n more characters (n at most kSize): write them at the pointer, then commit(n).
  char* reserve(std::size_t n) {
    if (n > buf_.cap - buf_.size) make_room(n);
    return buf_.data.get() + buf_.size;
  }
  void commit(std::size_t n) { buf_.size += n; }
  void blanks(std::size_t n) {
    while (n > 0) {
      std::size_t k = n < kSize ? n : kSize;
      std::memset(reserve(k), ' ', k);
      commit(k);
      n -= k;
    }
  }
  // "%-Ns": the text, then blanks up to width.
  void left(std::string_view s, std::size_t width) {
    put(s);
    if (s.size() < width) blanks(width - s.size());
  }
  // "%-N.Ns": cut to width, left-aligned.
  void left_cut(std::string_view s, std::size_t width) { left(s.substr(0, width), width); }
  // "%N.Ns": cut to width, right-aligned.
  void right_cut(std::string_view s, std::size_t width) {
    s = s.substr(0, width);
    blanks(width - s.size());
    put(s);
  }

  // Writes out what is buffered (nothing to do when collecting). Failure contract: a failed
  // write is remembered in failed() and later output is dropped.
  void flush() {
    if (fd_ == kCollect || buf_.size == 0) return;
    write_out(buf_.data.get(), buf_.size);
    buf_.size = 0;
  }
  bool failed() const { return failed_; }
  // What has been collected so far.
  std::string_view captured() const { return buf_.view(); }
  // Collects into the storage of `into` from now on (emptied; its memory is reused).
  void collect_into(RptText&& into) {
    flush();
    fd_ = kCollect;
    buf_ = std::move(into);
    buf_.size = 0;
  }
  // The collected output, handed over; collection starts again empty.
  RptText take_captured() {
    flush();
    RptText t = std::move(buf_);
    buf_ = RptText{};
    return t;
  }
  // Detached, empty, no failure: as constructed collecting.
  void reset() {
    fd_ = kCollect;
    failed_ = false;
    buf_.size = 0;
  }

 private:
  // Makes room for n more characters; false when a text that large is better written
  // straight out (an output to a descriptor whose buffer it would not fit).
  bool make_room(std::size_t n) {
    if (fd_ != kCollect) {
      flush();
      // A text larger than the buffer is written straight out: no buffer is needed for it
      // (a chunk's report, when memory is short, finds none to allocate).
      if (buf_.cap == 0 && n <= kSize) alloc(kSize);
      return n <= buf_.cap;
    }
    std::size_t cap = buf_.cap ? buf_.cap : 1 << 16;
    while (cap - buf_.size < n) cap *= 2;
    alloc(cap);
    return true;
  }
  void alloc(std::size_t cap) {
    std::unique_ptr<char[]> bigger(new char[cap]);
    if (buf_.size > 0) std::memcpy(bigger.get(), buf_.data.get(), buf_.size);
    buf_.data = std::move(bigger);
    buf_.cap = cap;
  }
  void write_out(const char* p, std::size_t n) {
    while (n > 0 && !failed_) {
      ssize_t k = ::write(fd_, p, n);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        failed_ = true;
        break;
      }
      p += k;
      n -= static_cast<std::size_t>(k);
    }
  }

  int fd_;
  bool failed_ = false;
  RptText buf_;
};
