/*
 * Reads the lab database through libpq and turns result rows into the row types the pages take.
 * WebDb::connect is the only way to get an object: it makes the session read-only and checks the
 * schema version before handing over a WebDb that owns the connection. Each method then sends its
 * SQL through query, returns -1 with a masked message if the statement failed, and otherwise
 * appends to the caller's vectors without clearing them, so these should start empty. Finding
 * nothing is not an error: it shows as a false *found or as empty results with a return of 0.
 */
#include "labweb/web_db.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "labdb/labdb_text.h"
#include "labdb/labdb_afl.h"
#include "labdb/pg_result.h"

namespace labweb {
namespace {

using labdb::PgResult;
using Result = PgResult;

// All parameters go as text and without types, so the server infers each type from its place in
// the statement; that is why some SQL here casts, as in $1::int. The pointers in p refer to
// strings in values, which must live until PQexecParams returns. A format of 1 asks for binary
// result columns, 0 for text.
Result query(pg_conn* c, const char* sql, const std::vector<std::string>& values, int format = 0) {
  std::vector<const char*> p;
  for (const std::string& v : values) p.push_back(v.c_str());
  return Result(PQexecParams(c, sql, static_cast<int>(p.size()), nullptr, p.data(), nullptr,
                             nullptr, format));
}

// Holds its own SQL quotes because it is spliced into statements as the format argument of
// to_char. The double quotes make the T a literal letter.
constexpr const char kIso[] = "'YYYY-MM-DD\"T\"HH24:MI:SS'";

// Escapes the LIKE wildcards, so that a serial is matched as typed: A_1 becomes A\_1% and finds
// A_12 but not AB12. The backslash is the default escape character of LIKE in PostgreSQL.
std::string like_prefix(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + '%';
}

}  // namespace

std::unique_ptr<WebDb> WebDb::connect(const std::string& conninfo, std::string* error) {
  pg_conn* c = PQconnectdb(conninfo.c_str());
  // libpq returns null only when it can't allocate the connection object; a failed connection
  // still gives an object, tested by its status below.
  if (!c) {
    *error = "out of memory";
    return nullptr;
  }
  if (PQstatus(c) != CONNECTION_OK) {
    *error = "can't connect to " + labdb::mask_password(conninfo) + ": " +
             labdb::mask_message(labdb::last_message(c), conninfo);
    // A failed connection must be freed as well, and only after its message has been read for
    // *error.
    PQfinish(c);
    return nullptr;
  }
  // From here the WebDb owns the connection, so the early returns below close it through the
  // destructor.
  std::unique_ptr<WebDb> db(new WebDb(c, conninfo));
  // The pages only ever read; a role with more rights than that still cannot write here.
  Result ro(PQexec(c, "SET default_transaction_read_only = on"));
  // Only keeps notices quiet; its result is not tested, so a failure here doesn't stop the pages.
  Result quiet(PQexec(c, "SET client_min_messages = warning"));
  Result v(PQexec(c, "SELECT version FROM velk_schema"));
  // A missing velk_schema table makes the SELECT fail, and an empty one gives no row; both are
  // reported as a missing schema.
  if (!ro.ok() || !v.ok() || v.rows() != 1) {
    *error = "the database has no station schema (velksync --init makes it)";
    return nullptr;
  }
  // The version must be equal, not merely high enough: the SQL here names tables and columns
  // directly, so a newer schema is refused like an older one.
  if (v.text(0, 0) != std::to_string(labdb::kSchemaVersion)) {
    *error = "the database holds schema version " + v.text(0, 0) + ", not " +
             std::to_string(labdb::kSchemaVersion) + " (velksync --init upgrades it)";
    return nullptr;
  }
  return db;
}

WebDb::~WebDb() { PQfinish(c_); }

// The connection text is kept in the object for this: mask_message needs it to find what to hide
// in a server message that may end up on a page.
std::string WebDb::server_error() const {
  return labdb::mask_message(labdb::last_message(c_), conninfo_);
}

// The left joins keep a station that has no files or runs yet. count(r.id) skips the null that
// such a join yields, so the station shows 0 runs where count(*) would say 1. Missing times become
// empty strings.
int WebDb::stations(std::vector<StationRow>* rows, std::string* error) {
  Result r = query(c_,
                   (std::string("SELECT s.name, coalesce(to_char(s.synced_at AT TIME ZONE 'UTC', ") +
                    kIso + ") || 'Z', ''), coalesce(to_char(max(r.started_at), " + kIso +
                    "), ''), count(r.id) FROM stations s LEFT JOIN files f ON f.station_id = s.id"
                    " LEFT JOIN runs r ON r.file_id = f.id GROUP BY s.id ORDER BY s.name")
                       .c_str(),
                   {});
  // The comma operator stores the message and then yields -1, the value returned. The same form
  // serves every failed statement below.
  if (!r.ok()) return *error = server_error(), -1;
  for (int i = 0; i < r.rows(); ++i) rows->push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.num(i, 3)});
  return 0;
}

