// Report layout and filters: what print_sequence writes for one complete sequence.
#include "report/rpt_print.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "report/rpt_text.h"

namespace {

// Characters of an exit status on one printed line. print_test_head breaks a longer one, so 120
// characters print as 50, 50 and 20.
constexpr std::size_t kStatusPiece = 50;

const char kRuleA[] = "\n=========================================";
const char kRuleB[] = "=======================================\n\n";
// As wide as the "Test Exit Status: " label with its margin, so the further pieces of a long
// status line up under the first.
const char kStatusIndent[] = "                         ";

const char kHeadNormalA[] = "       Step Description           Low        Measured";
const char kHeadNormalB[] = "        Hi       Units Fail\n";
const char kRuleNormalA[] = "----------------------------- ";
const char kRuleNormalB[] = "------------ ------------ ------------ ------ ----\n";
const char kHeadWideA[] = "   Step Description         Low            Measured";
const char kHeadWideB[] = "            Hi        Units F\n";
const char kRuleWideA[] = "-------------------- ---------------- ";
const char kRuleWideB[] = "---------------- ---------------- ------ -\n";

// Column widths of a step line: description, low, measured, high, unit, result; with the
// five separating blanks and the line end they make kRptStepLine characters.
struct StepColumns {
  std::size_t desc, value, unit, result;
};
constexpr StepColumns kNormalColumns{29, 12, 6, 4};
constexpr StepColumns kWideColumns{20, 16, 6, 1};
// Both sums come to 81. The widths are repeated here by hand, so a change in the two tables above
// needs the same change here; print_sequence steps through the kept lines by this fixed length.
static_assert(29 + 3 * 12 + 6 + 4 + 6 == kRptStepLine);
static_assert(20 + 3 * 16 + 6 + 1 + 6 == kRptStepLine);

// D-line fields: 0 tag, 1 verdict, 3 measured, 4 its unit, 5 low, 7 high, 9 description.
// Nothing past field 9 is printed, so the scan stops there.
constexpr int kStepFieldsUsed = 10;

// The fields 0 to 9 of a D line, split as split_fields does (trailing blanks removed, never a
// field's first character; missing fields empty), in one pass, eight bytes at a time.
struct Field {
  // Points into the D line, so it is good only as long as that line's text is. It has no
  // constructor, which lets format_step declare an array of them without clearing it.
  const char* p;
  std::size_t n;
  operator std::string_view() const { return std::string_view(p, n); }
};

void step_fields(std::string_view line, Field* f) {
  const char* base = line.data();
  const std::size_t size = line.size();
  std::size_t start = 0;
  int i = 0;
  // Closes the field that runs from start to stop, then moves start past the semicolon. Stopping
  // at length 1 keeps a field of three blanks as one blank, while an empty field stays empty.
  auto store = [&](std::size_t stop) {
    std::size_t e = stop;
    while (e - start > 1 && base[e - 1] == ' ') --e;
    f[i++] = Field{base + start, e - start};
    start = stop + 1;
  };
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    uint64_t word;
    std::memcpy(&word, base + at, 8);
    // The lowest byte of the word has to be the first character of the line, or the trailing-zero
    // count below would find the semicolons in the wrong order.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    // Takes the marks from the lowest up, and m &= m - 1 clears the one just used. A mark at bit
    // 23 means byte 23 / 8 = 2 of this word.
    for (uint64_t m = rpt_semicolon_bits(word); m != 0; m &= m - 1) {
      store(at + static_cast<std::size_t>(__builtin_ctzll(m)) / 8);
      if (i == kStepFieldsUsed) return;
    }
  }
  // Fewer than eight characters are left: they are read singly so that nothing past the end of the
  // line is touched.
  for (; at < size; ++at) {
    if (base[at] == ';') {
      store(at);
      if (i == kStepFieldsUsed) return;
    }
  }
  // The last field has no semicolon after it. This is reached only with fewer than ten fields
  // stored, so there is still a place for it.
  store(size);
  while (i < kStepFieldsUsed) f[i++] = Field{base, 0};
}

