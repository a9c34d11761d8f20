// The run's texts for the operator: failed steps, the run line and the summary.
#include "exec/run_report.h"

#include <algorithm>
#include <cstdio>

#include "ui/current_error.h"

namespace {

// Turns run records into the operator's texts and reads failed steps out of logged step texts.
// failed_step_of produces the FailedStep that failed_step_lines formats, both for an error message
// through failure_detail_lines and for the summary through summary_lines, whose output pages_of
// splits. expected_times reduces past durations to one figure per test, time_left adds those up
// for the tests to come, and run_line_text prints the result. The functions keep no state and read
// no clock, so times and records come in as arguments.
constexpr size_t kLineMax = kErrorTextWidth;
constexpr size_t kStepsShown = 3;

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string with_unit(const std::string& value, const std::string& unit) {
  return unit.empty() ? value : value + " " + unit;
}

std::string cut(std::string s) {
  if (s.size() > kLineMax) s.resize(kLineMax);
  return s;
}

std::string more_steps(size_t n) {
  return "AND " + std::to_string(n) + " MORE FAILED STEP" + (n == 1 ? "" : "S");
}

}  // namespace

std::optional<FailedStep> failed_step_of(const char* body) {
  if (!body) return std::nullopt;
  std::vector<std::string> f;
  std::string cur;
  for (const char* p = body; *p; ++p) {
    // Only the first nine semicolons separate fields. Whatever follows goes into a tenth field
    // with its semicolons kept, so free text at the end can't shift the fields before it.
    if (*p == ';' && f.size() < 9) {
      f.push_back(trimmed(cur));
      cur.clear();
    } else {
      cur += *p;
    }
  }
  f.push_back(trimmed(cur));
  // Nine fields are enough, as the tenth is not used. The verdict was trimmed like the others, so
  // blanks around the F don't matter.
  if (f.size() < 9 || f[0] != "F") return std::nullopt;
  return FailedStep{f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
}

std::vector<std::string> failed_step_lines(const FailedStep& s, const std::string& indent) {
  std::string first = indent + "STEP " + s.number;
  if (!s.description.empty()) first += ": " + s.description;
  std::string second = indent + "VALUE " + with_unit(s.value, s.unit);
  // A limit counts as absent when its value is empty, whatever its unit holds; with neither limit
  // the line ends after the value.
  if (!s.low.empty() && !s.high.empty())
    second += ", LIMITS " + with_unit(s.low, s.low_unit) + " TO " + with_unit(s.high, s.high_unit);
  else if (!s.low.empty())
    second += ", LOW LIMIT " + with_unit(s.low, s.low_unit);
  else if (!s.high.empty())
    second += ", HIGH LIMIT " + with_unit(s.high, s.high_unit);
  return {cut(first), cut(second)};
}

std::vector<std::string> failure_detail_lines(const std::vector<FailedStep>& steps) {
  std::vector<std::string> out;
  if (steps.empty()) return out;
  // Under the error's two lines on rows 4 and 5 the error's band ends at row 9: a blank,
  // the first failed step's two lines and the count of the others fit there.
  const size_t shown = 1;
  out.emplace_back("");
  for (size_t i = 0; i < shown; ++i)
    for (std::string& l : failed_step_lines(steps[i], "")) out.push_back(std::move(l));
  // Three failed steps give four lines: the blank, the two lines of the first step and "AND 2 MORE
  // FAILED STEPS".
  if (steps.size() > shown) out.push_back(more_steps(steps.size() - shown));
  return out;
}

std::string hms(long seconds) {
  // A negative time, as after a clock set back, is shown as 0:00:00.
  if (seconds < 0) seconds = 0;
  char text[32];
  // 754 s gives 754 / 3600 = 0 hours, 754 / 60 % 60 = 12 minutes and 754 % 60 = 34 seconds, so
  // 0:12:34. Hours are neither padded nor wrapped at 24.
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

std::string summary_heading(const std::vector<TestRun>& runs, long seconds) {
  int passed = 0, failed = 0, cut_off = 0;
  for (const TestRun& r : runs) {
    // finished is tested first because an interrupted run still holds the default result 0 and
    // would otherwise count as passed. Of the finished runs only -1 is a failure; a result of 2
    // counts as passed.
    if (!r.finished)
      ++cut_off;
    else if (r.result == -1)
      ++failed;
    else
      ++passed;
  }
  std::string text = std::to_string(runs.size()) +
                     (runs.size() == 1 ? " TEST RUN: " : " TESTS RUN: ") + std::to_string(passed) +
                     " PASSED, " + std::to_string(failed) + " FAILED";
  if (cut_off) text += ", " + std::to_string(cut_off) + " INTERRUPTED";
  return text + ", " + hms(seconds);
}

std::vector<std::string> summary_lines(const std::vector<TestRun>& runs) {
  std::vector<std::string> out;
  for (const TestRun& r : runs) {
    const char* verdict = !r.finished ? "INTERRUPTED" : r.result == -1 ? "FAILED" : "PASSED";
    char line[128];
    // The name is padded and cut to 24 characters so that the verdict and time columns line up.
    std::snprintf(line, sizeof line, "%3d %-24.24s %-11s %8s", r.number, r.name.c_str(), verdict,
                  hms(r.seconds).c_str());
    out.emplace_back(line);
    for (size_t i = 0; i < r.failed.size() && i < kStepsShown; ++i)
      for (std::string& l : failed_step_lines(r.failed[i], "      ")) out.push_back(std::move(l));
    if (r.failed.size() > kStepsShown)
      out.push_back("      " + more_steps(r.failed.size() - kStepsShown));
  }
  return out;
}

std::vector<std::vector<std::string>> pages_of(const std::vector<std::string>& lines, int rows) {
  std::vector<std::vector<std::string>> pages;
  // rows is the loop's step and must be above 0. The last page takes what is left: 23 lines at 11
  // rows give 11, 11 and 1. No lines give no pages.
  for (size_t i = 0; i < lines.size(); i += static_cast<size_t>(rows))
    pages.emplace_back(
        lines.begin() + static_cast<long>(i),
        lines.begin() + static_cast<long>(std::min(lines.size(), i + static_cast<size_t>(rows))));
  return pages;
}

std::string run_line_text(const ListPosition& pos, long elapsed, std::optional<TimeLeft> left) {
  std::string text = "TEST " + std::to_string(pos.at) + " OF " + std::to_string(pos.of);
  if (pos.endless) text += ", PASS " + std::to_string(pos.pass);
  text += "   ELAPSED " + hms(elapsed);
  if (left)
    text +=
        std::string(left->at_least ? "   AT LEAST " : "   ABOUT ") + hms(left->seconds) + " LEFT";
  return text;
}

std::optional<TimeLeft> time_left(const std::vector<std::string>& to_come, long in_test,
                                  const std::map<std::string, long>& expected) {
  TimeLeft left;
  bool any = false;
  for (size_t i = 0; i < to_come.size(); ++i) {
    auto it = expected.find(to_come[i]);
    if (it == expected.end()) {
      // A test without an expected time adds nothing to the sum, which makes the total a lower
      // bound.
      left.at_least = true;
      continue;
    }
    any = true;
    // Only the first entry is the running test, so only it is reduced by the time already spent. A
    // test expected to take 100 s leaves 60 after 40 s, and 0 rather than -400 after 500 s.
    left.seconds += i == 0 ? std::max(0L, it->second - in_test) : it->second;
  }
  // Without a single known time the sum of 0 would read as nearly done, so there is no estimate at
  // all.
  if (!any) return std::nullopt;
  return left;
}

std::map<std::string, long> expected_times(const std::map<std::string, std::vector<int>>& d) {
  std::map<std::string, long> out;
  for (const auto& [name, runs] : d) {
    if (runs.empty()) continue;
    std::vector<int> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    // For an even number of runs this picks the upper of the two middle values: 100 and 200 give
    // 200. A single very long run hardly moves the estimate, as it would an average.
    out[name] = sorted[sorted.size() / 2];
  }
  return out;
}
