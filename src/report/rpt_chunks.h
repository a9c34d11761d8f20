// Reporting a large file on several threads: the file is cut into chunks that each begin
// with an SH line (or the file's start). An SH line resets the reader whatever came before
// it, so each chunk can be reported on its own; the outputs are written in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

class RptSource;

// Chunk k of a file is made of the lines from the first SH line that begins at or after byte
// k * chunk (the file's start for chunk 0) up to the first SH line that begins at or after
// byte (k + 1) * chunk; it is empty when there is none in between. Each thread reads its
// chunks itself, positionally, in a buffer of its own.
struct RptChunking {
  std::size_t chunk = 1 << 19;  // bytes of the file per chunk
  unsigned threads = 0;  // worker threads; 0: as many as this process may run on, at most 8
};

// Worker threads for a source of `size` bytes: `asked`, or with 0 the CPUs of this
// process's affinity mask (`cpus`), at most 8 and never more than there are chunks. 0
// means none: one CPU, or an input of one chunk, is read on the calling thread.
unsigned rpt_worker_threads(unsigned asked, unsigned cpus, std::uint64_t size,
                            std::size_t chunk);
// The CPUs this process may run on (sched_getaffinity), at least 1.
unsigned rpt_cpus_allowed();

// A chunk as its reader gets it: its first `got` bytes in buf (from the source's byte
// `base`; none at all when buf is null), its lines beginning at buf[from], the rest of the
// source read on in order through `rest`. The chunk ends before the first SH line that begins
// at or after byte `hi`, or at the end of the source.
struct RptChunkText {
  RptSource& rest;
  char* buf = nullptr;
  std::size_t got = 0, from = 0;
  std::uint64_t base = 0;
  std::uint64_t hi = std::numeric_limits<std::uint64_t>::max();
};
// How a chunk's reading ended: at the end of the source, or before the SH line at `stop`;
// result -1 when a line was not a data-log record (the output stops there).
struct RptChunkEnd {
  int16_t result = 0;
  bool reached_end = false;
  bool stopped = false;
  std::uint64_t stop = 0;
};
// Reads a chunk's lines into rpt_state().out, in the state of the thread it runs on (called on
// several threads at once). The default one is the paged report's.
using RptChunkReader = std::function<RptChunkEnd(RptChunkText&)>;

// Reports the source as the file `name` into rpt_state().out, with the options of
// rpt_state(): the same output as report_lines, in memory bounded by the chunks in flight
// and the largest sequence. A source that cannot be read positionally, or is no larger than
// one chunk, is read on the calling thread, and so is any when no thread can be started.
// Failure contract: -1 when a line is not a
// data-log record (the report up to it and the message have been printed); exceptions of the
// workers (no memory) reach the caller after the workers have stopped.
// With a `reader`, its output instead (the machine-readable rows), in the same order.
[[nodiscard]] int16_t report_chunked(const char* name, RptSource& src,
                                     const RptChunking& how = RptChunking{},
                                     const RptChunkReader& reader = {});
