/*
 * Turns the lines of an as-found log into runs with their standards and measures, and judges each
 * test name of a data-log run. Lines go from afl_scan_text() through AflScanner::line() to
 * afl_parse(); one that does not fit is kept as a problem with its offset, and the scan goes on.
 * SU, AF and AL records join the last RH read, so lines must come in file order. Later afl_match()
 * picks the run and run_outcomes() weighs its measures with the test statuses. The matched
 * pointers lead into the caller's runs, which must stay unchanged while they are used.
 */
#include "report/rpt_afl.h"

#include <algorithm>
#include <map>

#include "report/rpt_lines.h"

namespace {

// The fields after the tag; the last of at most `n` takes the rest of the line.
std::vector<std::string_view> split(std::string_view text, std::size_t n) {
  // Empty fields are kept, as their positions matter. With n = 2, "T;a;b;c" gives "a" and "b;c".
  // The views point into `text`.
  std::vector<std::string_view> out;
  std::size_t pos = text.find(';');
  while (pos != std::string_view::npos && out.size() < n) {
    ++pos;
    const std::size_t next = out.size() + 1 == n ? std::string_view::npos : text.find(';', pos);
    out.push_back(text.substr(pos, next == std::string_view::npos ? text.npos : next - pos));
    pos = next;
  }
  return out;
}

bool offset(std::string_view s, std::uint64_t* v) {
  // The largest number of 19 digits is below 2^64, so the sum can't overflow. On failure *v is
  // left as it was.
  if (s.empty() || s.size() > 19) return false;
  std::uint64_t x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *v = x;
  return true;
}

bool tagged(std::string_view text, std::string_view tag) {
  // The ';' must follow at once, so "RHX;0" is no RH; the size test keeps the index in range.
  return text.size() > tag.size() && text.substr(0, tag.size()) == tag && text[tag.size()] == ';';
}

// An AL leaves the AF of its step number: its step name may carry the verdict ("left
// channel FAILED" found, "left channel PASSED" left).
bool same_step(const AflStepFields& a, const AflStepFields& b) {
  return a[1] == b[1];
}

}  // namespace

std::optional<AflRecord> afl_parse(std::string_view line, std::string* why) {
  struct Shape {
    const char* tag;
    AflRecord::Kind kind;
    std::size_t fields;  // after the tag
  };
  static const Shape kShapes[] = {
      {"RH", AflRecord::Kind::kRunHeader, 4},
      {"SU", AflRecord::Kind::kStandard, 8},
      {"AF", AflRecord::Kind::kFound, 12},
      {"AL", AflRecord::Kind::kLeft, 13},
  };
  const Shape* shape = nullptr;
  for (const Shape& s : kShapes)
    if (tagged(line, s.tag)) shape = &s;
  // The comma sets *why and then yields nullopt, here and in the refusals below, so why must not
  // be null.
  if (!shape) return *why = "not an as-found record", std::nullopt;
  // RH and SU have no free last field: more ';' than their fields is a fault.
  const bool open_end =
      shape->kind == AflRecord::Kind::kFound || shape->kind == AflRecord::Kind::kLeft;
  // Closed records are split to one field more than they may have, so that a surplus shows: an RH
  // with five or more fields gives 5, not 4, and is refused.
  const std::vector<std::string_view> f = split(line, open_end ? shape->fields : shape->fields + 1);
  if (f.size() != shape->fields)
    return *why = std::string(shape->tag) + " record with " + std::to_string(f.size()) +
                  " fields, not " + std::to_string(shape->fields),
           std::nullopt;
  AflRecord r;
  r.kind = shape->kind;
  if (!offset(f[0], &r.ref))
    return *why = "offset " + std::string(f[0]) + " is not a number", std::nullopt;
  // The ten step fields follow offset and test name in an AF, and also the adjusted flag in an AL:
  // 2 + 10 = 12 and 3 + 10 = 13, the counts in kShapes.
  std::size_t step_at = 0;
  switch (r.kind) {
    case AflRecord::Kind::kRunHeader:
    case AflRecord::Kind::kStandard:
      for (std::size_t i = 1; i < f.size(); ++i) r.text.emplace_back(f[i]);
      return r;
    case AflRecord::Kind::kFound:
      r.text.emplace_back(f[1]);
      step_at = 2;
      break;
    case AflRecord::Kind::kLeft:
      r.text.emplace_back(f[1]);
      if (f[2] != "A" && f[2] != "N")
        return *why = "adjusted is " + std::string(f[2]) + ", not A or N", std::nullopt;
      r.adjusted = f[2] == "A";
      step_at = 3;
      break;
  }
  for (std::size_t i = 0; i < 10; ++i) r.step[i] = std::string(f[step_at + i]);
  return r;
}

