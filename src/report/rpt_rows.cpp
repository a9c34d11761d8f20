#include "report/rpt_rows.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "report/rpt_out.h"

namespace {

constexpr std::string_view kColumns[] = {
    "source",      "instrument",  "serial",       "sequence_file", "sequence_rev", "spec_type",
    "limits_rev",  "station",     "user",         "run_start",     "run_end",      "run_status",
    "test",        "test_start",  "test_end",     "test_status",   "test_rev",     "verdict",
    "step",        "value",       "unit",         "low",           "low_unit",     "high",
    "high_unit",   "description", "misc",         "run_complete"};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// How each column is typed in JSON Lines.
enum class Kind { kText, kTime, kInteger, kNumber, kBool };
constexpr Kind kKinds[kColumnCount] = {
    Kind::kText,    Kind::kText,   Kind::kText, Kind::kText, Kind::kText, Kind::kText,
    Kind::kText,    Kind::kText,   Kind::kText, Kind::kTime, Kind::kTime, Kind::kText,
    Kind::kText,    Kind::kTime,   Kind::kTime, Kind::kText, Kind::kText, Kind::kText,
    Kind::kInteger, Kind::kNumber, Kind::kText, Kind::kNumber, Kind::kText, Kind::kNumber,
    Kind::kText,    Kind::kText,   Kind::kText, Kind::kBool};

bool blank(std::string_view v) { return v.find_first_not_of(' ') == std::string_view::npos; }

std::string_view trimmed(std::string_view v) {
  const std::size_t a = v.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return v.substr(a, v.find_last_not_of(' ') - a + 1);
}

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

// The bytes a CSV field is quoted for (1), and those a JSON string escapes (2): one look-up a
// byte, for the texts of every row.
constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') t[c] |= 1;
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') t[c] |= 2;
  }
  return t;
}();

bool has_class(std::string_view v, unsigned char cls) {
  unsigned char any = 0;
  for (char c : v) any |= kByteClass[static_cast<unsigned char>(c)];
  return (any & cls) != 0;
}

