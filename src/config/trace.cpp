// The function-call trace in the title area, channel by channel, and the printer status.
#include <string>

#include "config/config.h"
#include "platform/printer.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "ui/text_format.h"

namespace {

// Shows function calls in the title area and holds each one there for the VELKLEEP time. The trace
// functions first test their channel in the station record, so a channel that is off costs neither
// output nor delay. trace_show tests no channel itself and leaves that to its callers.
void trace_pause() {
  int n = leading_number(station_config().sleep);
  if (n > 0) delay_seconds(n);
}

}  // namespace

void trace_show(const char* label, const char* text) {
  std::string line = text_printf("%s FUNCTION ->   '%s'", label, text ? text : "");
  title_set(line.c_str(), "");
  trace_pause();
}

void trace_dut_io(const char* name, const char* data) {
  if (!station_config().trace_g) return;
  std::string line = text_printf("DUT I/O FUNCTION ->   '%s'", name ? name : "");
  // At most 76 characters of the data go on the second title line; null data leaves it empty.
  std::string second = data ? std::string(data).substr(0, 76) : std::string();
  title_set(line.c_str(), second.c_str());
  trace_pause();
}

void trace_dut_fn(const char* text) {
  if (station_config().trace_o) trace_show("DUT", text);
}

void trace_monitor_fn(const char* text) {
  if (station_config().trace_o) trace_show("MONITOR", text);
}

void trace_log_fn(const char* text) {
  if (station_config().trace_l) trace_show("DATA LOG", text);
}

void trace_driver_fn(const char* text) {
  if (station_config().trace_d) trace_show("DRIVER", text);
}

// Asks for the printer's state on each call. The text sits in one static buffer that the next call
// overwrites, so copy it to keep it.
const char* printer_status() {
  static char text[16];
  const char* answer = "UNAVILABLE";
  switch (plat::printer_state(plat::printer_spec())) {
    case plat::PrinterState::kOnline:
      answer = "ON-LINE";
      break;
    case plat::PrinterState::kOffline:
      answer = "OFF-LINE";
      break;
    default:
      break;
  }
  text_printf_to(text, sizeof text, "%s", answer);
  return text;
}