// "%-N.Ns" and "%N.Ns" into a place already filled with blanks.
char* left_cut(char* d, std::string_view s, std::size_t w) {
  // Returns the start of the next column, one separating blank further on.
  std::memcpy(d, s.data(), s.size() < w ? s.size() : w);
  return d + w + 1;
}
char* right_cut(char* d, std::string_view s, std::size_t w) {
  std::size_t n = s.size() < w ? s.size() : w;
  // The blanks go in front: a text of 5 characters in a column of 12 starts at d + 7. A longer
  // text keeps its beginning.
  std::memcpy(d + w - n, s.data(), n);
  return d + w + 1;
}

}  // namespace

// The whole text must match, so a trailing blank or a lower-case letter already makes it a
// failure.
bool status_passed(std::string_view status) { return status == "1:PASS" || status == "PASS"; }

// Position 2 is the first character after "D;". A line too short to have one counts as failed.
bool step_passed(std::string_view d_line) { return d_line.size() > 2 && d_line[2] == 'P'; }

// The two empty lines count towards the page, which leaves 61 for the report.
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

// Each sequence begins on a new page. left() pads to 15 but does not cut, so a longer name is
// printed whole and shifts the right-hand part of its line.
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
  // Seven lines are asked for at once so that the block is not split: an empty line, the rule,
  // another empty line and the four labelled lines.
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
  // Each further piece asks for its own line, so a very long status may run on to the next page.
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
  // Asks for one line more than the two it prints, so the heading does not end a page without a
  // step below it.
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

// Writes exactly kRptStepLine characters with no terminating zero; dst must have room for them.
// The columns are laid over a blank line, which supplies both padding and separators. After the
// result column d stands one past the line, so d[-1] is its last character. In the wide layout the
// result column cuts "PASS" to "P".
void format_step(std::string_view d_line, bool wide_fp, char* dst) {
  Field f[kStepFieldsUsed];  // all set by step_fields; left uninitialised on purpose (hot)
  step_fields(d_line, f);
  const StepColumns& c = wide_fp ? kWideColumns : kNormalColumns;
  std::memset(dst, ' ', kRptStepLine - 1);
  char* d = left_cut(dst, f[9], c.desc);
  d = right_cut(d, f[5], c.value);
  d = right_cut(d, f[3], c.value);
  d = right_cut(d, f[7], c.value);
  d = right_cut(d, f[4], c.unit);
  d = right_cut(d, step_passed(d_line) ? "PASS" : "FAIL", c.result);
  d[-1] = '\n';
}

void print_step(std::string_view d_line) {
  RptState& st = rpt_state();
  if (step_passed(d_line) ? !st.options.show_passed : !st.options.show_failed) return;
  // This has to come before reserve(): a new page writes to the same buffer and could move the
  // place that reserve() returned.
  page_need(1);
  format_step(d_line, st.options.wide_fp, st.out.reserve(kRptStepLine));
  st.out.commit(kRptStepLine);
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
    // has_steps is set for any D line, even one the filters drop, so a test can show the step
    // heading with no steps under it.
    if (!test.has_steps) continue;
    print_step_head();
    // The kept step lines passed the filters when they were read: copy them a page at a time.
    const char* line = seq.steps.data() + test.first_step * kRptStepLine;
    std::size_t left = test.step_count;
    while (left > 0) {
      page_need(1);
      // At least 1 after page_need(1), so the loop always advances. With 16 lines used, 100 steps
      // print as 47 on this page and 53 on the next, where 61 would fit.
      std::size_t fit = static_cast<std::size_t>(kRptPageLines - st.page.lines);
      std::size_t n = left < fit ? left : fit;
      st.out.put(std::string_view(line, n * kRptStepLine));
      page_add(static_cast<int>(n));
      line += n * kRptStepLine;
      left -= n;
    }
  }
}
