// Entries of the counter/timer verification, timing calibration and the external inputs whose procedures are not built yet.
// Each one fails honestly through the shared placeholder; a procedure's own file
// replaces its line here.
#include "testlib/test_entries.h"

int16_t ext_ct() { return test_not_available(rev::ext_ct); }
