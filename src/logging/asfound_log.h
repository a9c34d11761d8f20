// The as-found log beside each data log (<serial>.AFL next to <serial>.DLF): for every run
// its header and the reference standards used, and for every adjusting test what each
// adjusted quantity measured before the first adjustment and what was left.
//
// Records, one per line, fields separated by ';' (a ';' or a control character inside a
// field is written as '?'):
//   RH;<sh offset>;<sh date>;<station name>;<software version>
//   SU;<sh offset>;<kind>;<make>;<model>;<serial>;<due>;<identity>;<state>
//   AF;<th offset>;<test>;<the ten step fields of a D record>
//   AL;<th offset>;<test>;<A|N>;<the ten step fields>
// The offsets are the byte offsets in the data log of the run's SH line and the test's TH
// line. Durability as the data log: each record whole in one write, flushed and synced
// before the call returns; a file whose last line has no line end (a station killed
// mid-write) is cut back to its last whole record when it is opened. A failure is shown
// to the operator (system_error, the current error put back afterwards) and never fails
// the caller: the data log stays the record of truth.
#pragma once

#include <cstdint>
#include <string>

// Called by the data-log writer once the SH line is written at offset sh_offset (its
// date field sh_date): opens the AFL beside the data log open on fd and writes RH and
// one SU per standard.
void afl_run_begin(int dlf_fd, long sh_offset, const char* sh_date);
// Called once a TH line is written at th_offset for test.
void afl_test_begin(long th_offset, const char* test);
// Called when the run ends (the SF written, or the data log closed): closes the AFL.
void afl_run_end();

// Writes an AF record (adjusted 0) or an AL record (adjusted 'A' or 'N') of the running
// test with the step text's ten fields. Nothing when no test of a run is open. 0, or -1
// with the reason as the current error (nothing shown: see afl_show_failure).
[[nodiscard]] int16_t afl_step(const char* step, char adjusted);

// The AFL's path for a data log's host path: its ".DLF" (any case) becomes ".AFL" (same
// case), else ".AFL" is added.
std::string afl_path_for(const std::string& dlf_path);
// The field written for a text: ';' and control characters become '?'.
std::string afl_field(const std::string& text);
// Cuts the open file back to the end of its last whole line (nothing when it ends with a
// line end or is empty). False when it cannot.
bool afl_cut_torn_tail(int fd);

// The TH offset of the test open in the run (-1 when none).
long afl_test_offset();

// For tests: the AFL's host path of the current run (empty when none is open).
const std::string& afl_open_path();
