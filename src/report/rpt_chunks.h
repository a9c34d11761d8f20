// Reporting a large file on several threads: the file is cut into chunks that each begin
// with an SH line (or the file's start). An SH line resets the reader whatever came before
// it, so each chunk can be reported on its own; the outputs are written in file order.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Reports the source as the file `name` into rpt_state().out, with the options of
// rpt_state(): the same output as report_lines, in memory bounded by the chunks in flight
// and the largest sequence. A source that cannot be read positionally, or is no larger than
// one chunk, is read on the calling thread, and so is any when no thread can be started.
// Failure contract: -1 when a line is not a
// data-log record (the report up to it and the message have been printed); exceptions of the
// workers (no memory) reach the caller after the workers have stopped.
[[nodiscard]] int16_t report_chunked(const char* name, RptSource& src,
                                     const RptChunking& how = RptChunking{});
