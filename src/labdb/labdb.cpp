/*
 * Loads the runs of station data logs into a PostgreSQL database and reads them back, as raw text
 * or as yield figures. Loading is incremental: the files table holds how far each log has been
 * read, load_file scans from there and passes complete runs in batches to load_batch, which stores
 * them and the new offset in one transaction. The queries share one selection clause whose
 * parameters come from selection_params. A Db owns one connection; its methods return 0 on success
 * and a negative number with *error set on failure.
 */
#include "labdb/labdb.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "labdb/labdb_text.h"

namespace labdb {
namespace {

// Runs loaded per transaction.
constexpr std::size_t kBatchRuns = 200;
// 4 MiB for each read.
constexpr std::size_t kReadChunk = 4 << 20;

// Owns one PGresult and clears it once, hence no copying. Pointers from at() are valid only while
// the Result lives.
struct Result {
  PGresult* r;
  explicit Result(PGresult* p) : r(p) {}
  ~Result() { PQclear(r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ExecStatusType status() const { return PQresultStatus(r); }
  const char* at(int row, int col) const { return PQgetvalue(r, row, col); }
  int rows() const { return PQntuples(r); }
};

// Drops the line end libpq puts after its messages. Call it before the next command on the
// connection, which replaces the message.
std::string server_error(pg_conn* c) {
  std::string e = PQerrorMessage(c);
  while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
  return e;
}

// Sends the values as text parameters. None can be NULL this way, so load_batch builds its own
// array for the runs row.
Result params(pg_conn* c, const char* sql, const std::vector<std::string>& values) {
  std::vector<const char*> p;
  for (const std::string& v : values) p.push_back(v.c_str());
  return Result(PQexecParams(c, sql, static_cast<int>(p.size()), nullptr, p.data(), nullptr,
                             nullptr, 0));
}

// A plain INSERT or COMMIT reports COMMAND_OK, a SELECT or a RETURNING clause TUPLES_OK.
bool ok(const Result& r) {
  return r.status() == PGRES_COMMAND_OK || r.status() == PGRES_TUPLES_OK;
}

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
  // libpq hands back an object even for a failed connection; its message must be read before
  // PQfinish frees it.
  if (PQstatus(c) != CONNECTION_OK) {
    *error = "can't connect to " + mask_password(conninfo) + ": " + server_error(c);
    PQfinish(c);
    return nullptr;
  }
  Result quiet(PQexec(c, "SET client_min_messages = warning"));
  return std::unique_ptr<Db>(new Db(c));
}

Db::~Db() { PQfinish(c_); }

int Db::exec(const char* sql, std::string* error) {
  Result r(PQexec(c_, sql));
  if (ok(r)) return 0;
  *error = server_error(c_);
  return -1;
}

// The schema and its version row are made in one transaction, so other sessions see both or
// neither.
int Db::init(std::string* error) {
  if (exec("BEGIN", error) == -1) return -1;
  if (exec(kSchemaSql, error) == -1) {
    // The rollback's own outcome goes to a separate string, so that *error keeps the real reason.
    std::string ignored;
    (void)exec("ROLLBACK", &ignored);
    return -1;
  }
  Result v(PQexec(c_, "SELECT version FROM velk_schema"));
  if (!ok(v)) {
    *error = server_error(c_);
    return -1;
  }
  // No row means the table is new: it gets this program's version. An existing row must hold the
  // same one.
  if (v.rows() == 0) {
    Result ins = params(c_, "INSERT INTO velk_schema (version) VALUES ($1)",
                        {std::to_string(kSchemaVersion)});
    if (!ok(ins)) {
      *error = server_error(c_);
      return -1;
    }
  } else if (std::atoi(v.at(0, 0)) != kSchemaVersion) {
    *error = std::string("the database holds schema version ") + v.at(0, 0) + ", not " +
             std::to_string(kSchemaVersion);
    std::string ignored;
    (void)exec("ROLLBACK", &ignored);
    return -1;
  }
  return exec("COMMIT", error);
}

// Changes nothing. A missing table makes the query fail and is reported like a missing row.
int Db::check_schema(std::string* error) {
  Result v(PQexec(c_, "SELECT version FROM velk_schema"));
  if (!ok(v) || v.rows() != 1) {
    *error = "the database has no station schema (run velksync --init)";
    return -1;
  }
  if (std::atoi(v.at(0, 0)) != kSchemaVersion) {
    *error = std::string("the database holds schema version ") + v.at(0, 0) + ", not " +
             std::to_string(kSchemaVersion);
    return -1;
  }
  return 0;
}

// Returns -1 for a database error and -2 when the trouble lies with the file itself. Batches
// committed before a failure stay loaded, and the next call goes on after them.
int Db::load_file(const std::string& station, const std::string& path,
                  const std::string& host_path, FileLoad* result, std::string* error) {
  // The update that changes nothing is needed: with DO NOTHING, RETURNING would give no id for a
  // station already there. The files row below is handled the same way.
  Result st = params(c_,
                     "INSERT INTO stations (name) VALUES ($1) ON CONFLICT (name) DO UPDATE"
                     " SET name = EXCLUDED.name RETURNING id",
                     {station});
  // The comma operator stores the message first and then returns the number.
  if (!ok(st)) return *error = server_error(c_), -1;
  Result fr = params(c_,
                     "INSERT INTO files (station_id, path) VALUES ($1, $2) ON CONFLICT"
                     " (station_id, path) DO UPDATE SET path = EXCLUDED.path"
                     " RETURNING id, loaded_to",
                     {st.at(0, 0), path});
  if (!ok(fr)) return *error = server_error(c_), -1;
  const long long file_id = std::atoll(fr.at(0, 0));
  const unsigned long long loaded_to = std::strtoull(fr.at(0, 1), nullptr, 10);

  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return *error = host_path + ": " + std::strerror(errno), -2;
  struct stat sb {};
  if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    ::close(fd);
    return *error = host_path + ": not a regular file", -2;
  }
  // An equal size is fine and just means nothing new.
  if (static_cast<unsigned long long>(sb.st_size) < loaded_to) {
    ::close(fd);
    *error = host_path + ": shorter than what was loaded from it (" +
             std::to_string(loaded_to) + " bytes); a data log is only ever appended to";
    return -2;
  }
  DlfRunScanner scanner;
  // Holds the bytes read but not yet taken by the scanner, so the next read starts at at +
  // carry.size(): with at 1000 and 30 bytes carried, at 1030.
  std::string carry;
  unsigned long long at = loaded_to;  // file offset of carry's first byte
  unsigned long long from = loaded_to;
  std::vector<DlfRun> batch;
  std::vector<char> buf(kReadChunk);
  int rc = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(at + carry.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = host_path + ": " + std::strerror(errno);
      rc = -2;
      break;
    }
    // Only a read of 0 bytes is the end; a short read is followed by another.
    const bool end = n == 0;
    carry.append(buf.data(), static_cast<std::size_t>(n));
    // Returns the offset of the first byte not taken. With at 1000, 500 bytes carried and 1480
    // returned, 480 are erased and 20 wait for the next chunk.
    const unsigned long long unread = dlf_scan_text(scanner, carry, at);
    carry.erase(0, unread - at);
    at = unread;
    for (DlfRun& r : scanner.take_runs()) batch.push_back(std::move(r));
    for (DlfProblem& p : scanner.take_problems()) result->problems.push_back(std::move(p));
    // Full batches as they come; at the end the rest, and how far the file was read.
    while (batch.size() >= kBatchRuns ||
           (end && (!batch.empty() || scanner.resume_offset() > from))) {
      // With 450 runs waiting at the end of the file, the batches are 200, 200 and 50.
      const std::size_t n = std::min(batch.size(), kBatchRuns);
      const std::vector<DlfRun> part(std::make_move_iterator(batch.begin()),
                                     std::make_move_iterator(batch.begin() + static_cast<long>(n)));
      batch.erase(batch.begin(), batch.begin() + static_cast<long>(n));
      // The last batch also covers what the scanner finished after its last run. That batch may
      // hold no runs and only move the offset; part.back() is not reached then, because batch is
      // empty as well. Afterwards from equals resume_offset(), which ends the loop.
      const unsigned long long to =
          end && batch.empty() ? scanner.resume_offset() : part.back().end;
      if (load_batch(file_id, static_cast<long long>(from), part, to, error) == -1) {
        rc = -1;
        break;
      }
      result->runs += static_cast<int>(part.size());
      from = to;
    }
    if (end || rc == -1) break;
  }
  ::close(fd);
  return rc;
}

// Stores the runs, their tests and steps and the new offset in one transaction. If it fails,
// loaded_to stays as it was and the same runs can be loaded again without duplicates.
int Db::load_batch(long long file_id, long long loaded_from, const std::vector<DlfRun>& runs,
                   unsigned long long loaded_to, std::string* error) {
  std::string ignored;
  // The message is taken before the ROLLBACK, which would replace it.
  auto fail = [&]() {
    *error = server_error(c_);
    (void)exec("ROLLBACK", &ignored);
    return -1;
  };
  if (exec("BEGIN", error) == -1) return -1;
  // Another load of the same file since this one read where to start: leave it to that one.
  Result lock = params(c_, "SELECT loaded_to FROM files WHERE id = $1 FOR UPDATE",
                       {std::to_string(file_id)});
  if (!ok(lock) || lock.rows() != 1) return fail();
  // The row lock makes a second sync wait for the first one's commit. If both started at 0 and the
  // first stored 9000, the second finds 9000 here and gives up.
  if (std::atoll(lock.at(0, 0)) != loaded_from) {
    (void)exec("ROLLBACK", &ignored);
    *error = "the file was loaded by another sync meanwhile";
    return -1;
  }
  // Rows for COPY, gathered over all runs of the batch. Each needs its run's id, so the runs are
  // inserted one by one first.
  std::string tests, steps;
  for (const DlfRun& run : runs) {
    Result unit = params(c_,
                         "INSERT INTO units (model, serial) VALUES ($1, $2) ON CONFLICT"
                         " (model, serial) DO UPDATE SET model = EXCLUDED.model RETURNING id",
                         {run.sh[0], run.sh[1]});
    if (!ok(unit)) return fail();
    const std::optional<std::string> started_at = station_time(run.sh[9]);
    std::vector<std::string> v = {std::to_string(file_id), std::to_string(run.offset),
                                  unit.at(0, 0),   run.sh[2], run.sh[3], run.sh[4],
                                  run.sh[5],       run.sh[6], run.sh[7], run.sh[8],
                                  run.sh[9],       run.end_time, run.status,
                                  run.passed() ? "t" : "f", run.raw};
    std::vector<const char*> p;
    for (const std::string& s : v) p.push_back(s.c_str());
    // Goes in at index 11 to become $12, between the start time as logged and the end time; a null
    // pointer stores NULL when the text gave no time.
    p.insert(p.begin() + 11, started_at ? started_at->c_str() : nullptr);
    Result r(PQexecParams(
        c_,
        "INSERT INTO runs (file_id, byte_offset, unit_id, sequence_file, sequence_rev,"
        " spec_type, limits_rev, station, station_rev, operator, started, started_at, ended,"
        " status, passed, raw) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12,"
        " $13, $14, $15, $16) RETURNING id",
        static_cast<int>(p.size()), nullptr, p.data(), nullptr, nullptr, 0));
    if (!ok(r)) return fail();
    const std::string run_id = r.at(0, 0);
    for (std::size_t t = 0; t < run.tests.size(); ++t) {
      const DlfTest& test = run.tests[t];
      // In the column order of the COPY below; the test's place in the run counts from 0.
      const std::string fields[] = {run_id, std::to_string(t), std::to_string(test.offset),
                                    test.name, test.start, test.end, test.status, test.revision,
                                    test.passed() ? "t" : "f"};
      for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i) tests += '\t';
        // In COPY text a bare tab ends a column and a line end ends a row, so text from the log
        // goes through copy_field.
        copy_field(tests, fields[i]);
      }
      tests += '\n';
      for (std::size_t s = 0; s < test.steps.size(); ++s) {
        const DlfStep& step = test.steps[s];
        steps += run_id + '\t' + std::to_string(t) + '\t' + std::to_string(s) + '\t' +
                 std::to_string(step.offset);
        for (const std::string& f : step.f) {
          steps += '\t';
          copy_field(steps, f);
        }
        steps += '\n';
      }
    }
  }
  auto copy = [&](const char* sql, const std::string& data) {
    Result start(PQexec(c_, sql));
    if (start.status() != PGRES_COPY_IN) return false;
    if (PQputCopyData(c_, data.data(), static_cast<int>(data.size())) != 1) return false;
    if (PQputCopyEnd(c_, nullptr) != 1) return false;
    bool good = true;
    // Reading on until null is required before the connection accepts another command.
    while (PGresult* res = PQgetResult(c_)) {
      if (PQresultStatus(res) != PGRES_COMMAND_OK) good = false;
      PQclear(res);
    }
    return good;
  };
  if (!tests.empty() &&
      !copy("COPY tests (run_id, ord, byte_offset, name, started, ended, status, revision,"
            " passed) FROM STDIN",
            tests))
    return fail();
  if (!steps.empty() &&
      !copy("COPY steps (run_id, test_ord, ord, byte_offset, verdict, step, value, unit, low,"
            " low_unit, high, high_unit, description, misc) FROM STDIN",
            steps))
    return fail();
  Result upd = params(c_, "UPDATE files SET loaded_to = $1 WHERE id = $2",
                      {std::to_string(loaded_to), std::to_string(file_id)});
  if (!ok(upd)) return fail();
  return exec("COMMIT", error);
}

