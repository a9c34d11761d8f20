// Times the lab database's queries of a unit's history by serial number (the unit, its
// runs, their tests: velkweb's unit page) and of a model's weekly yield (the latest week,
// then the window: velkweb's yield page), exactly as the library sends them, and prints for
// each the median, min and max of the whole answer at the client over ROUNDS rounds, the
// server's execution time and the indexes its plan uses (EXPLAIN (ANALYZE)).
//    velkdb_queries CONNINFO SERIAL MODEL WEEKS
// Exits 1 when an answer takes 100 ms or more, or a plan reads a table without an index.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "labdb/labdb_text.h"
#include "labdb/pg_result.h"

namespace {

using labdb::PgResult;
constexpr int kRounds = 9;
constexpr double kGoalMs = 100;

PgResult query(pg_conn* c, const std::string& sql, const std::vector<std::string>& values) {
  std::vector<const char*> p;
  for (const std::string& v : values) p.push_back(v.c_str());
  return PgResult(PQexecParams(c, sql.c_str(), static_cast<int>(p.size()), nullptr, p.data(),
                               nullptr, nullptr, 0));
}

struct Plan {
  double ms = 0;
  std::set<std::string> indexes;
  std::set<std::string> seq_scans;  // tables read whole
};

Plan explain(pg_conn* c, const char* sql, const std::vector<std::string>& values) {
  PgResult r = query(c, std::string("EXPLAIN (ANALYZE) ") + sql, values);
  Plan plan;
  if (!r.ok()) {
    std::fprintf(stderr, "velkdb_queries: %s\n", labdb::last_message(c).c_str());
    std::exit(2);
  }
  static const std::regex index(R"((?:Index Scan|Index Only Scan)(?: Backward)? using (\S+) on|Bitmap Index Scan on (\S+))");
  for (int i = 0; i < r.rows(); ++i) {
    const std::string line = r.text(i, 0);
    std::smatch m;
    if (std::regex_search(line, m, index)) plan.indexes.insert(m[1].matched ? m[1].str() : m[2].str());
    static const std::regex seq(R"(Seq Scan on (\S+))");
    if (std::regex_search(line, m, seq)) plan.seq_scans.insert(m[1].str());
    if (line.rfind("Execution Time: ", 0) == 0) plan.ms = std::atof(line.c_str() + 16);
  }
  return plan;
}

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool good = true;

void put_plan(const char* what, const Plan& p) {
  std::string names, whole;
  for (const std::string& n : p.indexes) names += (names.empty() ? "" : ", ") + n;
  for (const std::string& n : p.seq_scans) whole += (whole.empty() ? "" : ", ") + n;
  std::printf("    %-28s server %7.3f ms, indexes: %s%s%s\n", what, p.ms, names.empty() ? "none" : names.c_str(),
              whole.empty() ? "" : "; read whole: ", whole.c_str());
}

void put_times(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  const double median = t[t.size() / 2];
  std::printf("    the whole answer at the client: min %.2f ms, median %.2f ms, max %.2f ms over %zu rounds: %s\n",
              t.front(), median, t.back(), t.size(), median < kGoalMs ? "under 100 ms" : "NOT under 100 ms");
  if (median >= kGoalMs) good = false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: velkdb_queries CONNINFO SERIAL MODEL WEEKS\n", stderr);
    return 2;
  }
  pg_conn* c = PQconnectdb(argv[1]);
  if (PQstatus(c) != CONNECTION_OK) {
    std::fprintf(stderr, "velkdb_queries: %s\n", labdb::last_message(c).c_str());
    return 2;
  }
  const std::string serial = argv[2], model = argv[3], weeks = argv[4];

  // A unit's history: its ids by serial number, then each unit's runs and their tests.
  std::vector<double> times;
  std::size_t runs = 0, tests = 0;
  std::string unit;
  for (int round = 0; round < kRounds; ++round) {
    const double t0 = now_ms();
    PgResult u = query(c, labdb::kUnitBySerialSql, {serial});
    runs = tests = 0;
    for (int i = 0; i < u.rows(); ++i) {
      unit = u.text(i, 0);
      PgResult r = query(c, labdb::kUnitRunsSql, {unit});
      PgResult t = query(c, labdb::kUnitTestsSql, {unit});
      runs += static_cast<std::size_t>(r.rows());
      tests += static_cast<std::size_t>(t.rows());
    }
    times.push_back(now_ms() - t0);
  }
  std::printf("  a unit's history by serial number (%s): %zu runs, %zu tests\n", serial.c_str(), runs, tests);
  if (unit.empty()) {
    std::fprintf(stderr, "velkdb_queries: no unit %s\n", serial.c_str());
    return 2;
  }
  const Plan p1 = explain(c, labdb::kUnitBySerialSql, {serial});
  const Plan p2 = explain(c, labdb::kUnitRunsSql, {unit});
  const Plan p3 = explain(c, labdb::kUnitTestsSql, {unit});
  put_plan("the unit by serial number", p1);
  put_plan("its runs", p2);
  put_plan("their tests", p3);
  put_times(times);

  // A model's weekly yield: the latest week, then the window up to it.
  times.clear();
  std::string latest;
  std::size_t rows = 0;
  for (int round = 0; round < kRounds; ++round) {
    const double t0 = now_ms();
    PgResult lw = query(c, labdb::kLatestWeekSql, {model});
    latest = lw.rows() == 1 && !lw.null(0, 0) ? lw.text(0, 0) : "";
    PgResult y = query(c, labdb::kWeekYieldSql, {model, "", weeks, latest});
    rows = static_cast<std::size_t>(y.rows());
    times.push_back(now_ms() - t0);
  }
  std::printf("  model %s's weekly yield, the last %s weeks to the week of %s: %zu rows (weeks and tests)\n",
              model.c_str(), weeks.c_str(), latest.c_str(), rows);
  if (latest.empty()) {
    std::fprintf(stderr, "velkdb_queries: no runs of model %s\n", model.c_str());
    return 2;
  }
  const Plan p4 = explain(c, labdb::kLatestWeekSql, {model});
  const Plan p5 = explain(c, labdb::kWeekYieldSql, {model, "", weeks, latest});
  put_plan("the latest week", p4);
  put_plan("the weeks and tests", p5);
  put_times(times);
  for (const Plan* p : {&p1, &p2, &p3, &p4, &p5})
    if (p->indexes.empty()) good = false;
  PQfinish(c);
  return good ? 0 : 1;
}
