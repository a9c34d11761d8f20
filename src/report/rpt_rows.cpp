#include "report/rpt_rows.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

const char* const kColumns[] = {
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

// One column's value in JSON, with "<name>_raw" holding the log's text where the typed
// value does not give it back.
void json_member(std::string& out, const char* name, Kind kind, std::string_view v, bool absent) {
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
  } else if (const std::optional<double> d = dlf_number(v);
             d && (kind == Kind::kNumber ||
                   (std::floor(*d) == *d && trimmed(v).find_first_of(".eE") == std::string::npos))) {
    const std::string_view t = trimmed(v);
    if (json_number_syntax(t)) {
      out += t;
      if (t.size() != v.size()) raw = std::string(v);
    } else {
      char b[32];
      const auto r = std::to_chars(b, b + sizeof b, *d);  // the shortest text that reads back
      out.append(b, r.ptr);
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

// One row: the run's and the test's fields and a step's (none for a test without steps).
void put_row(std::string& out, RowFormat format, const DlfRun& run, std::string_view source,
             const DlfTest& t, const DlfStep* s) {
  static const std::string kNone;
  const auto f = [&](std::size_t i) -> const std::string& { return s ? s->f[i] : kNone; };
  const std::string_view v[kColumnCount] = {
      source,    run.sh[0], run.sh[1], run.sh[2], run.sh[3],    run.sh[4],  run.sh[5],
      run.sh[6], run.sh[8], run.sh[9], run.end_time, run.status, t.name,    t.start,
      t.end,     t.status,  t.revision, f(0),     f(1),         f(2),       f(3),
      f(4),      f(5),      f(6),      f(7),      f(8),         f(9),       run.complete ? "true" : "false"};
  if (format == RowFormat::kCsv) {
    for (std::size_t i = 0; i < kColumnCount; ++i) {
      if (i) out += ',';
      if (kKinds[i] == Kind::kTime) {
        const std::optional<std::string> iso = dlf_iso_time(v[i]);
        csv_field(out, iso ? std::string_view(*iso) : v[i]);
      } else if (kKinds[i] == Kind::kNumber && blank(v[i])) {
        // nothing: a missing limit
      } else {
        csv_field(out, v[i]);
      }
    }
    out += "\r\n";
    return;
  }
  out += '{';
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    if (i) out += ',';
    const bool step_field = i >= 17 && i <= 26;
    const bool absent = (step_field && !s) || ((i == 10 || i == 11) && !run.complete) ||
                        ((i == 14 || i == 15 || i == 16) && !t.has_footer);
    json_member(out, kColumns[i], kKinds[i], v[i], absent);
  }
  out += "}\n";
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
  const int m = std::atoi(std::string(mm).c_str()), d = std::atoi(std::string(dd).c_str());
  int y = std::atoi(std::string(yy).c_str());
  y += yy.size() == 3 ? 1900 : y < 70 ? 2000 : 1900;
  const int h = std::atoi(std::string(time.substr(0, 2)).c_str());
  const int mi = std::atoi(std::string(time.substr(2, 2)).c_str());
  const int s = std::atoi(std::string(time.substr(4, 2)).c_str());
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || h > 23 || mi > 59 || s > 59)
    return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return std::nullopt;
  char out[96];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", y, m, d, h, mi, s);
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

void append_rows(std::string& out, RowFormat format, const DlfRun& run, std::string_view source,
                 bool keep_passed, bool keep_failed) {
  if (format == RowFormat::kJunit) {
    put_suite(out, run, source, keep_passed, keep_failed);
    return;
  }
  for (const DlfTest& t : run.tests) {
    if (t.steps.empty()) {
      // A test that wrote no step record still ran: its own verdict decides the filters.
      const bool passed = t.passed();
      if (passed ? keep_passed : keep_failed) put_row(out, format, run, source, t, nullptr);
      continue;
    }
    for (const DlfStep& s : t.steps)
      if (s.passed() ? keep_passed : keep_failed) put_row(out, format, run, source, t, &s);
  }
}

void append_yield(std::string& out, RowFormat format, const std::vector<YieldLine>& rows) {
  if (format == RowFormat::kCsv)
    out += "model,test,units,first_pass,yield,failures,runs,adjusted,failed,stopped\r\n";
  for (const YieldLine& r : rows) {
    char y[32] = "";
    if (r.units) std::snprintf(y, sizeof y, "%.4f", static_cast<double>(r.first_pass) / static_cast<double>(r.units));
    const std::string counts[] = {std::to_string(r.units),    std::to_string(r.first_pass),
                                  std::to_string(r.failures), std::to_string(r.runs),
                                  std::to_string(r.adjusted), std::to_string(r.failed),
                                  std::to_string(r.stopped)};
    if (format == RowFormat::kCsv) {
      csv_field(out, r.model);
      out += ',';
      csv_field(out, r.test);
      out += ',' + counts[0] + ',' + counts[1] + ',' + y + ',' + counts[2] + ',' + counts[3] + ',' +
             counts[4] + ',' + counts[5] + ',' + counts[6] + "\r\n";
    } else {
      out += "{\"model\":";
      json_string(out, r.model);
      out += ",\"test\":";
      json_string(out, r.test);
      out += ",\"units\":" + counts[0] + ",\"first_pass\":" + counts[1] + ",\"yield\":" +
             (r.units ? std::string(y) : "null") + ",\"failures\":" + counts[2] + ",\"runs\":" +
             counts[3] + ",\"adjusted\":" + counts[4] + ",\"failed\":" + counts[5] +
             ",\"stopped\":" + counts[6] + "}\n";
    }
  }
}

void append_yield_table(std::string& out, const std::vector<YieldLine>& rows) {
  char line[200];
  std::snprintf(line, sizeof line, "%-11s %-31s %6s %10s %7s %8s %6s %8s %6s %7s\n", "MODEL", "TEST",
                "UNITS", "FIRST PASS", "YIELD", "FAILURES", "RUNS", "ADJUSTED", "FAILED", "STOPPED");
  out += line;
  for (const YieldLine& r : rows) {
    const double y = r.units ? 100.0 * static_cast<double>(r.first_pass) / static_cast<double>(r.units) : 0;
    std::snprintf(line, sizeof line, "%-11.11s %-31.31s %6ld %10ld %6.1f%% %8ld %6ld %8ld %6ld %7ld\n",
                  r.model.c_str(), r.test.c_str(), r.units, r.first_pass, y, r.failures, r.runs,
                  r.adjusted, r.failed, r.stopped);
    out += line;
  }
}
