// Chunked reporting: worker threads take the chunks in file order, each finding its chunk's
// first SH line, reading it positionally into its own buffer and reporting it in its own
// state; the calling thread writes the outputs in order. Output buffers go back and forth
// between them, and workers stay at most a few chunks ahead of the writer, so the memory in
// use stays that of the chunks in flight.
#include "report/rpt_chunks.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "report/rpt_lines.h"
#include "report/rpt_read.h"
#include "report/rpt_state.h"

namespace {

constexpr unsigned kMostThreads = 8;
// A chunk is read this much at a time: a chunk overruns its nominal end only up to the next
// SH line, and little should be read for nothing.
constexpr std::size_t kReadStep = 1 << 15;
// A worker's buffer: small enough to stay in the processor's cache while it is read again.
constexpr std::size_t kBuffer = 1 << 17;
static_assert(kBuffer >= 4 * kRptMaxLine && kBuffer >= 2 * kReadStep);

// Reads up to n bytes at `at`; fewer only at the end of the source.
std::size_t read_full(RptSource& src, std::uint64_t at, char* p, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    std::size_t k = src.read_at(at + got, p + got, n - got);
    if (k == 0) break;
    got += k;
  }
  return got;
}

// The source read on in order from `at`, a step at a time.
class AtSource : public RptSource {
 public:
  AtSource(RptSource& src, std::uint64_t at) : src_(src), at_(at) {}
  std::size_t read(char* p, std::size_t n) override {
    std::size_t k = src_.read_at(at_, p, std::min(n, kReadStep));
    at_ += k;
    return k;
  }

 private:
  RptSource& src_;
  std::uint64_t at_;
};

constexpr int16_t kResume = 1;

bool begins_sh(std::string_view line) {
  return line.size() >= 3 && line.substr(0, 3) == "SH;";
}

struct Job {
  bool done = false;
  bool reached_end = false;  // the end of the source was read: later chunks are empty
  bool stopped = false;      // ended before the SH line at `stop`, where the next chunk begins
  std::uint64_t stop = 0;
  int16_t result = 0;
  RptText out;
  std::exception_ptr error;
};

// The paged report's reader: lines cut to kRptMaxLine, a page started by every sequence.
RptChunkEnd report_chunk_lines(const char* name, RptChunkText& text) {
  RptChunkEnd end;
  std::unique_ptr<RptLineReader> whole;
  std::optional<RptLineReader> in_buffer;
  RptLineReader* reader;
  if (text.buf == nullptr) {
    whole = std::make_unique<RptLineReader>(text.rest, 1 << 18);
    reader = whole.get();
  } else {
    // The chunk's buffer is the worker's own; the reader reads on into it.
    reader = &in_buffer.emplace(text.rest, text.buf, kBuffer, text.got, text.from);
  }
  std::string_view line;
  for (;;) {
    std::uint64_t at = text.base + reader->offset();
    if (!reader->read_line(line)) {
      end.reached_end = true;
      break;
    }
    if (at >= text.hi && begins_sh(line)) {
      end.stopped = true;
      end.stop = at;
      break;
    }
    if (report_line(name, line) == -1) {
      end.result = -1;
      break;
    }
  }
  report_end_of_file();
  return end;
}

constexpr std::size_t kWorkerStack = 1 << 20;

class Pool {
 public:
  Pool(const char* name, RptSource& src, const RptChunking& how, const RptChunkReader& reader)
      : name_(name), src_(src), chunk_(std::max<std::size_t>(how.chunk, 1)), st_(rpt_state()),
        reader_(reader) {
    threads_ = std::max(1u, rpt_worker_threads(how.threads, rpt_cpus_allowed(), src.size(),
                                               chunk_));
    // Small chunks are many: more of them in flight keeps the writer from waking per chunk.
    window_ = 2 * threads_ + std::min<std::size_t>(1024, (1 << 20) / chunk_);
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    work_cv_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  // Starts the workers. Returns false when not even one thread could be started.
  bool start() {
    // A worker's stack is a few frames deep: 1 MB, not the 8 MB a thread gets by default,
    // so that little address space (a ulimit) still leaves room for the one pass the
    // report falls back to once a worker finds no memory (the C library keeps the stacks
    // of ended threads for reuse).
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
      if (pthread_attr_setstacksize(&attr, kWorkerStack) == 0) (void)pthread_setattr_default_np(&attr);
      pthread_attr_destroy(&attr);
    }
    try {
      while (workers_.size() < threads_) workers_.emplace_back(&Pool::work, this);
    } catch (const std::system_error&) {
      // As many as the system gave: fewer threads only make the report slower.
    } catch (const std::bad_alloc&) {
      // No memory for another thread's state: the same.
    }
    return !workers_.empty();
  }

