// Entries of the trigger level accuracy, the line trigger and holdoff by events whose procedures are not built yet.
// Each one fails honestly through the shared placeholder; a procedure's own file
// replaces its line here.
#include "testlib/test_entries.h"

int16_t holdoff_by_events() { return test_not_available(rev::holdoff_by_events); }
