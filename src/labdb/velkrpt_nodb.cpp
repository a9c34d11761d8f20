// velkrpt built without the lab database (no libpq at build time).
#include <cstdio>

#include "report/rpt_export.h"

int report_from_db(const RptExtra&, char**) {
  std::fputs("velkrpt: built without database support (--db needs libpq)\n", stderr);
  return 1;
}
