// Limits files (<model>.EIS) and spec-number files (<model>.NUM), their caches, and the
// revision of the limits file from its "$Header: " line.
//
// A limits line is "<spec number> <cal lo> <cal hi> <qc lo> <qc hi> <audit lo> <audit hi>";
// a spec-number line is "<key> <spec number>...". '#' starts a comment line; lines that do
// not parse are skipped. Both files are read once per DUT model and kept in memory.
#pragma once

#include <cstdint>

inline constexpr int kSpecSlot = 20;  // a spec number of up to 19 characters

// A spec number with its limit pairs by spec type.
struct SpecRecord {
  char spec[kSpecSlot] = {};
  float cal_lo = 0, cal_hi = 0;
  float qc_lo = 0, qc_hi = 0;
  float audit_lo = 0, audit_hi = 0;
};

// The low and high limit of a spec number in <base>.EIS for a spec type whose first
// letter is C, Q or A (either case). -1 with the text "EIS ERROR-> NO <base>.EIS IN <the
// places looked in>" or "EIS ERROR-> <path>: <what is wrong>" (file cannot be read, see
// read_failure_text), or error number 97 (out of memory), 98 (spec number not found) or
// 99 (other spec type letter).
[[nodiscard]] int16_t eis_limits(const char* base, const char* spec, const char* type, float& lo,
                   float& hi);
// Fills lo/hi of all three pairs of a record by its spec number; -1 as eis_limits.
[[nodiscard]] int16_t eis_record(const char* base, SpecRecord& record);

// The spec numbers listed under a key in <instrument>.NUM, each cut to 19 characters,
// into consecutive slots; the slots after the last value are emptied and value_count (if
// given) receives the number stored. -1 with the texts of eis_limits for the file, error
// number 97 or 96 (key not found),
// or with "EIS ERROR-> TOO MANY SPEC NUMBERS FOR TESTNAME" when the key lists more values
// than there are slots (nothing stored).
[[nodiscard]] int16_t num_list(const char* key, char (*slots)[kSpecSlot], int slot_count,
                 int* value_count = nullptr);
// The same into the spec-number fields of records.
[[nodiscard]] int16_t num_list(const char* key, SpecRecord* records, int record_count,
                 int* value_count = nullptr);

// Sets eis_rev of the run identity from <instrument>.EIS. -1 with "LOG ERROR-> CAN'T FIND
// EIS RCS REVISION NUMBER" when the file has no revision header, or "LOG ERROR-> NO
// <instrument>.EIS IN <places>" / "LOG ERROR-> <path>: <what is wrong>" when it cannot be
// read (read_failure_text).
[[nodiscard]] int16_t get_rcs();
// The revision word of a "$Header: <path> <rev> ..." line, or nullptr. Static buffer.
const char* rcs_revision(const char* line);

// Empty the caches; the next lookup loads the file again.
void eis_free();
void num_free();