// True sorts above false in descending order, so the exact serial leads and the longer ones follow
// by serial. At most 500 units come back, with nothing to tell the caller that the list was cut.
int WebDb::units(const std::string& prefix, std::vector<UnitRow>* rows, std::string* error) {
  Result r = query(c_,
                   (std::string("SELECT u.id, u.model, u.serial, count(r.id), coalesce(to_char("
                                "max(r.started_at), ") +
                    kIso +
                    "), '') FROM units u LEFT JOIN runs r ON r.unit_id = u.id WHERE u.serial = $1"
                    " OR u.serial LIKE $2 GROUP BY u.id ORDER BY u.serial = $1 DESC, u.serial"
                    " LIMIT 500")
                       .c_str(),
                   {prefix, like_prefix(prefix)});
  if (!r.ok()) return *error = server_error(), -1;
  // The row type takes the latest start before the run count, so columns 4 and 3 are read in
  // swapped order.
  for (int i = 0; i < r.rows(); ++i)
    rows->push_back({std::atoll(r.text(i, 0).c_str()), r.text(i, 1), r.text(i, 2), r.text(i, 4), r.num(i, 3)});
  return 0;
}

int WebDb::unit(long long id, UnitRow* unit, std::vector<RunRow>* runs, bool* found,
                std::string* error) {
  const std::string key = std::to_string(id);
  Result u = query(c_, "SELECT id, model, serial FROM units WHERE id = $1", {key});
  if (!u.ok()) return *error = server_error(), -1;
  *found = u.rows() == 1;
  // An unknown id is a normal answer: 0 is returned with *found false and the other outputs
  // untouched.
  if (!*found) return 0;
  *unit = UnitRow{id, u.text(0, 1), u.text(0, 2), "", 0};
  Result r = query(c_, labdb::kUnitRunsSql, {key});
  if (!r.ok()) return *error = server_error(), -1;
  // Maps a run id to its position in *runs, so that the tests, fetched for all runs by one
  // statement, can be handed to their runs without a query for each. Positions stay valid while
  // the vector grows, where pointers to its elements would not.
  std::map<long long, std::size_t> index;
  for (int i = 0; i < r.rows(); ++i) {
    RunRow row;
    row.id = std::atoll(r.text(i, 0).c_str());
    row.started = r.text(i, 1);
    row.station = r.text(i, 2);
    row.source = r.text(i, 3);
    row.operator_name = r.text(i, 4);
    row.status = r.text(i, 5);
    // PostgreSQL sends a boolean as "t" or "f" in text results.
    row.passed = r.text(i, 6) == "t";
    row.complete = r.text(i, 7) == "t";
    index[row.id] = runs->size();
    runs->push_back(std::move(row));
  }
  // Taken from the vector's size, which is the unit's run count only if the caller passed it in
  // empty.
  unit->runs = static_cast<long>(runs->size());
  Result t = query(c_, labdb::kUnitTestsSql, {key});
  if (!t.ok()) return *error = server_error(), -1;
  for (int i = 0; i < t.rows(); ++i) {
    // Tests whose run is not in the list are skipped, which can happen if a run is loaded between
    // the two statements.
    auto it = index.find(std::atoll(t.text(i, 0).c_str()));
    if (it != index.end())
      (*runs)[it->second].tests.push_back({t.text(i, 1), t.text(i, 2), t.text(i, 3) == "t"});
  }
  return 0;
}

int WebDb::run_lines(long long id, std::string* source, std::string* lines, bool* found,
                     std::string* error) {
  // Binary results: the run's exact bytes.
  Result r = query(c_,
                   "SELECT s.name || '/' || f.path, r.raw_bytes FROM runs r JOIN files f ON f.id ="
                   " r.file_id JOIN stations s ON s.id = f.station_id WHERE r.id = $1",
                   {std::to_string(id)}, 1);
  // The source is the station name and the file path joined by a slash. The joins are inner ones,
  // so a row comes back only when the run's file and station are there too.
  if (!r.ok()) return *error = server_error(), -1;
  *found = r.rows() == 1;
  if (*found) {
    *source = r.text(0, 0);
    *lines = r.text(0, 1);
  }
  return 0;
}

