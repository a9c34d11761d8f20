// The pure parts of the lab database: the schema, the station's date text as a time
// stamp, COPY's text escaping, and masking a password out of a connection text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace labdb {

// The schema version this build reads and writes.
inline constexpr int kSchemaVersion = 1;
// The statements that create the schema (idempotent: CREATE ... IF NOT EXISTS).
extern const char kSchemaSql[];

// "MM/DD/YY HHMMSS" as the station writes it, as "YYYY-MM-DD HH:MM:SS"; a two-digit year
// below 70 is 20YY, else 19YY, and a three-digit year counts from 1900 (as older stations
// wrote it from 2000 on). nullopt for a text that is not such a date.
std::optional<std::string> station_time(std::string_view text);

// A value as a field of COPY's text format (backslash, tab, CR and LF escaped).
void copy_field(std::string& out, std::string_view v);

// The connection text with any password replaced by "***": the URI form
// (postgresql://user:secret@host/db, ?password=secret) and the keyword form
// (password=secret). Everything else is kept.
std::string mask_password(std::string_view conninfo);

}  // namespace labdb
