// Buffered report output: the few printf shapes the report uses ("%s", "%-15s", "%-29.29s",
// "%12.12s"), written straight into one buffer that goes to a FILE or to a string.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

class RptOut {
 public:
  static constexpr std::size_t kSize = 1 << 17;

  // Output goes to `target`; with nullptr it collects in captured() (tests).
  explicit RptOut(std::FILE* target = nullptr) : target_(target) {}
  RptOut(const RptOut&) = delete;
  RptOut& operator=(const RptOut&) = delete;
  ~RptOut() { flush(); }

  void attach(std::FILE* target) {
    flush();
    target_ = target;
  }

  void put(std::string_view s) {
    if (s.size() > kSize - used_) {
      flush();
      if (s.size() > kSize) {
        emit(s.data(), s.size());
        return;
      }
    }
    s.copy(buf_ + used_, s.size());
    used_ += s.size();
  }
  void put(char c) {
    if (used_ == kSize) flush();
    buf_[used_++] = c;
  }
  // Room for n more characters (n at most kSize): write them at the pointer, then commit(n).
  char* reserve(std::size_t n) {
    if (n > kSize - used_) flush();
    return buf_ + used_;
  }
  void commit(std::size_t n) { used_ += n; }
  void blanks(std::size_t n) {
    while (n > 0) {
      if (used_ == kSize) flush();
      std::size_t k = n < kSize - used_ ? n : kSize - used_;
      for (std::size_t i = 0; i < k; ++i) buf_[used_ + i] = ' ';
      used_ += k;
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

  // Hands the buffer on. Failure contract: a failed write is remembered in failed() and
  // later output is dropped.
  void flush() {
    if (used_ > 0) emit(buf_, used_);
    used_ = 0;
    if (target_ != nullptr && !failed_ && std::fflush(target_) != 0) failed_ = true;
  }
  bool failed() const { return failed_; }
  const std::string& captured() const { return captured_; }
  // Collects into `into` from now on (emptied; its memory is reused).
  void collect_into(std::string&& into) {
    flush();
    captured_ = std::move(into);
    captured_.clear();
  }
  // The collected output, handed over; collection starts again empty.
  std::string take_captured() {
    flush();
    return std::move(captured_);
  }
  // Detached, empty, no failure: as constructed without a target.
  void reset() {
    target_ = nullptr;
    failed_ = false;
    used_ = 0;
    captured_.clear();
  }

 private:
  void emit(const char* p, std::size_t n) {
    if (target_ == nullptr) {
      captured_.append(p, n);
    } else if (!failed_ && std::fwrite(p, 1, n, target_) != n) {
      failed_ = true;
    }
  }

  std::FILE* target_;
  bool failed_ = false;
  std::size_t used_ = 0;
  std::string captured_;
  char buf_[kSize];
};
