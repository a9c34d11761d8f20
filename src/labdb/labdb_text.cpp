#include "labdb/labdb_text.h"

#include <cctype>
#include <cstdio>

namespace labdb {

const char kSchemaSql[] = R"sql(
CREATE TABLE IF NOT EXISTS velk_schema (version integer NOT NULL);
CREATE TABLE IF NOT EXISTS stations (
  id bigserial PRIMARY KEY,
  name text NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS files (
  id bigserial PRIMARY KEY,
  station_id bigint NOT NULL REFERENCES stations,
  path text NOT NULL,
  loaded_to bigint NOT NULL DEFAULT 0,
  UNIQUE (station_id, path));
CREATE TABLE IF NOT EXISTS units (
  id bigserial PRIMARY KEY,
  model text NOT NULL,
  serial text NOT NULL,
  UNIQUE (model, serial));
CREATE TABLE IF NOT EXISTS runs (
  id bigserial PRIMARY KEY,
  file_id bigint NOT NULL REFERENCES files,
  byte_offset bigint NOT NULL,
  unit_id bigint NOT NULL REFERENCES units,
  sequence_file text NOT NULL,
  sequence_rev text NOT NULL,
  spec_type text NOT NULL,
  limits_rev text NOT NULL,
  station text NOT NULL,
  station_rev text NOT NULL,
  operator text NOT NULL,
  started text NOT NULL,
  started_at timestamp,
  ended text NOT NULL,
  status text NOT NULL,
  passed boolean NOT NULL,
  raw text NOT NULL,
  UNIQUE (file_id, byte_offset));
CREATE TABLE IF NOT EXISTS tests (
  run_id bigint NOT NULL REFERENCES runs ON DELETE CASCADE,
  ord integer NOT NULL,
  byte_offset bigint NOT NULL,
  name text NOT NULL,
  started text NOT NULL,
  ended text NOT NULL,
  status text NOT NULL,
  revision text NOT NULL,
  passed boolean NOT NULL,
  PRIMARY KEY (run_id, ord));
CREATE TABLE IF NOT EXISTS steps (
  run_id bigint NOT NULL,
  test_ord integer NOT NULL,
  ord integer NOT NULL,
  byte_offset bigint NOT NULL,
  verdict text NOT NULL,
  step text NOT NULL,
  value text NOT NULL,
  unit text NOT NULL,
  low text NOT NULL,
  low_unit text NOT NULL,
  high text NOT NULL,
  high_unit text NOT NULL,
  description text NOT NULL,
  misc text NOT NULL,
  PRIMARY KEY (run_id, test_ord, ord),
  FOREIGN KEY (run_id, test_ord) REFERENCES tests ON DELETE CASCADE);
CREATE INDEX IF NOT EXISTS runs_unit ON runs (unit_id, started_at);
CREATE INDEX IF NOT EXISTS runs_started ON runs (started_at);
CREATE INDEX IF NOT EXISTS units_serial ON units (serial);
CREATE INDEX IF NOT EXISTS tests_name ON tests (name);
)sql";

std::optional<std::string> station_time(std::string_view t) {
  // MM/DD/Y[Y[Y]] HHMMSS
  const std::size_t blank = t.find(' ');
  if (blank == std::string_view::npos || t.size() - blank - 1 != 6) return std::nullopt;
  auto digits = [](std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
  };
  const std::string_view date = t.substr(0, blank), time = t.substr(blank + 1);
  if (date.size() < 7 || date[2] != '/' || date[5] != '/') return std::nullopt;
  const std::string_view mm = date.substr(0, 2), dd = date.substr(3, 2), yy = date.substr(6);
  if (!digits(mm) || !digits(dd) || !digits(yy) || yy.size() > 3 || !digits(time))
    return std::nullopt;
  const int m = std::stoi(std::string(mm)), d = std::stoi(std::string(dd));
  int y = std::stoi(std::string(yy));
  y += yy.size() == 3 ? 1900 : y < 70 ? 2000 : 1900;
  const int h = std::stoi(std::string(time.substr(0, 2)));
  const int mi = std::stoi(std::string(time.substr(2, 2)));
  const int s = std::stoi(std::string(time.substr(4, 2)));
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || h > 23 || mi > 59 || s > 59)
    return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return std::nullopt;
  char out[80];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, s);
  return out;
}

void copy_field(std::string& out, std::string_view v) {
  for (char c : v) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

std::string mask_password(std::string_view c) {
  std::string out(c);
  // URI form: scheme://user:password@host
  if (const std::size_t scheme = out.find("://"); scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t at = out.find('@', start);
    const std::size_t slash = out.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      const std::size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // password=... as a keyword or a URI parameter.
  for (std::size_t p = out.find("password="); p != std::string::npos;
       p = out.find("password=", p + 1)) {
    if (p > 0 && out[p - 1] != ' ' && out[p - 1] != '?' && out[p - 1] != '&') continue;
    const std::size_t v = p + 9;
    std::size_t e = v;
    if (e < out.size() && out[e] == '\'') {
      for (++e; e < out.size() && out[e] != '\''; ++e)
        if (out[e] == '\\') ++e;
      if (e < out.size()) ++e;
    } else {
      while (e < out.size() && out[e] != ' ' && out[e] != '&') ++e;
    }
    out.replace(v, e - v, "***");
  }
  return out;
}

}  // namespace labdb