int WebDb::run_asfound(long long id, std::optional<AflRun>* afl, std::string* error) {
  std::map<std::string, AflRun> runs;
  if (labdb::read_afl_runs(c_, {std::to_string(id)}, &runs, error) == -1) return -1;
  // Only one id was asked for, so the first entry is the run's. With no entry *afl keeps the
  // caller's value, which handle passes in empty.
  if (!runs.empty()) *afl = std::move(runs.begin()->second);
  return 0;
}

int WebDb::models(std::vector<std::string>* models, std::string* error) {
  Result r = query(c_, "SELECT DISTINCT model FROM units ORDER BY 1", {});
  if (!r.ok()) return *error = server_error(), -1;
  for (int i = 0; i < r.rows(); ++i) models->push_back(r.text(i, 0));
  return 0;
}

int WebDb::yield(const std::string& model, const std::string& test, int weeks,
                 std::vector<YieldCounts>* by_week, std::vector<YieldCounts>* by_test,
                 std::string* error) {
  // Each test counts once per run, by what its attempts in the run came to (tests.outcome,
  // kept by the loader), read from the weekly summary the loader keeps with it. The window
  // is the last `weeks` weeks up to the latest run of the model, from its first week with
  // runs, every week shown. The latest week first, on its own, as the window's parameter.
  Result lw = query(c_, labdb::kLatestWeekSql, {model});
  if (!lw.ok()) return *error = server_error(), -1;
  // A null latest week means there is nothing to count. Both vectors stay empty, and handle turns
  // that into its 404 page.
  if (lw.null(0, 0)) return 0;
  Result r = query(c_, labdb::kWeekYieldSql, {model, test, std::to_string(weeks), lw.text(0, 0)});
  if (!r.ok()) return *error = server_error(), -1;
  for (int i = 0; i < r.rows(); ++i) {
    // One statement returns both groupings. Column 0 tells them apart: "w" rows go to by_week and
    // the others to by_test, each in the order the server sent them.
    YieldCounts y{r.text(i, 1), r.num(i, 2), r.num(i, 3), r.num(i, 4), r.num(i, 5)};
    (r.text(i, 0) == "w" ? by_week : by_test)->push_back(std::move(y));
  }
  return 0;
}

// Descending order puts nulls first in PostgreSQL unless told otherwise; NULLS LAST keeps runs
// without a start time from taking up the 2,000 places. Sorting by length before text puts step 2
// ahead of step 10. Steps without a numeric value are left out, as they can't be charted.
int WebDb::chart_choices(const std::string& model, std::vector<ChartChoice>* rows,
                         std::string* error) {
  // What the model's recent runs measured (the last 2,000 of them): a full scan of every
  // step ever loaded would not answer in a page's time.
  Result r = query(c_,
                   "WITH recent AS (SELECT r.id FROM runs r JOIN units u ON u.id = r.unit_id WHERE"
                   " u.model = $1 ORDER BY r.started_at DESC NULLS LAST LIMIT 2000)"
                   " SELECT t.name, st.step, min(st.description), count(*) FROM recent JOIN tests t"
                   " ON t.run_id = recent.id JOIN steps st ON st.run_id = t.run_id AND st.test_ord ="
                   " t.ord WHERE st.value_num IS NOT NULL GROUP BY t.name, st.step ORDER BY t.name,"
                   " length(st.step), st.step",
                   {model});
  if (!r.ok()) return *error = server_error(), -1;
  for (int i = 0; i < r.rows(); ++i) rows->push_back({model, r.text(i, 0), r.text(i, 1), r.text(i, 2), r.num(i, 3)});
  return 0;
}

