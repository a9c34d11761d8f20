#include "labdb/labdb.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <optional>
#include <iterator>
#include <map>
#include <string_view>

#include "labdb/labdb_afl.h"
#include "labdb/labdb_text.h"
#include "labdb/pg_result.h"

namespace labdb {
namespace {

// Runs loaded per transaction.
constexpr std::size_t kBatchRuns = 200;
constexpr std::size_t kReadChunk = 4 << 20;
// The runs of a report fetched ahead of it: so many at a time, so many batches waiting.
const char kFetchRuns[] = "FETCH 500 FROM velk_runs";
constexpr std::size_t kRowBatchesAhead = 4;
// COPY text sent to the server at a time.
constexpr std::size_t kCopyPiece = 256 << 10;

using Result = PgResult;


// Reads [from, to) of the file into the fingerprint.
bool hash_range(int fd, unsigned long long from, unsigned long long to, std::uint64_t* h) {
  std::vector<char> buf(std::min<unsigned long long>(kReadChunk, to - from + 1));
  while (from < to) {
    const ssize_t n = ::pread(fd, buf.data(), std::min<unsigned long long>(buf.size(), to - from),
                              static_cast<off_t>(from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    *h = fingerprint_add(*h, std::string_view(buf.data(), static_cast<std::size_t>(n)));
    from += static_cast<unsigned long long>(n);
  }
  return true;
}

Result params(pg_conn* c, const char* sql, const std::vector<std::string>& values) {
  std::vector<const char*> p;
  for (const std::string& v : values) p.push_back(v.c_str());
  return Result(PQexecParams(c, sql, static_cast<int>(p.size()), nullptr, p.data(), nullptr,
                             nullptr, 0));
}

bool ok(const Result& r) { return r.ok(); }

const char kRunJoins[] =
    " FROM runs r JOIN files f ON f.id = r.file_id JOIN stations s ON s.id = f.station_id"
    " JOIN units u ON u.id = r.unit_id";
const char kSelected[] =
    " WHERE ($1 = '' OR u.model = $1) AND ($2 = '' OR u.serial = $2)"
    " AND (NULLIF($3, '') IS NULL OR r.started_at >= NULLIF($3, '')::date)"
    " AND (NULLIF($4, '') IS NULL OR r.started_at < NULLIF($4, '')::date + 1)";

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

int Db::load_file(const std::string& station, const std::string& path,
                  const std::string& host_path, bool reload, FileLoad* result,
                  std::string* error) {
  auto st_it = stations_.find(station);
  if (st_it == stations_.end()) {
    if (settle(error) == -1) return -1;
    Result st = params(c_,
                       "INSERT INTO stations (name, synced_at) VALUES ($1, now()) ON CONFLICT (name)"
                       " DO UPDATE SET synced_at = now() RETURNING id",
                       {db_text(station)});
    if (!ok(st)) return *error = server_error(), -1;
    StationRow row{st.text(0, 0), {}};
    Result fs = params(c_, "SELECT path, id, loaded_to, fingerprint, afl_loaded_to FROM files WHERE station_id = $1",
                       {row.id});
    if (!ok(fs)) return *error = server_error(), -1;
    for (int i = 0; i < fs.rows(); ++i)
      row.files[fs.text(i, 0)] = FileRow{std::atoll(fs.at(i, 1)), std::strtoull(fs.at(i, 2), nullptr, 10),
                                         fs.null(i, 3) ? std::nullopt : std::optional<std::string>(fs.text(i, 3)),
                                         std::strtoull(fs.at(i, 4), nullptr, 10)};
    st_it = stations_.emplace(station, std::move(row)).first;
  }
  // A file seen for the first time gets its row with its first batch (one statement for
  // all the batch's new files, not a round trip each).
  auto file_it = st_it->second.files.try_emplace(db_text(path)).first;
  const long long file_id = file_it->second.id;  // 0: no row yet
  unsigned long long loaded_to = file_it->second.loaded_to;
  const bool known = file_it->second.fingerprint.has_value();
  const std::string kept = known ? *file_it->second.fingerprint : "";

  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return *error = host_path + ": " + std::strerror(errno), -2;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat sb {};
  if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return *error = host_path + ": not a regular file", -2;

  // Does the file still begin with what was loaded from it?
  std::uint64_t hash = kFingerprintStart;
  std::string changed;
  if (static_cast<unsigned long long>(sb.st_size) < loaded_to) {
    changed = "shorter than what was loaded from it (" + std::to_string(loaded_to) +
              " bytes); a data log is only ever appended to";
  } else if (loaded_to > 0) {
    if (!hash_range(fd, 0, loaded_to, &hash)) return *error = host_path + ": " + std::strerror(errno), -2;
    // A file loaded before fingerprints were kept is taken as it stands.
    if (known && fingerprint_text(hash) != kept)
      changed = "rewritten since it was loaded (its first " + std::to_string(loaded_to) +
                " bytes are no longer what was loaded); nothing loaded from it";
  }
  if (!changed.empty()) {
    if (!reload) {
      *error = host_path + ": " + changed + " (velksync --reload loads it again)";
      return changed.rfind("shorter", 0) == 0 ? -2 : -3;
    }
    std::string ignored;
    if (settle(error) == -1 || exec("BEGIN", error) == -1) return -1;
    // The file's runs and first attempts counted off the weekly summary first; a week or a
    // count that comes to nothing goes.
    Result off_runs = params(c_,
                             "WITH g AS (SELECT u.model, date_trunc('week', r.started_at) AS week,"
                             " count(*) AS n FROM runs r JOIN units u ON u.id = r.unit_id WHERE"
                             " r.file_id = $1 AND r.started_at IS NOT NULL GROUP BY 1, 2),"
                             " gone AS (DELETE FROM model_weeks m USING g WHERE m.model = g.model"
                             " AND m.week = g.week AND m.runs <= g.n) UPDATE model_weeks m SET"
                             " runs = m.runs - g.n FROM g WHERE m.model = g.model AND m.week ="
                             " g.week AND m.runs > g.n",
                             {std::to_string(file_id)});
    Result off_tests = params(c_,
                              "WITH g AS (SELECT u.model, date_trunc('week', r.started_at) AS week,"
                              " t.name, t.outcome, count(*) AS n FROM tests t JOIN runs r ON r.id ="
                              " t.run_id JOIN units u ON u.id = r.unit_id WHERE r.file_id = $1 AND"
                              " r.started_at IS NOT NULL AND t.outcome IS NOT NULL GROUP BY 1, 2, 3,"
                              " 4), gone AS (DELETE FROM test_weeks y USING g WHERE y.model = g.model"
                              " AND y.week = g.week AND y.test = g.name AND y.outcome = g.outcome AND"
                              " y.tests <= g.n) UPDATE test_weeks y SET tests = y.tests - g.n FROM g"
                              " WHERE y.model = g.model AND y.week = g.week AND y.test = g.name AND"
                              " y.outcome = g.outcome AND y.tests > g.n",
                              {std::to_string(file_id)});
    if (!ok(off_runs) || !ok(off_tests)) {
      *error = server_error();
      (void)exec("ROLLBACK", &ignored);
      return -1;
    }
    Result del = params(c_, "DELETE FROM runs WHERE file_id = $1", {std::to_string(file_id)});
    Result upd = params(c_, "UPDATE files SET loaded_to = 0, fingerprint = NULL, afl_loaded_to = 0 WHERE id = $1",
                        {std::to_string(file_id)});
    if (!ok(del) || !ok(upd)) {
      *error = server_error();
      (void)exec("ROLLBACK", &ignored);
      return -1;
    }
    if (exec("COMMIT", error) == -1) return -1;
    loaded_to = 0;
    hash = kFingerprintStart;
    file_it->second.loaded_to = 0;
    file_it->second.fingerprint.reset();
    file_it->second.afl_loaded_to = 0;
  }
  AflTail afl;
  if (read_afl_tail(host_path, file_it->second.afl_loaded_to, &afl, error) == -1) return -2;
  result->afl_problems = std::move(afl.problems);

  // carry holds the file's bytes from `base` on: those not yet taken into the fingerprint
  // (the runs read but not yet in a batch, and the run still open) and those not yet
  // scanned. Each batch's fingerprint is extended from them, so the file is read once.
  DlfRunScanner scanner;
  std::string carry;
  unsigned long long base = loaded_to;  // file offset of carry's first byte
  unsigned long long at = loaded_to;    // where the scan goes on (carry[at - base])
  unsigned long long from = loaded_to;
  unsigned long long hashed_to = loaded_to;
  std::vector<DlfRun> batch;
  std::vector<DlfProblem> escaped;  // lines with bytes that are not UTF-8, not yet loaded
  // One read buffer for every file, not cleared first (a station root holds hundreds).
  if (!read_buf_) read_buf_.reset(new char[kReadChunk]);
  char* const buf = read_buf_.get();
  for (;;) {
    const ssize_t n = ::pread(fd, buf, kReadChunk, static_cast<off_t>(base + carry.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = host_path + ": " + std::strerror(errno);
      return -2;
    }
    const bool end = n == 0;
    carry.append(buf, static_cast<std::size_t>(n));
    const std::string_view unscanned = std::string_view(carry).substr(at - base);
    const unsigned long long unread = dlf_scan_text(scanner, unscanned, at);
    const std::string_view whole = unscanned.substr(0, unread - at);
    if (needs_escape(whole)) {
      for (std::size_t b = 0; b < whole.size();) {
        std::size_t e = whole.find('\n', b);
        if (e == std::string_view::npos) e = whole.size();
        if (needs_escape(whole.substr(b, e - b)))
          escaped.push_back({at + b, "bytes that are not UTF-8 (kept exactly, shown escaped)"});
        b = e + 1;
      }
    }
    at = unread;
    for (DlfRun& r : scanner.take_runs()) batch.push_back(std::move(r));
    for (DlfProblem& p : scanner.take_problems()) result->problems.push_back(std::move(p));
    // Full batches as they come; at the end the rest, and how far the file was read.
    while (batch.size() >= kBatchRuns ||
           (end && (!batch.empty() || scanner.resume_offset() > from))) {
      const std::size_t k = std::min(batch.size(), kBatchRuns);
      std::vector<DlfRun> part(std::make_move_iterator(batch.begin()),
                                     std::make_move_iterator(batch.begin() + static_cast<long>(k)));
      batch.erase(batch.begin(), batch.begin() + static_cast<long>(k));
      const unsigned long long to =
          end && batch.empty() ? scanner.resume_offset() : part.back().end;
      hash = fingerprint_add(hash, std::string_view(carry).substr(hashed_to - base, to - hashed_to));
      hashed_to = to;
      result->runs += static_cast<int>(part.size());
      pending_runs_ += part.size();
      std::vector<std::optional<AflRun>> afl_runs;
      const unsigned long long afl_to = take_afl(afl, part, to, &afl_runs);
      pending_.push_back(Part{static_cast<long long>(from), to, fingerprint_text(hash), st_it->second.id,
                              file_it->first, &file_it->second, std::move(part), std::move(afl_runs),
                              afl_to});
      if (pending_runs_ >= kBatchRuns && send_batch(error) == -1) return -1;
      from = to;
      auto done = std::stable_partition(escaped.begin(), escaped.end(),
                                        [&](const DlfProblem& p) { return p.offset < to; });
      result->escaped.insert(result->escaped.end(), escaped.begin(), done);
      escaped.erase(escaped.begin(), done);
    }
    carry.erase(0, hashed_to - base);
    base = hashed_to;
    if (end) break;
  }
  if (!known && loaded_to > 0 && hashed_to == loaded_to) {
    if (settle(error) == -1) return -1;
    Result upd = params(c_,
                        "UPDATE files SET fingerprint = $1 WHERE id = $2 AND loaded_to = $3"
                        " AND fingerprint IS NULL",
                        {fingerprint_text(hash), std::to_string(file_id), std::to_string(loaded_to)});
    if (!ok(upd)) return *error = server_error(), -1;
  }
  return 0;
}

int Db::flush(std::string* error) {
  if (send_batch(error) == -1) return -1;
  return settle(error);
}

int Db::settle(std::string* error) {
  if (!in_flight_.active) return 0;
  InFlight done = std::move(in_flight_);
  in_flight_ = InFlight{};
  std::string ignored;
  bool good = true;
  while (PGresult* res = PQgetResult(c_)) {
    if (PQresultStatus(res) != PGRES_COMMAND_OK) good = false;
    PQclear(res);
  }
  // The batch's failure names its files: it is given by a later call, for another file.
  const std::string lost = " (the runs read from " + done.files + " are not loaded)";
  if (!good) {
    *error = server_error() + lost;
    (void)exec("ROLLBACK", &ignored);
    return -1;
  }
  if (exec("COMMIT", error) == -1) return *error += lost, -1;
  for (const auto& [row, id] : done.made) row->id = id;
  for (const InFlight::Position& p : done.positions) {
    p.row->loaded_to = p.loaded_to;
    p.row->fingerprint = p.fingerprint;
    p.row->afl_loaded_to = p.afl_loaded_to;
  }
  for (auto& [key, id] : done.units) unit_ids_[key] = id;
  committed_runs_ += done.runs;
  return 0;
}

int Db::send_batch(std::string* error) {
  if (settle(error) == -1) return -1;
  if (pending_.empty()) return 0;
  std::vector<Part> parts = std::move(pending_);
  pending_.clear();
  pending_runs_ = 0;
  std::string ignored;
  auto fail = [&]() {
    *error = server_error();
    (void)exec("ROLLBACK", &ignored);
    return -1;
  };
  auto conflict = [&]() {
    (void)exec("ROLLBACK", &ignored);
    *error = "the file was loaded by another sync meanwhile";
    return -1;
  };
  auto array_item = [](std::string& out, std::string_view v) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : v) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  };
  if (exec("BEGIN", error) == -1) return -1;
  // The files seen for the first time get their rows, all in one statement; a row that
  // another sync made meanwhile and loaded into is left to it. The ids are kept only once
  // the transaction commits.
  std::map<FileRow*, long long> made;
  {
    std::string stations = "{", paths = "{";
    std::map<std::pair<std::string, std::string>, FileRow*> wanted;
    for (const Part& part : parts)
      if (part.row->id == 0 && wanted.emplace(std::make_pair(part.station_id, part.path), part.row).second) {
        array_item(stations, part.station_id);
        array_item(paths, part.path);
      }
    if (!wanted.empty()) {
      Result fr = params(c_,
                         "INSERT INTO files (station_id, path) SELECT * FROM unnest($1::bigint[],"
                         " $2::text[]) ON CONFLICT (station_id, path) DO UPDATE SET path ="
                         " EXCLUDED.path RETURNING id, station_id, path, loaded_to",
                         {stations + '}', paths + '}'});
      if (!ok(fr) || fr.rows() != static_cast<int>(wanted.size())) return fail();
      for (int i = 0; i < fr.rows(); ++i) {
        if (std::strtoull(fr.at(i, 3), nullptr, 10) != 0) return conflict();
        made[wanted.at({fr.text(i, 1), fr.text(i, 2)})] = std::atoll(fr.at(i, 0));
      }
    }
  }
  const auto file_id = [&](const Part& part) {
    return part.row->id != 0 ? part.row->id : made.at(part.row);
  };
  // Another load of one of these files since this one read where to start: leave them to
  // that one. Each file's first part starts where the database had it.
  std::map<long long, long long> first_from;
  std::map<long long, const Part*> last_part;
  for (const Part& part : parts) {
    first_from.emplace(file_id(part), part.loaded_from);
    last_part[file_id(part)] = &part;
  }
  std::string file_ids = "{";
  std::size_t known = 0;  // files whose rows were there before this batch
  for (const auto& [id, from] : first_from) {
    if (std::any_of(made.begin(), made.end(), [&](const auto& m) { return m.second == id; })) continue;
    file_ids += (known++ > 0 ? "," : "") + std::to_string(id);
  }
  file_ids += '}';
  if (known > 0) {
    Result lock = params(c_, "SELECT id, loaded_to FROM files WHERE id = ANY($1::bigint[]) FOR UPDATE",
                         {file_ids});
    if (!ok(lock) || lock.rows() != static_cast<int>(known)) return fail();
    for (int i = 0; i < lock.rows(); ++i)
      if (std::atoll(lock.at(i, 1)) != first_from[std::atoll(lock.at(i, 0))]) return conflict();
  }
  std::vector<DlfRun> all;
  std::vector<long long> run_file;
  std::vector<std::optional<AflRun>> all_afl;
  AflBatch afl_batch;
  for (Part& part : parts) {
    for (std::size_t k = 0; k < part.runs.size(); ++k) {
      all.push_back(std::move(part.runs[k]));
      all_afl.push_back(std::move(part.afl[k]));
      run_file.push_back(file_id(part));
    }
    afl_batch.position(file_id(part), part.afl_to);
  }
  const std::vector<DlfRun>& runs = all;
  auto time_field = [](std::string& out, const std::string& text) {
    if (const std::optional<std::string> t = station_time(text))
      out += *t;
    else
      out += "\\N";
  };
  auto number_field = [](std::string& out, const std::string& text) {
    if (const std::optional<double> d = step_number(text)) {
      char b[32];
      const auto r = std::to_chars(b, b + sizeof b, *d);  // the shortest text that reads back
      out.append(b, r.ptr);
    } else {
      out += "\\N";
    }
  };
  // The batch's new units in one statement (those met before are known), its runs' ids in
  // one, then runs, tests and steps by COPY: a few round trips a batch, whatever its size.
  std::map<std::pair<std::string, std::string>, std::string> unit_ids, new_units;
  std::string models = "{", serials = "{";
  for (const DlfRun& run : runs) {
    auto key = std::make_pair(db_text(run.sh[0]), db_text(run.sh[1]));
    if (unit_ids.count(key) || new_units.count(key)) continue;
    if (auto known = unit_ids_.find(key); known != unit_ids_.end()) {
      unit_ids.insert(*known);
    } else {
      array_item(models, key.first);
      array_item(serials, key.second);
      new_units.emplace(std::move(key), "");
    }
  }
  models += '}';
  serials += '}';
  if (!new_units.empty()) {
    Result units = params(c_,
                          "INSERT INTO units (model, serial) SELECT * FROM unnest($1::text[], $2::text[])"
                          " ON CONFLICT (model, serial) DO UPDATE SET model = EXCLUDED.model"
                          " RETURNING id, model, serial",
                          {models, serials});
    if (!ok(units) || units.rows() != static_cast<int>(new_units.size())) return fail();
    for (int i = 0; i < units.rows(); ++i) new_units[{units.text(i, 1), units.text(i, 2)}] = units.text(i, 0);
    unit_ids.insert(new_units.begin(), new_units.end());
  }
  Result ids = params(c_,
                      "SELECT nextval(pg_get_serial_sequence('runs', 'id')) FROM generate_series(1, $1)",
                      {std::to_string(runs.size())});
  if (!ok(ids) || ids.rows() != static_cast<int>(runs.size())) return fail();
  std::vector<std::string> run_ids(runs.size());
  for (std::size_t k = 0; k < runs.size(); ++k) run_ids[k] = ids.text(static_cast<int>(k), 0);

  // Each table's rows go to the server in pieces as they are made, so that the server
  // stores one piece while the next is made.
  std::string& out = copy_buf_;
  out.clear();
  out.reserve(2 * kCopyPiece);
  auto copy_start = [&](const char* sql) {
    Result start(PQexec(c_, sql));
    return start.status() == PGRES_COPY_IN;
  };
  auto copy_piece = [&]() {
    if (out.size() < kCopyPiece) return true;
    const bool sent = PQputCopyData(c_, out.data(), static_cast<int>(out.size())) == 1;
    out.clear();
    return sent;
  };
  auto copy_end = [&]() {
    bool good = out.empty() || PQputCopyData(c_, out.data(), static_cast<int>(out.size())) == 1;
    out.clear();
    if (PQputCopyEnd(c_, nullptr) != 1) good = false;
    while (PGresult* res = PQgetResult(c_)) {
      if (PQresultStatus(res) != PGRES_COMMAND_OK) good = false;
      PQclear(res);
    }
    return good;
  };
  auto field = [](std::string& o, const std::string& v) {
    o += '\t';
    copy_text(o, v);
  };
  static const char kHex[] = "0123456789abcdef";
  if (!copy_start("COPY runs (id, file_id, byte_offset, unit_id, sequence_file, sequence_rev,"
                  " spec_type, limits_rev, station, station_rev, operator, started, started_at,"
                  " ended, ended_at, status, passed, complete, raw, raw_bytes, station_name,"
                  " software) FROM STDIN"))
    return fail();
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const DlfRun& run = runs[k];
    out += run_ids[k];
    out += '\t';
    out += std::to_string(run_file[k]);
    out += '\t';
    out += std::to_string(run.offset);
    out += '\t';
    out += unit_ids[{db_text(run.sh[0]), db_text(run.sh[1])}];
    for (std::size_t i = 2; i < 10; ++i) field(out, run.sh[i]);
    out += '\t';
    time_field(out, run.sh[9]);
    field(out, run.end_time);
    out += '\t';
    time_field(out, run.end_time);
    field(out, run.status);
    out += run.passed() ? "\tt" : "\tf";
    out += run.complete ? "\tt" : "\tf";
    field(out, run.raw);
    // The exact bytes as bytea's hex form, its backslash doubled for COPY.
    out += "\t\\\\x";
    std::size_t hex = out.size();
    out.resize(hex + 2 * run.raw.size());
    for (unsigned char c : run.raw) {
      out[hex++] = kHex[c >> 4];
      out[hex++] = kHex[c & 15];
    }
    // The station's name and software as its as-found log gives them (none without one).
    if (all_afl[k]) {
      field(out, all_afl[k]->station);
      field(out, all_afl[k]->software);
    } else {
      out += "\t\\N\t\\N";
    }
    out += '\n';
    if (!copy_piece()) return fail();
  }
  if (!copy_end()) return fail();

  if (!copy_start("COPY tests (run_id, ord, byte_offset, name, started, started_at, ended,"
                  " ended_at, status, revision, passed, outcome) FROM STDIN"))
    return fail();
  // The weekly summary's counts, by model and the day the run started (the server takes the
  // day to its week): runs, and each test's first attempts by what its attempts came to.
  std::map<std::pair<std::string, std::string>, long> day_runs;
  std::map<std::tuple<std::string, std::string, std::string, std::string>, long> day_tests;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const DlfRun& run = runs[k];
    std::optional<std::string> day = station_time(run.sh[9]);
    const std::string model = day ? db_text(run.sh[0]) : std::string();
    if (day) {
      day->resize(10);
      ++day_runs[{model, *day}];
    }
    // What each test's attempts within the run came to, with its as-found verdicts: on
    // the first attempt.
    const AflRun* afl = all_afl[k] ? &*all_afl[k] : nullptr;
    if (afl) afl_batch.add(run_ids[k], run, *afl);
    const std::vector<std::optional<Outcome>> outcomes = run_outcomes(run, afl);
    for (std::size_t t = 0; t < run.tests.size(); ++t) {
      const DlfTest& test = run.tests[t];
      out += run_ids[k];
      out += '\t';
      out += std::to_string(t);
      out += '\t';
      out += std::to_string(test.offset);
      field(out, test.name);
      field(out, test.start);
      out += '\t';
      time_field(out, test.start);
      field(out, test.end);
      out += '\t';
      time_field(out, test.end);
      field(out, test.status);
      field(out, test.revision);
      out += test.passed() ? "\tt\t" : "\tf\t";
      if (outcomes[t]) {
        const std::string outcome = outcome_name(*outcomes[t]);
        out += outcome;
        if (day) ++day_tests[{model, *day, db_text(test.name), outcome}];
      } else {
        out += "\\N";
      }
      out += '\n';
    }
    if (!copy_piece()) return fail();
  }
  if (!copy_end()) return fail();
  // The as-found rows (standards, as found and as left, tied to the tests just copied) and
  // the files' as-found positions.
  if (afl_batch.store(c_, error) == -1) {
    (void)exec("ROLLBACK", &ignored);
    return -1;
  }

