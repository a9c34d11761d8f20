/*
 * Turns parsed runs and yield counts into text for other programs: CSV, JSON Lines and JUnit XML,
 * plus a plain table of yields. append_rows is the entry for a run: JUnit goes to put_suite, which
 * writes one test suite, while the other formats are flattened into arrays of tests and steps for
 * RowWriter. row_header and row_footer frame the output, so for JUnit the document is well formed
 * only with the header before the first run and the footer after the last. Output is appended to
 * the caller's string and no state is kept between calls. dlf_iso_time and dlf_number check a text
 * fully before converting it and return nothing when it does not fit.
 */
#include "report/rpt_rows.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "report/rpt_row_text.h"

using namespace rowtext;

namespace {

// Text for XML's character data and attribute values (quotes escaped too). Bytes past
// ASCII are Latin-1 characters, as in JSON; control bytes XML cannot carry show as \xHH.
void xml_text(std::string& out, std::string_view v) {
  // Read as unsigned char: with a signed char the bytes past ASCII would be negative, miss the
  // 0x7f test and be formatted wrongly.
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
          // The byte 0xB0 becomes "&#xB0;", so the output itself stays ASCII.
          std::snprintf(esc, sizeof esc, "&#x%02X;", c);
          out += esc;
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          // Written as plain text, a backslash and hex digits, because XML 1.0 does not allow
          // these characters even as references. Tab and the line ends pass unchanged.
          std::snprintf(esc, sizeof esc, "\\x%02x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
      }
    }
  }
}

// "TF" times as seconds from the TH, when both read as times.
std::optional<long> seconds_between(std::string_view from, std::string_view to) {
  const std::optional<std::string> a = dlf_iso_time(from), b = dlf_iso_time(to);
  if (!a || !b) return std::nullopt;
  // The fixed positions hold because dlf_iso_time returns one shape only. timegm reads the fields
  // as UTC, so the machine's time zone has no part in the difference: 23:59:50 to 00:00:05 on the
  // next day gives 15.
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
  // An end before its start gives no duration, and the caller then leaves the time attribute out.
  if (d < 0) return std::nullopt;
  return d;
}

// Puts a step on one line, such as "step 7: 4.98 V (limits 4.75 V .. -)" with the description
// after it. A missing limit shows as "-", and with both missing the bracket is left out. Only the
// step number is trimmed; the other texts keep their blanks.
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

// The order of the tests matters: a test without a footer is an error whatever its status holds,
// and kFailed is what remains after the special statuses are taken out.
Outcome outcome(const DlfTest& t) {
  if (!t.has_footer) return Outcome::kError;
  if (t.passed()) return Outcome::kPassed;
  if (t.status.rfind("2:", 0) == 0) return Outcome::kSkipped;  // the operator's interrupt
  if (t.status == "0:SYSTEM INTERRUPT") return Outcome::kError;
  return Outcome::kFailed;
}

// Works in two passes, because the counts stand in the opening tag before the test cases. The
// first pass picks the tests and counts them; the second writes them through pointers into
// run.tests.
void put_suite(std::string& out, const DlfRun& run, std::string_view source, bool keep_passed,
               bool keep_failed) {
  std::vector<const DlfTest*> kept;
  int failures = 0, errors = 0, skipped = 0;
  for (const DlfTest& t : run.tests) {
    const Outcome o = outcome(t);
    // Skipped and error outcomes go with the failed ones: keep_failed decides for all three.
    if (o == Outcome::kPassed ? !keep_passed : !keep_failed) continue;
    kept.push_back(&t);
    failures += o == Outcome::kFailed;
    errors += o == Outcome::kError;
    skipped += o == Outcome::kSkipped;
  }
  // A run whose tests were all filtered out writes nothing, but a run that had no tests at all
  // still gets an empty suite.
  if (kept.empty() && !run.tests.empty()) return;
  const std::string classname = run.sh[0] + "." + run.sh[1];
  out += "  <testsuite name=\"";
  const std::optional<std::string> started = dlf_iso_time(run.sh[9]);
  // A start time that cannot be read stays in the name as it was logged, and the timestamp
  // attribute is then omitted.
  xml_text(out, run.sh[0] + " " + run.sh[1] + " " + (started ? *started : run.sh[9]));
  out += "\" tests=\"" + std::to_string(kept.size()) + "\" failures=\"" + std::to_string(failures) +
         "\" errors=\"" + std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) + "\"";
  if (started) out += " timestamp=\"" + *started + "\"";
  if (const std::optional<long> d = seconds_between(run.sh[9], run.end_time))
    out += " time=\"" + std::to_string(*d) + "\"";
  out += " hostname=\"";
  xml_text(out, run.sh[6]);
  out += "\">\n    <properties>\n";
  // The times here are the texts of the log, not the ISO form used in the timestamp.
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
    // all takes every step with a "P " or "F " mark for system-out; failed takes the failing ones
    // without the mark, hence substr(2), for the body of the failure or error element.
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
      // A skipped test gets no body even when it has failing steps; those still appear in
      // system-out.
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

