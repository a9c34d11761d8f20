// Entries of the internal calibrations and operator-judged constant tuning whose procedures are not built yet.
// Each one fails honestly through the shared placeholder; a procedure's own file
// replaces its line here.
#include "testlib/test_entries.h"

int16_t autocal_bright() { return test_not_available(rev::autocal_bright); }
int16_t autocal_sweeps() { return test_not_available(rev::autocal_sweeps); }
int16_t autocal_trig() { return test_not_available(rev::autocal_trig); }
int16_t autocal_vert() { return test_not_available(rev::autocal_vert); }
int16_t autoset_bright() { return test_not_available(rev::autoset_bright); }
int16_t grat_prep() { return test_not_available(rev::grat_prep); }
int16_t save_factory() { return test_not_available(rev::save_factory); }
int16_t trig_sens_delay() { return test_not_available(rev::trig_sens_delay); }
int16_t trig_sens_main() { return test_not_available(rev::trig_sens_main); }
