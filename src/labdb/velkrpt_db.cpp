// The reports from the lab database (velkrpt-db, which velkrpt --db runs): the stored
// lines of each selected run go through the same reader as a file's, so the report is
// the files' report.
#include <cstdio>
#include <string>

#include "labdb/labdb.h"
#include "report/rpt_export.h"
#include "report/rpt_lines.h"
#include "report/rpt_read.h"
#include "report/rpt_state.h"

namespace {

void put_yield(const std::vector<labdb::YieldRow>& rows) {
  RptOut& out = rpt_state().out;
  char line[160];
  std::snprintf(line, sizeof line, "%-11s %-31s %6s %10s %7s %8s %6s\n", "MODEL", "TEST", "UNITS",
                "FIRST PASS", "YIELD", "FAILURES", "RUNS");
  out.put(line);
  for (const labdb::YieldRow& r : rows) {
    const double y = r.units ? 100.0 * static_cast<double>(r.first_pass) / static_cast<double>(r.units) : 0;
    std::snprintf(line, sizeof line, "%-11.11s %-31.31s %6ld %10ld %6.1f%% %8ld %6ld\n",
                  r.model.c_str(), r.test.c_str(), r.units, r.first_pass, y, r.failures, r.runs);
    out.put(line);
  }
}

}  // namespace

int report_from_db(const RptExtra& x, char**) {
  std::string error;
  std::unique_ptr<labdb::Db> db = labdb::Db::connect(x.db_url, &error);
  if (!db || db->check_schema(&error) == -1) {
    std::fprintf(stderr, "velkrpt: %s\n", error.c_str());
    return 1;
  }
  const labdb::Selection sel{x.model, x.serial, x.from, x.to};
  int rc = 0;
  if (x.yield) {
    std::vector<labdb::YieldRow> rows;
    rc = db->yield(sel, &rows, &error);
    if (rc == 0 && x.rows && x.format != RowFormat::kJunit) {
      std::vector<YieldLine> lines;
      for (const labdb::YieldRow& r : rows)
        lines.push_back({r.model, r.test, r.units, r.first_pass, r.failures, r.runs});
      std::string out;
      append_yield(out, x.format, lines);
      rpt_state().out.put(out);
    } else if (rc == 0) {
      put_yield(rows);
    }
  } else if (x.rows) {
    rpt_state().out.put(row_header(x.format));
    rc = db->runs(sel, [&](const std::string& source, std::string_view raw) {
      export_run(source, std::string(raw), x.format);
    }, &error);
    rpt_state().out.put(row_footer(x.format));
  } else {
    rc = db->runs(sel, [](const std::string& source, std::string_view raw) {
      RptLineReader reader(raw);
      (void)report_lines(source.c_str(), reader);  // which ends the file as a file's end does
    }, &error);
    rpt_state().out.put('\f');
  }
  if (rc == -1) {
    std::fprintf(stderr, "velkrpt: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
