// The rows of a chunk: its lines are only looked at for the SH and SF lines that bound the
// runs; a run, once bounded, is split into its records and fields as views of the bytes
// read, and written.
#include "report/rpt_rowscan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "report/rpt_lines.h"
#include "report/rpt_read.h"
#include "report/rpt_state.h"
#include "report/rpt_text.h"

namespace {

// The source is read on this much at a time: a chunk overruns its end up to the next SH line.
constexpr std::size_t kRead = 1 << 16;

bool is(std::string_view text, std::string_view tag) {
  return text.size() >= tag.size() + 1 && text.substr(0, tag.size()) == tag &&
         text[tag.size()] == ';';
}

// A record's fields after its tag, split at ';'; the last of `n` takes the rest of the line,
// and fields the line lacks stay empty. The ';' are found eight bytes at a time, as the
// report's step lines are: splitting is most of the work of a row.
template <std::size_t N>
void fields(std::string_view text, std::array<std::string_view, N>& out, std::size_t n) {
  out = {};
  const char* const b = text.data();
  const std::size_t size = text.size();
  std::size_t cut[N];  // the first n ';': the tag's, then those before fields 1 to n - 1
  std::size_t found = 0;
  std::size_t at = 0;
  for (; at + 8 <= size && found < n; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, b + at, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    for (std::uint64_t m = rpt_semicolon_bits(word); m != 0 && found < n; m &= m - 1)
      cut[found++] = at + static_cast<std::size_t>(__builtin_ctzll(m)) / 8;
  }
  for (; at < size && found < n; ++at)
    if (b[at] == ';') cut[found++] = at;
  for (std::size_t i = 0; i < found; ++i) {
    const std::size_t end = i + 1 < found ? cut[i + 1] : size;
    out[i] = std::string_view(b + cut[i] + 1, end - cut[i] - 1);
  }
}

// A text up to its first ';'.
std::string_view before_semicolon(std::string_view v) {
  return v.substr(0, v.find(';'));
}

// Bytes read from the source and kept while a run is open; grows only for a larger run.
class Bytes {
 public:
  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  // Room for n more bytes at data() + size(); commit(k) adds the k written.
  char* room(std::size_t n) {
    if (cap_ - size_ < n) {
      std::size_t cap = std::max<std::size_t>(cap_ ? cap_ : 2 * kRead, 64);
      while (cap - size_ < n) cap *= 2;
      std::unique_ptr<char[]> bigger(new char[cap]);
      if (size_) std::memcpy(bigger.get(), data_.get(), size_);
      data_ = std::move(bigger);
      cap_ = cap;
    }
    return data_.get() + size_;
  }
  void commit(std::size_t n) { size_ += n; }
  void drop_front(std::size_t n) {
    if (n == 0) return;
    std::memmove(data_.get(), data_.get() + n, size_ - n);
    size_ -= n;
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, cap_ = 0;
};

// The rows of one run at a time, from its lines as they stand in the file.
class RunRows {
 public:
  RunRows(RowFormat format, const char* source, const RptOptions& o)
      : writer_(format, source, o.show_passed, o.show_failed) {}

