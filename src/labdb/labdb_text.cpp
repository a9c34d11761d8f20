#include "labdb/labdb_text.h"

#include "report/rpt_afl.h"
#include "report/rpt_rows.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace labdb {

const char kSchemaSql[] = R"sql(
CREATE TABLE IF NOT EXISTS velk_schema (version integer NOT NULL);
CREATE TABLE IF NOT EXISTS stations (
  id bigserial PRIMARY KEY,
  name text NOT NULL UNIQUE,
  synced_at timestamp with time zone);
CREATE TABLE IF NOT EXISTS files (
  id bigserial PRIMARY KEY,
  station_id bigint NOT NULL REFERENCES stations,
  path text NOT NULL,
  loaded_to bigint NOT NULL DEFAULT 0,
  fingerprint text,
  afl_loaded_to bigint NOT NULL DEFAULT 0,
  loaded_at timestamp with time zone,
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
  ended_at timestamp,
  status text NOT NULL,
  passed boolean NOT NULL,
  complete boolean NOT NULL DEFAULT true,
  raw text NOT NULL,
  raw_bytes bytea NOT NULL,
  station_name text,
  software text,
  UNIQUE (file_id, byte_offset));
CREATE TABLE IF NOT EXISTS tests (
  run_id bigint NOT NULL REFERENCES runs ON DELETE CASCADE,
  ord integer NOT NULL,
  byte_offset bigint NOT NULL,
  name text NOT NULL,
  started text NOT NULL,
  started_at timestamp,
  ended text NOT NULL,
  ended_at timestamp,
  status text NOT NULL,
  revision text NOT NULL,
  passed boolean NOT NULL,
  outcome text,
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
  value_num double precision,
  low_num double precision,
  high_num double precision,
  PRIMARY KEY (run_id, test_ord, ord),
  FOREIGN KEY (run_id, test_ord) REFERENCES tests ON DELETE CASCADE);
CREATE TABLE IF NOT EXISTS run_standards (
  run_id bigint NOT NULL REFERENCES runs ON DELETE CASCADE,
  ord integer NOT NULL,
  kind text NOT NULL,
  make text NOT NULL,
  model text NOT NULL,
  serial text NOT NULL,
  due date,
  identity text NOT NULL,
  state text NOT NULL,
  PRIMARY KEY (run_id, ord));
CREATE TABLE IF NOT EXISTS asfound (
  run_id bigint NOT NULL,
  test_ord integer NOT NULL,
  ord integer NOT NULL,
  kind text NOT NULL CHECK (kind IN ('found', 'left')),
  adjusted boolean,
  verdict text NOT NULL,
  step text NOT NULL,
  value text NOT NULL,
  unit text NOT NULL,
  low text NOT NULL,
  low_unit text NOT NULL,
  high text NOT NULL,
  high_unit text NOT NULL,
  name text NOT NULL,
  extra text NOT NULL,
  value_num double precision,
  PRIMARY KEY (run_id, test_ord, ord),
  FOREIGN KEY (run_id, test_ord) REFERENCES tests ON DELETE CASCADE);
CREATE INDEX IF NOT EXISTS runs_unit ON runs (unit_id, started_at);
CREATE INDEX IF NOT EXISTS runs_started ON runs (started_at);
CREATE INDEX IF NOT EXISTS units_serial ON units (serial);
CREATE INDEX IF NOT EXISTS tests_name ON tests (name);
CREATE INDEX IF NOT EXISTS runs_file ON runs (file_id);
CREATE TABLE IF NOT EXISTS model_weeks (
  model text NOT NULL,
  week timestamp NOT NULL,
  runs bigint NOT NULL,
  PRIMARY KEY (model, week));
CREATE TABLE IF NOT EXISTS test_weeks (
  model text NOT NULL,
  week timestamp NOT NULL,
  test text NOT NULL,
  outcome text NOT NULL,
  tests bigint NOT NULL,
  PRIMARY KEY (model, week, test, outcome));
)sql";

