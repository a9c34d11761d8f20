// Writing CSV and JSON Lines rows: a run's and a test's columns laid out once, each row
// put together from them and its step's columns, an ordinary step's row written whole
// through one reservation of the output.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "report/rpt_out.h"
#include "report/rpt_row_text.h"
#include "report/rpt_rows.h"

using namespace rowtext;

namespace {

// JSON's own number syntax: the log's text can then be written as it stands.
bool json_number_syntax(std::string_view t) {
  std::size_t k = 0;
  if (k < t.size() && t[k] == '-') ++k;
  if (k >= t.size() || !std::isdigit(static_cast<unsigned char>(t[k]))) return false;
  if (t[k] == '0' && k + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[k + 1])))
    return false;
  while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
  if (k < t.size() && t[k] == '.') {
    ++k;
    if (k >= t.size() || !std::isdigit(static_cast<unsigned char>(t[k]))) return false;
    while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
  }
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    ++k;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    if (k >= t.size() || !std::isdigit(static_cast<unsigned char>(t[k]))) return false;
    while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
  }
  return k == t.size();
}

// Whether any byte of `v` is one of `set`: find_first_of calls memchr on the set for every
// byte of the text.
template <std::size_t N>
bool any_of(std::string_view v, const char (&set)[N]) {
  for (char c : v)
    for (std::size_t i = 0; i + 1 < N; ++i)
      if (c == set[i]) return true;
  return false;
}

// A number column's text that JSON takes as it stands: of JSON's number syntax, surely
// finite (at most 308 digits before the point once the exponent is applied), and for an
// integer column without point or exponent. In one pass: each row has four numbers.
bool json_number_as_is(std::string_view t, bool integer) {
  const auto digit = [&t](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
  std::size_t k = 0;
  if (k < t.size() && t[k] == '-') ++k;
  if (!digit(k) || (t[k] == '0' && digit(k + 1))) return false;
  const std::size_t first = k;
  while (digit(k)) ++k;
  const long whole = static_cast<long>(k - first);
  if (k < t.size() && t[k] == '.') {
    if (integer || !digit(++k)) return false;
    while (digit(k)) ++k;
  }
  long exp = 0;
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    if (integer) return false;
    ++k;
    const bool negative = k < t.size() && t[k] == '-';
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    const std::size_t from = k;
    for (; digit(k); ++k)
      if (k - from < 5) exp = exp * 10 + (t[k] - '0');
    if (k == from || k - from > 4) return false;
    if (negative) exp = -exp;
  }
  return k == t.size() && whole + exp <= 308;
}

// One column's value in JSON, with "<name>_raw" holding the log's text where the typed
// value does not give it back.
template <class Out>
void json_member(Out& out, std::string_view name, Kind kind, std::string_view v, bool absent) {
  json_string(out, name);
  out += ':';
  std::optional<std::string> raw;
  if (absent) {
    out += "null";
  } else if (kind == Kind::kText) {
    json_string(out, v);
  } else if (kind == Kind::kBool) {
    out += v;
  } else if (kind == Kind::kTime) {
    const std::optional<std::string> iso = dlf_iso_time(v);
    if (iso) {
      json_string(out, *iso);
      // The three-digit year form does not come back from the ISO text.
      if (v.size() > 15) raw = std::string(v);
    } else {
      out += "null";
      if (!v.empty()) raw = std::string(v);
    }
  } else if (blank(v)) {
    out += "null";  // a field with no value, often written as one blank
  } else if (const std::string_view t = trimmed(v); json_number_as_is(t, kind == Kind::kInteger)) {
    // The usual case, decided without reading the number: what the general case below
    // would write for it.
    out += t;
    if (t.size() != v.size()) raw = std::string(v);
  } else if (const std::optional<double> d = dlf_number(v);
             d && (kind == Kind::kNumber || (std::floor(*d) == *d && !any_of(t, ".eE")))) {
    if (json_number_syntax(t)) {
      out += t;
      if (t.size() != v.size()) raw = std::string(v);
    } else {
      char b[32];
      const auto r = std::to_chars(b, b + sizeof b, *d);  // the shortest text that reads back
      out += std::string_view(b, static_cast<std::size_t>(r.ptr - b));
      raw = std::string(v);
    }
  } else {
    json_string(out, v);  // a reading that is not a number ("OK")
  }
  if (raw) {
    out += ',';
    json_string(out, std::string(name) + "_raw");
    out += ':';
    json_string(out, *raw);
  }
}

