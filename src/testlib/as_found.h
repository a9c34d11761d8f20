// As found and as left: what an adjusting procedure measured of a quantity before its
// first adjustment, and what it left, written to the as-found log beside the data log
// (logging/asfound_log.h). The step text is the one the procedure gives Logd (ten
// fields: verdict, step number, value, unit, low, unit, high, unit, name, extra); a
// quantity is known by its step number and name. Nothing here ever fails a test: a write
// that fails is shown to the operator as the data log's failures are, the current error
// is put back, and the test goes on (the data log stays the record of truth).
#pragma once

// Records step as the quantity's as-found unless the running test recorded one for it
// already (a procedure that measures again after each adjustment calls it every time).
// True when this call recorded it: the first measurement, before any adjustment.
bool as_found(const char* step);
bool as_foundf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Records step as the quantity's as-left; adjusted: an adjustment was made since its
// as-found (else the values are the as-found ones again).
void as_left(const char* step, bool adjusted);
void as_leftf(bool adjusted, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The quantity's as-left with its as-found's own text and "N": the test judged it and
// left it alone. Nothing when the running test has no as-found for it.
void as_left_unchanged(const char* step);
