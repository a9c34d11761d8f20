// The lab's results database (PostgreSQL through libpq): the schema, the incremental load
// of data logs, and the queries the report program makes. Every value goes to the server
// as a parameter of a prepared statement or through COPY, never inside SQL text.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "report/rpt_afl.h"
#include "report/rpt_runs.h"

struct pg_conn;

namespace labdb {

// Which runs a query takes; empty texts select everything. from and to are dates
// (YYYY-MM-DD), both days included, compared with the runs' start.
struct Selection {
  std::string model, serial, from, to;
};

// A test's yield, counted as yield_lines (report/rpt_yield.h) counts it from files.
struct YieldRow {
  std::string model, test;
  long units = 0;       // units that ran the test
  long first_pass = 0;  // of them, those whose first run with it came to first_pass
  long failures = 0;    // failed attempts at the test, operator stops not counted
  long runs = 0;        // attempts at the test
  long adjusted = 0, failed = 0, stopped = 0;  // units whose first run came to that
};

// What one file's load did.
struct FileLoad {
  int runs = 0;                       // runs loaded now
  std::vector<DlfProblem> problems;   // lines passed over, with their offsets
  std::vector<DlfProblem> escaped;    // lines loaded whose bytes the text columns escape
  std::vector<AflProblem> afl_problems;  // lines of its as-found log passed over
};

class Db {
 public:
  // Connects with a libpq connection text (URI or keywords; PGPASSWORD, a service file and
  // the other libpq defaults apply). nullptr on failure, with *error saying why (no
  // password in it).
  static std::unique_ptr<Db> connect(const std::string& conninfo, std::string* error);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Creates the schema where it is missing; fails when the database holds another
  // version. Failure contract for all calls below: -1 with *error set.
  [[nodiscard]] int init(std::string* error);
  // Fails unless the database holds this version of the schema.
  [[nodiscard]] int check_schema(std::string* error);

  // Loads the runs appended to one data log since its last load: `path` (the name it is
  // kept under, relative to the station's root) read at host_path. Only whole runs are
  // loaded, each batch in one transaction together with how far the file is loaded, so a
  // load cut off anywhere is completed by the next one with nothing lost or doubled.
  // The loaded prefix's fingerprint is kept with the file: a file that no longer begins
  // with what was loaded from it (rewritten, replaced, cut) loads nothing, unless `reload`
  // says to drop its runs and load it again from the start.
  // -1: a database error (lost() tells whether the connection is gone); -2: the file
  // cannot be read, or is shorter than what was loaded from it; -3: it was rewritten since
  // it was loaded. What was loaded before stays loaded in each case.
  [[nodiscard]] int load_file(const std::string& station, const std::string& path,
                              const std::string& host_path, bool reload, FileLoad* result,
                              std::string* error);
  // Batches of several files share a transaction: what load_file read goes to the server
  // once kBatchRuns runs are waiting, and at flush. A batch's last statements and its
  // commit are completed by the next call that talks to the server (the server checks the
  // batch while the next files are read), so a failure may be given by the next file's
  // load. Call flush after the last file: everything read is committed when it returns;
  // what was not is loaded by the next sync.
  [[nodiscard]] int flush(std::string* error);
  // The runs committed so far by this connection.
  long committed_runs() const { return committed_runs_; }
  // The connection to the server is gone (every later call fails the same way).
  bool lost() const;

  // Calls `each` with the source ("station/path") and the lines of every selected run, in
  // the order station, file, place in the file (the lines are valid during the call).
  [[nodiscard]] int runs(const Selection& sel,
                         const std::function<void(const std::string&, std::string_view)>& each,
                         std::string* error);
  // Calls `each` as runs does, with the run's as-found records too (nullptr for a run
  // loaded without them; its SH date left to the caller, its test offsets counted from the
  // run's SH).
  [[nodiscard]] int runs_with_afl(
      const Selection& sel,
      const std::function<void(const std::string&, const std::string&, const AflRun*)>& each,
      std::string* error);
  // The yield of each test, per model, over the selected runs.
  [[nodiscard]] int yield(const Selection& sel, std::vector<YieldRow>* rows, std::string* error);

 private:
  Db(pg_conn* c, std::string conninfo) : c_(c), conninfo_(std::move(conninfo)) {}
  [[nodiscard]] int exec(const char* sql, std::string* error);
  // The server's last message, with every password of the connection text masked.
  std::string server_error() const;
  pg_conn* c_;
  std::string conninfo_;
  // What the database holds of each station's files, read once per station and connection
  // (a load by another sync meanwhile is caught when a batch locks its file's row).
  struct FileRow {
    long long id = 0;  // 0 until the file's row is made
    unsigned long long loaded_to = 0;
    std::optional<std::string> fingerprint;
    unsigned long long afl_loaded_to = 0;  // where the next read of its as-found log starts
  };
  struct StationRow {
    std::string id;
    std::map<std::string, FileRow> files;
  };
  std::map<std::string, StationRow> stations_;
  // Read, not yet sent: each file's runs since its last position, in file order.
  struct Part {
    long long loaded_from = 0;
    unsigned long long loaded_to = 0;
    std::string fingerprint;
    std::string station_id, path;  // the file's row (made by the flush when row->id is 0)
    FileRow* row = nullptr;
    std::vector<DlfRun> runs;
    std::vector<std::optional<AflRun>> afl;  // each run's as-found records
    unsigned long long afl_to = 0;           // the as-found log's position after the part
  };
  std::vector<Part> pending_;
  std::size_t pending_runs_ = 0;
  // Sends the pending parts as one transaction, leaving its last COPY and the commit in
  // flight; settle completes them (and is a no-op when nothing is in flight).
  [[nodiscard]] int send_batch(std::string* error);
  [[nodiscard]] int settle(std::string* error);
  // What the batch in flight makes true once it commits.
  struct InFlight {
    bool active = false;
    std::vector<std::pair<FileRow*, long long>> made;  // rows made, with their ids
    struct Position {
      FileRow* row;
      unsigned long long loaded_to;
      std::string fingerprint;
      unsigned long long afl_loaded_to;
    };
    std::vector<Position> positions;
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> units;
    long runs = 0;
    std::string files;  // which files' runs it holds, for a failure's message
  };
  InFlight in_flight_;
  // The units' ids by model and serial number, as committed (a unit is never removed).
  std::map<std::pair<std::string, std::string>, std::string> unit_ids_;
  // The COPY text being built, sent to the server piece by piece as it grows.
  std::string copy_buf_;
  std::unique_ptr<char[]> read_buf_;  // load_file's reads
  long committed_runs_ = 0;
};

}  // namespace labdb
