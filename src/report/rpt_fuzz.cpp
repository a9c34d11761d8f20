// libFuzzer target for the data-log reader and the report printer: any bytes, as a file,
// under the options chosen by the first byte. Must never crash or trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/rpt_lines.h"
#include "report/rpt_read.h"
#include "report/rpt_state.h"
#include "report/rpt_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  rpt_reset();
  RptOptions& o = rpt_state().options;
  uint8_t mode = data[0];
  o.show_passed = (mode & 1) == 0;
  o.show_failed = (mode & 2) == 0 || !o.show_passed;
  o.wide_fp = (mode & 4) != 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode & 8) {
    // The first line doubles as a -date argument.
    std::string_view arg = text.substr(0, text.find('\n'));
    if (!normalise_date(arg, o.date_filter)) o.date_filter = "11/04/88";
  }
  RptMemorySource src(text);
  // A small buffer makes refills and overlong lines happen on short inputs.
  RptLineReader reader(src, (mode & 16) ? 0 : 1 << 16);
  (void)report_lines("FUZZ.DLF", reader);
  rpt_state().out.flush();
  return 0;
}
