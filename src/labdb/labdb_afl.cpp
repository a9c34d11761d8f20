/*
 * Carries as-found records from the log beside a data log into the database and back out again.
 * read_afl_tail scans what was appended to the log, take_afl pairs its runs with the data-log runs
 * loaded alongside and works out where the next read starts, and AflBatch turns the pairs into
 * COPY text that store sends within the caller's open transaction. The way back is read_afl_runs,
 * which rebuilds the records from three queries, and Db::runs_with_afl, which hands them out
 * beside each run's exact bytes. Both directions rely on one numbering: a measure's two rows share
 * ord / 2.
 */
#include "labdb/labdb_afl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "labdb/labdb.h"
#include "labdb/labdb_text.h"
#include "labdb/pg_result.h"
#include "report/rpt_logfile.h"

namespace labdb {
namespace {

// The tab comes first, so the row's first column must already be written.
void field(std::string& out, const std::string& v) {
  out += '\t';
  copy_field(out, db_text(v));
}

// YYYY-MM-DD of the calendar (the server refuses any other as a date).
bool calendar_date(const std::string& d) {
  // The shape is checked before std::stoi, which therefore sees only digits and cannot throw.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  const int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(5, 2)),
            day = std::stoi(d.substr(8, 2));
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || day < 1) return false;
  // 2024-02-29 passes, since 2024 is a leap year and February gets 28 + 1 days; 2026-02-29 fails.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return day <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Writes the ten text columns from verdict to extra, then value_num, which is f[2] (the value) as
// a number, or NULL when its text is not one. The order must match the column list of store's
// asfound COPY.
void step_fields(std::string& out, const AflStepFields& f) {
  for (const std::string& v : f) field(out, v);
  out += '\t';
  if (const std::optional<double> d = step_number(f[2])) {
    char b[32];
    // 17 significant digits are enough for a double to read back as the same double.
    std::snprintf(b, sizeof b, "%.17g", *d);
    out += b;
  } else {
    out += "\\N";
  }
}

bool copy_in(pg_conn* c, const char* sql, const std::string& data) {
  // No rows means no statement: a batch without standards or measures costs no round trip here.
  if (data.empty()) return true;
  PgResult start(PQexec(c, sql));
  if (start.status() != PGRES_COPY_IN) return false;
  if (PQputCopyData(c, data.data(), static_cast<int>(data.size())) != 1) return false;
  if (PQputCopyEnd(c, nullptr) != 1) return false;
  bool good = true;
  // Rows the server refuses show up here, not in PQputCopyData. The loop runs to the null result
  // because libpq takes no further command on the connection before that.
  while (PGresult* res = PQgetResult(c)) {
    if (PQresultStatus(res) != PGRES_COMMAND_OK) good = false;
    PQclear(res);
  }
  return good;
}

}  // namespace

int read_afl_tail(const std::string& dlf_path, std::uint64_t from, AflTail* tail,
                  std::string* error) {
  const std::string path = afl_path_for(dlf_path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing log is not an error; the tail stays as the caller passed it.
    if (errno == ENOENT) return 0;
    return *error = path + ": " + std::strerror(errno), -1;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat sb {};
  if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode))
    return *error = path + ": not a regular file", -1;
  // With from at 5000 and a log of 1200 bytes, the read starts again at 0.
  if (static_cast<std::uint64_t>(sb.st_size) < from) from = 0;
  std::string text;
  char buf[1 << 16];
  // pread takes its offset from `at`, so an interrupted read is simply repeated. The loop ends at
  // end of file rather than at sb.st_size, so bytes appended since fstat are taken too.
  for (std::uint64_t at = from;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return *error = path + ": " + std::strerror(errno), -1;
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  AflScanner scanner;
  // The scanner gets `from` because text starts there, while tail->end is kept as a position in
  // the whole log.
  tail->end = afl_scan_text(scanner, text, from);
  tail->runs = std::move(scanner.runs());
  tail->problems = std::move(scanner.problems());
  return 0;
}

std::uint64_t take_afl(AflTail& tail, const std::vector<DlfRun>& runs, std::uint64_t dlf_to,
                       std::vector<std::optional<AflRun>>* out) {
  out->clear();
  for (const DlfRun& run : runs) {
    const AflRun* a = afl_match(tail.runs, run);
    // A run without records still gets an entry, since send_batch pairs runs and records by index.
    out->push_back(a ? std::optional<AflRun>(*a) : std::nullopt);
  }
  // With dlf_to 200 and records whose SH offsets are 0, 100 and 200, the third one's RH offset is
  // returned and that run is read again next time. Records below dlf_to that matched no run do not
  // hold the position back.
  for (const AflRun& a : tail.runs)
    if (a.sh_offset >= dlf_to) return a.offset;
  return tail.end;
}

void AflBatch::add(const std::string& run_id, const DlfRun& run, const AflRun& afl) {
  for (std::size_t k = 0; k < afl.standards.size(); ++k) {
    const AflStandard& s = afl.standards[k];
    standards_ += run_id + '\t' + std::to_string(k);
    for (const std::string* v : {&s.kind, &s.make, &s.model, &s.serial}) field(standards_, *v);
    standards_ += '\t';
    // A due date the server would refuse becomes NULL, as one bad value would fail the whole COPY
    // and with it the batch.
    standards_ += calendar_date(s.due) ? s.due : "\\N";
    field(standards_, s.identity);
    field(standards_, s.state);
    standards_ += '\n';
  }
  for (std::size_t k = 0; k < afl.measures.size(); ++k) {
    const AflMeasure& m = afl.measures[k];
    // The test's index in the run is what send_batch writes as tests.ord, so t serves as test_ord.
    // Offset and name must both agree.
    std::size_t t = 0;
    while (t < run.tests.size() &&
           !(run.tests[t].offset == m.th_offset && run.tests[t].name == m.test))
      ++t;
    if (t == run.tests.size()) continue;  // no test of the run: nothing to tie it to
    const std::string key = run_id + '\t' + std::to_string(t) + '\t';
    if (m.has_found) {
      // Measure k takes ord 2k for found and 2k + 1 for left, so k = 3 gives 6 and 7. A skipped
      // measure leaves a gap in the numbers, which the reader tolerates.
      asfound_ += key + std::to_string(2 * k) + "\tfound\t\\N";
      step_fields(asfound_, m.found);
      asfound_ += '\n';
    }
    if (m.has_left) {
      asfound_ += key + std::to_string(2 * k + 1) + "\tleft\t" + (m.adjusted ? "t" : "f");
      step_fields(asfound_, m.left);
      asfound_ += '\n';
    }
  }
}

int AflBatch::store(pg_conn* c, std::string* error) const {
  auto fail = [&]() { return *error = last_message(c), -1; };
  if (!copy_in(c,
               "COPY run_standards (run_id, ord, kind, make, model, serial, due, identity, state) "
               "FROM STDIN",
               standards_) ||
      !copy_in(c,
               "COPY asfound (run_id, test_ord, ord, kind, adjusted, verdict, step, value, unit, "
               "low, low_unit,"
               " high, high_unit, name, extra, value_num) FROM STDIN",
               asfound_))
    return fail();
  // Two array literals of equal length, which unnest pairs item by item: {7,9} with {1200,0} sets
  // file 7 to 1200 and file 9 to 0.
  std::string files = "{", tos = "{";
  for (const auto& [id, to] : positions_) {
    const char* sep = files.size() > 1 ? "," : "";
    files += sep + std::to_string(id);
    tos += sep + std::to_string(to);
  }
  if (files.size() > 1) {
    PgResult r =
        params(c,
                    "UPDATE files f SET afl_loaded_to = v.p FROM unnest($1::bigint[], $2::bigint[])"
                    " AS v(id, p) WHERE f.id = v.id",
                    {files + '}', tos + '}'});
    if (!r.ok()) return fail();
  }
  return 0;
}

int read_afl_runs(pg_conn* c, const std::vector<std::string>& run_ids,
                  std::map<std::string, AflRun>* out, std::string* error) {
  std::string ids = "{";
  for (const std::string& id : run_ids) ids += (ids.size() > 1 ? "," : "") + id;
  ids += '}';
  // station_name is NULL for a run stored without as-found records. Such a run gets no entry in
  // out, and the loops below pass over its rows.
  PgResult runs = params(c,
                              "SELECT id, station_name, coalesce(software, '') FROM runs"
                              " WHERE id = ANY($1::bigint[]) AND station_name IS NOT NULL",
                              {ids});
  if (!runs.ok()) return *error = last_message(c), -1;
  for (int i = 0; i < runs.rows(); ++i) {
    AflRun& a = (*out)[runs.text(i, 0)];
    a.station = runs.text(i, 1);
    a.software = runs.text(i, 2);
  }
  PgResult st = params(
      c,
      "SELECT run_id, kind, make, model, serial, coalesce(due::text, ''), identity, state"
      " FROM run_standards WHERE run_id = ANY($1::bigint[]) ORDER BY run_id, ord",
      {ids});
  if (!st.ok()) return *error = last_message(c), -1;
  for (int i = 0; i < st.rows(); ++i) {
    auto it = out->find(st.text(i, 0));
    if (it == out->end()) continue;
    it->second.standards.push_back({st.text(i, 1), st.text(i, 2), st.text(i, 3), st.text(i, 4),
                                    st.text(i, 5), st.text(i, 6), st.text(i, 7)});
  }
  // The offset difference makes a test at 5300 in a run at 5000 come out as 300. Ordering by ord
  // restores the order the measures had in the log.
  PgResult af =
      params(c,
                  "SELECT a.run_id, t.byte_offset - r.byte_offset, t.name, a.ord, a.kind,"
                  " coalesce(a.adjusted, false), a.verdict, a.step, a.value, a.unit, a.low,"
                  " a.low_unit, a.high, a.high_unit, a.name, a.extra FROM asfound a"
                  " JOIN tests t ON t.run_id = a.run_id AND t.ord = a.test_ord"
                  " JOIN runs r ON r.id = a.run_id WHERE a.run_id = ANY($1::bigint[])"
                  " ORDER BY a.run_id, a.ord",
                  {ids});
  if (!af.ok()) return *error = last_message(c), -1;
  std::map<std::pair<std::string, long>, std::size_t> measure;  // (run, ord / 2) -> index
  for (int i = 0; i < af.rows(); ++i) {
    auto it = out->find(af.text(i, 0));
    if (it == out->end()) continue;
    const long ord = af.num(i, 3);
    // The index offered is the one the new measure will have after push_back, so a gap does no
    // harm: ords 0, 1, 4 and 5 give keys 0 and 2, at indexes 0 and 1. The second row of a pair
    // finds the entry made by the first.
    auto [m, fresh] =
        measure.emplace(std::make_pair(af.text(i, 0), ord / 2), it->second.measures.size());
    if (fresh) {
      AflMeasure x;
      x.th_offset = std::strtoull(af.at(i, 1), nullptr, 10);
      x.test = af.text(i, 2);
      it->second.measures.push_back(std::move(x));
    }
    AflMeasure& x = it->second.measures[m->second];
    AflStepFields f;
    // Columns 6 to 15 of the query are the ten fields in the order step_fields wrote them.
    for (std::size_t k = 0; k < 10; ++k) f[k] = af.text(i, 6 + static_cast<int>(k));
    if (af.text(i, 4) == "found") {
      x.found = f;
      x.has_found = true;
    } else {
      x.left = f;
      x.has_left = true;
      x.adjusted = af.text(i, 5) == "t";
    }
  }
  return 0;
}

}  // namespace labdb

