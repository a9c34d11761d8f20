// The lab database's connection, its schema (made, upgraded in place, checked) and the
// queries behind velkrpt --db (the runs' bytes, the yield). The load is in labdb_load.cpp
// and labdb_batch.cpp.
#include "labdb/labdb.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "labdb/labdb_text.h"
#include "labdb/pg_result.h"

namespace labdb {
namespace {

// The runs of a report fetched ahead of it: so many at a time, so many batches waiting.
const char kFetchRuns[] = "FETCH 500 FROM velk_runs";
constexpr std::size_t kRowBatchesAhead = 4;

using Result = PgResult;

const char kRunJoins[] =
    " FROM runs r JOIN files f ON f.id = r.file_id JOIN stations s ON s.id = f.station_id"
    " JOIN units u ON u.id = r.unit_id";
// An empty parameter sets no limit; NULLIF keeps '' away from the date cast, which would reject
// it. The last day counts in full: up to 2024-03-05 means before 2024-03-06 00:00. Runs without a
// started_at drop out once either date is given.
const char kSelected[] =
    " WHERE ($1 = '' OR u.model = $1) AND ($2 = '' OR u.serial = $2)"
    " AND (NULLIF($3, '') IS NULL OR r.started_at >= NULLIF($3, '')::date)"
    " AND (NULLIF($4, '') IS NULL OR r.started_at < NULLIF($4, '')::date + 1)";

// The order must match $1 to $4 in kSelected.
std::vector<std::string> selection_params(const Selection& s) {
  return {s.model, s.serial, s.from, s.to};
}

}  // namespace

std::unique_ptr<Db> Db::connect(const std::string& conninfo, std::string* error) {
  pg_conn* c = PQconnectdb(conninfo.c_str());
  if (!c) {
    *error = "can't connect to " + mask_password(conninfo) + ": out of memory";
    return nullptr;
  }
  if (PQstatus(c) != CONNECTION_OK) {
    // libpq may quote the connection text, or a piece of it, in its message.
    *error = "can't connect to " + mask_password(conninfo) + ": " +
             mask_message(last_message(c), conninfo);
    PQfinish(c);
    return nullptr;
  }
  Result quiet(PQexec(c, "SET client_min_messages = warning"));
  // A commit need not wait for the server's disk: a server that crashes loses its last
  // commits whole, runs and file positions together, and the next load makes them again
  // from the stations' files.
  Result async(PQexec(c, "SET synchronous_commit = off"));
  return std::unique_ptr<Db>(new Db(c, conninfo));
}

Db::~Db() { PQfinish(c_); }

std::string Db::server_error() const { return mask_message(last_message(c_), conninfo_); }

bool Db::lost() const { return PQstatus(c_) != CONNECTION_OK; }

int Db::exec(const char* sql, std::string* error) {
  Result r(PQexec(c_, sql));
  if (ok(r)) return 0;
  *error = server_error();
  return -1;
}

int Db::init(std::string* error) {
  if (exec("BEGIN", error) == -1) return -1;
  if (exec(kSchemaSql, error) == -1) {
    std::string ignored;
    (void)exec("ROLLBACK", &ignored);
    return -1;
  }
  Result v(PQexec(c_, "SELECT version FROM velk_schema"));
  if (!ok(v)) {
    *error = server_error();
    return -1;
  }
  if (v.rows() == 0) {
    Result ins = params(c_, "INSERT INTO velk_schema (version) VALUES ($1)",
                        {std::to_string(kSchemaVersion)});
    if (!ok(ins)) {
      *error = server_error();
      return -1;
    }
  } else if (const int have = std::atoi(v.at(0, 0)); have != kSchemaVersion) {
    // An older version upgraded in place, step by step, in this transaction: all or nothing.
    std::string ignored;
    if (have < 1 || have > kSchemaVersion) {
      *error = std::string("the database holds schema version ") + v.at(0, 0) + ", not " +
               std::to_string(kSchemaVersion);
      (void)exec("ROLLBACK", &ignored);
      return -1;
    }
    if ((have <= 1 && exec(kUpgrade1To2Sql, error) == -1) ||
        (have <= 2 && exec(kUpgrade2To3Sql, error) == -1) ||
        exec(("UPDATE velk_schema SET version = " + std::to_string(kSchemaVersion)).c_str(), error) == -1) {
      (void)exec("ROLLBACK", &ignored);
      return -1;
    }
  }
  return exec("COMMIT", error);
}

int Db::check_schema(std::string* error) {
  Result v(PQexec(c_, "SELECT version FROM velk_schema"));
  if (!ok(v) || v.rows() != 1) {
    *error = "the database has no station schema (run velksync --init)";
    return -1;
  }
  if (const int have = std::atoi(v.at(0, 0)); have >= 1 && have < kSchemaVersion) {
    *error = "the database holds schema version " + std::to_string(have) +
             " (run velksync --init to upgrade it)";
    return -1;
  }
  if (std::atoi(v.at(0, 0)) != kSchemaVersion) {
    *error = std::string("the database holds schema version ") + v.at(0, 0) + ", not " +
             std::to_string(kSchemaVersion);
    return -1;
  }
  return 0;
}

int Db::runs(const Selection& sel,
             const std::function<void(const std::string&, std::string_view)>& each,
             std::string* error) {
  // A serial number or a period is found by its index and the few runs sorted. Otherwise
  // most runs are taken: file by file in the order of their names, each file's runs by
  // their index (the subqueries' own order keeps the planner from merging them into one
  // sort of every run's bytes), so the first rows come at once instead of after the sort.
  const bool narrow = !sel.serial.empty() || !sel.from.empty() || !sel.to.empty();
  const std::string sql =
      narrow ? std::string("SELECT s.name || '/' || f.path, r.raw_bytes") + kRunJoins + kSelected +
                   " ORDER BY s.name, f.path, r.byte_offset"
             : std::string("SELECT f.source, r.raw_bytes FROM (SELECT f.id, s.name, f.path, s.name ||"
                           " '/' || f.path AS source FROM files f JOIN stations s ON s.id ="
                           " f.station_id ORDER BY s.name, f.path) f CROSS JOIN LATERAL (SELECT"
                           " r.raw_bytes, r.byte_offset FROM runs r JOIN units u ON u.id = r.unit_id") +
                   kSelected +
                   " AND r.file_id = f.id ORDER BY r.byte_offset) r ORDER BY f.name, f.path, r.byte_offset";
  const std::vector<std::string> v = selection_params(sel);
  std::vector<const char*> p;
  for (const std::string& s : v) p.push_back(s.c_str());
  // Through a cursor, fetched on a thread of its own a few hundred runs at a time (at most
  // four batches waiting) while this thread hands them to `each`: receiving the runs' bytes
  // costs about what reporting them does, and now they overlap.
  // No JIT: compiling the plan would cost more than a streamed report saves by it (and a
  // table not yet analysed since its load makes the planner's estimate large enough to).
  if (exec("BEGIN", error) == -1 || exec("SET LOCAL jit = off", error) == -1) return -1;
  Result declared(PQexecParams(c_, ("DECLARE velk_runs NO SCROLL CURSOR FOR " + sql).c_str(),
                               static_cast<int>(p.size()), nullptr, p.data(), nullptr, nullptr, 0));
  if (!ok(declared)) {
    *error = server_error();
    std::string ignored;
    (void)exec("ROLLBACK", &ignored);
    return -1;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<PGresult*> ready;
  bool done = false, stop = false;
  int rc = 0;
  std::string failure;
  std::thread receiver([&]() {
    for (;;) {
      // Results in binary: a text's bytes as they are, and the run's exact bytes.
      PGresult* res = PQexecParams(c_, kFetchRuns, 0, nullptr, nullptr, nullptr, nullptr, 1);
      if (PQresultStatus(res) != PGRES_TUPLES_OK || PQntuples(res) == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
          failure = server_error();
          rc = -1;
        }
        PQclear(res);
        break;
      }
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&]() { return ready.size() < kRowBatchesAhead || stop; });
      if (stop) {
        PQclear(res);
        break;
      }
      ready.push_back(res);
      changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    changed.notify_all();
  });
  // The receiver is stopped and joined however this ends (`each` may throw), what it
  // fetched and was not taken is freed, and the cursor's transaction ends.
  struct Joiner {
    Db* db;
    std::thread& t;
    std::mutex& m;
    std::condition_variable& cv;
    bool& stop;
    std::deque<PGresult*>& left;
    ~Joiner() {
      {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
      }
      cv.notify_all();
      t.join();
      for (PGresult* res : left) PQclear(res);
      std::string ignored;
      (void)db->exec("ROLLBACK", &ignored);
    }
  } joiner{this, receiver, mutex, changed, stop, ready};
  std::string source;
  for (;;) {
    PGresult* batch = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&]() { return !ready.empty() || done; });
      if (ready.empty()) break;
      batch = ready.front();
      ready.pop_front();
      changed.notify_all();
    }
    const Result held(batch);
    for (int i = 0; i < PQntuples(batch); ++i) {
      const std::string_view s(PQgetvalue(batch, i, 0), static_cast<std::size_t>(PQgetlength(batch, i, 0)));
      if (s != source) source.assign(s);
      each(source, std::string_view(PQgetvalue(batch, i, 1), static_cast<std::size_t>(PQgetlength(batch, i, 1))));
    }
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (rc == -1) *error = failure;
  return rc;
}