// Calls each for one run at a time as rows arrive, so a large selection is not held in memory. The
// connection is busy meanwhile: each must not use this Db. Runs already passed on are not taken
// back if a later row fails.
int Db::runs(const Selection& sel,
             const std::function<void(const std::string&, const std::string&)>& each,
             std::string* error) {
  const std::string sql = std::string("SELECT s.name || '/' || f.path, r.raw") + kRunJoins + kSelected +
                          " ORDER BY s.name, f.path, r.byte_offset";
  const std::vector<std::string> v = selection_params(sel);
  std::vector<const char*> p;
  for (const std::string& s : v) p.push_back(s.c_str());
  if (!PQsendQueryParams(c_, sql.c_str(), static_cast<int>(p.size()), nullptr, p.data(), nullptr,
                         nullptr, 0) ||
      !PQsetSingleRowMode(c_)) {
    *error = server_error(c_);
    return -1;
  }
  int rc = 0;
  while (PGresult* res = PQgetResult(c_)) {
    const ExecStatusType s = PQresultStatus(res);
    // Each row comes as its own result; an empty TUPLES_OK result closes a good query.
    if (s == PGRES_SINGLE_TUPLE) {
      each(PQgetvalue(res, 0, 0), PQgetvalue(res, 0, 1));
    } else if (s != PGRES_TUPLES_OK) {
      *error = server_error(c_);
      rc = -1;
    }
    PQclear(res);
  }
  return rc;
}

