#include "labdb/labdb.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
  } else if (const int old = std::atoi(v.at(0, 0)); old == 1 || old == 2) {
    // An older version upgraded in place, in this transaction: all or nothing.
    if ((old == 1 && exec(kUpgrade1To2Sql, error) == -1) || exec(kUpgrade2To3Sql, error) == -1 ||
        exec("UPDATE velk_schema SET version = 3", error) == -1) {
      std::string ignored;
      (void)exec("ROLLBACK", &ignored);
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

int Db::check_schema(std::string* error) {
  Result v(PQexec(c_, "SELECT version FROM velk_schema"));
  if (!ok(v) || v.rows() != 1) {
    *error = "the database has no station schema (run velksync --init)";
    return -1;
  }
  if (const int old = std::atoi(v.at(0, 0)); old == 1 || old == 2) {
    *error = "the database holds schema version " + std::to_string(old) +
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
  auto file_it = st_it->second.files.find(db_text(path));
  if (file_it == st_it->second.files.end()) {
    Result fr = params(c_,
                       "INSERT INTO files (station_id, path) VALUES ($1, $2) ON CONFLICT"
                       " (station_id, path) DO UPDATE SET path = EXCLUDED.path"
                       " RETURNING id, loaded_to, fingerprint, afl_loaded_to",
                       {st_it->second.id, db_text(path)});
    if (!ok(fr)) return *error = server_error(), -1;
    file_it = st_it->second.files
                  .emplace(db_text(path),
                           FileRow{std::atoll(fr.at(0, 0)), std::strtoull(fr.at(0, 1), nullptr, 10),
                                   fr.null(0, 2) ? std::nullopt : std::optional<std::string>(fr.text(0, 2)),
                                   std::strtoull(fr.at(0, 3), nullptr, 10)})
                  .first;
  }
  const long long file_id = file_it->second.id;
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
    if (exec("BEGIN", error) == -1) return -1;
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

  DlfRunScanner scanner;
  std::string carry;
  unsigned long long at = loaded_to;  // file offset of carry's first byte
  unsigned long long from = loaded_to;
  unsigned long long hashed_to = loaded_to;
  std::vector<DlfRun> batch;
  std::vector<DlfProblem> escaped;  // lines with bytes that are not UTF-8, not yet loaded
  std::vector<char> buf(kReadChunk);
  for (;;) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(at + carry.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = host_path + ": " + std::strerror(errno);
      return -2;
    }
    const bool end = n == 0;
    carry.append(buf.data(), static_cast<std::size_t>(n));
    const unsigned long long unread = dlf_scan_text(scanner, carry, at);
    const std::string_view whole(carry.data(), unread - at);
    if (needs_escape(whole)) {
      for (std::size_t b = 0; b < whole.size();) {
        std::size_t e = whole.find('\n', b);
        if (e == std::string_view::npos) e = whole.size();
        if (needs_escape(whole.substr(b, e - b)))
          escaped.push_back({at + b, "bytes that are not UTF-8 (kept exactly, shown escaped)"});
        b = e + 1;
      }
    }
    carry.erase(0, unread - at);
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
      std::uint64_t h = hash;
      if (!hash_range(fd, hashed_to, to, &h)) return *error = host_path + ": " + std::strerror(errno), -2;
      result->runs += static_cast<int>(part.size());
      pending_runs_ += part.size();
      std::vector<std::optional<AflRun>> afl_runs;
      const unsigned long long afl_to = take_afl(afl, part, to, &afl_runs);
      pending_.push_back(Part{file_id, static_cast<long long>(from), to, fingerprint_text(h),
                              &file_it->second, std::move(part), std::move(afl_runs), afl_to});
      if (pending_runs_ >= kBatchRuns && flush(error) == -1) return -1;
      hash = h;
      hashed_to = to;
      from = to;
      auto done = std::stable_partition(escaped.begin(), escaped.end(),
                                        [&](const DlfProblem& p) { return p.offset < to; });
      result->escaped.insert(result->escaped.end(), escaped.begin(), done);
      escaped.erase(escaped.begin(), done);
    }
    if (end) break;
  }
  if (!known && loaded_to > 0 && hashed_to == loaded_to) {
    Result upd = params(c_,
                        "UPDATE files SET fingerprint = $1 WHERE id = $2 AND loaded_to = $3"
                        " AND fingerprint IS NULL",
                        {fingerprint_text(hash), std::to_string(file_id), std::to_string(loaded_to)});
    if (!ok(upd)) return *error = server_error(), -1;
  }
  return 0;
}

int Db::flush(std::string* error) {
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
  if (exec("BEGIN", error) == -1) return -1;
  // Another load of one of these files since this one read where to start: leave them to
  // that one. Each file's first part starts where the database had it.
  std::map<long long, long long> first_from;
  std::map<long long, const Part*> last_part;
  for (const Part& part : parts) {
    first_from.emplace(part.file_id, part.loaded_from);
    last_part[part.file_id] = &part;
  }
  std::string file_ids = "{";
  for (const auto& [id, from] : first_from) file_ids += (file_ids.size() > 1 ? "," : "") + std::to_string(id);
  file_ids += '}';
  Result lock = params(c_, "SELECT id, loaded_to FROM files WHERE id = ANY($1::bigint[]) FOR UPDATE",
                       {file_ids});
  if (!ok(lock) || lock.rows() != static_cast<int>(first_from.size())) return fail();
  for (int i = 0; i < lock.rows(); ++i) {
    if (std::atoll(lock.at(i, 1)) != first_from[std::atoll(lock.at(i, 0))]) {
      (void)exec("ROLLBACK", &ignored);
      *error = "the file was loaded by another sync meanwhile";
      return -1;
    }
  }
  std::vector<DlfRun> all;
  std::vector<long long> run_file;
  std::vector<std::optional<AflRun>> all_afl;
  AflBatch afl_batch;
  for (Part& part : parts) {
    for (std::size_t k = 0; k < part.runs.size(); ++k) {
      all.push_back(std::move(part.runs[k]));
      all_afl.push_back(std::move(part.afl[k]));
      run_file.push_back(part.file_id);
    }
    afl_batch.position(part.file_id, part.afl_to);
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
      std::snprintf(b, sizeof b, "%.17g", *d);
      out += b;
    } else {
      out += "\\N";
    }
  };
  // The batch's units in one statement, its runs' ids in one, then runs, tests and steps by
  // COPY: a few round trips a batch, whatever its size.
  std::map<std::pair<std::string, std::string>, std::string> unit_ids;
  std::string models = "{", serials = "{";
  auto array_item = [](std::string& out, const std::string& v) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : v) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  };
  for (const DlfRun& run : runs) {
    auto key = std::make_pair(db_text(run.sh[0]), db_text(run.sh[1]));
    if (unit_ids.emplace(key, "").second) {
      array_item(models, key.first);
      array_item(serials, key.second);
    }
  }
  models += '}';
  serials += '}';
  Result units = params(c_,
                        "INSERT INTO units (model, serial) SELECT * FROM unnest($1::text[], $2::text[])"
                        " ON CONFLICT (model, serial) DO UPDATE SET model = EXCLUDED.model"
                        " RETURNING id, model, serial",
                        {models, serials});
  if (!ok(units)) return fail();
  for (int i = 0; i < units.rows(); ++i) unit_ids[{units.text(i, 1), units.text(i, 2)}] = units.text(i, 0);
  Result ids = params(c_,
                      "SELECT nextval(pg_get_serial_sequence('runs', 'id')) FROM generate_series(1, $1)",
                      {std::to_string(runs.size())});
  if (!ok(ids) || ids.rows() != static_cast<int>(runs.size())) return fail();

  std::string run_rows, tests, steps;
  auto field = [](std::string& out, const std::string& v) {
    out += '\t';
    copy_field(out, v);
  };
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const DlfRun& run = runs[k];
    const std::string run_id = ids.text(static_cast<int>(k), 0);
    run_rows += run_id + '\t' + std::to_string(run_file[k]) + '\t' + std::to_string(run.offset) + '\t' +
                unit_ids[{db_text(run.sh[0]), db_text(run.sh[1])}];
    for (std::size_t i = 2; i < 10; ++i) field(run_rows, db_text(run.sh[i]));
    run_rows += '\t';
    time_field(run_rows, run.sh[9]);
    field(run_rows, db_text(run.end_time));
    run_rows += '\t';
    time_field(run_rows, run.end_time);
    field(run_rows, db_text(run.status));
    run_rows += run.passed() ? "\tt" : "\tf";
    run_rows += run.complete ? "\tt" : "\tf";
    field(run_rows, db_text(run.raw));
    // The exact bytes as bytea's hex form, its backslash doubled for COPY.
    static const char kHex[] = "0123456789abcdef";
    run_rows += "\t\\\\x";
    for (unsigned char c : run.raw) {
      run_rows += kHex[c >> 4];
      run_rows += kHex[c & 15];
    }
    run_rows += '\n';
    // What each test's attempts within the run came to, with its as-found verdicts: on
    // the first attempt.
    const AflRun* afl = all_afl[k] ? &*all_afl[k] : nullptr;
    if (afl) afl_batch.add(run_id, run, *afl);
    const std::vector<std::optional<Outcome>> outcomes = run_outcomes(run, afl);
    for (std::size_t t = 0; t < run.tests.size(); ++t) {
      const DlfTest& test = run.tests[t];
      const std::string outcome = outcomes[t] ? outcome_name(*outcomes[t]) : "\\N";
      tests += run_id + '\t' + std::to_string(t) + '\t' + std::to_string(test.offset);
      for (const std::string* f : {&test.name, &test.start}) {
        tests += '\t';
        copy_field(tests, db_text(*f));
      }
      tests += '\t';
      time_field(tests, test.start);
      tests += '\t';
      copy_field(tests, db_text(test.end));
      tests += '\t';
      time_field(tests, test.end);
      for (const std::string* f : {&test.status, &test.revision}) {
        tests += '\t';
        copy_field(tests, db_text(*f));
      }
      tests += test.passed() ? "\tt\t" : "\tf\t";
      tests += outcome + '\n';
      for (std::size_t s = 0; s < test.steps.size(); ++s) {
        const DlfStep& step = test.steps[s];
        steps += run_id + '\t' + std::to_string(t) + '\t' + std::to_string(s) + '\t' +
                 std::to_string(step.offset);
        for (const std::string& f : step.f) {
          steps += '\t';
          copy_field(steps, db_text(f));
        }
        for (int k : {2, 4, 6}) {
          steps += '\t';
          number_field(steps, step.f[static_cast<std::size_t>(k)]);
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
    while (PGresult* res = PQgetResult(c_)) {
      if (PQresultStatus(res) != PGRES_COMMAND_OK) good = false;
      PQclear(res);
    }
    return good;
  };
  if (!run_rows.empty() &&
      !copy("COPY runs (id, file_id, byte_offset, unit_id, sequence_file, sequence_rev, spec_type,"
            " limits_rev, station, station_rev, operator, started, started_at, ended, ended_at,"
            " status, passed, complete, raw, raw_bytes) FROM STDIN",
            run_rows))
    return fail();
  if (!tests.empty() &&
      !copy("COPY tests (run_id, ord, byte_offset, name, started, started_at, ended, ended_at,"
            " status, revision, passed, outcome) FROM STDIN",
            tests))
    return fail();
  if (!steps.empty() &&
      !copy("COPY steps (run_id, test_ord, ord, byte_offset, verdict, step, value, unit, low,"
            " low_unit, high, high_unit, description, misc, value_num, low_num, high_num)"
            " FROM STDIN",
            steps))
    return fail();
  if (afl_batch.store(c_, error) == -1) {
    (void)exec("ROLLBACK", &ignored);
    return -1;
  }
  // Each file's new position and fingerprint: those of its last part.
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
  if (exec("COMMIT", error) == -1) return -1;
  for (const auto& [id, part] : last_part) {
    part->row->loaded_to = part->loaded_to;
    part->row->fingerprint = part->fingerprint;
    part->row->afl_loaded_to = part->afl_to;
  }
  committed_runs_ += static_cast<long>(runs.size());
  return 0;
}

int Db::runs(const Selection& sel,
             const std::function<void(const std::string&, const std::string&)>& each,
             std::string* error) {
  const std::string sql = std::string("SELECT s.name || '/' || f.path, r.raw_bytes") + kRunJoins + kSelected +
                          " ORDER BY s.name, f.path, r.byte_offset";
  const std::vector<std::string> v = selection_params(sel);
  std::vector<const char*> p;
  for (const std::string& s : v) p.push_back(s.c_str());
  // Results in binary: a text's bytes as they are, and the run's exact bytes.
  if (!PQsendQueryParams(c_, sql.c_str(), static_cast<int>(p.size()), nullptr, p.data(), nullptr,
                         nullptr, 1) ||
      !PQsetSingleRowMode(c_)) {
    *error = server_error();
    return -1;
  }
  int rc = 0;
  while (PGresult* res = PQgetResult(c_)) {
    const ExecStatusType s = PQresultStatus(res);
    if (s == PGRES_SINGLE_TUPLE) {
      each(std::string(PQgetvalue(res, 0, 0), static_cast<std::size_t>(PQgetlength(res, 0, 0))),
           std::string(PQgetvalue(res, 0, 1), static_cast<std::size_t>(PQgetlength(res, 0, 1))));
    } else if (s != PGRES_TUPLES_OK) {
      *error = server_error();
      rc = -1;
    }
    PQclear(res);
  }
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
