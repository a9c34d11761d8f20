// The test library's run-time state record.
#include "testlib/services.h"

TestLibState& testlib_state() {
  static TestLibState state;
  return state;
}

void testlib_state_reset() { testlib_state() = TestLibState{}; }
