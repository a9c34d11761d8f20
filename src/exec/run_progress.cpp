// The runner's progress record and what it shows: the run line, the failed steps of a
// failure's message, and the sequence's summary.
#include "exec/run_progress.h"

#include <algorithm>
#include <vector>

#include "exec/exec_state.h"
#include "exec/run_report.h"
#include "logging/datalog.h"
#include "logging/log_history.h"
#include "logging/run_record.h"
#include "platform/host.h"
#include "ui/errors.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Keeps exec_state().report in step with the runner and turns it into screen text.
// run_sequence_begin empties the record, run_list_begin opens a list in it, and run_test_begin
// adds a run that run_test_end or run_test_interrupted closes; run_list_end then writes the tally.
// While a run is open, which in_test tells, the step hook files failed steps under it.
// run_line_now, show_test_error and run_summary_show only read the record and take most of their
// wording from the functions of run_report.h.
constexpr int kBodyRows = 11;
constexpr int kEndSummary = 'Q';  // F3 on a summary of several pages

int64_t now_ms() {
  return plat::host().clock().now_ms();
}
// The fraction is dropped, so 1999 ms counts as 1 s.
long seconds_since(int64_t ms) {
  return static_cast<long>((now_ms() - ms) / 1000);
}

// With no current sequence, or a number outside 1 to test_count, the name is empty, so tests is
// not read out of bounds.
const char* test_name(int number) {
  const ExecState& e = exec_state();
  if (!e.cur_seq || number < 1 || number > e.cur_seq->test_count) return "";
  return e.cur_seq->tests[number - 1].name;
}

// in_test has to be checked as well as runs: after a test ends, runs.back() is still that test,
// and a step logged between tests would be filed under it.
void step_seen(const char* body) {
  RunReport& r = exec_state().report;
  if (!r.in_test || r.runs.empty()) return;
  if (auto step = failed_step_of(body)) r.runs.back().failed.push_back(std::move(*step));
}

int list_length() {
  int n = 0;
  for (const TestNode* t = exec_state().test_list; t; t = t->next) ++n;
  return n;
}

}  // namespace

void run_progress_install() {
  progress_run_source(&run_line_now);
  log_set_step_hook(&step_seen);
}

void run_sequence_begin() {
  exec_state().report = RunReport{};
}

void run_list_begin() {
  RunReport& r = exec_state().report;
  r.list_start_ms = now_ms();
  // Runs of earlier lists stay in the record for the summary, so this index marks where
  // run_list_end starts counting.
  r.list_first_run = r.runs.size();
  r.pass = 1;
  r.list_done.clear();
  const LogText& model = log_ident().instrument;
  r.expected = expected_times(log_test_durations(model ? model->c_str() : nullptr));
}

void run_test_begin(int number, const char* name) {
  RunReport& r = exec_state().report;
  r.test_start_ms = now_ms();
  // A negative start means no test has begun yet. Later tests leave it alone, so the summary's
  // time spans all lists of the sequence.
  if (r.first_start_ms < 0) r.first_start_ms = r.test_start_ms;
  TestRun run;
  run.number = number;
  run.name = name ? name : "";
  r.runs.push_back(std::move(run));
  r.in_test = true;
  progress_phase_end();
}

void run_test_end(int16_t result) {
  RunReport& r = exec_state().report;
  progress_phase_end();
  // After run_test_interrupted no run is open, so a late call here leaves the kept time and the
  // unfinished mark untouched.
  if (!r.in_test) return;
  r.in_test = false;
  r.last_end_ms = now_ms();
  r.runs.back().finished = true;
  r.runs.back().result = result;
  r.runs.back().seconds = seconds_since(r.test_start_ms);
}

void run_test_interrupted() {
  RunReport& r = exec_state().report;
  progress_phase_end();
  if (!r.in_test) return;
  r.in_test = false;
  r.last_end_ms = now_ms();
  r.runs.back().seconds = seconds_since(r.test_start_ms);
}

void run_pass_begin() {
  ++exec_state().report.pass;
}

void run_list_end(bool aborted) {
  RunReport& r = exec_state().report;
  r.aborted = aborted;
  int run = 0, failed = 0;
  for (size_t i = r.list_first_run; i < r.runs.size(); ++i) {
    ++run;
    // An interrupted run is counted as run but not as failed.
    if (r.runs[i].finished && r.runs[i].result == -1) ++failed;
  }
  r.list_done = std::string(aborted ? "LIST ABORTED: " : "LIST DONE: ") + std::to_string(run) +
                (run == 1 ? " TEST RUN, " : " TESTS RUN, ") + std::to_string(failed) + " FAILED, " +
                hms(seconds_since(r.list_start_ms));
}

