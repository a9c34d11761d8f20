// The report program's state: its options, the page it is printing and the one sequence it
// holds between an SH line and its SF line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report/rpt_out.h"

struct RptOptions {
  bool show_passed = true;
  bool show_failed = true;
  bool wide_fp = false;
  std::string date_filter;  // empty: every date
};

// Room for a test's status: the station writes statuses of up to 120 characters.
constexpr std::size_t kRptStatusSize = 121;

// A stored D line: a span of RptSequence::step_text.
struct RptStep {
  std::size_t offset;
  std::size_t length;
};

struct RptTest {
  std::string name;
  std::string start;
  std::string end;     // empty until the TF line
  std::string status;  // empty until the TF line; at most kRptStatusSize - 1 characters
  std::size_t first_step = 0;  // index into RptSequence::steps
  std::size_t step_count = 0;  // steps kept for printing
  bool has_steps = false;      // a D line was read, whether kept or not
};

// One sequence being read. Its memory is kept for the next one, so the program's size follows
// the largest sequence of the input, never the input.
struct RptSequence {
  bool open = false;      // an SH line was read and its SF line not yet
  bool skipping = false;  // the SH date is not the wanted one: pass over to its SF
  std::string instrument;
  std::string serial;
  std::string name;
  std::string station;
  std::string user;
  std::string start;
  std::string status;
  std::string end;
  std::vector<RptTest> tests;
  std::vector<RptStep> steps;
  std::string step_text;

  void clear_tests() {
    tests.clear();
    steps.clear();
    step_text.clear();
  }
};

struct RptPage {
  int lines = 0;         // lines counted on the current page
  bool started = false;  // a page has been begun (the first one gets no form feed)
};

struct RptState {
  RptOptions options;
  RptPage page;
  RptSequence seq;
  RptOut out;
};

// The one state of the program. Its output starts detached (collected, for tests).
RptState& rpt_state();
// Back to the start-up state with a fresh, detached output.
void rpt_reset();
