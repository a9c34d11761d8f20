// A batch of runs sent to the server in one transaction: the new files' and units' rows,
// the files locked and their positions compared, runs, tests and steps by COPY (the steps
// left in flight for settle), the as-found rows, the files' new positions and the weekly
// summary counted on.
#include "labdb/labdb.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "labdb/labdb_afl.h"
#include "labdb/labdb_text.h"
#include "labdb/pg_result.h"

namespace labdb {
namespace {

// COPY text sent to the server at a time.
constexpr std::size_t kCopyPiece = 256 << 10;

using Result = PgResult;

}  // namespace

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

}  // namespace labdb