int WebDb::chart(const std::string& model, const std::string& test, const std::string& step,
                 const std::string& station, ChartChoice* which, std::vector<std::string>* stations,
                 Limits* limits, std::vector<Point>* points, bool* found, std::string* error) {
  // Shared by the statement for the values and the one for the stations, so both pick the same
  // steps. It uses $1 to $3 only; the station filter, $4, is added to the first statement alone.
  const std::string from =
      " FROM tests t JOIN steps st ON st.run_id = t.run_id AND st.test_ord = t.ord JOIN runs r"
      " ON r.id = t.run_id JOIN units u ON u.id = r.unit_id JOIN files f ON f.id = r.file_id"
      " JOIN stations s ON s.id = f.station_id WHERE t.name = $2 AND st.step = $3 AND u.model ="
      " $1 AND st.value_num IS NOT NULL";
  // The latest 500 values, shown oldest first.
  Result r = query(c_,
                   (std::string("SELECT * FROM (SELECT coalesce(to_char(r.started_at, ") + kIso +
                    "), r.started), s.name, u.serial, st.value_num, st.low_num, st.high_num,"
                    " st.description, r.started_at, r.id, t.ord" + from +
                    " AND ($4 = '' OR s.name = $4) ORDER BY r.started_at DESC NULLS LAST, r.id DESC,"
                    " t.ord DESC LIMIT 500) p ORDER BY p.started_at NULLS FIRST, p.id, p.ord")
                       .c_str(),
                   {model, test, step, station});
  // The inner query takes the newest 500 values and the outer one turns them round. Its order is
  // the exact mirror of the inner one, with run id and test order settling ties, and runs without
  // a start time count as the oldest. An empty $4 switches the station filter off.
  if (!r.ok()) return *error = server_error(), -1;
  *found = r.rows() > 0;
  if (!*found) return 0;
  for (int i = 0; i < r.rows(); ++i) points->push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.dbl(i, 3)});
  // The rows run from oldest to newest, so the last one gives the limits and description now in
  // force, even if older points were judged by others. The count in *which is that of the points
  // shown, 500 at most.
  const int last = r.rows() - 1;
  *limits = Limits{r.opt(last, 4), r.opt(last, 5)};
  *which = ChartChoice{model, test, step, r.text(last, 6), r.rows()};
  // Leaves out the station filter, so the page can still offer the other stations when one is
  // chosen. Three parameters are passed because the server refuses a count that differs from what
  // the statement uses.
  Result s = query(c_, ("SELECT DISTINCT s.name" + from + " ORDER BY 1").c_str(), {model, test, step});
  if (!s.ok()) return *error = server_error(), -1;
  for (int i = 0; i < s.rows(); ++i) stations->push_back(s.text(i, 0));
  return 0;
}

