/*
 * Turns data-log text into run records, and run records into CSV or JSON Lines rows. dlf_scan_text
 * cuts the text into lines and hands them in file order to DlfRunScanner::line, which fills the
 * one open run from its SH line on and moves it to the completed list at its SF line; take_runs
 * and take_problems then empty the two lists. append_rows flattens a completed run to one row per
 * kept step, repeating the run's and the test's fields in it.
 */
#include "report/rpt_runs.h"

#include <cstdio>
#include <utility>

namespace {

// Splits a record's fields after its tag; the last of `n` fields takes the rest of the line.
template <std::size_t N>
void fields(std::string_view text, std::array<std::string, N>& out, std::size_t n) {
  std::size_t pos = text.find(';');
  for (std::size_t i = 0; i < n; ++i) {
    // A record with too few fields leaves the remaining elements as they were, so callers pass
    // arrays that are still empty.
    if (pos == std::string_view::npos) return;
    ++pos;
    std::size_t next = i + 1 == n ? std::string_view::npos : text.find(';', pos);
    out[i] = std::string(text.substr(pos, next == std::string_view::npos ? text.npos : next - pos));
    pos = next;
  }
}

// The ';' must follow the tag directly, so "DX;1" is not a D record and a bare "SF" is no record
// at all. The size test comes first to keep text[tag.size()] in range.
bool is(std::string_view text, std::string_view tag) {
  return text.size() >= tag.size() + 1 && text.substr(0, tag.size()) == tag &&
         text[tag.size()] == ';';
}

// Same order as the values listed in append_rows, which pairs the two by index; a column added
// here needs its value at the same place there. The station revision, sh[7], has no column.
const char* const kColumns[] = {
    "source",      "instrument", "serial",     "sequence_file", "sequence_rev", "spec_type",
    "limits_rev",  "station",    "user",       "run_start",     "run_end",      "run_status",
    "test",        "test_start", "test_end",   "test_status",   "test_rev",     "verdict",
    "step",        "value",      "unit",       "low",           "low_unit",     "high",
    "high_unit",   "description", "misc"};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

void csv_field(std::string& out, std::string_view v) {
  if (v.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += v;
    return;
  }
  out += '"';
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void json_string(std::string& out, std::string_view v) {
  out += '"';
  for (unsigned char c : v) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          // The station writes ASCII; any other byte is kept visible, never as invalid UTF-8.
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

void DlfRunScanner::problem(std::uint64_t offset, std::string what) {
  problems_.push_back(DlfProblem{offset, std::move(what)});
}

void DlfRunScanner::line(std::string_view text, std::uint64_t offset, std::uint64_t next) {
  // Set for rejected lines too, so that with no run open resume_offset moves past them.
  next_ = next;
  if (is(text, "SH")) {
    if (open_) problem(run_.offset, "run without its SF line, cut off by the next SH");
    run_ = DlfRun{};
    run_.offset = offset;
    fields(text, run_.sh, 10);
    // The last SH field is a date; nothing after it belongs to it.
    if (auto p = run_.sh[9].find(';'); p != std::string::npos) run_.sh[9].resize(p);
    open_ = true;
  } else if (!is(text, "TH") && !is(text, "D") && !is(text, "TF") && !is(text, "SF")) {
    problem(offset, "not a data-log record");
    return;
  } else if (!open_) {
    problem(offset, "record outside a run");
    return;
  } else if (is(text, "TH")) {
    std::array<std::string, 2> f;
    fields(text, f, 2);
    DlfTest t;
    t.offset = offset;
    t.name = f[0];
    t.start = f[1].substr(0, f[1].find(';'));
    run_.tests.push_back(std::move(t));
  } else if (is(text, "D")) {
    // This return, like the other rejections, skips the raw append below: the line is reported and
    // the run stays open without it.
    if (run_.tests.empty()) {
      problem(offset, "step before the run's first test");
      return;
    }
    DlfStep s;
    s.offset = offset;
    fields(text, s.f, 10);
    run_.tests.back().steps.push_back(std::move(s));
  } else if (is(text, "TF")) {
    if (run_.tests.empty()) {
      problem(offset, "test footer before the run's first test");
      return;
    }
    std::array<std::string, 3> f;
    fields(text, f, 3);
    DlfTest& t = run_.tests.back();
    t.status = f[0];
    t.revision = f[1];
    t.end = f[2].substr(0, f[2].find(';'));
    t.has_footer = true;
  } else {
    std::array<std::string, 2> f;
    fields(text, f, 2);
    run_.status = f[0];
    run_.end_time = f[1].substr(0, f[1].find(';'));
  }
  run_.raw.append(text).append("\n");
  // Tested after the append so that raw includes the SF line. Only here does a run reach done_;
  // one still open stays in run_ across calls.
  if (is(text, "SF")) {
    run_.end = next;
    done_.push_back(std::move(run_));
    run_ = DlfRun{};
    open_ = false;
  }
}

std::vector<DlfRun> DlfRunScanner::take_runs() { return std::exchange(done_, {}); }
std::vector<DlfProblem> DlfRunScanner::take_problems() { return std::exchange(problems_, {}); }

std::uint64_t dlf_scan_text(DlfRunScanner& scanner, std::string_view text, std::uint64_t base) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) return base + pos;
    std::string_view line = text.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Both offsets count bytes of the file, a removed CR included, so the next line's offset stays
    // right for CR LF input.
    scanner.line(line, base + pos, base + lf + 1);
    pos = lf + 1;
  }
}

std::string row_header(RowFormat format) {
  if (format != RowFormat::kCsv) return "";
  std::string out;
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    if (i) out += ',';
    out += kColumns[i];
  }
  return out + "\r\n";
}

void append_rows(std::string& out, RowFormat format, const DlfRun& run, std::string_view source,
                 bool keep_passed, bool keep_failed) {
  for (const DlfTest& t : run.tests) {
    for (const DlfStep& s : t.steps) {
      // Any verdict other than "P", an empty one included, counts as failed. A test without steps
      // yields no row.
      if (s.passed() ? !keep_passed : !keep_failed) continue;
      const std::string_view v[kColumnCount] = {
          source,    run.sh[0], run.sh[1], run.sh[2], run.sh[3], run.sh[4], run.sh[5],
          run.sh[6], run.sh[8], run.sh[9], run.end_time, run.status, t.name, t.start,
          t.end,     t.status,  t.revision, s.f[0],    s.f[1],    s.f[2],  s.f[3],
          s.f[4],    s.f[5],    s.f[6],    s.f[7],    s.f[8],     s.f[9]};
      if (format == RowFormat::kCsv) {
        for (std::size_t i = 0; i < kColumnCount; ++i) {
          if (i) out += ',';
          csv_field(out, v[i]);
        }
        out += "\r\n";
      } else {
        out += '{';
        for (std::size_t i = 0; i < kColumnCount; ++i) {
          if (i) out += ',';
          json_string(out, kColumns[i]);
          out += ':';
          json_string(out, v[i]);
        }
        out += "}\n";
      }
    }
  }
}
