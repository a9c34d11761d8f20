// What every test procedure follows. The runner has just run reset_all and DutInit and
// written the test header; the entry is called without arguments and:
//   1. calls data_header with its revision text first, returning -1 at once if it fails;
//   2. checks the result of every call that can fail and returns -1 at once, leaving the
//      DUT and the screen as they are (the runner closes SRQ brackets and files, and the
//      next test starts with reset_all and DutInit);
//   3. records each measurement as a step with Logd, verdict "P" or "F";
//   4. ends with 0 when it passed, or with test_failed() (message 101) when its verdict
//      is failed. No other return values.
#pragma once

#include <cstdint>

// Returns -1 from the calling function when expr gives -1.
#define VELK_TRY(expr)                  \
  do {                                  \
    if ((expr) == -1) return -1;        \
  } while (0)

// The end of a test whose verdict is failed: records message 101 ("DUT ERROR-> FAILED
// TEST") and returns -1.
int16_t test_failed();
// The end of a test at a state it cannot go on from (a menu answer outside its list, a
// case its tables do not cover): records kTestInternalError as the error text and
// returns -1.
inline constexpr const char* kTestInternalError = "TEST INTERNAL ERROR TERMINATED TESTING";
int16_t test_internal_error();
// The end of a test on a DUT reply it cannot use: records message 100 ("DUT ERROR->
// UNEXPECTED RESPONSE FROM DUT") and returns -1.
int16_t unexpected_response();
