// Entries of the display, CRT and vertical tests whose procedures are not built yet.
// Each one fails honestly through the shared placeholder; a procedure's own file
// replaces its line here.
#include "testlib/test_entries.h"

int16_t spot_shift() {
  return test_not_available(rev::spot_shift);
}
