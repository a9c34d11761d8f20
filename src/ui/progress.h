// Where the run stands, on the two rules the fixed layout leaves without text: the rule
// under the status area (row 5) carries the running list's position and times, the rule
// above the function-key strip (row 20) shows a long automatic phase at work. Each is a
// plain rule again when there is nothing to say, so no fixed text moves.
#pragma once

#include <functional>
#include <string>

// The text of row 5, asked for at every refresh so the elapsed time it holds is current
// whenever the screen changes (and once a second while the operator is waited for on
// the real clock). An empty function, or an empty text, leaves the rule.
void progress_run_source(std::function<std::string()> source);

// One call per round of a long automatic phase: "WORKING: <what> <done> OF <total>" on
// row 20 at once (total 0: no count, a turning mark instead). The line goes when the
// station next waits for the operator, or with progress_phase_end.
void progress_phase(const char* what, int done = 0, int total = 0);
// progress_phase of a formatted text, without a count.
void progress_phasef(const char* format, ...) __attribute__((format(printf, 1, 2)));
void progress_phase_end();

// A rule of 78 '-' with text set into it ("-- text ------"); text longer than the rule
// allows is cut. Empty text: the plain rule.
std::string progress_rule(const std::string& text);

// For the screen's refresh and the key wait: paint row 5 from the source (area.cpp), and
// show the screen again as it is (the once-a-second tick).
void progress_paint_run_line();
void progress_tick();
