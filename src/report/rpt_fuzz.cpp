// libFuzzer target for the data-log reader and the report printer: any bytes, as a file,
// under the options chosen by the first byte. Must never crash or trip a sanitizer, the
// chunked (threaded) report must equal the one-thread report, and the rows read in chunks
// (-format csv or jsonl) those of the whole-run scanner. With bit 6 of the first byte the
// same bytes are also read as an as-found log of the runs, which are judged and certified
// (the HTML; the PDF is not drawn here).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/rpt_afl.h"
#include "report/rpt_cert.h"
#include "report/rpt_chunks.h"
#include "report/rpt_export.h"
#include "report/rpt_lines.h"
#include "report/rpt_read.h"
#include "report/rpt_rowscan.h"
#include "report/rpt_state.h"
#include "report/rpt_text.h"

namespace {

struct Report {
  int16_t result;
  std::string out;
};

Report report(const RptOptions& options, std::string_view text, uint8_t mode, bool chunked) {
  rpt_reset();
  rpt_state().options = options;
  RptMemorySource src(text);
  int16_t result;
  if (chunked) {
    RptChunking how;
    how.chunk = 1 + mode % 7 * 13;
    how.threads = 1 + mode % 4;
    result = report_chunked("FUZZ.DLF", src, how);
  } else {
    // A small buffer makes refills and overlong lines happen on short inputs.
    RptLineReader reader(src, (mode & 16) ? 0 : 1 << 16);
    result = report_lines("FUZZ.DLF", reader);
  }
  return Report{result, std::string(rpt_state().out.take_captured().view())};
}

std::string rows(const RptOptions& options, std::string_view text, uint8_t mode, bool chunked) {
  rpt_reset();
  rpt_state().options = options;
  const RowFormat format = (mode & 128) ? RowFormat::kJsonLines : RowFormat::kCsv;
  if (chunked) {
    RptMemorySource src(text);
    RptChunking how;
    how.chunk = 1 + mode % 7 * 13;
    how.threads = 1 + mode % 4;
    (void)report_chunked("FUZZ.DLF", src, how, rows_reader(format, "FUZZ.DLF"));
  } else {
    std::string whole(text);
    if (!whole.empty() && whole.back() != '\n') whole += '\n';  // the last line is whole
    export_run("FUZZ.DLF", whole, format);
  }
  return std::string(rpt_state().out.take_captured().view());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t mode = data[0];
  RptOptions o;
  o.show_passed = (mode & 1) == 0;
  o.show_failed = (mode & 2) == 0 || !o.show_passed;
  o.wide_fp = (mode & 4) != 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode & 8) {
    // The first line doubles as a -date argument.
    std::string_view arg = text.substr(0, text.find('\n'));
    if (!normalise_date(arg, o.date_filter)) o.date_filter = "11/04/88";
  }
  if (mode & 64) {
    DlfRunScanner runs;
    dlf_scan_text(runs, text, 0);
    runs.finish();
    AflScanner afl;
    afl_scan_text(afl, text, 0);
    for (const DlfRun& run : runs.take_runs()) {
      const AflRun* a = afl_match(afl.runs(), run);
      (void)run_outcomes(run, a);
      if (cert_html(make_certificate(run, a, LabInfo{}, "2027-01-01"), Paper::kA4).empty()) std::abort();
    }
  }
  Report one = report(o, text, mode, false);
  if (mode & 32) {
    Report chunked = report(o, text, mode, true);
    if (chunked.result != one.result || chunked.out != one.out) std::abort();
  }
  if ((mode & 64) && rows(o, text, mode, true) != rows(o, text, mode, false)) std::abort();
  return 0;
}
