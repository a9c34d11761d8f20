// What the lab's web pages read from the database velksync fills. Read only: the
// connection's transactions are read-only, and nothing here writes. Every value goes to the
// server as a statement parameter.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "labweb/web_pages.h"
#include "report/rpt_afl.h"

struct pg_conn;

namespace labweb {

class WebDb {
 public:
  // nullptr on failure, with *error saying why (no password in it).
  static std::unique_ptr<WebDb> connect(const std::string& conninfo, std::string* error);
  ~WebDb();
  WebDb(const WebDb&) = delete;
  WebDb& operator=(const WebDb&) = delete;

  // Failure contract for all below: -1 with *error set (a database error); 0 otherwise.
  [[nodiscard]] int stations(std::vector<StationRow>* rows, std::string* error);
  // Units whose serial number begins with `prefix` (an exact match first).
  [[nodiscard]] int units(const std::string& prefix, std::vector<UnitRow>* rows, std::string* error);
  // One unit and its runs, newest first; *found false for an unknown id.
  [[nodiscard]] int unit(long long id, UnitRow* unit, std::vector<RunRow>* runs, bool* found,
                         std::string* error);
  // A run's source and exact lines; *found false for an unknown id.
  [[nodiscard]] int run_lines(long long id, std::string* source, std::string* lines, bool* found,
                              std::string* error);
  // A run's as-found records (test offsets counted from its SH, no SH date), or none for a
  // run loaded without them.
  [[nodiscard]] int run_asfound(long long id, std::optional<AflRun>* afl, std::string* error);
  [[nodiscard]] int models(std::vector<std::string>* models, std::string* error);
  // A model's test runs (of one test, when given) by week over the last `weeks` weeks that
  // hold runs, and by test over the same weeks.
  [[nodiscard]] int yield(const std::string& model, const std::string& test, int weeks,
                          std::vector<YieldCounts>* by_week, std::vector<YieldCounts>* by_test,
                          std::string* error);
  [[nodiscard]] int chart_choices(const std::string& model, std::vector<ChartChoice>* rows,
                                  std::string* error);
  // The values of one step in time order, with the limits of its latest record and the
  // stations that have it; *found false when no such step has a numeric value.
  [[nodiscard]] int chart(const std::string& model, const std::string& test,
                          const std::string& step, const std::string& station,
                          ChartChoice* which, std::vector<std::string>* stations, Limits* limits,
                          std::vector<Point>* points, bool* found, std::string* error);
  // Drift warnings: a step's margin to its limits falling, a test's share of failed runs
  // rising, and a test's share of runs with an as-found failure rising.
  [[nodiscard]] int drift(int window_days, double threshold, std::vector<DriftRow>* rows,
                          std::string* error);

 private:
  WebDb(pg_conn* c, std::string conninfo) : c_(c), conninfo_(std::move(conninfo)) {}
  std::string server_error() const;
  pg_conn* c_;
  std::string conninfo_;
};

}  // namespace labweb