// Version 1 kept no fingerprint (taken at the next load), no exact bytes (version 1 could
// only hold valid UTF-8, so its text is the bytes), and times and numbers only as text:
// they are computed here by the rules the loader uses (station_time, step_number).
const char kUpgrade1To2Sql[] = R"sql(
CREATE FUNCTION pg_temp.velk_time(t text) RETURNS timestamp LANGUAGE plpgsql AS $$
DECLARE m text[]; y integer;
BEGIN
  m := regexp_match(t, '^(\d\d)/(\d\d)/(\d{1,3}) (\d\d)(\d\d)(\d\d)$');
  IF m IS NULL THEN RETURN NULL; END IF;
  y := m[3]::integer;
  y := y + CASE WHEN length(m[3]) = 3 THEN 1900 WHEN y < 70 THEN 2000 ELSE 1900 END;
  RETURN make_timestamp(y, m[1]::integer, m[2]::integer, m[4]::integer, m[5]::integer,
                        m[6]::integer);
EXCEPTION WHEN others THEN RETURN NULL;
END $$;
CREATE FUNCTION pg_temp.velk_number(v text) RETURNS double precision LANGUAGE plpgsql AS $$
BEGIN
  IF v ~ '^ *[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)? *$' THEN
    RETURN v::double precision;
  END IF;
  RETURN NULL;
EXCEPTION WHEN others THEN RETURN NULL;
END $$;
ALTER TABLE stations ADD COLUMN IF NOT EXISTS synced_at timestamp with time zone;
ALTER TABLE files ADD COLUMN IF NOT EXISTS fingerprint text;
ALTER TABLE files ADD COLUMN IF NOT EXISTS loaded_at timestamp with time zone;
ALTER TABLE runs ADD COLUMN IF NOT EXISTS ended_at timestamp;
ALTER TABLE runs ADD COLUMN IF NOT EXISTS raw_bytes bytea;
ALTER TABLE runs ADD COLUMN IF NOT EXISTS complete boolean NOT NULL DEFAULT true;
UPDATE runs SET raw_bytes = convert_to(raw, 'UTF8'), ended_at = pg_temp.velk_time(ended);
ALTER TABLE runs ALTER COLUMN raw_bytes SET NOT NULL;
ALTER TABLE tests ADD COLUMN IF NOT EXISTS started_at timestamp;
ALTER TABLE tests ADD COLUMN IF NOT EXISTS ended_at timestamp;
UPDATE tests SET started_at = pg_temp.velk_time(started), ended_at = pg_temp.velk_time(ended);
ALTER TABLE tests ADD COLUMN IF NOT EXISTS outcome text;
UPDATE tests t SET outcome = o.outcome FROM (
  SELECT run_id, ord, CASE WHEN first_passed THEN 'first_pass' WHEN any_passed THEN 'passed_after'
                           WHEN last_status LIKE '2:%' THEN 'stopped' ELSE 'failed' END AS outcome
  FROM (SELECT run_id, ord, row_number() OVER w AS k, first_value(passed) OVER w AS first_passed,
               bool_or(passed) OVER a AS any_passed, last_value(status) OVER a AS last_status
        FROM tests
        WINDOW w AS (PARTITION BY run_id, name ORDER BY ord),
               a AS (PARTITION BY run_id, name ORDER BY ord ROWS BETWEEN UNBOUNDED PRECEDING
                     AND UNBOUNDED FOLLOWING)) x
  WHERE k = 1) o
WHERE t.run_id = o.run_id AND t.ord = o.ord;
ALTER TABLE steps ADD COLUMN IF NOT EXISTS value_num double precision;
ALTER TABLE steps ADD COLUMN IF NOT EXISTS low_num double precision;
ALTER TABLE steps ADD COLUMN IF NOT EXISTS high_num double precision;
UPDATE steps SET value_num = pg_temp.velk_number(value), low_num = pg_temp.velk_number(low),
                 high_num = pg_temp.velk_number(high);
)sql";

