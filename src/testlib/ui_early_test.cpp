// The earlier build's operator interface: wait_return clears the body after the
// carriage-return key, and message 96 as that build spells it.
#include <string>

#include "testlib/sim_fixture.h"
#include "ui/prompts.h"

namespace {

using EarlyUiTest = SimDutTest;

TEST_F(EarlyUiTest, WaitReturnClearsTheBodyAfterTheKey) {
  operator_answers({{"Connect the probe to CAL OUT", "\n"}});
  const char* lines[] = {"Connect the probe to CAL OUT", nullptr};
  EXPECT_EQ(wait_return(lines), 0);
  EXPECT_FALSE(on_screen("Connect the probe to CAL OUT")) << screen();
}

TEST_F(EarlyUiTest, Message96) {
  EXPECT_STREQ(error_text_of(96), "EIS ERROR-> CAN'T FIND TESTAME IN FILE");
}

}  // namespace
