// velkrpt: prints the paged report of data-log files on standard output.
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "report/rpt_args.h"
#include "report/rpt_file.h"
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
  int status = parse_options(argc, argv, rpt_state().options, files, err);
  std::fputs(err.c_str(), stderr);
  if (status >= 0) return status;
  for (const char* name : files) {
    if (report_file(name) == -1) return finish(2);
  }
  rpt_state().out.put('\f');
  return finish(0);
}

}  // namespace

int main(int argc, char** argv) {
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