  // Writes the chunks' reports in order. Returns what report_lines would, or kResume when
  // a worker ran out of memory: the report is then complete up to the byte `resume`, from
  // where it goes on without the workers' memory.
  int16_t run(std::uint64_t& resume) {
    std::vector<Job> done;
    resume = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_);
        for (Job& j : done) free_.push_back(std::move(j.out));
        done.clear();
        done_cv_.wait(lock, [this] { return failure_ || (!jobs_.empty() && jobs_.front().done); });
        if (failure_) return kResume;
        while (!jobs_.empty() && jobs_.front().done) {
          done.push_back(std::move(jobs_.front()));
          jobs_.pop_front();
          ++first_;
        }
        if (idle_ > 0) work_cv_.notify_all();
      }
      for (Job& job : done) {
        if (job.error) {
          try {
            std::rethrow_exception(job.error);
          } catch (const std::bad_alloc&) {
            return kResume;
          }
        }
        // A chunk's output opens with a form feed exactly when it begins with a sequence
        // (the only other thing it can begin with is the unrecognised-line message).
        std::string_view out = job.out.view();
        if (!reader_ && !out.empty() && out[0] == '\f') {
          if (!st_.page.started) out.remove_prefix(1);
          st_.page.started = true;
        }
        st_.out.put(out);
        if (job.result == -1) return -1;
        if (job.reached_end) return 0;
        if (job.stopped) resume = job.stop;
      }
    }
  }

 private:
  // A failure outside a chunk (no memory for the bookkeeping) stops the workers.
  void work() {
    try {
      work_on();
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(m_);
        if (!failure_) failure_ = std::current_exception();
      }
      done_cv_.notify_one();
    }
  }

  void work_on() {
    const std::unique_ptr<RptState> own(new RptState);
    struct Given {
      explicit Given(RptState* s) { rpt_use_state(s); }
      ~Given() { rpt_use_state(nullptr); }
    } given(own.get());
    rpt_reset();
    rpt_state().options = st_.options;
    std::unique_ptr<char[]> buf;
    for (;;) {
      std::uint64_t k;
      Job* job;
      RptText out;
      {
        std::unique_lock<std::mutex> lock(m_);
        ++idle_;
        work_cv_.wait(lock, [this] { return stop_ || next_ < first_ + window_; });
        --idle_;
        if (stop_ || failure_) return;
        job = &jobs_.emplace_back();
        k = next_++;
        if (!free_.empty()) {
          out = std::move(free_.back());
          free_.pop_back();
        }
      }
      try {
        if (!buf) buf.reset(new char[kBuffer]);
        report_chunk(k, buf.get(), *job, std::move(out));
      } catch (...) {
        job->error = std::current_exception();
      }
      bool oldest;
      {
        std::lock_guard<std::mutex> lock(m_);
        job->done = true;
        oldest = k == first_;
      }
      // The writer waits for the oldest chunk only.
      if (oldest) done_cv_.notify_one();
    }
  }

  void empty_chunk(Job& job, bool reached_end) {
    job.reached_end = reached_end;
    job.out = rpt_state().out.take_captured();
  }

  // Reports chunk k in this thread's state into job.out.
  void report_chunk(std::uint64_t k, char* buf, Job& job, RptText out) {
    RptState& st = rpt_state();
    report_end_of_file();
    st.page = RptPage{};
    // Every page gets its form feed here; the writer drops the one of the report's first page.
    st.page.started = true;
    st.out.collect_into(std::move(out));
    const std::uint64_t lo = k * chunk_;
    const std::uint64_t hi = lo + chunk_;
    // Chunk k > 0 begins after the "\n" of the first "\nSH;" at or after byte lo - 1; buf
    // holds `got` bytes of the source from `base`.
    std::uint64_t base = k == 0 ? 0 : lo - 1;
    std::size_t got = read_full(src_, base, buf, 2 * kReadStep);
    std::size_t from = 0;
    if (k > 0) {
      for (;;) {
        const void* sh = memmem(buf, got, "\nSH;", 4);
        if (sh != nullptr) {
          from = static_cast<const char*>(sh) - buf + 1;
          if (base + from >= hi) return empty_chunk(job, false);
          break;
        }
        bool end = got < 2 * kReadStep;
        // Keep the last three bytes: a "\nSH;" may straddle two reads.
        std::size_t keep = std::min<std::size_t>(got, 3);
        if (end || base + got - keep >= hi - 1) return empty_chunk(job, end);
        std::memmove(buf, buf + got - keep, keep);
        base += got - keep;
        got = keep + read_full(src_, base + keep, buf + keep, 2 * kReadStep - keep);
      }
    }
    AtSource rest(src_, base + got);
    RptChunkText text{rest, buf, got, from, base, hi};
    const RptChunkEnd end = reader_ ? reader_(text) : report_chunk_lines(name_, text);
    job.result = end.result;
    job.reached_end = end.reached_end;
    job.stopped = end.stopped;
    job.stop = end.stop;
    report_end_of_file();
    job.out = st.out.take_captured();
  }

  const char* name_;
  RptSource& src_;
  std::size_t chunk_;
  RptState& st_;
  const RptChunkReader& reader_;
  unsigned threads_;
  std::uint64_t window_;  // most chunks taken and not yet written

  std::mutex m_;
  std::condition_variable work_cv_;  // a chunk may be taken, or stop
  std::condition_variable done_cv_;  // a chunk is done
  bool stop_ = false;
  std::exception_ptr failure_;
  unsigned idle_ = 0;        // workers waiting for a chunk to take
  std::uint64_t first_ = 0;  // the oldest chunk not yet written: jobs_.front()
  std::uint64_t next_ = 0;   // the next chunk to take
  std::deque<Job> jobs_;     // chunks first_ to next_ - 1
  std::vector<RptText> free_;
  std::vector<std::thread> workers_;
};

}  // namespace