// Version 2 had no as-found log: its runs keep NULL station names and software, and no
// standards. Its outcomes are taken again by today's rule (an operator stop before a pass
// is no failure), in one pass over the tests grouped by run and name (no lookup of a
// test's other attempts per group: a database not yet analysed would make those a scan
// each), and the weekly summary is counted from them (anew: it follows the outcomes just
// taken).
const char kUpgrade2To3Sql[] = R"sql(
ALTER TABLE files ADD COLUMN IF NOT EXISTS afl_loaded_to bigint NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN IF NOT EXISTS station_name text;
ALTER TABLE runs ADD COLUMN IF NOT EXISTS software text;
WITH g AS (SELECT run_id, name, min(ord) AS first_ord, min(ord) FILTER (WHERE passed) AS pass_ord,
                  min(ord) FILTER (WHERE NOT passed AND status NOT LIKE '2:%') AS fail_ord,
                  (array_agg(status ORDER BY ord DESC))[1] AS last_status
           FROM tests GROUP BY run_id, name)
UPDATE tests t SET outcome = CASE WHEN g.pass_ord IS NULL THEN
                                    CASE WHEN g.last_status LIKE '2:%' THEN 'stopped' ELSE 'failed' END
                                  WHEN g.fail_ord < g.pass_ord THEN 'passed_after'
                                  ELSE 'first_pass' END
  FROM g WHERE t.run_id = g.run_id AND t.ord = g.first_ord;
DELETE FROM model_weeks;
DELETE FROM test_weeks;
INSERT INTO model_weeks (model, week, runs)
  SELECT u.model, date_trunc('week', r.started_at), count(*) FROM runs r
  JOIN units u ON u.id = r.unit_id WHERE r.started_at IS NOT NULL GROUP BY 1, 2;
INSERT INTO test_weeks (model, week, test, outcome, tests)
  SELECT u.model, date_trunc('week', r.started_at), t.name, t.outcome, count(*) FROM tests t
  JOIN runs r ON r.id = t.run_id JOIN units u ON u.id = r.unit_id
  WHERE r.started_at IS NOT NULL AND t.outcome IS NOT NULL GROUP BY 1, 2, 3, 4;
)sql";

const char kLatestWeekSql[] =
    "SELECT to_char(max(week), 'YYYY-MM-DD') FROM model_weeks WHERE model = $1";

const char kWeekYieldSql[] =
    "WITH last AS (SELECT $4::timestamp AS w),"
    " win AS (SELECT y.week AS w, y.test AS name, y.outcome, y.tests AS n FROM last, test_weeks y"
    " WHERE y.model = $1 AND y.week >= last.w - ($3::int - 1) * interval '1 week' AND"
    " ($2 = '' OR y.test = $2)),"
    " first AS (SELECT min(w) AS w FROM win),"
    " weeks AS (SELECT generate_series(first.w, last.w, interval '1 week') AS w FROM first, last"
    " WHERE first.w IS NOT NULL),"
    " counted AS (SELECT w, name, coalesce(sum(n) FILTER (WHERE outcome = 'first_pass'), 0) AS a,"
    " coalesce(sum(n) FILTER (WHERE outcome = 'passed_after'), 0) AS b, coalesce(sum(n) FILTER"
    " (WHERE outcome = 'failed'), 0) AS c, coalesce(sum(n) FILTER (WHERE outcome = 'stopped'), 0)"
    " AS d FROM win GROUP BY GROUPING SETS ((w), (name)))"
    " SELECT 'w', to_char(weeks.w, 'YYYY-MM-DD'), coalesce(a, 0), coalesce(b, 0), coalesce(c, 0),"
    " coalesce(d, 0) FROM weeks LEFT JOIN counted ON counted.w = weeks.w AND counted.name IS NULL"
    " UNION ALL SELECT 't', name, a, b, c, d FROM counted WHERE name IS NOT NULL ORDER BY 1 DESC, 2";

const char kUnitBySerialSql[] = "SELECT id FROM units WHERE serial = $1 ORDER BY model";

const char kUnitRunsSql[] =
    "SELECT r.id, coalesce(to_char(r.started_at, 'YYYY-MM-DD\"T\"HH24:MI:SS'), r.started), s.name,"
    " s.name || '/' || f.path, r.operator, r.status, r.passed, r.complete FROM runs r JOIN files f"
    " ON f.id = r.file_id JOIN stations s ON s.id = f.station_id WHERE r.unit_id = $1 ORDER BY"
    " r.started_at DESC NULLS LAST, r.id DESC";

