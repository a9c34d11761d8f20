// The reference standards of the station file: parsing, the due-date and identity rules.
#include "config/standards.h"

#include <cctype>

#include "platform/paths.h"

namespace {

// Starts with one empty field, so n separators give n + 1 fields and an empty text gives one.
// Empty fields are kept: "DMM;;M" gives "DMM", "" and "M", which lets parse_standard say which
// field is missing.
std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == by)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// Drops blanks and tabs at both ends only. In an all-blank text b runs up to e, and the result is
// empty.
std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 0x7f may have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// 2028 and 2000 are leap years, 2100 is not.
bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The date's year, month and day when it is a real day written YYYY-MM-DD.
bool parse_day(const std::string& t, int* y, int* m, int* d) {
  // Length, dashes and digits are checked before any conversion, so stoi gets two or four digits
  // and can neither throw nor overflow.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  *y = std::stoi(t.substr(0, 4));
  *m = std::stoi(t.substr(5, 2));
  *d = std::stoi(t.substr(8, 2));
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it indexes kDays. For 2028-02-29 the last day is 28 + 1 = 29
  // and the date passes; for 2027-02-29 it is 28 and the date fails.
  if (*m < 1 || *m > 12 || *d < 1) return false;
  const int last = kDays[*m - 1] + (*m == 2 && leap(*y) ? 1 : 0);
  return *d <= last;
}

}  // namespace

// One record for the whole process, made at the first call. standards_reset assigns into it, so a
// reference to the record stays good, but references to entries of its list do not.
StandardsRecord& standards() {
  static StandardsRecord record;
  return record;
}

void standards_reset() {
  standards() = StandardsRecord{};
}

// The checks run in order and the first failure is the one reported; *problem is left alone on
// success.
std::optional<Standard> parse_standard(const std::string& value, std::string* problem) {
  // Each problem fits the error line after "SETTINGS ERROR-> VELKSTANDARD_20: ".
  const std::vector<std::string> f = split(value, ';');
  if (f.size() < 5 || f.size() > 6) {
    *problem = std::to_string(f.size()) + " fields, not 5 or 6";
    return std::nullopt;
  }
  Standard s;
  s.kind = trimmed(f[0]);
  s.make = trimmed(f[1]);
  s.model = trimmed(f[2]);
  s.serial = trimmed(f[3]);
  s.due = trimmed(f[4]);
  // A sixth field that is empty or blank means the same as no sixth field: no role.
  s.role = f.size() == 6 ? lower(trimmed(f[5])) : "";
  static const char* const kNames[] = {"kind", "make", "model", "serial"};
  const std::string* fields[] = {&s.kind, &s.make, &s.model, &s.serial};
  for (int i = 0; i < 4; ++i) {
    if (fields[i]->empty()) {
      *problem = std::string("no ") + kNames[i];
      return std::nullopt;
    }
  }
  int y = 0, m = 0, d = 0;
  // The quoted text is cut so the error line stays within 76 characters. The prefix with
  // VELKSTANDARD_20 takes 34; the due problem adds at most 39, making 73, and the role problem at
  // most 41, making 75.
  if (!parse_day(s.due, &y, &m, &d)) {
    *problem = "due '" + s.due.substr(0, 12) + "' is no day YYYY-MM-DD";
    return std::nullopt;
  }
  if (!s.role.empty() && s.role != "dmm" && s.role != "counter" && s.role != "synth" &&
      s.role != "tmg") {
    *problem = "role '" + s.role.substr(0, 8) + "' not dmm/counter/synth/tmg";
    return std::nullopt;
  }
  return s;
}

bool standard_past_due(const Standard& s, int year, int month, int day) {
  int y = 0, m = 0, d = 0;
  // A due date that cannot be read counts as past due, so a standard filled in by other means than
  // parse_standard is not taken as good.
  if (!parse_day(s.due, &y, &m, &d)) return true;
  // Dates compare as one number: 2027-01-03 becomes 20270103. The comparison is strict, so the due
  // day itself still passes.
  return year * 10000 + month * 100 + day > y * 10000 + m * 100 + d;
}

bool identity_matches(const Standard& s, const std::string& identity) {
  const std::string idn = lower(identity);
  for (const std::string* part : {&s.make, &s.model, &s.serial})
    if (idn.find(lower(*part)) == std::string::npos) return false;
  return true;
}