template <class Out>
void csv_field(Out& out, std::string_view v) {
  if (!has_class(v, 1)) {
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

// True when `v` goes into a JSON string as it stands: printable ASCII, no quote or backslash.
bool json_plain(std::string_view v) { return !has_class(v, 2); }

template <class Out>
void json_string(Out& out, std::string_view v) {
  out += '"';
  if (json_plain(v)) {
    out += v;
    out += '"';
    return;
  }
  for (unsigned char c : v) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          // The station writes ASCII; any other byte is kept visible (as the Latin-1
          // character of its code), never as invalid UTF-8.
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
// Text for XML's character data and attribute values (quotes escaped too). Bytes past
// ASCII are Latin-1 characters, as in JSON; control bytes XML cannot carry show as \xHH.
void xml_text(std::string& out, std::string_view v) {
  for (unsigned char c : v) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: {
        char esc[12];
        if (c >= 0x7f) {
          std::snprintf(esc, sizeof esc, "&#x%02X;", c);
          out += esc;
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          std::snprintf(esc, sizeof esc, "\\x%02x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
      }
    }
  }
}

// True when a text of JSON's number syntax surely reads as a finite double: at most 308
// digits before the point once the exponent is applied.
bool surely_finite(std::string_view t) {
  std::size_t k = t[0] == '-', whole = 0;
  while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k, ++whole;
  std::size_t e = k;
  while (e < t.size() && t[e] != 'e' && t[e] != 'E') ++e;
  if (e == t.size()) return whole <= 308;
  long exp = 0;
  std::size_t d = e + 1 + (t[e + 1] == '+' || t[e + 1] == '-');
  if (t.size() - d > 4) return false;
  for (; d < t.size(); ++d) exp = exp * 10 + (t[d] - '0');
  if (t[e + 1] == '-') exp = -exp;
  return static_cast<long>(whole) + exp <= 308;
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
  } else if (const std::string_view t = trimmed(v);
             json_number_syntax(t) && surely_finite(t) &&
             (kind == Kind::kNumber || !any_of(t, ".eE"))) {
    // The usual case, decided without reading the number: what the general case below
    // would write for it.
    out += t;
    if (t.size() != v.size()) raw = std::string(v);
  } else if (const std::optional<double> d = dlf_number(v);
             d && (kind == Kind::kNumber ||
                   (std::floor(*d) == *d && !any_of(t, ".eE")))) {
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
Room open_room(RptOut& out, std::size_t n) { return Room{out.reserve(n), 0}; }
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
  for (std::size_t i = 0; i < 10; ++i) {
    const std::size_t col = kFirstStep + i;
    const std::string_view v = s[i];
    *p++ = ',';
    *p++ = '"';
    p = copy(p, kColumns[col]);
    *p++ = '"';
    *p++ = ':';
    if (kKinds[col] == Kind::kText) {
      if (!json_plain(v)) return nullptr;
      *p++ = '"';
      p = copy(p, v);
      *p++ = '"';
    } else if (blank(v)) {
      p = copy(p, "null");
    } else if (json_number_syntax(v) && surely_finite(v) &&
               (kKinds[col] == Kind::kNumber || !any_of(v, ".eE"))) {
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

// "TF" times as seconds from the TH, when both read as times.
std::optional<long> seconds_between(std::string_view from, std::string_view to) {
  const std::optional<std::string> a = dlf_iso_time(from), b = dlf_iso_time(to);
  if (!a || !b) return std::nullopt;
  const auto secs = [](const std::string& iso) {
    std::tm tm{};
    tm.tm_year = std::atoi(iso.substr(0, 4).c_str()) - 1900;
    tm.tm_mon = std::atoi(iso.substr(5, 2).c_str()) - 1;
    tm.tm_mday = std::atoi(iso.substr(8, 2).c_str());
    tm.tm_hour = std::atoi(iso.substr(11, 2).c_str());
    tm.tm_min = std::atoi(iso.substr(14, 2).c_str());
    tm.tm_sec = std::atoi(iso.substr(17, 2).c_str());
    return static_cast<long>(timegm(&tm));
  };
  const long d = secs(*b) - secs(*a);
  if (d < 0) return std::nullopt;
  return d;
}

std::string step_text(const DlfStep& s) {
  std::string out = "step " + std::string(trimmed(s.f[1])) + ": " + s.f[2];
  if (!blank(s.f[3])) out += " " + s.f[3];
  if (!blank(s.f[4]) || !blank(s.f[6])) {
    out += " (limits " + (blank(s.f[4]) ? std::string("-") : s.f[4] + (blank(s.f[5]) ? "" : " " + s.f[5]));
    out += " .. " + (blank(s.f[6]) ? std::string("-") : s.f[6] + (blank(s.f[7]) ? "" : " " + s.f[7])) + ")";
  }
  if (!blank(s.f[8])) out += " " + s.f[8];
  return out;
}

enum class Outcome { kPassed, kFailed, kSkipped, kError };

Outcome outcome(const DlfTest& t) {
  if (!t.has_footer) return Outcome::kError;
  if (t.passed()) return Outcome::kPassed;
  if (t.status.rfind("2:", 0) == 0) return Outcome::kSkipped;  // the operator's interrupt
  if (t.status == "0:SYSTEM INTERRUPT") return Outcome::kError;
  return Outcome::kFailed;
}

void put_suite(std::string& out, const DlfRun& run, std::string_view source, bool keep_passed,
               bool keep_failed) {
  std::vector<const DlfTest*> kept;
  int failures = 0, errors = 0, skipped = 0;
  for (const DlfTest& t : run.tests) {
    const Outcome o = outcome(t);
    if (o == Outcome::kPassed ? !keep_passed : !keep_failed) continue;
    kept.push_back(&t);
    failures += o == Outcome::kFailed;
    errors += o == Outcome::kError;
    skipped += o == Outcome::kSkipped;
  }
  if (kept.empty() && !run.tests.empty()) return;
  const std::string classname = run.sh[0] + "." + run.sh[1];
  out += "  <testsuite name=\"";
  const std::optional<std::string> started = dlf_iso_time(run.sh[9]);
  xml_text(out, run.sh[0] + " " + run.sh[1] + " " + (started ? *started : run.sh[9]));
  out += "\" tests=\"" + std::to_string(kept.size()) + "\" failures=\"" + std::to_string(failures) +
         "\" errors=\"" + std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) + "\"";
  if (started) out += " timestamp=\"" + *started + "\"";
  if (const std::optional<long> d = seconds_between(run.sh[9], run.end_time))
    out += " time=\"" + std::to_string(*d) + "\"";
  out += " hostname=\"";
  xml_text(out, run.sh[6]);
  out += "\">\n    <properties>\n";
  const std::pair<const char*, std::string_view> props[] = {
      {"source", source},          {"instrument", run.sh[0]},   {"serial", run.sh[1]},
      {"sequence_file", run.sh[2]}, {"sequence_rev", run.sh[3]}, {"spec_type", run.sh[4]},
      {"limits_rev", run.sh[5]},   {"station", run.sh[6]},      {"station_rev", run.sh[7]},
      {"user", run.sh[8]},         {"run_start", run.sh[9]},    {"run_end", run.end_time},
      {"run_status", run.status},  {"run_complete", run.complete ? "true" : "false"}};
  for (const auto& [name, value] : props) {
    out += "      <property name=\"";
    out += name;
    out += "\" value=\"";
    xml_text(out, value);
    out += "\"/>\n";
  }
  out += "    </properties>\n";
  for (const DlfTest* t : kept) {
    out += "    <testcase name=\"";
    xml_text(out, t->name);
    out += "\" classname=\"";
    xml_text(out, classname);
    out += "\"";
    if (const std::optional<long> d = seconds_between(t->start, t->end))
      out += " time=\"" + std::to_string(*d) + "\"";
    out += ">\n";
    std::string failed, all;
    for (const DlfStep& s : t->steps) {
      const std::string line = std::string(s.passed() ? "P " : "F ") + step_text(s) + "\n";
      all += line;
      if (!s.passed()) failed += line.substr(2);
    }
    const Outcome o = outcome(*t);
    if (o != Outcome::kPassed) {
      const char* tag = o == Outcome::kFailed ? "failure" : o == Outcome::kError ? "error" : "skipped";
      out += "      <";
      out += tag;
      out += " message=\"";
      xml_text(out, t->has_footer ? std::string_view(t->status) : "no test footer (the run was cut off)");
      out += "\"";
      if (o != Outcome::kSkipped) out += " type=\"" + std::string(o == Outcome::kFailed ? "FAIL" : "ERROR") + "\"";
      if (failed.empty() || o == Outcome::kSkipped) {
        out += "/>\n";
      } else {
        out += ">";
        xml_text(out, failed);
        out += "</";
        out += tag;
        out += ">\n";
      }
    }
    if (!all.empty()) {
      out += "      <system-out>";
      xml_text(out, all);
      out += "</system-out>\n";
    }
    out += "    </testcase>\n";
  }
  out += "  </testsuite>\n";
}

}  // namespace

std::optional<std::string> dlf_iso_time(std::string_view t) {
  // MM/DD/Y[Y[Y]] HHMMSS
  const std::size_t sp = t.find(' ');
  if (sp == std::string_view::npos || t.size() - sp - 1 != 6) return std::nullopt;
  auto digits = [](std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
  };
  const std::string_view date = t.substr(0, sp), time = t.substr(sp + 1);
  if (date.size() < 7 || date[2] != '/' || date[5] != '/') return std::nullopt;
  const std::string_view mm = date.substr(0, 2), dd = date.substr(3, 2), yy = date.substr(6);
  if (!digits(mm) || !digits(dd) || !digits(yy) || yy.size() > 3 || !digits(time))
    return std::nullopt;
  // Read and written digit by digit: the rows read two or four of these a test.
  const auto number = [](std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
  };
  const int m = number(mm), d = number(dd);
  int y = number(yy);
  y += yy.size() == 3 ? 1900 : y < 70 ? 2000 : 1900;
  const int h = number(time.substr(0, 2)), mi = number(time.substr(2, 2));
  const int s = number(time.substr(4, 2));
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || h > 23 || mi > 59 || s > 59)
    return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return std::nullopt;
  // YYYY-MM-DDTHH:MM:SS; the year has four digits (1900 to 2899).
  std::string out = "0000-00-00T00:00:00";
  const auto put = [&out](std::size_t at, int v, int width) {
    for (std::size_t k = static_cast<std::size_t>(width); k-- > 0; v /= 10)
      out[at + k] = static_cast<char>('0' + v % 10);
  };
  put(0, y, 4);
  put(5, m, 2);
  put(8, d, 2);
  put(11, h, 2);
  put(14, mi, 2);
  put(17, s, 2);
  return out;
}

std::optional<double> dlf_number(std::string_view v) {
  const std::string_view t = trimmed(v);
  std::size_t k = 0;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
  const auto digits = [&]() {
    const std::size_t from = k;
    while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
    return k - from;
  };
  const std::size_t whole = digits();
  std::size_t frac = 0;
  if (k < t.size() && t[k] == '.') {
    ++k;
    frac = digits();
  }
  if (whole == 0 && frac == 0) return std::nullopt;
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    ++k;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    if (digits() == 0) return std::nullopt;
  }
  if (k != t.size()) return std::nullopt;
  const double d = std::strtod(std::string(t).c_str(), nullptr);
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::string row_header(RowFormat format) {
  if (format == RowFormat::kJunit)
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"velk\">\n";
  if (format != RowFormat::kCsv) return "";
  std::string out;
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    if (i) out += ',';
    out += kColumns[i];
  }
  return out + "\r\n";
}

std::string row_footer(RowFormat format) {
  return format == RowFormat::kJunit ? "</testsuites>\n" : "";
}

template <class Out>
void RowWriter::run(Out& out, const RowRun& run, const RowTest* tests, std::size_t count,
                    const RowStep* steps) {
  std::string_view v[kColumnCount];
  bool absent[kColumnCount] = {};
  const std::string_view r[kFirstTest] = {source_,    run.sh[0], run.sh[1], run.sh[2],
                                          run.sh[3],  run.sh[4], run.sh[5], run.sh[6],
                                          run.sh[8],  run.sh[9], run.end_time, run.status};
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
template void RowWriter::run(RptOut&, const RowRun&, const RowTest*, std::size_t,
                             const RowStep*);

void append_rows(std::string& out, RowFormat format, const DlfRun& run, std::string_view source,
                 bool keep_passed, bool keep_failed) {
  if (format == RowFormat::kJunit) {
    put_suite(out, run, source, keep_passed, keep_failed);
    return;
  }
  RowRun r;
  for (std::size_t i = 0; i < 10; ++i) r.sh[i] = run.sh[i];
  r.status = run.status;
  r.end_time = run.end_time;
  r.complete = run.complete;
  std::vector<RowTest> tests;
  std::vector<RowStep> steps;
  for (const DlfTest& t : run.tests) {
    tests.push_back(RowTest{t.name, t.start, t.status, t.revision, t.end, t.has_footer,
                            steps.size(), t.steps.size()});
    for (const DlfStep& s : t.steps) {
      RowStep& v = steps.emplace_back();
      for (std::size_t i = 0; i < 10; ++i) v[i] = s.f[i];
    }
  }
  RowWriter(format, source, keep_passed, keep_failed)
      .run(out, r, tests.data(), tests.size(), steps.data());
}

void append_yield(std::string& out, RowFormat format, const std::vector<YieldLine>& rows) {
  if (format == RowFormat::kCsv) out += "model,test,units,first_pass,yield,failures,runs\r\n";
  for (const YieldLine& r : rows) {
    char y[32] = "";
    if (r.units) std::snprintf(y, sizeof y, "%.4f", static_cast<double>(r.first_pass) / static_cast<double>(r.units));
    const std::string counts[] = {std::to_string(r.units), std::to_string(r.first_pass),
                                  std::to_string(r.failures), std::to_string(r.runs)};
    if (format == RowFormat::kCsv) {
      csv_field(out, r.model);
      out += ',';
      csv_field(out, r.test);
      out += ',' + counts[0] + ',' + counts[1] + ',' + y + ',' + counts[2] + ',' + counts[3] + "\r\n";
    } else {
      out += "{\"model\":";
      json_string(out, r.model);
      out += ",\"test\":";
      json_string(out, r.test);
      out += ",\"units\":" + counts[0] + ",\"first_pass\":" + counts[1] + ",\"yield\":" +
             (r.units ? std::string(y) : "null") + ",\"failures\":" + counts[2] + ",\"runs\":" +
             counts[3] + "}\n";
    }
  }
}