int Db::yield(const Selection& sel, std::vector<YieldRow>* rows, std::string* error) {
  // The outcome of a test's attempts in a run is kept on its first attempt (tests.outcome).
  const std::string sql =
      std::string(
          "WITH t AS (SELECT u.model, t.name, t.passed, t.status, t.outcome, row_number() OVER"
          " (PARTITION BY u.id, t.name ORDER BY r.started_at NULLS LAST, s.name, f.path,"
          " r.byte_offset, t.ord) AS n"
          " FROM tests t JOIN runs r ON r.id = t.run_id JOIN files f ON f.id = r.file_id"
          " JOIN stations s ON s.id = f.station_id JOIN units u ON u.id = r.unit_id") +
      kSelected +
      ") SELECT model, name, count(*) FILTER (WHERE n = 1),"
      " count(*) FILTER (WHERE n = 1 AND outcome = 'first_pass'),"
      " count(*) FILTER (WHERE NOT passed AND status NOT LIKE '2:%'), count(*),"
      " count(*) FILTER (WHERE n = 1 AND outcome = 'passed_after'),"
      " count(*) FILTER (WHERE n = 1 AND outcome = 'failed'),"
      " count(*) FILTER (WHERE n = 1 AND outcome = 'stopped')"
      " FROM t GROUP BY model, name ORDER BY model, name";
  Result r = params(c_, sql.c_str(), selection_params(sel));
  if (!ok(r)) return *error = server_error(), -1;
  for (int i = 0; i < r.rows(); ++i)
    rows->push_back(YieldRow{r.at(i, 0), r.at(i, 1), std::atol(r.at(i, 2)), std::atol(r.at(i, 3)),
                             std::atol(r.at(i, 4)), std::atol(r.at(i, 5)), std::atol(r.at(i, 6)),
                             std::atol(r.at(i, 7)), std::atol(r.at(i, 8))});
  return 0;
}

}  // namespace labdb