// Example: "03/07/99 142530" gives "1999-03-07T14:25:30". The result always has 19 characters,
// which seconds_between relies on when it slices it.
std::optional<std::string> dlf_iso_time(std::string_view t) {
  // MM/DD/Y[Y[Y]] HHMMSS
  const std::size_t sp = t.find(' ');
  // The split is at the first blank and exactly six characters must follow. A second blank among
  // them fails the digit check below.
  if (sp == std::string_view::npos || t.size() - sp - 1 != 6) return std::nullopt;
  auto digits = [](std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
  };
  const std::string_view date = t.substr(0, sp), time = t.substr(sp + 1);
  // Seven characters are the least that hold both slashes and one digit of the year, so the
  // indexing and the slices below stay inside the text.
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
  // Three digits count from 1900, so "124" is 2024. Shorter years turn at 70: "69" is 2069 and
  // "70" is 1970.
  y += yy.size() == 3 ? 1900 : y < 70 ? 2000 : 1900;
  const int h = number(time.substr(0, 2)), mi = number(time.substr(2, 2));
  const int s = number(time.substr(4, 2));
  // February has 29 here; the leap-year check below refuses that day in other years. The month is
  // tested first in the condition, so it cannot index outside the table.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || h > 23 || mi > 59 || s > 59)
    return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // "02/29/00" is the year 2000 and accepted; "02/29/000" is 1900, not a leap year, and refused.
  if (m == 2 && d == 29 && !leap) return std::nullopt;
  // YYYY-MM-DDTHH:MM:SS; the year has four digits (1900 to 2899).
  std::string out = "0000-00-00T00:00:00";
  // Fills the digits from the right and pads with zeros: 7 in width 2 becomes "07".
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

// Accepts a decimal number with optional sign, fraction and exponent, and blanks around it. The
// form is checked by hand because strtod alone would also take "inf", "nan", hexadecimal and a
// number followed by other text.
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
  // One side of the point is enough: "5." and ".5" pass, "." and a lone sign do not.
  if (whole == 0 && frac == 0) return std::nullopt;
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    ++k;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    if (digits() == 0) return std::nullopt;
  }
  if (k != t.size()) return std::nullopt;
  // The copy supplies the terminating zero that strtod needs and a string_view does not promise.
  const double d = std::strtod(std::string(t).c_str(), nullptr);
  // A well-formed number can still be too large: "1e999" becomes infinity and is refused.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// JSON Lines needs no header and gets an empty string. The CSV names come from kColumns, in its
// order.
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
  RowRun r;
  for (std::size_t i = 0; i < 10; ++i) r.sh[i] = run.sh[i];
  r.status = run.status;
  r.end_time = run.end_time;
  r.complete = run.complete;
  std::vector<RowTest> tests;
  std::vector<RowStep> steps;
  for (const DlfTest& t : run.tests) {
    // steps.size() is taken before this test's steps are added, so it is the index of its first
    // one: tests with 3 and 2 steps start at 0 and 3. An index stays right when the vector grows
    // and moves.
    tests.push_back(RowTest{t.name, t.start, t.status, t.revision, t.end, t.has_footer,
                            steps.size(), t.steps.size()});
    for (const DlfStep& s : t.steps) {
      RowStep& v = steps.emplace_back();
      for (std::size_t i = 0; i < 10; ++i) v[i] = s.f[i];
    }
  }
  // The array pointers are taken only now, when both vectors have their final size.
  RowWriter(format, source, keep_passed, keep_failed)
      .run(out, r, tests.data(), tests.size(), steps.data());
}

// The CSV heading is written on each call, so one table needs one call with all its rows.
void append_yield(std::string& out, RowFormat format, const std::vector<YieldLine>& rows) {
  if (format == RowFormat::kCsv)
    out += "model,test,units,first_pass,yield,failures,runs,adjusted,failed,stopped\r\n";
  for (const YieldLine& r : rows) {
    char y[32] = "";
    // The yield is a fraction with four decimals: 45 of 48 gives 0.9375. With no units there is no
    // division, and the field is empty in CSV and null in JSON.
    if (r.units) std::snprintf(y, sizeof y, "%.4f", static_cast<double>(r.first_pass) / static_cast<double>(r.units));
    // Both formats pick these by index, with the yield placed between counts[1] and counts[2]; a
    // change of order here changes the columns of both.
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

// The yield is a percentage here, and a row without units shows 0.0% rather than an empty field.
// Model and test are cut to their columns; the numbers are not, so a very large one pushes the
// rest of its line to the right.
void append_yield_table(std::string& out, const std::vector<YieldLine>& rows) {
  char line[200];
  // The widths match those of the row format below: "%6.1f%%" fills the seven characters of "%7s".
  // A line normally takes 110 characters with its line end, and snprintf cuts at the size of the
  // buffer.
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