  // `text` holds the run's lines, line ends included (the last may lack its own): from its
  // SH line to its SF line (`complete`), or to where it was cut off.
  void run(RptOut& out, std::string_view text, bool complete) {
    tests_.clear();
    steps_.clear();
    RowRun run;
    run.complete = complete;
    std::size_t pos = 0;
    bool head = true;
    while (pos < text.size()) {
      const char* lf =
          static_cast<const char*>(std::memchr(text.data() + pos, '\n', text.size() - pos));
      const std::size_t end = lf ? static_cast<std::size_t>(lf - text.data()) : text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (head) {
        fields(line, run.sh, 10);
        // The last SH field is a date; nothing after it belongs to it.
        run.sh[9] = before_semicolon(run.sh[9]);
        head = false;
        std::string_view f[11] = {"SH"};
        std::copy(run.sh.begin(), run.sh.end(), f + 1);
        if (date_skip(f, 11)) return;
      } else if (is(line, "D")) {
        if (tests_.empty()) continue;  // a step before the run's first test
        fields(line, steps_.emplace_back(), 10);
        ++tests_.back().steps;
      } else if (is(line, "TH")) {
        std::array<std::string_view, 2> f;
        fields(line, f, 2);
        tests_.push_back(
            RowTest{f[0], before_semicolon(f[1]), {}, {}, {}, false, steps_.size(), 0});
      } else if (is(line, "TF")) {
        if (tests_.empty()) continue;  // a test footer before the run's first test
        std::array<std::string_view, 3> f;
        fields(line, f, 3);
        RowTest& t = tests_.back();
        t.status = f[0];
        t.revision = f[1];
        t.end = before_semicolon(f[2]);
        t.has_footer = true;
      } else if (is(line, "SF")) {
        std::array<std::string_view, 2> f;
        fields(line, f, 2);
        run.status = f[0];
        run.end_time = before_semicolon(f[1]);
      }
      // Anything else is not a data-log record: passed over.
    }
    writer_.run(out, run, tests_.data(), tests_.size(), steps_.data());
  }

 private:
  RowWriter writer_;
  // Kept from run to run. A chunk's memory is new (no thread-local state: the system's
  // registration of its destructor aborts the program when memory is short), which costs
  // nothing measurable once the allocator keeps blocks of a chunk's size.
  std::vector<RowTest> tests_;
  std::vector<RowStep> steps_;
};

bool begins(const char* p, std::size_t n, const char* tag) {
  return n >= 3 && std::memcmp(p, tag, 3) == 0;
}

RptChunkEnd read_rows(RptChunkText& text, RowFormat format, const char* source) {
  RptOut& out = rpt_state().out;
  RunRows rows(format, source, rpt_state().options);
  Bytes data;
  if (text.buf != nullptr) {
    const std::size_t n = text.got - text.from;
    std::memcpy(data.room(n), text.buf + text.from, n);
    data.commit(n);
  }
  std::uint64_t base = text.base + text.from;  // where data() is in the source
  std::size_t pos = 0;                         // where the next line begins in data()
  bool open = false;                           // a run began at data() + run
  std::size_t run = 0;
  bool eof = false;
  for (;;) {
    const char* d = data.data();
    for (;;) {
      const char* lf = pos < data.size()
                           ? static_cast<const char*>(std::memchr(d + pos, '\n', data.size() - pos))
                           : nullptr;
      std::size_t next;
      if (lf != nullptr) {
        next = static_cast<std::size_t>(lf - d) + 1;
      } else if (eof && pos < data.size()) {
        next = data.size();  // the source's last line, whole without its line end
      } else {
        break;
      }
      if (begins(d + pos, next - pos, "SH;")) {
        if (open) rows.run(out, std::string_view(d + run, pos - run), false);
        open = false;
        if (base + pos >= text.hi) {
          RptChunkEnd end;
          end.stopped = true;
          end.stop = base + pos;
          return end;
        }
        open = true;
        run = pos;
      } else if (open && begins(d + pos, next - pos, "SF;")) {
        rows.run(out, std::string_view(d + run, next - run), true);
        open = false;
      }
      pos = next;
    }
    if (eof) {
      if (open) rows.run(out, std::string_view(d + run, data.size() - run), false);
      RptChunkEnd end;
      end.reached_end = true;
      return end;
    }
    // Only the open run and a line not yet whole are kept.
    const std::size_t keep = open ? run : pos;
    data.drop_front(keep);
    base += keep;
    pos -= keep;
    run = 0;
    char* p = data.room(kRead);
    std::size_t got = 0;
    while (got < kRead) {
      const std::size_t k = text.rest.read(p + got, kRead - got);
      if (k == 0) {
        eof = true;
        break;
      }
      got += k;
    }
    data.commit(got);
  }
}

}  // namespace

RptChunkReader rows_reader(RowFormat format, const char* source) {
  return [format, source](RptChunkText& text) { return read_rows(text, format, source); };
}