namespace labdb {

int Db::runs_with_afl(
    const Selection& sel,
    const std::function<void(const std::string&, const std::string&, const AflRun*)>& each,
    std::string* error) {
  // The id is cast to text because the results come in binary, where a number would arrive as raw
  // bytes. NULLIF keeps an empty date from being cast, which would fail. With from and to both
  // 2026-12-01, runs from that midnight up to, not including, the next are taken; a run with no
  // started_at drops out once either date is given.
  const char* sql =
      "SELECT r.id::text, s.name || '/' || f.path, r.raw_bytes FROM runs r JOIN files f ON f.id = "
      "r.file_id"
      " JOIN stations s ON s.id = f.station_id JOIN units u ON u.id = r.unit_id"
      " WHERE ($1 = '' OR u.model = $1) AND ($2 = '' OR u.serial = $2)"
      " AND (NULLIF($3, '') IS NULL OR r.started_at >= NULLIF($3, '')::date)"
      " AND (NULLIF($4, '') IS NULL OR r.started_at < NULLIF($4, '')::date + 1)"
      " ORDER BY s.name, f.path, r.byte_offset";
  const std::vector<std::string> v = {sel.model, sel.serial, sel.from, sel.to};
  std::vector<const char*> p;
  for (const std::string& s : v) p.push_back(s.c_str());
  // Binary results: the run's exact bytes.
  PgResult r(
      PQexecParams(c_, sql, static_cast<int>(p.size()), nullptr, p.data(), nullptr, nullptr, 1));
  if (!r.ok()) return *error = server_error(), -1;
  std::vector<std::string> ids;
  for (int i = 0; i < r.rows(); ++i) ids.push_back(r.text(i, 0));
  std::map<std::string, AflRun> afl;
  if (!ids.empty() && read_afl_runs(c_, ids, &afl, error) == -1) return -1;
  for (int i = 0; i < r.rows(); ++i) {
    const auto it = afl.find(ids[static_cast<std::size_t>(i)]);
    // The record belongs to the local map, so the pointer is valid only until this function
    // returns.
    each(r.text(i, 1), r.text(i, 2), it == afl.end() ? nullptr : &it->second);
  }
  return 0;
}

}  // namespace labdb
