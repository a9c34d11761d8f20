// Record recognition and the in-memory sequence of the report program.
#include "report/rpt_read.h"

#include <cstdint>
#include <cstring>

#include "report/rpt_lines.h"
#include "report/rpt_print.h"
#include "report/rpt_state.h"
#include "report/rpt_text.h"

namespace {

bool begins(std::string_view line, std::string_view tag) {
  return line.size() >= tag.size() && std::memcmp(line.data(), tag.data(), tag.size()) == 0;
}

// Records outside a sequence (a TH, D, TF or SF line with no open SH before it, as in a file
// whose head was cut off) belong to no complete sequence and are passed over.
void sh_line(std::string_view line) {
  RptSequence& seq = rpt_state().seq;
  std::string_view f[kRptFields];
  int n = split_fields(line, ';', f, kRptFields);
  seq.clear_tests();
  seq.open = false;
  seq.skipping = date_skip(f, n);
  if (seq.skipping) return;
  copy_cut(seq.instrument, field_or_empty(f, n, 1), 12);
  copy_cut(seq.serial, field_or_empty(f, n, 2), 8);
  copy_cut(seq.name, field_or_empty(f, n, 3), 21);
  copy_cut(seq.station, field_or_empty(f, n, 7), 11);
  copy_cut(seq.user, field_or_empty(f, n, 9), 11);
  copy_cut(seq.start, field_or_empty(f, n, 10), 17);
  seq.open = true;
}

void sf_line(std::string_view line) {
  RptSequence& seq = rpt_state().seq;
  if (!seq.open) return;
  std::string_view f[kRptFields];
  int n = split_fields(line, ';', f, kRptFields);
  copy_cut(seq.status, field_or_empty(f, n, 1), 60);
  copy_cut(seq.end, field_or_empty(f, n, 2), 17);
  print_sequence();
  seq.clear_tests();
  seq.open = false;
}

void th_line(std::string_view line) {
  RptSequence& seq = rpt_state().seq;
  if (!seq.open) return;
  std::string_view f[kRptFields];
  int n = split_fields(line, ';', f, kRptFields);
  RptTest& test = seq.tests.emplace_back();
  copy_cut(test.name, field_or_empty(f, n, 1), 32);
  copy_cut(test.start, field_or_empty(f, n, 2), 16);
  test.first_step = seq.steps.size() / kRptStepLine;
}

void d_line(std::string_view line) {
  RptState& st = rpt_state();
  RptSequence& seq = st.seq;
  if (!seq.open || seq.tests.empty()) return;
  RptTest& test = seq.tests.back();
  test.has_steps = true;
  // A step the filters leave out is never printed: it need not be held.
  if (step_passed(line) ? !st.options.show_passed : !st.options.show_failed) return;
  format_step(line, st.options.wide_fp, seq.steps.grow(kRptStepLine));
  ++test.step_count;
}

void tf_line(std::string_view line) {
  RptSequence& seq = rpt_state().seq;
  if (!seq.open || seq.tests.empty()) return;
  std::string_view f[kRptFields];
  int n = split_fields(line, ';', f, kRptFields);
  RptTest& test = seq.tests.back();
  copy_cut(test.status, field_or_empty(f, n, 1), kRptStatusSize);
  copy_cut(test.end, field_or_empty(f, n, 3), 16);
}

void unrecognised(const char* name, std::string_view line) {
  RptOut& out = rpt_state().out;
  out.put("\nUnrecognized line in file ");
  out.put(name);
  out.put(":\n\t<");
  out.put(line);
  out.put(">\n\nAre you sure this is a data log file?\n\n");
}

}  // namespace

bool date_skip(const std::string_view* fields, int count) {
  const std::string& filter = rpt_state().options.date_filter;
  if (filter.empty()) return false;
  std::string dt;
  copy_cut(dt, field_or_empty(fields, count, 10), 20);
  std::string_view date = dt;
  return date.substr(0, date.find(' ')) != filter;
}

int16_t report_line(const char* name, std::string_view line) {
  RptSequence& seq = rpt_state().seq;
  if (begins(line, "SH;")) {
    sh_line(line);
    return 0;
  }
  // A skipped sequence is passed over unread up to its SF line; a new SH line (after a run
  // that was cut off without SF) ends the skip, so the next run is not lost with it.
  if (seq.skipping) {
    if (begins(line, "SF;")) seq.skipping = false;
    return 0;
  }
  if (begins(line, "SF;")) {
    sf_line(line);
  } else if (begins(line, "TH;")) {
    th_line(line);
  } else if (begins(line, "D;")) {
    d_line(line);
  } else if (begins(line, "TF;")) {
    tf_line(line);
  } else {
    unrecognised(name, line);
    return -1;
  }
  return 0;
}

void report_end_of_file() {
  RptSequence& seq = rpt_state().seq;
  seq.clear_tests();
  seq.open = false;
  seq.skipping = false;
}

int16_t report_lines(const char* name, RptLineReader& reader) {
  std::string_view line;
  while (reader.read_line(line)) {
    if (report_line(name, line) == -1) return -1;
  }
  report_end_of_file();
  return 0;
}
