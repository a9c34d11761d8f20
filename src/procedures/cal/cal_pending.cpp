// Entries of the internal calibrations and operator-judged constant tuning whose procedures are not built yet.
// Each one fails honestly through the shared placeholder; a procedure's own file
// replaces its line here.
#include "testlib/test_entries.h"

int16_t trig_sens_delay() { return test_not_available(rev::trig_sens_delay); }
int16_t trig_sens_main() { return test_not_available(rev::trig_sens_main); }
