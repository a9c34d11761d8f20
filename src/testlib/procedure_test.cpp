/*
 * Runs a three-step procedure over a table of step results and checks what it returns and how far
 * it got. It then checks the error that a failed verdict leaves behind.
 */
#include "testlib/procedure.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/errors.h"
#include "ui/ui_state.h"

namespace {

// Counts the steps that really ran, since the return value alone cannot tell where the procedure
// stopped. Set to 0 before each row.
int16_t steps_run = 0;

int16_t step(int16_t result) {
  ++steps_run;
  return result;
}

// A procedure of three steps in the shape the contract asks for.
int16_t three_steps(int16_t a, int16_t b, int16_t c) {
  VELK_TRY(step(a));
  VELK_TRY(step(b));
  VELK_TRY(step(c));
  return 0;
}

TEST(ProcedureContract, TryStopsAtTheFirstFailure) {
  struct Row {
    int16_t a, b, c;
    int16_t result;
    int16_t steps;
  };
  // Only -1 stops a procedure: {0, -1, 0} ends after two steps, while 5, 2 and -2 pass through and
  // give 0.
  const Row rows[] = {{0, 0, 0, 0, 3},   {-1, 0, 0, -1, 1}, {0, -1, 0, -1, 2},
                      {0, 0, -1, -1, 3}, {5, 2, 0, 0, 3},   {-2, 0, 0, 0, 3}};
  for (const Row& r : rows) {
    steps_run = 0;
    EXPECT_EQ(three_steps(r.a, r.b, r.c), r.result) << r.a << " " << r.b << " " << r.c;
    EXPECT_EQ(steps_run, r.steps) << r.a << " " << r.b << " " << r.c;
  }
}

TEST(ProcedureContract, FailedTestIsMessage101) {
  ui_reset();
  EXPECT_EQ(test_failed(), -1);
  EXPECT_EQ(get_error_number(), 101);
  const char* text = nullptr;
  get_error_text(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "DUT ERROR-> FAILED TEST");
}

}  // namespace
