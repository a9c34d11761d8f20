// VELKHARDCOPY: NORMAL or FAIL when the printer is on line (the operator is given one
// chance to put it on line), else the printer log stays off. The earlier build links
// hardcopy_early.cpp in its place; this file holds nothing else.
#include "config/hardcopy.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "ui/prompts.h"

void read_hardcopy(StationConfig& c) {
  auto v = plat::env("VELKHARDCOPY");
  if (!v) return;
  std::string mode = *v;
  for (char& ch : mode) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (mode != "NORMAL" && mode != "FAIL") return;
  if (std::strcmp(printer_status(), "ON-LINE") != 0) {
    static const char* const lines[] = {"PRINTER UNAVAILABLE, TURN PRINTER ONLINE NOW",
                                        "OTHERWISE VELKHARDCOPY WILL BE SET TO OFF", nullptr};
    wait_return(lines);
    if (std::strcmp(printer_status(), "ON-LINE") != 0) return;
  }
  c.hardcopy = mode;
}
