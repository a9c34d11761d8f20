// The reports from the lab database (velkrpt-db, which velkrpt --db runs): the stored
// lines of each selected run go through the same reader as a file's, so the report is
// the files' report.
#include <cstdio>
#include <string>
#include <string_view>

#include "labdb/labdb.h"
#include "report/rpt_cert_out.h"
#include "report/rpt_export.h"
#include "report/rpt_lines.h"
#include "report/rpt_read.h"
#include "report/rpt_state.h"

namespace {

void put_yield(const std::vector<labdb::YieldRow>& rows, const RptExtra& x) {
  std::vector<YieldLine> lines;
  for (const labdb::YieldRow& r : rows)
    lines.push_back({r.model, r.test, r.units, r.first_pass, r.failures, r.runs, r.adjusted,
                     r.failed, r.stopped});
  std::string out;
  if (x.rows)
    append_yield(out, x.format, lines);
  else
    append_yield_table(out, lines);
  rpt_state().out.put(out);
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
    if (rc == 0) put_yield(rows, x);
  } else if (x.certificate) {
    std::vector<std::string> warnings;
    const LabInfo lab = read_lab_info(&warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "velkrpt: %s\n", w.c_str());
    const std::string issued = today();
    bool written = true;
    rc = db->runs_with_afl(sel, [&](const std::string& source, const std::string& raw, const AflRun* afl) {
      DlfRunScanner scanner;
      dlf_scan_text(scanner, raw, 0);
      scanner.finish();
      for (const DlfRun& run : scanner.take_runs()) {
        std::string_view f[11] = {"SH"};
        for (int k = 0; k < 10; ++k) f[k + 1] = run.sh[k];
        if (date_skip(f, 11)) continue;
        if (!run.complete) {
          std::fprintf(stderr, "velkrpt: %s: the run of %s has no SF line: no certificate\n", source.c_str(),
                       run.sh[9].c_str());
          continue;
        }
        AflRun mine;
        if (afl) {
          mine = *afl;
          mine.sh_offset = run.offset;
          mine.sh_date = run.sh[9];
        }
        if (write_certificate(make_certificate(run, afl ? &mine : nullptr, lab, issued), x) == -1) written = false;
      }
    }, &error);
    if (rc == 0 && !written) return 2;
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
