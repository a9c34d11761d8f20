// velkrpt's --db part in the report program itself: it hands the whole command line to
// velkrpt-db, the same report program linked with the database client, so that velkrpt
// keeps its small footprint (it reports files in bounded memory) and needs no database
// libraries to start.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "report/rpt_export.h"

int report_from_db(const RptExtra&, char** argv) {
  std::string candidates[2];
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string dir(self);
    dir.resize(dir.rfind('/'));
    candidates[0] = dir + "/../libexec/velk/velkrpt-db";  // installed beside bin/
  }
  candidates[1] = VELKRPT_DB_BUILT;  // in the build tree
  for (const std::string& c : candidates) {
    if (c.empty() || access(c.c_str(), X_OK) != 0) continue;
    execv(c.c_str(), argv);
    std::fprintf(stderr, "velkrpt: can't run %s: %s\n", c.c_str(), std::strerror(errno));
    return 1;
  }
  std::fputs("velkrpt: the database part (velkrpt-db) is not installed\n", stderr);
  return 1;
}
