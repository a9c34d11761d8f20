// Report layout and filters: what print_sequence writes for one complete sequence.
#include "report/rpt_print.h"

#include "report/rpt_text.h"

namespace {

constexpr std::size_t kStatusPiece = 50;

const char kRuleA[] = "\n=========================================";
const char kRuleB[] = "=======================================\n\n";
const char kStatusIndent[] = "                         ";

const char kHeadNormalA[] = "       Step Description           Low        Measured";
const char kHeadNormalB[] = "        Hi       Units Fail\n";
const char kRuleNormalA[] = "----------------------------- ";
const char kRuleNormalB[] = "------------ ------------ ------------ ------ ----\n";
const char kHeadWideA[] = "   Step Description         Low            Measured";
const char kHeadWideB[] = "            Hi        Units F\n";
const char kRuleWideA[] = "-------------------- ---------------- ";
const char kRuleWideB[] = "---------------- ---------------- ------ -\n";

// Column widths of a step line: description, low, measured, high, unit, result.
struct StepColumns {
  std::size_t desc, value, unit, result;
};
constexpr StepColumns kNormalColumns{29, 12, 6, 4};
constexpr StepColumns kWideColumns{20, 16, 6, 1};

// D-line fields: 0 tag, 1 verdict, 3 measured, 4 its unit, 5 low, 7 high, 9 description.
// Nothing past field 9 is printed, so splitting stops there.
constexpr int kStepFieldsUsed = 11;

}  // namespace

bool status_passed(std::string_view status) { return status == "1:PASS" || status == "PASS"; }

bool step_passed(std::string_view d_line) { return d_line.size() > 2 && d_line[2] == 'P'; }

void new_page() {
  RptState& st = rpt_state();
  if (st.page.started) st.out.put('\f');
  st.out.put("\n\n");
  st.page.started = true;
  st.page.lines = 2;
}

void page_need(int n) {
  if (rpt_state().page.lines + n > kRptPageLines) new_page();
}

void page_add(int n) { rpt_state().page.lines += n; }

void print_seq_head() {
  RptState& st = rpt_state();
  RptOut& out = st.out;
  const RptSequence& seq = st.seq;
  new_page();
  out.put("Instrument:    ");
  out.left(seq.instrument, 15);
  out.put("\tStart Date/Time:    ");
  format_dt(out, seq.start);
  out.put("\nSerial Number: ");
  out.left(seq.serial, 15);
  out.put("\tEnd Date/Time:      ");
  format_dt(out, seq.end);
  out.put("\nSequence Name: ");
  out.left(seq.name, 15);
  out.put("\tSequence Pass/Fail: ");
  out.put(status_passed(seq.status) ? "PASS" : "FAIL");
  out.put("\nVELK Station:  ");
  out.left(seq.station, 15);
  out.put("\tUser:               ");
  out.put(seq.user);
  out.put('\n');
  page_add(4);
}

void print_test_head(const RptTest& test) {
  RptOut& out = rpt_state().out;
  page_need(7);
  out.put(kRuleA);
  out.put(kRuleB);
  out.put("       Test Name:        ");
  out.put(test.name);
  out.put("\n       Start Date/Time:  ");
  format_dt(out, test.start);
  out.put("\n       End Date/Time:    ");
  format_dt(out, test.end);
  out.put("\n       Test Exit Status: ");
  std::string_view status = test.status;
  out.put(status.substr(0, kStatusPiece));
  out.put('\n');
  page_add(7);
  for (std::size_t at = kStatusPiece; at < status.size(); at += kStatusPiece) {
    page_need(1);
    out.put(kStatusIndent);
    out.put(status.substr(at, kStatusPiece));
    out.put('\n');
    page_add(1);
  }
  page_need(1);
  out.put('\n');
  page_add(1);
}

void print_step_head() {
  RptState& st = rpt_state();
  page_need(3);
  if (st.options.wide_fp) {
    st.out.put(kHeadWideA);
    st.out.put(kHeadWideB);
    st.out.put(kRuleWideA);
    st.out.put(kRuleWideB);
  } else {
    st.out.put(kHeadNormalA);
    st.out.put(kHeadNormalB);
    st.out.put(kRuleNormalA);
    st.out.put(kRuleNormalB);
  }
  page_add(2);
}

void print_step(std::string_view d_line) {
  RptState& st = rpt_state();
  bool passed = step_passed(d_line);
  if (passed ? !st.options.show_passed : !st.options.show_failed) return;
  std::string_view f[kStepFieldsUsed];
  int n = split_fields(d_line, ';', f, kStepFieldsUsed);
  const StepColumns& c = st.options.wide_fp ? kWideColumns : kNormalColumns;
  RptOut& out = st.out;
  page_need(1);
  out.left_cut(field_or_empty(f, n, 9), c.desc);
  out.put(' ');
  out.right_cut(field_or_empty(f, n, 5), c.value);
  out.put(' ');
  out.right_cut(field_or_empty(f, n, 3), c.value);
  out.put(' ');
  out.right_cut(field_or_empty(f, n, 7), c.value);
  out.put(' ');
  out.right_cut(field_or_empty(f, n, 4), c.unit);
  out.put(' ');
  out.right_cut(passed ? "PASS" : "FAIL", c.result);
  out.put('\n');
  page_add(1);
}

void print_sequence() {
  RptState& st = rpt_state();
  const RptSequence& seq = st.seq;
  print_seq_head();
  for (const RptTest& test : seq.tests) {
    bool passed = status_passed(test.status);
    if (passed ? !st.options.show_passed : !st.options.show_failed) continue;
    print_test_head(test);
    if (!test.has_steps) continue;
    print_step_head();
    for (std::size_t i = test.first_step; i < test.first_step + test.step_count; ++i) {
      const RptStep& s = seq.steps[i];
      print_step(std::string_view(seq.step_text).substr(s.offset, s.length));
    }
  }
}
