// velkrpt: prints the paged report of data-log files on standard output.
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/program_info.h"
#include "report/rpt_args.h"
#include "report/rpt_cert_out.h"
#include "report/rpt_export.h"
#include "report/rpt_file.h"
#include "report/rpt_read.h"
#include "report/rpt_state.h"

namespace {

// Ends the program after the report so far has been written out. A report that could not be
// written is not a success.
int finish(int status) {
  RptOut& out = rpt_state().out;
  out.flush();
  if (out.failed()) {
    std::fputs("velkrpt: Couldn't write the report\n", stderr);
    return status == 0 ? 1 : status;
  }
  return status;
}

int run(int argc, char** argv) {
  std::vector<const char*> files;
  std::string err;
  RptExtra extra;
  std::vector<char*> rest;
  int status = parse_extra(argc, argv, extra, rest, err);
  if (status < 0 && (rest.size() > 1 || !extra.db))
    status = parse_options(static_cast<int>(rest.size()), rest.data(), rpt_state().options, files,
                           err, !extra.db);
  std::fputs(err.c_str(), stderr);
  if (status >= 0) return status;
  if (extra.db) {
    if (!files.empty()) {
      std::fputs("velkrpt: give either files or --db, not both\n", stderr);
      return 1;
    }
    return finish(report_from_db(extra, argv));
  }
  if (extra.certificate) return finish(certificates_files(files, extra) == -1 ? 2 : 0);
  if (extra.yield) return finish(yield_files(files, extra) == -1 ? 2 : 0);
  if (extra.rows) {
    rpt_state().out.put(row_header(extra.format));
    int16_t rc = 0;
    for (const char* name : files)
      if (export_file(name, extra.format) == -1) rc = -1;
    rpt_state().out.put(row_footer(extra.format));
    return finish(rc == -1 ? 2 : 0);
  }
  for (const char* name : files) {
    if (report_file(name) == -1) return finish(2);
  }
  rpt_state().out.put('\f');
  return finish(0);
}

}  // namespace

int main(int argc, char** argv) {
  // "--help" and "--version" answer on standard output like other tools; the report's own
  // "-h" keeps its texts on standard error.
  std::string help =
      "usage: velkrpt [-date mm/dd/yy] [-f] [-p] [-widefp] [-h] [-format csv|jsonl|junit] files\n"
      "       velkrpt --yield [-format csv|jsonl] [-date mm/dd/yy] files\n"
      "       velkrpt --certificate [-o DIR] [--paper a4|letter] [-date mm/dd/yy] files\n"
      "       velkrpt --db DBURL [options] [--model M] [--serial S] [--from YYYY-MM-DD]\n"
      "               [--to YYYY-MM-DD] [--yield | --certificate [-o DIR] [--paper a4|letter]]\n";
  for (const char* const* h = kRptHelp; *h != nullptr; ++h) help += std::string("\t") + *h + "\n";
  if (auto status = plat::standard_options("velkrpt", argc, argv, help.c_str())) return *status;
  const char* program = argc > 0 ? argv[0] : "velkrpt";
  rpt_state().out.attach(STDOUT_FILENO);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    rpt_state().out.flush();
    std::fprintf(stderr, "** %s PANIC, out of mem **\n", program);
    return 1;
  }
}