void AflScanner::line(std::string_view text, std::uint64_t at) {
  std::string why;
  std::optional<AflRecord> r = afl_parse(text, &why);
  if (!r) {
    problems_.push_back({at, why});
    return;
  }
  if (r->kind == AflRecord::Kind::kRunHeader) {
    AflRun run;
    run.offset = at;
    run.sh_offset = r->ref;
    run.sh_date = r->text[0];
    run.station = r->text[1];
    run.software = r->text[2];
    runs_.push_back(std::move(run));
    return;
  }
  if (runs_.empty()) {
    problems_.push_back({at, "record before the log's first RH"});
    return;
  }
  AflRun& run = runs_.back();
  if (r->kind == AflRecord::Kind::kStandard) {
    if (r->ref != run.sh_offset) {
      problems_.push_back({at, "SU of another run than its RH's"});
      return;
    }
    const std::vector<std::string>& t = r->text;
    run.standards.push_back({t[0], t[1], t[2], t[3], t[4], t[5], t[6]});
    return;
  }
  // A test's TH line comes after its run's SH line in the data log, so an equal or smaller offset
  // can't belong to this run.
  if (r->ref <= run.sh_offset) {
    problems_.push_back({at, "test offset before its run's SH"});
    return;
  }
  if (r->kind == AflRecord::Kind::kFound) {
    AflMeasure m;
    m.th_offset = r->ref;
    m.test = r->text[0];
    m.found = r->step;
    m.has_found = true;
    run.measures.push_back(std::move(m));
    return;
  }
  // The search runs from the front and skips measures already left, so two AFs of one step take
  // their ALs in turn.
  for (AflMeasure& m : run.measures) {
    if (m.th_offset == r->ref && m.test == r->text[0] && m.has_found && !m.has_left &&
        same_step(m.found, r->step)) {
      m.left = r->step;
      m.has_left = true;
      m.adjusted = r->adjusted;
      return;
    }
  }
  // No open AF fits: the AL is kept as a measure of its own with has_found false, not reported as
  // a problem.
  AflMeasure m;
  m.th_offset = r->ref;
  m.test = r->text[0];
  m.left = r->step;
  m.has_left = true;
  m.adjusted = r->adjusted;
  run.measures.push_back(std::move(m));
}

std::uint64_t afl_scan_text(AflScanner& scanner, std::string_view text, std::uint64_t base) {
  return rpt_each_whole_line(text, base, [&](std::string_view line, std::uint64_t at, std::uint64_t) {
    scanner.line(line, at);
  });
}

const AflRun* afl_match(const std::vector<AflRun>& runs, const DlfRun& run) {
  // The last one: a station that wrote an RH twice for one run (after a cut-back) means
  // the later.
  const AflRun* found = nullptr;
  for (const AflRun& a : runs)
    if (a.sh_offset == run.offset && a.sh_date == run.sh[9]) found = &a;
  return found;
}

std::vector<const AflMeasure*> afl_measures(const AflRun* run, const DlfTest& test) {
  std::vector<const AflMeasure*> out;
  // Without a matched run there are no measures, so callers may pass the result of afl_match()
  // unchecked.
  if (!run) return out;
  for (const AflMeasure& m : run->measures)
    if (m.th_offset == test.offset && m.test == test.name) out.push_back(&m);
  return out;
}

const char* outcome_name(Outcome o) {
  switch (o) {
    case Outcome::kFirstPass:
      return "first_pass";
    case Outcome::kPassedAfter:
      return "passed_after";
    case Outcome::kStopped:
      return "stopped";
    case Outcome::kFailed:
      break;
  }
  return "failed";
}

bool status_stopped(std::string_view status) {
  return status.substr(0, 2) == "2:";
}

// An attempt's own as-found failure counts before its status is looked at, so a pass after
// adjustment is kPassedAfter. "2:" then "1:PASS" is a first pass, "0:X" then "1:PASS" is not.
// Attempts after the first pass are not looked at.
Outcome attempts_outcome(const std::vector<Attempt>& attempts) {
  const auto passed = [](const std::string& s) { return s == "1:PASS" || s == "PASS"; };
  bool spoilt = false;
  for (const Attempt& a : attempts) {
    spoilt = spoilt || a.found_failed;
    if (passed(a.status)) return spoilt ? Outcome::kPassedAfter : Outcome::kFirstPass;
    if (!status_stopped(a.status)) spoilt = true;
  }
  if (!attempts.empty() && status_stopped(attempts.back().status)) return Outcome::kStopped;
  return Outcome::kFailed;
}

std::vector<std::optional<Outcome>> run_outcomes(const DlfRun& run, const AflRun* afl) {
  std::map<std::string, std::vector<std::size_t>> by_name;
  // Indexes are added in run order, so each list holds its attempts from first to last and front()
  // is the first one.
  for (std::size_t t = 0; t < run.tests.size(); ++t) by_name[run.tests[t].name].push_back(t);
  std::vector<std::optional<Outcome>> out(run.tests.size());
  for (const auto& [name, mine] : by_name) {
    std::vector<Attempt> attempts;
    for (std::size_t k : mine) {
      Attempt a{run.tests[k].status, false};
      // With afl null the loop has nothing to visit, and the statuses alone decide. A found
      // verdict other than "P" counts as failed.
      for (const AflMeasure* m : afl_measures(afl, run.tests[k]))
        if (m->has_found && m->found[0] != "P") a.found_failed = true;
      attempts.push_back(std::move(a));
    }
    out[mine.front()] = attempts_outcome(attempts);
  }
  return out;
}
