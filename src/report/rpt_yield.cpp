/*
 * Sorts the runs by start, then walks their tests once, adding to one line per model and test
 * name. Every attempt raises runs, but a unit counts towards units and a single outcome just once,
 * so the sort decides which attempt that is.
 */
#include "report/rpt_yield.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

std::vector<YieldLine> yield_lines(const std::vector<YieldRun>& runs) {
  struct Key {
    std::string time;  // ISO, or "~" (after every date) when the start is none
    const YieldRun* r;
  };
  std::vector<Key> order;
  for (const YieldRun& r : runs) order.push_back({dlf_iso_time(r.run->sh[9]).value_or("~"), &r});
  std::stable_sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
    return std::tie(a.time, a.r->source, a.r->run->offset) <
           std::tie(b.time, b.r->source, b.r->run->offset);
  });
  std::map<std::pair<std::string, std::string>, YieldLine> lines;
  std::set<std::tuple<std::string, std::string, std::string>> counted;  // model, serial, test
  for (const Key& k : order) {
    const DlfRun& run = *k.r->run;
    const std::vector<std::optional<Outcome>> outcomes = run_outcomes(run, k.r->afl);
    for (std::size_t t = 0; t < run.tests.size(); ++t) {
      const DlfTest& test = run.tests[t];
      YieldLine& line = lines[{run.sh[0], test.name}];
      line.model = run.sh[0];
      line.test = test.name;
      ++line.runs;
      if (!test.passed() && !status_stopped(test.status)) ++line.failures;
      // The order of the two checks matters: a test without an outcome is not entered in counted,
      // so a later run of the unit can still supply one. A unit that gets kFailed and then
      // kPassedAfter adds 2 to runs but 1 to units and failed.
      if (!outcomes[t] || !counted.insert({run.sh[0], run.sh[1], test.name}).second) continue;
      ++line.units;
      switch (*outcomes[t]) {
        case Outcome::kFirstPass:
          ++line.first_pass;
          break;
        case Outcome::kPassedAfter:
          ++line.adjusted;
          break;
        case Outcome::kFailed:
          ++line.failed;
          break;
        case Outcome::kStopped:
          ++line.stopped;
          break;
      }
    }
  }
  std::vector<YieldLine> out;
  for (auto& [key, line] : lines) out.push_back(std::move(line));
  return out;
}