int WebDb::drift(int window_days, double threshold, std::vector<DriftRow>* rows,
                 std::string* error) {
  // Two windows of window_days each, the later one ending at the latest run loaded (read
  // first, so that the planner sees it and takes the runs by the index on their start).
  Result lt = query(c_, "SELECT to_char(max(started_at), 'YYYY-MM-DD HH24:MI:SS') FROM runs", {});
  if (!lt.ok()) return *error = server_error(), -1;
  // max over no runs is null: an empty database gives no warnings and no error.
  if (lt.null(0, 0)) return 0;
  const std::string latest = lt.text(0, 0);
  // A margin needs both limits with the high one above the low one, which also keeps the division
  // by their distance from meeting zero.
  const std::string steps_join =
      " JOIN steps st ON st.run_id = t.run_id AND st.test_ord = t.ord AND st.value_num IS NOT NULL"
      " AND st.low_num IS NOT NULL AND st.high_num > st.low_num";
  // The margin is the distance to the nearer limit as a share of the range: with limits 0 and 10,
  // a value of 5 gives 0.5, 9 gives 0.1 and 11 gives -0.1. For a window of 28 days, runs less than
  // 28 days before the latest are recent, and those from 28 up to but not including 56 days are
  // earlier. A step is listed when both windows have values and the average fell by more than the
  // threshold, so 0.45 to 0.2 is listed at 0.2.
  const std::string margins =
      "WITH latest AS (SELECT $3::timestamp AS at), m AS (SELECT s.name AS station,"
      " u.model, t.name AS test, st.step, r.started_at > latest.at - make_interval(days =>"
      " $1::int) AS recent, least(st.value_num - st.low_num, st.high_num - st.value_num) /"
      " (st.high_num - st.low_num) AS margin FROM runs r CROSS JOIN latest JOIN units u ON u.id ="
      " r.unit_id JOIN files f ON f.id = r.file_id JOIN stations s ON s.id = f.station_id JOIN"
      " tests t ON t.run_id = r.id" +
      steps_join +
      " WHERE r.started_at > latest.at - make_interval(days => 2 * $1::int))"
      " SELECT station, model, test, step, avg(margin) FILTER (WHERE NOT recent), avg(margin)"
      " FILTER (WHERE recent), count(*) FILTER (WHERE NOT recent), count(*) FILTER (WHERE"
      " recent) FROM m GROUP BY station, model, test, step HAVING count(*) FILTER (WHERE NOT"
      " recent) > 0 AND count(*) FILTER (WHERE recent) > 0 AND avg(margin) FILTER (WHERE NOT"
      " recent) - avg(margin) FILTER (WHERE recent) > $2::float8 ORDER BY 1, 2, 3, 4";
  Result a = query(c_, margins.c_str(), {std::to_string(window_days), std::to_string(threshold), latest});
  if (!a.ok()) return *error = server_error(), -1;
  for (int i = 0; i < a.rows(); ++i)
    rows->push_back({a.text(i, 0), a.text(i, 1), a.text(i, 2), a.text(i, 3), "margin", a.dbl(i, 4),
                     a.dbl(i, 5), a.num(i, 6), a.num(i, 7)});
  // The average of 0 and 1 is the share of failed tests. The difference is taken the other way
  // round from the margins, since here a rise is the bad sign: 1 of 10 before and 4 of 10 now is a
  // rise of 0.3, above a threshold of 0.2. Tests whose status begins with 2: count in neither
  // window.
  const std::string failures =
      "WITH latest AS (SELECT $3::timestamp AS at), f AS (SELECT s.name AS station,"
      " u.model, t.name AS test, r.started_at > latest.at - make_interval(days => $1::int) AS"
      " recent, (NOT t.passed)::int AS failed FROM runs r CROSS JOIN latest JOIN units u ON u.id"
      " = r.unit_id JOIN files f ON f.id = r.file_id JOIN stations s ON s.id = f.station_id JOIN"
      " tests t ON t.run_id = r.id WHERE r.started_at > latest.at - make_interval(days => 2 *"
      " $1::int) AND t.status NOT LIKE '2:%')"
      " SELECT station, model, test, avg(failed) FILTER (WHERE NOT recent), avg(failed) FILTER"
      " (WHERE recent), count(*) FILTER (WHERE NOT recent), count(*) FILTER (WHERE recent) FROM"
      " f GROUP BY station, model, test HAVING count(*) FILTER (WHERE NOT recent) > 0 AND"
      " count(*) FILTER (WHERE recent) > 0 AND avg(failed) FILTER (WHERE recent) - avg(failed)"
      " FILTER (WHERE NOT recent) > $2::float8 ORDER BY 1, 2, 3";
  Result b = query(c_, failures.c_str(), {std::to_string(window_days), std::to_string(threshold), latest});
  if (!b.ok()) return *error = server_error(), -1;
  // These rows belong to a whole test, so their step is empty. They follow the margin rows, and
  // the as-found rows come last.
  for (int i = 0; i < b.rows(); ++i)
    rows->push_back({b.text(i, 0), b.text(i, 1), b.text(i, 2), "", "failures", b.dbl(i, 3), b.dbl(i, 4),
                     b.num(i, 5), b.num(i, 6)});
  // The tests that recorded as-found measurements: the share of them found out of limits
  // (before any adjustment), which the as-left results hide.
  const std::string asfound =
      "WITH latest AS (SELECT $3::timestamp AS at), f AS (SELECT s.name AS station,"
      " u.model, t.name AS test, r.started_at > latest.at - make_interval(days => $1::int) AS"
      " recent, bool_or(a.verdict <> 'P')::int AS failed FROM runs r CROSS JOIN latest JOIN units u"
      " ON u.id = r.unit_id JOIN files f ON f.id = r.file_id JOIN stations s ON s.id = f.station_id"
      " JOIN tests t ON t.run_id = r.id JOIN asfound a ON a.run_id = t.run_id AND a.test_ord = t.ord"
      " AND a.kind = 'found' WHERE r.started_at > latest.at - make_interval(days => 2 * $1::int)"
      " GROUP BY s.name, u.model, t.name, t.run_id, t.ord, r.started_at, latest.at)"
      " SELECT station, model, test, avg(failed) FILTER (WHERE NOT recent), avg(failed) FILTER"
      " (WHERE recent), count(*) FILTER (WHERE NOT recent), count(*) FILTER (WHERE recent) FROM"
      " f GROUP BY station, model, test HAVING count(*) FILTER (WHERE NOT recent) > 0 AND"
      " count(*) FILTER (WHERE recent) > 0 AND avg(failed) FILTER (WHERE recent) - avg(failed)"
      " FILTER (WHERE NOT recent) > $2::float8 ORDER BY 1, 2, 3";
  // The inner grouping brings each test of a run down to one row, failed if any of its found
  // records has a verdict other than P. A test with five such records, one of them bad, thus
  // counts as one failure and not as one in five. Tests without found records drop out in the
  // join.
  Result c = query(c_, asfound.c_str(), {std::to_string(window_days), std::to_string(threshold), latest});
  // Rows from the earlier statements are already in *rows when this one fails, so a caller must
  // not use them after a -1.
  if (!c.ok()) return *error = server_error(), -1;
  for (int i = 0; i < c.rows(); ++i)
    rows->push_back({c.text(i, 0), c.text(i, 1), c.text(i, 2), "", "asfound", c.dbl(i, 3), c.dbl(i, 4),
                     c.num(i, 5), c.num(i, 6)});
  return 0;
}

}  // namespace labweb
