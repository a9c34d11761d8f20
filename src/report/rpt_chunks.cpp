// Chunked reporting: one thread cuts the file at SH lines and writes the outputs in order,
// worker threads report the chunks, each in its own state. Chunk and output buffers go back
// and forth between them, so the memory in use stays that of the chunks in flight.
#include "report/rpt_chunks.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "report/rpt_lines.h"
#include "report/rpt_read.h"
#include "report/rpt_state.h"

namespace {

constexpr std::size_t kReadStep = 1 << 16;
constexpr unsigned kMostThreads = 8;

// Bytes of the file, not zero-filled when they grow.
struct Chunk {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t cap = 0;

  void reserve(std::size_t n) {
    if (n <= cap) return;
    std::size_t c = std::max(n, cap * 2);
    std::unique_ptr<char[]> bigger(new char[c]);
    if (size > 0) std::memcpy(bigger.get(), data.get(), size);
    data = std::move(bigger);
    cap = c;
  }
  std::string_view view() const { return std::string_view(data.get(), size); }
};

struct ChunkResult {
  std::string out;
  int16_t result;
  Chunk input;  // handed back for reuse
};

// Reports one chunk in the calling (worker) thread's own state.
ChunkResult report_one(const char* name, Chunk chunk, std::string out, RptOptions options) {
  rpt_reset();
  RptState& st = rpt_state();
  st.options = std::move(options);
  st.out.collect_into(std::move(out));
  // Every page gets its form feed here; the writer drops the one of the report's first page.
  st.page.started = true;
  RptLineReader reader{chunk.view()};
  int16_t result = report_lines(name, reader);
  return ChunkResult{st.out.take_captured(), result, std::move(chunk)};
}

// What was read ahead, then the rest of the source.
class PrefixedSource : public RptSource {
 public:
  PrefixedSource(std::string_view head, RptSource& rest) : head_(head), rest_(rest) {}
  std::size_t read(char* p, std::size_t n) override {
    if (head_.empty()) return rest_.read(p, n);
    std::size_t k = head_.copy(p, n);
    head_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view head_;
  RptSource& rest_;
};

class Chunker {
 public:
  Chunker(const char* name, RptSource& src, const RptChunking& how)
      : name_(name), src_(src), how_(how), st_(rpt_state()) {
    unsigned t = how.threads ? how.threads : std::thread::hardware_concurrency();
    threads_ = std::clamp(t, 1u, kMostThreads);
  }

  int16_t run() {
    buf_ = take_chunk();
    for (;;) {
      std::size_t cut = find_cut();
      if (cut == kTooLong) {
        // No SH line in sight: a very large sequence or no data log at all. The rest of
        // the file is read on this thread, in the reader's bounded memory.
        if (drain(0) == -1) return -1;
        PrefixedSource rest(buf_.view(), src_);
        RptLineReader reader(rest);
        return report_lines(name_, reader);
      }
      if (cut == buf_.size && flight_.empty()) {
        // The whole (rest of the) file is one chunk: report it here.
        RptLineReader reader{buf_.view()};
        return report_lines(name_, reader);
      }
      Chunk next = take_chunk();
      next.reserve(buf_.size - cut + kReadStep);
      std::memcpy(next.data.get(), buf_.data.get() + cut, buf_.size - cut);
      next.size = buf_.size - cut;
      buf_.size = cut;
      bool last = next.size == 0 && eof_;
      if (drain(threads_ - 1) == -1) return -1;
      flight_.push_back(std::async(std::launch::async, report_one, name_, std::move(buf_),
                                   take_out(), st_.options));
      buf_ = std::move(next);
      if (last) return drain(0);
    }
  }

 private:
  static constexpr std::size_t kTooLong = static_cast<std::size_t>(-1);

  // Where the current chunk ends: before the first SH line at or after how_.chunk bytes, or
  // at the end of the file; kTooLong when it would pass how_.longest.
  std::size_t find_cut() {
    std::size_t from = how_.chunk > 0 ? how_.chunk - 1 : 0;
    for (;;) {
      if (buf_.size > from) {
        std::size_t at = buf_.view().find("\nSH;", from);
        if (at != std::string_view::npos) return at + 1;
        from = buf_.size - std::min<std::size_t>(buf_.size, 3);  // a match may straddle
      }
      if (eof_) return buf_.size;
      if (buf_.size >= how_.longest) return kTooLong;
      buf_.reserve(buf_.size + kReadStep);
      std::size_t n = src_.read(buf_.data.get() + buf_.size, kReadStep);
      buf_.size += n;
      eof_ = n == 0;
    }
  }

  int16_t drain(std::size_t keep) {
    while (flight_.size() > keep) {
      ChunkResult r = flight_.front().get();
      flight_.pop_front();
      // A chunk's output opens with a form feed exactly when it begins with a sequence (the
      // only other thing it can begin with is the unrecognised-line message).
      std::string_view out = r.out;
      if (!out.empty() && out[0] == '\f') {
        if (!st_.page.started) out.remove_prefix(1);
        st_.page.started = true;
      }
      st_.out.put(out);
      if (r.result == -1) return -1;
      r.input.size = 0;
      free_chunks_.push_back(std::move(r.input));
      free_outs_.push_back(std::move(r.out));
    }
    return 0;
  }

  Chunk take_chunk() {
    if (free_chunks_.empty()) {
      Chunk c;
      c.reserve(how_.chunk + 2 * kReadStep);
      return c;
    }
    Chunk c = std::move(free_chunks_.back());
    free_chunks_.pop_back();
    return c;
  }
  std::string take_out() {
    if (free_outs_.empty()) return std::string();
    std::string s = std::move(free_outs_.back());
    free_outs_.pop_back();
    return s;
  }

  const char* name_;
  RptSource& src_;
  RptChunking how_;
  RptState& st_;
  unsigned threads_;
  bool eof_ = false;
  Chunk buf_;  // read and not yet handed out; begins at the file's start or an SH line
  std::deque<std::future<ChunkResult>> flight_;
  std::vector<Chunk> free_chunks_;
  std::vector<std::string> free_outs_;
};

}  // namespace

int16_t report_chunked(const char* name, RptSource& src, const RptChunking& how) {
  return Chunker(name, src, how).run();
}
