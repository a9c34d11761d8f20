// The runner's side of the run line, the failure message's steps and the summary: it
// fills ExecState::report as tests run and hands the texts to the screen.
#pragma once

#include <cstdint>
#include <string>

// Installs the run line's source and the data log's step hook (start-up).
void run_progress_install();
// A new sequence (run mode chosen): nothing run yet.
void run_sequence_begin();
// A list was built: its clock starts, and the expected times come from the model's logs.
void run_list_begin();
// Test number (1-based) named name begins; ends with result r.
void run_test_begin(int number, const char* name);
void run_test_end(int16_t r);
// A break (F1) left the running test: its time so far is kept, the run stays unfinished,
// and no later step is filed under it.
void run_test_interrupted();
// Another pass through the list begins.
void run_pass_begin();
// The list ended, aborted or not: its tally stays on the run line at the list entry.
void run_list_end(bool aborted);
// The run line now: position, elapsed time and estimate while a list runs; the last
// list's tally at the list entry; else empty.
std::string run_line_now();
// show_error under header with the running test's failed steps added.
void show_test_error(const char* header);
// The summary of the sequence's tests, page by page until carriage return; nothing
// when no test ran.
void run_summary_show();