const char kUnitTestsSql[] =
    "SELECT t.run_id, t.name, t.status, t.passed FROM tests t JOIN runs r ON r.id = t.run_id"
    " WHERE r.unit_id = $1 ORDER BY t.run_id, t.ord";

std::optional<std::string> station_time(std::string_view t) {
  std::optional<std::string> iso = dlf_iso_time(t);
  if (iso) (*iso)[10] = ' ';
  return iso;
}

namespace {

// The length of the valid UTF-8 sequence at s[i] (no overlong forms, no surrogates, at
// most U+10FFFF), 0 when there is none; NUL counts as none.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c == 0) return 0;
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

bool needs_escape(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    // Eight bytes at a time while they are ASCII without NUL: most of a data log.
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
      if (((w | ((w - kOnes) & ~w)) & kHigh) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t k = utf8_length(bytes, i);
    if (k == 0) return true;
    i += k;
  }
  return false;
}

std::string db_text(std::string_view bytes) {
  if (!needs_escape(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8_length(bytes, i);
    if (n == 0) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(bytes[i]));
      out += hex;
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::optional<double> step_number(std::string_view v) { return dlf_number(v); }

std::string test_outcome(const std::vector<std::string>& statuses) {
  std::vector<Attempt> attempts;
  for (const std::string& s : statuses) attempts.push_back({s, false});
  return outcome_name(attempts_outcome(attempts));
}

std::uint64_t fingerprint_add(std::uint64_t h, std::string_view bytes) {
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::string fingerprint_text(std::uint64_t h) {
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

void copy_field(std::string& out, std::string_view v) {
  // Plain stretches appended whole; only the four special characters one by one.
  std::size_t from = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c != '\\' && c != '\t' && c != '\n' && c != '\r') continue;
    out.append(v.data() + from, i - from);
    out += '\\';
    out += c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
    from = i + 1;
  }
  out.append(v.data() + from, v.size() - from);
}

void copy_text(std::string& out, std::string_view bytes) {
  if (needs_escape(bytes))
    copy_field(out, db_text(bytes));
  else
    copy_field(out, bytes);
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

namespace {

// "%XX" sequences decoded (an invalid one kept as it is).
std::string percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() &&
        std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The passwords a connection text holds, as written: the URI's user:password@ part and
// every password= value (quoted or not).
std::vector<std::string> passwords(std::string_view c) {
  std::vector<std::string> out;
  if (const std::size_t scheme = c.find("://"); scheme != std::string_view::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t at = c.find('@', start);
    const std::size_t slash = c.find('/', start);
    if (at != std::string_view::npos && (slash == std::string_view::npos || at < slash)) {
      const std::size_t colon = c.find(':', start);
      if (colon != std::string_view::npos && colon < at)
        out.emplace_back(c.substr(colon + 1, at - colon - 1));
    }
  }
  for (std::size_t p = c.find("password="); p != std::string_view::npos;
       p = c.find("password=", p + 1)) {
    std::size_t v = p + 9, e = v;
    if (e < c.size() && c[e] == '\'') {
      ++v;
      for (e = v; e < c.size() && c[e] != '\''; ++e)
        if (c[e] == '\\') ++e;
    } else {
      while (e < c.size() && c[e] != ' ' && c[e] != '&') ++e;
    }
    out.emplace_back(c.substr(v, std::min(e, c.size()) - v));
  }
  return out;
}

void replace_all(std::string& s, const std::string& what) {
  if (what.empty()) return;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 3))
    s.replace(p, what.size(), "***");
}

}  // namespace

std::string mask_message(std::string_view message, std::string_view conninfo) {
  std::string out = mask_password(message);
  for (const std::string& pw : passwords(conninfo)) {
    replace_all(out, pw);
    replace_all(out, percent_decoded(pw));
  }
  return out;
}

}  // namespace labdb
