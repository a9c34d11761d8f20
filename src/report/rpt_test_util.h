// Test helpers: report an in-memory data log through the real reader and printer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/rpt_lines.h"
#include "report/rpt_read.h"
#include "report/rpt_state.h"

struct RptRun {
  int16_t result;
  std::string out;
};

inline RptRun report_text(const std::string& data, const RptOptions& options = RptOptions{}) {
  // The state belongs to the thread and outlives a test, so it is reset first; the options come
  // after, since the reset would overwrite them.
  rpt_reset();
  rpt_state().options = options;
  RptMemorySource src(data);
  RptLineReader reader(src);
  int16_t result = report_lines("T.DLF", reader);
  // Flushed before captured() is read, and copied into a string so that the result does not depend
  // on the next reset.
  rpt_state().out.flush();
  return RptRun{result, std::string(rpt_state().out.captured())};
}

// The output cut into pages at form feeds, each page as its lines.
inline std::vector<std::vector<std::string>> pages_of(const std::string& out) {
  // Starts with one empty page for text before the first form feed. A closing form feed therefore
  // leaves an empty last page: "a\n\f" gives {"a"} and {}.
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  for (char c : out) {
    if (c == '\f') {
      if (!line.empty()) pages.back().push_back(line);
      line.clear();
      pages.emplace_back();
    } else if (c == '\n') {
      pages.back().push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) pages.back().push_back(line);
  return pages;
}

inline std::string sh(const std::string& date = "11/04/88 132514") {
  return "SH;58604;B010123;58604.cal;2.0;CAL;1.7;PC;;QA1;" + date + "\n";
}
inline std::string step(char verdict, int n, const std::string& desc = "Step") {
  return std::string("D;") + verdict + ";" + std::to_string(n) +
         ";5.01;Volts;4.95;Volts;5.05;Volts;" + desc + ";;\n";
}