  // Each file's new position and fingerprint: those of its last part (set before the
  // steps, whose check and commit complete the batch).
  std::string updated = "{", tos = "{", prints = "{";
  for (const auto& [id, part] : last_part) {
    const char* sep = updated.size() > 1 ? "," : "";
    updated += sep + std::to_string(id);
    tos += sep + std::to_string(part->loaded_to);
    prints += sep + part->fingerprint;
  }
  Result upd = params(c_,
                      "UPDATE files f SET loaded_to = v.loaded_to, fingerprint = v.fingerprint,"
                      " loaded_at = now() FROM unnest($1::bigint[], $2::bigint[], $3::text[]) AS"
                      " v(id, loaded_to, fingerprint) WHERE f.id = v.id",
                      {updated + '}', tos + '}', prints + '}'});
  if (!ok(upd)) return fail();
  // The weekly summary counted on, in one statement; its rows in key order, so that two
  // syncs at once wait for each other instead of locking each other out.
  if (!day_runs.empty()) {
    std::string m = "{", d = "{", n = "{", tm = "{", td = "{", tt = "{", to = "{", tn = "{";
    for (const auto& [key, count] : day_runs) {
      array_item(m, key.first);
      array_item(d, key.second);
      n += (n.size() > 1 ? "," : "") + std::to_string(count);
    }
    for (const auto& [key, count] : day_tests) {
      array_item(tm, std::get<0>(key));
      array_item(td, std::get<1>(key));
      array_item(tt, std::get<2>(key));
      array_item(to, std::get<3>(key));
      tn += (tn.size() > 1 ? "," : "") + std::to_string(count);
    }
    Result sum = params(c_,
                        "WITH r AS (INSERT INTO model_weeks (model, week, runs) SELECT m,"
                        " date_trunc('week', d::timestamp), sum(n) FROM unnest($1::text[],"
                        " $2::date[], $3::bigint[]) AS v(m, d, n) GROUP BY 1, 2 ORDER BY 1, 2"
                        " ON CONFLICT (model, week) DO UPDATE SET runs = model_weeks.runs +"
                        " EXCLUDED.runs) INSERT INTO test_weeks (model, week, test, outcome, tests)"
                        " SELECT m, date_trunc('week', d::timestamp), t, o, sum(n) FROM"
                        " unnest($4::text[], $5::date[], $6::text[], $7::text[], $8::bigint[]) AS"
                        " v(m, d, t, o, n) GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4 ON CONFLICT"
                        " (model, week, test, outcome) DO UPDATE SET tests = test_weeks.tests +"
                        " EXCLUDED.tests",
                        {m + '}', d + '}', n + '}', tm + '}', td + '}', tt + '}', to + '}', tn + '}'});
    if (!ok(sum)) return fail();
  }
  if (!copy_start("COPY steps (run_id, test_ord, ord, byte_offset, verdict, step, value, unit,"
                  " low, low_unit, high, high_unit, description, misc, value_num, low_num,"
                  " high_num) FROM STDIN"))
    return fail();
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const DlfRun& run = runs[k];
    for (std::size_t t = 0; t < run.tests.size(); ++t) {
      const std::string ord = std::to_string(t);
      for (std::size_t s = 0; s < run.tests[t].steps.size(); ++s) {
        const DlfStep& step = run.tests[t].steps[s];
        out += run_ids[k];
        out += '\t';
        out += ord;
        out += '\t';
        out += std::to_string(s);
        out += '\t';
        out += std::to_string(step.offset);
        for (const std::string& f : step.f) field(out, f);
        for (int i : {2, 4, 6}) {
          out += '\t';
          number_field(out, step.f[static_cast<std::size_t>(i)]);
        }
        out += '\n';
      }
    }
    if (!copy_piece()) return fail();
  }
  // The server checks the steps while the next files are read: settle takes its answer
  // and commits.
  if ((!out.empty() && PQputCopyData(c_, out.data(), static_cast<int>(out.size())) != 1) ||
      PQputCopyEnd(c_, nullptr) != 1)
    return fail();
  out.clear();
  in_flight_.active = true;
  for (const auto& [row, id] : made) in_flight_.made.emplace_back(row, id);
  for (const auto& [id, part] : last_part)
    in_flight_.positions.push_back({part->row, part->loaded_to, part->fingerprint, part->afl_to});
  for (auto& [key, id] : new_units) in_flight_.units.emplace_back(key, id);
  in_flight_.runs = static_cast<long>(runs.size());
  std::size_t named = 0;
  for (const auto& [id, part] : last_part)
    if (++named <= 3) in_flight_.files += (named > 1 ? ", " : "") + part->path;
  if (named > 3) in_flight_.files += " and " + std::to_string(named - 3) + " more";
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
