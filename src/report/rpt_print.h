// The report layout: pages of 63 counted lines separated by form feeds, the sequence and test
// header blocks, the step columns in the normal and the wide layout, the pass/fail filters.
// Everything prints to rpt_state().out.
#pragma once

#include <string_view>

#include "report/rpt_state.h"

constexpr int kRptPageLines = 63;

// True for the statuses that count as passed, "1:PASS" and "PASS"; anything else has failed.
bool status_passed(std::string_view status);
// True when a stored D line's verdict begins with P.
bool step_passed(std::string_view d_line);

// Starts a page: a form feed unless it is the first, then two empty lines.
void new_page();
// Starts a page unless n more lines fit on this one. Every line is printed after a page_need
// that covers it, so no page holds more than kRptPageLines lines.
void page_need(int n);
// Counts n printed lines.
void page_add(int n);

// Prints the sequence held in rpt_state().seq, through the filters of rpt_state().options.
void print_sequence();
void print_seq_head();
void print_test_head(const RptTest& test);
void print_step_head();
// Prints one D line, unless the filters leave it out.
void print_step(std::string_view d_line);
// Lays a D line out as its report line (kRptStepLine characters, line end included) at dst.
void format_step(std::string_view d_line, bool wide_fp, char* dst);
