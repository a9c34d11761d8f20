// The pure parts of the lab database: the schema and its upgrade, the station's date text
// as a time stamp, the log's bytes as database text, COPY's text escaping, a loaded
// prefix's fingerprint, and masking a password out of a connection text or a message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace labdb {

// The schema version this build reads and writes.
inline constexpr int kSchemaVersion = 3;
// The statements that create the schema (idempotent: CREATE ... IF NOT EXISTS).
extern const char kSchemaSql[];
// The statements that bring a version 1 database to version 2, and a version 2 one to
// version 3, in place (run in the same transaction as kSchemaSql, after it; nothing is
// dropped). Version 3 adds the as-found log's tables and columns, takes the tests'
// outcomes again by today's rule, and counts the weekly summary (model_weeks, test_weeks)
// from what is loaded.
extern const char kUpgrade1To2Sql[];
extern const char kUpgrade2To3Sql[];

// The queries of a model's weekly yield, answered from the weekly summary the loader keeps
// (model_weeks: the runs of each model by the week their start falls in; test_weeks: each
// test's first attempts in a run by model, week and outcome).
// kLatestWeekSql ($1 model): the week of the model's latest run, YYYY-MM-DD, NULL for none.
extern const char kLatestWeekSql[];
// kWeekYieldSql ($1 model, $2 test or '' for all, $3 weeks, $4 the latest week): rows
// ('w', week, first_pass, passed_after, failed, stopped) for every week of the window from
// its first with runs, then ('t', test, the same counts) for each test, by name.
extern const char kWeekYieldSql[];
// A unit's history: its ids by serial number ($1), then by unit id ($1) its runs newest
// first (id, start, station, source, operator, status, passed, complete) and their tests
// (run id, name, status, passed) in order.
extern const char kUnitBySerialSql[];
extern const char kUnitRunsSql[];
extern const char kUnitTestsSql[];

// "MM/DD/YY HHMMSS" as the station writes it, as "YYYY-MM-DD HH:MM:SS"; a two-digit year
// below 70 is 20YY, else 19YY, and a three-digit year counts from 1900 (as older stations
// wrote it from 2000 on). nullopt for a text that is not such a date.
std::optional<std::string> station_time(std::string_view text);

// A data log's bytes as a database text (the server keeps UTF-8): valid UTF-8 stays as it
// is; a byte that is not part of a valid UTF-8 sequence, and NUL, become the four
// characters "\xHH" (lower-case hex). The exact bytes are kept apart (runs.raw_bytes).
std::string db_text(std::string_view bytes);
// True when db_text would change the bytes.
bool needs_escape(std::string_view bytes);

// What the attempts at one test within one run came to, kept on the first attempt (the
// later ones are re-runs of it), by attempts_outcome (report/rpt_afl.h) without as-found
// records: "first_pass" (an attempt passed with no failed one before it), "passed_after"
// (passed after a failed attempt: a re-run after an adjustment or a repair), "stopped"
// (none passed, the last stopped by the operator), "failed". statuses: the attempts' TF
// statuses in order ("" for one without its footer).
std::string test_outcome(const std::vector<std::string>& statuses);

// A step's value or limit as a number: optional blanks, a sign, digits with an optional
// point (".5" and "5." too), an optional exponent; nothing else (no "inf", no hex, no
// unit). nullopt for anything else and for a value too large for a double.
std::optional<double> step_number(std::string_view text);

// The fingerprint of a loaded prefix: a 64-bit FNV-1a hash over its bytes, continued
// chunk by chunk (start from kFingerprintStart), as 16 lower-case hex digits.
inline constexpr std::uint64_t kFingerprintStart = 14695981039346656037ull;
std::uint64_t fingerprint_add(std::uint64_t h, std::string_view bytes);
std::string fingerprint_text(std::uint64_t h);

// A value as a field of COPY's text format (backslash, tab, CR and LF escaped).
void copy_field(std::string& out, std::string_view v);
// A data log's bytes as a COPY field of database text: copy_field(db_text(bytes)), without
// the copy when the bytes are UTF-8 already.
void copy_text(std::string& out, std::string_view bytes);

// The connection text with any password replaced by "***": the URI form
// (postgresql://user:secret@host/db, ?password=secret) and the keyword form
// (password=secret). Everything else is kept.
std::string mask_password(std::string_view conninfo);
// A message that may quote the connection text or a piece of it (libpq quotes a malformed
// URI whole, or only its bad percent-encoded token): every password of `conninfo`, as
// written and percent-decoded, is replaced by "***" wherever it occurs, and a quoted URI's
// password is masked as mask_password does.
std::string mask_message(std::string_view message, std::string_view conninfo);

}  // namespace labdb
