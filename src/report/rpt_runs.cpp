/*
 * Turns the lines of a data log into runs: line() opens a run on SH, adds tests and steps to it
 * and moves it to done_ on SF, while lines that do not fit are noted in problems_. Lines must come
 * in file order, since a step or test footer goes to the latest test of the open run. Callers
 * collect results with the take functions and call finish() once no more lines will come.
 */
#include "report/rpt_runs.h"

#include <utility>

#include "report/rpt_lines.h"

namespace {

// Splits a record's fields after its tag; the last of `n` fields takes the rest of the line.
template <std::size_t N>
void fields(std::string_view text, std::array<std::string, N>& out, std::size_t n) {
  // Starts at the ';' after the tag. When the line runs out early, the remaining entries keep
  // their old value, which is empty for the callers here. With n = 2, "SF;0:FAIL;x;y" gives
  // "0:FAIL" and "x;y".
  std::size_t pos = text.find(';');
  for (std::size_t i = 0; i < n; ++i) {
    if (pos == std::string_view::npos) return;
    ++pos;
    std::size_t next = i + 1 == n ? std::string_view::npos : text.find(';', pos);
    out[i] = std::string(text.substr(pos, next == std::string_view::npos ? text.npos : next - pos));
    pos = next;
  }
}

bool is(std::string_view text, std::string_view tag) {
  // The size test keeps text[tag.size()] in range, so a bare "SF" is no record.
  return text.size() >= tag.size() + 1 && text.substr(0, tag.size()) == tag &&
         text[tag.size()] == ';';
}

}  // namespace

void DlfRunScanner::problem(std::uint64_t offset, std::string what) {
  problems_.push_back(DlfProblem{offset, std::move(what)});
}

void DlfRunScanner::line(std::string_view text, std::uint64_t offset, std::uint64_t next) {
  // Set before any early return, so that lines rejected outside a run also move resume_offset()
  // on.
  next_ = next;
  if (is(text, "SH")) {
    if (open_) {
      problems_.push_back(DlfProblem{
          run_.offset, "run without its SF line, cut off by the next SH (kept as incomplete)", true});
      run_.complete = false;
      // The cut-off run ends where the new SH starts, so their ranges do not overlap.
      run_.end = offset;
      done_.push_back(std::move(run_));
    }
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
  // Rejected lines have returned by now, so raw holds accepted records only.
  run_.raw.append(text).append("\n");
  if (is(text, "SF")) {
    run_.end = next;
    done_.push_back(std::move(run_));
    run_ = DlfRun{};
    open_ = false;
  }
}

void DlfRunScanner::finish() {
  // With no run open, as on a second call, nothing is added.
  if (!open_) return;
  run_.complete = false;
  run_.end = next_;
  done_.push_back(std::move(run_));
  run_ = DlfRun{};
  open_ = false;
}

std::vector<DlfRun> DlfRunScanner::take_runs() { return std::exchange(done_, {}); }
std::vector<DlfProblem> DlfRunScanner::take_problems() { return std::exchange(problems_, {}); }

std::uint64_t dlf_scan_text(DlfRunScanner& scanner, std::string_view text, std::uint64_t base) {
  return rpt_each_whole_line(text, base,
                             [&](std::string_view line, std::uint64_t at, std::uint64_t next) {
                               scanner.line(line, at, next);
                             });
}