void standards_read() {
  // Without the reset a second read would add to the first one's list and problems. It also puts
  // the policy back to refuse, which is what an unset or blank VELKSTANDARD_DUE leaves.
  standards_reset();
  StandardsRecord& r = standards();
  const auto due = plat::env("VELKSTANDARD_DUE");
  const std::string policy = lower(trimmed(due.value_or("")));
  if (policy == "warn") {
    r.warn_when_due = true;
  } else if (!policy.empty() && policy != "refuse") {
    // Comes before the standards are read, so a bad policy is the first problem and the one
    // standards_judge shows.
    r.problems.push_back("VELKSTANDARD_DUE: '" + policy.substr(0, 20) + "' is not refuse or warn");
  }
  for (int n = 1; n <= kStandardsMax; ++n) {
    const std::string name = "VELKSTANDARD_" + std::to_string(n);
    const auto value = plat::env(name.c_str());
    // Numbers may have gaps; an unset or blank one is passed over without a problem.
    if (!value || trimmed(*value).empty()) continue;
    std::string problem;
    std::optional<Standard> s = parse_standard(*value, &problem);
    if (!s) {
      r.problems.push_back(name + ": " + problem);
      continue;
    }
    s->setting = name;
    r.list.push_back(*s);
  }
}

namespace {

std::string fit(std::string text) {
  if (text.size() > 76) text.resize(76);
  return text;
}

std::string named(const Standard& s) {
  return s.kind + " " + s.make + " " + s.model + " SN " + s.serial;
}

}  // namespace

// Settings problems come first, then the standards in list order. A refusal returns at once: later
// standards keep their former state, and v may already hold warnings from earlier ones, so the
// refusal is to be looked at first.
StandardsVerdict standards_judge(int year, int month, int day, const IdentityOf& identity) {
  StandardsVerdict v;
  StandardsRecord& r = standards();
  if (!r.problems.empty()) {
    v.refusal = fit("SETTINGS ERROR-> " + r.problems.front());
    return v;
  }
  // By reference, as state and identity are written into the shared record; both are set afresh,
  // so a second judgement does not inherit from the first.
  for (Standard& s : r.list) {
    s.state = "OK";
    s.identity.clear();
    if (standard_past_due(s, year, month, day)) {
      if (!r.warn_when_due) {
        v.refusal = fit("STANDARD PAST DUE-> " + named(s) + " DUE " + s.due);
        return v;
      }
      s.state = "DUE-WARNED";
      v.warnings.push_back({fit(s.setting + ": " + named(s)),
                            fit("IS PAST ITS CALIBRATION DUE DATE " + s.due + "."),
                            "The run goes on and records it DUE-WARNED."});
    }
    if (s.role.empty() || !identity) continue;
    const std::optional<std::string> idn = identity(s.role);
    // nullopt leaves the state alone, while an empty answer goes on and fails the match, since
    // make, model and serial are never empty after parsing.
    if (!idn) continue;
    s.identity = *idn;
    if (identity_matches(s, *idn)) continue;
    // Replaces DUE-WARNED, but the due-date warning stays in v, so such a standard gives two
    // warnings.
    s.state = "IDENTITY-MISMATCH";
    v.warnings.push_back({fit(s.setting + ": " + named(s)),
                          fit("*IDN? OF THE " + s.role + ": " +
                              (idn->empty() ? std::string("NOT ANSWERING") : *idn)),
                          "The instrument is not this standard: recorded IDENTITY-MISMATCH."});
  }
  return v;
}

std::string station_name() {
  std::string name = plat::env("VELKSTATION_NAME").value_or("");
  // A name of blanks only counts as none; other names keep their outer blanks.
  if (trimmed(name).empty()) name = plat::host_name();
  for (char& c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == ';' || u < 0x20 || u == 0x7f) c = '?';
  }
  return name;
}

std::vector<std::string> standards_report(int year, int month, int day) {
  const StandardsRecord& r = standards();
  std::vector<std::string> lines;
  for (const Standard& s : r.list) {
    std::string line = s.setting;
    // The longest name, VELKSTANDARD_20, has 15 characters, so 16 leaves at least one blank after
    // it.
    line.resize(16, ' ');
    line += s.kind + ";" + s.make + ";" + s.model + ";" + s.serial + ";" + s.due;
    if (!s.role.empty()) line += ";" + s.role;
    // Worked out from the day passed in, not from s.state, so the report needs standards_read but
    // not standards_judge.
    if (standard_past_due(s, year, month, day))
      line += r.warn_when_due ? "  PAST DUE: warned, recorded DUE-WARNED"
                              : "  PAST DUE: velktest refuses to start";
    else
      line += "  OK";
    if (!s.role.empty()) line += " (identity checked at start-up)";
    lines.push_back(line);
  }
  if (!r.list.empty())
    lines.push_back(std::string("a standard past due: ") + (r.warn_when_due ? "warn" : "refuse"));
  for (const std::string& p : r.problems)
    lines.push_back("ERROR " + p + ": velktest refuses to start");
  return lines;
}