// Columns [from, to) of a row, each with what comes before it: CSV's comma, JSON's comma or
// opening brace. The columns of a run and of a test are the same on each of their rows, so
// they are laid out once and copied.
template <class Out>
void put_columns(Out& out, RowFormat format, const std::string_view* v, std::size_t from,
                 std::size_t to, const bool* absent) {
  for (std::size_t i = from; i < to; ++i) {
    if (format == RowFormat::kCsv) {
      if (i) out += ',';
      if (kKinds[i] == Kind::kTime) {
        const std::optional<std::string> iso = dlf_iso_time(v[i]);
        csv_field(out, iso ? std::string_view(*iso) : v[i]);
      } else if (kKinds[i] == Kind::kNumber && blank(v[i])) {
        // nothing: a missing limit
      } else {
        csv_field(out, v[i]);
      }
    } else {
      out += i ? ',' : '{';
      json_member(out, kColumns[i], kKinds[i], v[i], absent[i]);
    }
  }
}

// The columns of a step.
constexpr std::size_t kFirstStep = 17, kFirstTest = 12, kComplete = 27;
// A row longer than this (a long description or text) is written by put_columns: RptOut
// reserves at most its buffer's size.
constexpr std::size_t kMostRoom = 1 << 14;

void put_row_end(std::string& out, RowFormat format) {
  out += format == RowFormat::kCsv ? "\r\n" : "}\n";
}

// Room for a whole row, written through a pointer: a row's many short pieces cost more
// in appends than in bytes. open_room gives n bytes to write, close_room keeps those up to
// `end` (none when the row is given up).
struct Room {
  char* start;
  std::size_t mark;
};
Room open_room(std::string& out, std::size_t n) {
  const std::size_t mark = out.size();
  out.resize(mark + n);
  return Room{out.data() + mark, mark};
}
void close_room(std::string& out, const Room& r, const char* end) {
  out.resize(end ? r.mark + static_cast<std::size_t>(end - r.start) : r.mark);
}
Room open_room(RptOut& out, std::size_t n) {
  return Room{out.reserve(n), 0};
}
void close_room(RptOut& out, const Room& r, const char* end) {
  if (end) out.commit(static_cast<std::size_t>(end - r.start));
}

char* copy(char* p, std::string_view v) {
  if (!v.empty()) std::memcpy(p, v.data(), v.size());  // a missing field has no data at all
  return p + v.size();
}

// CSV's step columns of a step whose ten fields stand one after the other in its D line (as
// the rows reader splits them in place) and need neither quotes nor the blanks of a missing
// limit removed: the line's text from its verdict up to its misc field with each ';' turned
// into ',', then the misc field as it stands. Written at p; nullptr for any other step.
char* csv_step_in_place(char* p, const RowStep& s) {
  for (std::size_t i = 1; i < 10; ++i)
    if (s[i - 1].data() == nullptr || s[i].data() != s[i - 1].data() + s[i - 1].size() + 1)
      return nullptr;
  for (std::size_t i : {2, 4, 6})
    if (!s[i].empty() && blank(s[i])) return nullptr;
  const char* from = s[0].data();
  const char* const misc = s[9].data();
  const char* const end = misc + s[9].size();
  // No early exit: the compiler can take these loops many bytes at a time.
  bool quote = false;
  for (const char* q = from; q < end; ++q)
    quote |= *q == ',' || *q == '"' || *q == '\r' || *q == '\n';
  if (quote) return nullptr;
  *p++ = ',';
  for (const char* q = from; q < misc - 1; ++q) *p++ = *q == ';' ? ',' : *q;
  *p++ = ',';
  return copy(p, s[9]);
}

