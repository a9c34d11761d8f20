// Entries of the counter/timer verification, timing calibration and the external inputs whose procedures are not built yet.
// Each one fails honestly through the shared placeholder; a procedure's own file
// replaces its line here.
#include "testlib/test_entries.h"

int16_t ct_2ns_ho() { return test_not_available(rev::ct_2ns_ho); }
int16_t d1_d2_trig() { return test_not_available(rev::d1_d2_trig); }
int16_t ext_ct() { return test_not_available(rev::ext_ct); }
int16_t m_d_runs() { return test_not_available(rev::m_d_runs); }
int16_t m_d_trig() { return test_not_available(rev::m_d_trig); }
