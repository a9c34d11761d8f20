// Entries of the spec-driven sweep timing and delta delay measurements whose procedures
// are not built yet. Each one fails honestly through the shared placeholder; a
// procedure's own file replaces its line here.
#include "testlib/test_entries.h"

int16_t delta_delay_acc() { return test_not_available(rev::delta_delay_acc); }