// The step's columns of a row as put_columns writes them, for the usual step: in CSV any
// step; in JSON one whose texts need no escape and whose numbers stand as the log wrote
// them. Returns the end of what was written at p, or nullptr for a step to be written by
// put_columns. p has room for step_room(format, s) bytes.
char* fast_step(char* p, RowFormat format, const RowStep& s) {
  if (format == RowFormat::kCsv) {
    if (char* end = csv_step_in_place(p, s)) return end;
    for (std::size_t i = 0; i < 10; ++i) {
      *p++ = ',';
      const std::string_view v = s[i];
      if (kKinds[kFirstStep + i] == Kind::kNumber && blank(v)) continue;
      if (!has_class(v, 1)) {
        p = copy(p, v);
        continue;
      }
      *p++ = '"';
      for (char c : v) {
        if (c == '"') *p++ = '"';
        *p++ = c;
      }
      *p++ = '"';
    }
    return p;
  }
  static const std::array<std::string, 10> keys = [] {
    std::array<std::string, 10> k;
    for (std::size_t i = 0; i < 10; ++i)
      k[i] = ",\"" + std::string(kColumns[kFirstStep + i]) + "\":";
    return k;
  }();
  for (std::size_t i = 0; i < 10; ++i) {
    const std::size_t col = kFirstStep + i;
    const std::string_view v = s[i];
    p = copy(p, keys[i]);
    if (kKinds[col] == Kind::kText) {
      if (!json_plain(v)) return nullptr;
      *p++ = '"';
      p = copy(p, v);
      *p++ = '"';
    } else if (blank(v)) {
      p = copy(p, "null");
    } else if (json_number_as_is(v, kKinds[col] == Kind::kInteger)) {
      p = copy(p, v);  // no blanks around it: nothing for "<name>_raw"
    } else {
      return nullptr;
    }
  }
  return p;
}

// The most bytes fast_step writes for s.
std::size_t step_room(RowFormat format, const RowStep& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < 10; ++i)
    n += format == RowFormat::kCsv ? 2 * s[i].size() + 3
                                   : s[i].size() + kColumns[kFirstStep + i].size() + 10;
  return n;
}

}  // namespace

template <class Out>
void RowWriter::run(Out& out, const RowRun& run, const RowTest* tests, std::size_t count,
                    const RowStep* steps) {
  std::string_view v[kColumnCount];
  bool absent[kColumnCount] = {};
  const std::string_view r[kFirstTest] = {source_,   run.sh[0], run.sh[1],    run.sh[2],
                                          run.sh[3], run.sh[4], run.sh[5],    run.sh[6],
                                          run.sh[8], run.sh[9], run.end_time, run.status};
  for (std::size_t i = 0; i < kFirstTest; ++i) v[i] = r[i];
  absent[10] = absent[11] = !run.complete;
  v[kComplete] = run.complete ? "true" : "false";
  run_head_.clear();
  put_columns(run_head_, format_, v, 0, kFirstTest, absent);
  run_tail_.clear();
  put_columns(run_tail_, format_, v, kComplete, kColumnCount, absent);
  put_row_end(run_tail_, format_);
  for (std::size_t k = 0; k < count; ++k) {
    const RowTest& t = tests[k];
    const bool none = t.steps == 0;
    if (none && !(t.passed() ? keep_passed_ : keep_failed_)) continue;
    const std::string_view tv[] = {t.name, t.start, t.end, t.status, t.revision};
    for (std::size_t i = 0; i < 5; ++i) v[kFirstTest + i] = tv[i];
    absent[14] = absent[15] = absent[16] = !t.has_footer;
    test_head_.clear();
    put_columns(test_head_, format_, v, kFirstTest, kFirstStep, absent);
    if (none) {
      // A test that wrote no step record still ran: its own verdict decides the filters.
      for (std::size_t i = kFirstStep; i < kComplete; ++i) v[i] = {}, absent[i] = true;
      out += run_head_;
      out += test_head_;
      put_columns(out, format_, v, kFirstStep, kComplete, absent);
      out += run_tail_;
      continue;
    }
    for (std::size_t i = kFirstStep; i < kComplete; ++i) absent[i] = false;
    for (std::size_t j = t.first_step; j < t.first_step + t.steps; ++j) {
      const RowStep& s = steps[j];
      if (s[0] == "P" ? !keep_passed_ : !keep_failed_) continue;
      const std::size_t room =
          run_head_.size() + test_head_.size() + step_room(format_, s) + run_tail_.size();
      if (room <= kMostRoom) {
        const Room r = open_room(out, room);
        char* p = copy(copy(r.start, run_head_), test_head_);
        p = fast_step(p, format_, s);
        if (p) p = copy(p, run_tail_);
        close_room(out, r, p);
        if (p) continue;
      }
      for (std::size_t i = 0; i < 10; ++i) v[kFirstStep + i] = s[i];
      out += run_head_;
      out += test_head_;
      put_columns(out, format_, v, kFirstStep, kComplete, absent);
      out += run_tail_;
    }
  }
}

template void RowWriter::run(std::string&, const RowRun&, const RowTest*, std::size_t,
                             const RowStep*);
template void RowWriter::run(RptOut&, const RowRun&, const RowTest*, std::size_t, const RowStep*);
