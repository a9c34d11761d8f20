// The earlier build's data-log writer: the step writer's faults without "LOG ERROR-> ",
// the header and footer writers' faults by catalogue number, the same wording.
#include <string>

#include "logging/datalog.h"
#include "logging/log_faults.h"
#include "logging/log_fixture.h"
#include "ui/errors.h"

namespace {

using EarlyDataLogTest = LogFixture;

// The log is opened and a test started first, so the refusals below come from the step text and
// not from a run that was never begun.
TEST_F(EarlyDataLogTest, StepFaultsHaveNoPrefix) {
  set_ident("58604", "B010123");
  ASSERT_EQ(Logsh(), 0);
  ASSERT_EQ(Logth("T"), 0);
  // The last field, d, has no closing ';'. The next text closes it but has 12a where digits
  // belong.
  EXPECT_EQ(logdata("P;1;x;V;1;V;1;V;d", "D"), -1);
  EXPECT_EQ(error_text(), "MISSING FIELD (BAD DELIMITER)");
  EXPECT_EQ(get_error_number(), kRuntimeTextNumber);
  EXPECT_EQ(logdata("P;12a;x;V;1;V;1;V;d;", "D"), -1);
  EXPECT_EQ(error_text(), "NON-NUMERIC STEP ARGUMENT");
  EXPECT_STREQ(logdata_trace_name(), "Logdata()");
}

TEST_F(EarlyDataLogTest, HeaderFaultsAreCatalogueNumbers) {
  // A pointer to member lets one loop clear a different identity field in each case.
  struct Case {
    LogText LogIdent::*field;
    int16_t number;
    const char* text;
  } cases[] = {
      {&LogIdent::instrument, 28, "LOG ERROR-> NO INSTRUMENT NAME"},
      {&LogIdent::serial, 29, "LOG ERROR-> NO SERIAL NUMBER"},
      {&LogIdent::user, 33, "LOG ERROR-> NO USER NAME"},
      {&LogIdent::seq_rev, 22, "LOG ERROR-> CAN'T FIND SEQUENCE FILE RCS REV NUMBER"},
  };
  for (const Case& c : cases) {
    // Restores the field the previous case cleared, so exactly one is missing when Logsh runs.
    set_ident("58604", "B010123");
    (log_ident().*c.field).reset();
    EXPECT_EQ(Logsh(), -1) << c.text;
    EXPECT_EQ(get_error_number(), c.number) << c.text;
    EXPECT_EQ(error_text(), c.text);
  }
}

}  // namespace