unsigned rpt_worker_threads(unsigned asked, unsigned cpus, std::uint64_t size,
                            std::size_t chunk) {
  const std::uint64_t c = std::max<std::size_t>(chunk, 1);
  if (size <= c) return 0;
  const std::uint64_t chunks = (size + c - 1) / c;
  const unsigned want = asked ? asked : cpus;
  if (want <= 1) return 0;
  return static_cast<unsigned>(std::min<std::uint64_t>({want, kMostThreads, chunks}));
}

unsigned rpt_cpus_allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

int16_t report_chunked(const char* name, RptSource& src, const RptChunking& how,
                       const RptChunkReader& reader) {
  if (!src.positional() ||
      rpt_worker_threads(how.threads, rpt_cpus_allowed(), src.size(), how.chunk) == 0) {
    if (reader) {
      RptChunkText text{src};
      return reader(text).result;
    }
    RptLineReader lines(src);
    return report_lines(name, lines);
  }
  std::uint64_t resume = 0;
  {
    Pool pool(name, src, how, reader);
    if (pool.start()) {
      int16_t result = pool.run(resume);
      if (result != kResume) return result;
    }
  }
  // The threads are gone, and their memory with them: one pass over the rest, in which
  // running out of memory is final.
  AtSource rest(src, resume);
  RptChunkText text{rest, nullptr, 0, 0, resume};
  return reader ? reader(text).result : report_chunk_lines(name, text).result;
}
