// libpq's results and messages as the lab database's code reads them: a result freed with
// its owner, and the server's last message without its line end.
#pragma once

#include <libpq-fe.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace labdb {

class PgResult {
 public:
  explicit PgResult(PGresult* r) : r_(r) {}
  ~PgResult() { PQclear(r_); }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;

  PGresult* get() const { return r_; }
  ExecStatusType status() const { return PQresultStatus(r_); }
  bool ok() const { return status() == PGRES_COMMAND_OK || status() == PGRES_TUPLES_OK; }
  int rows() const { return PQntuples(r_); }
  bool null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  // A value as libpq keeps it (text results), or whole with its length (binary results too).
  const char* at(int row, int col) const { return PQgetvalue(r_, row, col); }
  std::string text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
  }
  long num(int row, int col) const { return std::atol(at(row, col)); }
  double dbl(int row, int col) const { return std::strtod(at(row, col), nullptr); }
  std::optional<double> opt(int row, int col) const {
    if (null(row, col)) return std::nullopt;
    return dbl(row, col);
  }

 private:
  PGresult* r_;
};

// A statement with its text parameters, as one result.
inline PgResult params(pg_conn* c, const char* sql, const std::vector<std::string>& values) {
  std::vector<const char*> p;
  for (const std::string& v : values) p.push_back(v.c_str());
  return PgResult(
      PQexecParams(c, sql, static_cast<int>(p.size()), nullptr, p.data(), nullptr, nullptr, 0));
}
inline bool ok(const PgResult& r) { return r.ok(); }

inline std::string last_message(pg_conn* c) {
  std::string e = PQerrorMessage(c);
  while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
  return e;
}

}  // namespace labdb