// Numbers each unit's tries of a test by time, undated runs last, so n = 1 is the first try within
// the selection. A unit that fails a test and then passes it adds 1 first try, 0 first passes, 1
// failure and 2 tries. Rows are appended to what the caller's vector already holds.
int Db::yield(const Selection& sel, std::vector<YieldRow>* rows, std::string* error) {
  const std::string sql =
      std::string(
          "WITH t AS (SELECT u.model, t.name, t.passed, row_number() OVER (PARTITION BY u.id,"
          " t.name ORDER BY r.started_at NULLS LAST, s.name, f.path, r.byte_offset, t.ord) AS n"
          " FROM tests t JOIN runs r ON r.id = t.run_id JOIN files f ON f.id = r.file_id"
          " JOIN stations s ON s.id = f.station_id JOIN units u ON u.id = r.unit_id") +
      kSelected +
      ") SELECT model, name, count(*) FILTER (WHERE n = 1),"
      " count(*) FILTER (WHERE n = 1 AND passed), count(*) FILTER (WHERE NOT passed), count(*)"
      " FROM t GROUP BY model, name ORDER BY model, name";
  Result r = params(c_, sql.c_str(), selection_params(sel));
  if (!ok(r)) return *error = server_error(c_), -1;
  for (int i = 0; i < r.rows(); ++i)
    rows->push_back(YieldRow{r.at(i, 0), r.at(i, 1), std::atol(r.at(i, 2)), std::atol(r.at(i, 3)),
                             std::atol(r.at(i, 4)), std::atol(r.at(i, 5))});
  return 0;
}

}  // namespace labdb
