// The earlier build's help item for the station's variables: ten lines under the title,
// the carriage-return key, and no way to change a value. Linked into velktest-early as
// an object of its own, so the executive's help_control.cpp is not.
#include <string>
#include <vector>

#include "config/backfile.h"
#include "exec/help_control.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "ui/text_format.h"

namespace {

constexpr int kLineSize = 63;
const char* or_not_set(const char* text) { return text ? text : "NOT SET"; }

}  // namespace

const char* help_control_item() { return " DISPLAY ENVIRONMENT"; }

void help_control_show(const ControlIdent& id) {
  const StationConfig& c = station_config();
  char l[10][kLineSize];
  text_printf_to(l[0], kLineSize, "VELKOS REV: %s", nth_word(velkos_backfile_header(), 2));
  text_printf_to(l[1], kLineSize, "APPL REV  : %s", nth_word(appl_backfile_header(), 2));
  text_printf_to(l[2], kLineSize, "VELKBIN   : %s", c.velkbin.c_str());
  text_printf_to(l[3], kLineSize, "VELKFILES : %s", c.has_files_dir ? c.files_dir.c_str() : "NOT SET");
  text_printf_to(l[4], kLineSize, "DALOG PATH: %s", or_not_set(id.log_path));
  text_printf_to(l[5], kLineSize, "TEST RCS  : %-13s  EIS RCS  : %-13s", or_not_set(id.test_rev),
                 or_not_set(id.eis_rev));
  text_printf_to(l[6], kLineSize, "SEQUENCE  : %-13s  SEQ. RCS : %s", or_not_set(id.seq_file),
                 or_not_set(id.seq_rev));
  text_printf_to(l[7], kLineSize, "VELKPRINT : %-13s  VELKFAIL : %s", c.velkprint.c_str(),
                 c.fail_text.c_str());
  text_printf_to(l[8], kLineSize, "VELKLOG   : %-13s  VELKTRACE: %s", c.velklog.c_str(),
                 c.trace.c_str());
  text_printf_to(l[9], kLineSize, "VELKLEEP  : %-13s", c.sleep.c_str());
  // Where the values came from, right of the lines, when any is not the default.
  const std::string sources[10] = {"",
                                   "",
                                   control_source("VELKBIN", false),
                                   control_source("VELKFILES", false),
                                   control_source("VELKROOT", false),
                                   "",
                                   "",
                                   control_source("VELKPRINT", false, "VELKFAIL", false),
                                   control_source("VELKLOG", false, "VELKTRACE", false),
                                   control_source("VELKLEEP", false)};
  const char* fixed[10];
  for (int i = 0; i < 10; ++i) fixed[i] = l[i];
  const std::vector<std::string> shown = with_source_column(fixed, sources, 10);
  const char* list[11];
  for (int i = 0; i < 10; ++i) list[i] = shown[static_cast<size_t>(i)].c_str();
  list[10] = nullptr;
  title_set("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES", nullptr);
  wait_return(list);
  title_clear();
}
