// The data-log file of a DUT (<serial>.DLF, appended run after run) and its writer.
//
// Records, one per line, fields separated by ';':
//   SH;instrument;serial;seq file;seq rev;spec type;limits rev;station;station rev;user;date
//   TH;test;date     D;<the ten step fields>     TF;status;test rev;date     SF;status;date
// Within a run: SH once (written just before the first TH), TH / D... / TF per started
// test, SF once. Each record is written whole, flushed and synced to the disk before the
// call returns, so a station killed or a power cut leaves only complete lines. Every
// record first checks that the file on the log's path is still the file open; once it is
// not (deleted, moved, replaced), that record and the rest of the run fail with
// "LOG ERROR-> DATA LOG FILE DISAPPEARED".
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "logging/run_record.h"

inline constexpr int kShLineSize = 150;   // the prepared SH line, newline and NUL included
inline constexpr int kLogPathMax = 99;

struct LogWriter {
  std::FILE* log_stream = nullptr;
  bool sh_written = false;
  bool th_written = false;
  char sh_pending[kShLineSize] = {};
  char current_test[80] = {};
  char log_dir[16] = "/orbvelk/";
  // Called when a sequence footer ends the run (the runner clears its per-test results).
  void (*run_end_hook)() = nullptr;
  // Called by Logd with the body of every step it wrote (the runner keeps the failed
  // ones for the operator's screen). It never changes what is written.
  void (*step_hook)(const char* body) = nullptr;
};

LogWriter& log_writer();
// Closes an open data log and returns the writer to idle (keeps log_dir and the hook).
void log_writer_reset();

// The data-log directory becomes the root of the given drive ("d:/") instead of
// "/orbvelk/" (the program's optional first argument).
void log_set_drive(char drive);
void log_set_run_end_hook(void (*hook)());
void log_set_step_hook(void (*hook)(const char* body));

// Stores the second word of a "$Revision: x.y $" text as the test revision. -1 with error
// number 27 when the text is empty.
[[nodiscard]] int16_t data_header(const char* revision);

// Checks the run identity, reads the limits-file revision, opens the data log and prepares
// the SH line and the printer banner; writes nothing. -1 with the reason as the current
// error (a missing identity field, no limits revision, the file cannot be opened).
[[nodiscard]] int16_t Logsh();
// Writes the pending SH line (first test of the run) and a TH record. -1 with "LOG ERROR->
// CAN'T WRITE TO DATA LOG FILE"; the test counts as started even then.
[[nodiscard]] int16_t Logth(const char* test);
// logdata with the tag "D"; a failure is also shown to the operator (system_error).
[[nodiscard]] int16_t Logd(const char* step);
// Validates a step text and writes "<tag>;<text>". -1 with the validation text (nothing
// written) or "LOG ERROR-> CAN'T WRITE TO DATA LOG FILE".
[[nodiscard]] int16_t logdata(const char* step, const char* tag);
// Writes the TF record of a started test. 0 and nothing written when no test is open.
// -1 with "LOG ERROR-> NO TEST REVISION NUMBER" or the write error; the test is closed
// either way.
[[nodiscard]] int16_t Logtf(int code);
// Writes the SF record and closes the data log; a test still open is closed with it
// (no TF is written for it). 0 and nothing written when no SH is in the file. -1 with "LOG ERROR-> DATA LOG FILE DISAPPEARED" (no SF written) or the write
// error; the file is closed either way.
[[nodiscard]] int16_t Logsf(int code);

// Opens the data log for the current serial number and stores its path in log_path.
// -1 with "LOG ERROR-> CAN'T OPEN LOG FILE", also for a serial number that could name a
// file outside the log directory or break the record (see serial_is_safe).
[[nodiscard]] int16_t log_open();
// False for a serial number holding '/', '\', "..", ';' or a control character.
bool serial_is_safe(const char* serial);