std::string run_line_now() {
  const ExecState& e = exec_state();
  const RunReport& r = e.report;
  if (e.state == ST_TESTS) return r.list_done;
  if (e.state != ST_RUN || !e.cur_test || !e.test_list) return "";
  const int n = list_length();
  int k = 0;
  for (const TestNode* t = e.test_list; t && t != e.cur_test; t = t->next) ++k;
  ListPosition pos;
  pos.endless = e.loop_spec.count < 0;
  pos.pass = r.pass;
  // A count of 0 is treated as a single pass.
  const int passes = pos.endless ? 1 : std::max<int>(1, e.loop_spec.count);
  pos.of = n * passes;
  // In a list of 2 tests run twice, the first test of pass 2 is (2 - 1) * 2 + 0 + 1 = 3, shown as
  // 3 of 4.
  pos.at = pos.endless ? k + 1 : (r.pass - 1) * n + k + 1;
  std::optional<TimeLeft> left;
  if (!pos.endless) {
    // The rest of this pass, then each pass still to come as a whole (a loop count can
    // be large, and this runs at every refresh).
    std::vector<std::string> rest, whole;
    for (const TestNode* t = e.cur_test; t; t = t->next) rest.emplace_back(test_name(t->number));
    for (const TestNode* t = e.test_list; t; t = t->next) whole.emplace_back(test_name(t->number));
    const long in_test = r.in_test ? seconds_since(r.test_start_ms) : 0;
    left = time_left(rest, in_test, r.expected);
    const long more = passes - r.pass;
    // One pass is estimated once and multiplied. With T1 at 60 s, T2 at 30 s and 10 s spent in T1
    // on pass 1 of 2, the rest is 50 + 30 and the coming pass adds 90, giving 170 s.
    if (const auto pass_time = more > 0 ? time_left(whole, 0, r.expected) : std::nullopt) {
      // None of the tests left in this pass has an expected time, but the list as a whole does, so
      // the sum starts from 0 as a lower bound.
      if (!left) left = TimeLeft{0, true};
      left->seconds += more * pass_time->seconds;
      left->at_least = left->at_least || pass_time->at_least;
    }
  }
  return run_line_text(pos, seconds_since(r.list_start_ms), left);
}

void show_test_error(const char* header) {
  const RunReport& r = exec_state().report;
  std::vector<std::string> detail;
  if (!r.runs.empty()) detail = failure_detail_lines(r.runs.back().failed);
  std::vector<const char*> lines;
  // The pointers refer into detail, which must stay unchanged until show_error_detail returns; the
  // null pointer ends the list.
  for (const std::string& l : detail) lines.push_back(l.c_str());
  lines.push_back(nullptr);
  show_error_detail(header, lines.data());
}

void run_summary_show() {
  const RunReport& r = exec_state().report;
  if (r.runs.empty()) return;
  // Both times start at -1, so a record without a valid start and end shows a duration of 0.
  const long took = r.last_end_ms >= r.first_start_ms && r.first_start_ms >= 0
                        ? static_cast<long>((r.last_end_ms - r.first_start_ms) / 1000)
                        : 0;
  const std::string heading = summary_heading(r.runs, took);
  // 30 lines make pages of 11, 11 and 8. A page break can fall between a test and its failed
  // steps.
  const auto pages = pages_of(summary_lines(r.runs), kBodyRows);
  // Of several pages the operator may skip the rest with F3.
  if (pages.size() > 1) fkey_set(3, "  END", "SUMMARY", "Q");
  for (size_t p = 0; p < pages.size(); ++p) {
    std::string line2 = heading;
    if (pages.size() > 1)
      line2 += "   PAGE " + std::to_string(p + 1) + " OF " + std::to_string(pages.size());
    title_set("SEQUENCE SUMMARY", line2.c_str());
    std::vector<const char*> lines;
    for (const std::string& l : pages[p]) lines.push_back(l.c_str());
    lines.push_back(nullptr);
    if (wait_return_or(lines.data(), pages.size() > 1 ? kEndSummary : -1) == kEndSummary) break;
  }
  if (pages.size() > 1) fkey_clear(3);
  title_body_clear();
}
