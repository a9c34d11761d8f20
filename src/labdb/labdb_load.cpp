// The load of a data log: where its last load stopped and whether the file still begins
// with what was loaded (its fingerprint), a rewritten file's runs taken out on --reload,
// the file read once into runs gathered in batches, and the batch in flight settled.
// The batch itself goes to the server in labdb_batch.cpp.
#include "labdb/labdb.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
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

}  // namespace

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

}  // namespace labdb
