// Reporting a large file on several threads: the file is cut into chunks that each begin
// with an SH line (or the file's start). An SH line resets the reader whatever came before
// it, so each chunk can be reported on its own; the outputs are written in file order.
#pragma once

#include <cstddef>
#include <cstdint>

class RptSource;

struct RptChunking {
  std::size_t chunk = 1 << 20;      // a chunk ends at the first SH line after this many bytes
  std::size_t longest = 16 << 20;   // a chunk that would grow past this is read on one thread
  unsigned threads = 0;             // chunks reported at once; 0: as many as the machine has
};

// Reports the source as the file `name` into rpt_state().out, with the options of
// rpt_state(): the same output as report_lines, in memory bounded by the chunks in flight
// and the largest sequence. Failure contract: -1 when a line is not a data-log record (the
// report up to it and the message have been printed); exceptions of the workers (no memory)
// reach the caller.
[[nodiscard]] int16_t report_chunked(const char* name, RptSource& src,
                                     const RptChunking& how = RptChunking{});
