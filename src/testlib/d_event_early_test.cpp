// The earlier build's event query against the simulated unit: the event number after
// "EVENT ", and a reply that does not begin with it fails with error 15.
#include <string>

#include "dutlink/dut.h"
#include "testlib/sim_fixture.h"

namespace {

using EarlyEventTest = SimDutTest;

TEST_F(EarlyEventTest, TheNumberAfterEventAndNoTextOutsideQuotes) {
  profile("model = 58604\nfirmware = V2.8\n");
  start_dut("58604");
  ASSERT_EQ(DutWrite("ctreset"), 7);  // any command: the unit then has no event pending
  char reply[200] = "unchanged";
  EXPECT_EQ(d_event(reply, sizeof reply), 0) << error_text();
  // The unit's reply holds no double quote: nothing of it is copied.
  EXPECT_STREQ(reply, "");
}

TEST_F(EarlyEventTest, AReplyNotBeginningWithEventFailsWithError15) {
  profile("model = 58604\nfirmware = V2.8\n");
  start_dut("58604");
  // From now on the unit spoils every reply with bytes before its header.
  profile("model = 58604\nfirmware = V2.8\ngarbage = all\n");
  dut_state_reset();
  operator_answers({{"Make sure DUT RS232 port is set up as follows:", "\n"}});
  ASSERT_EQ(DutOpen(), 0) << error_text();
  set_error_number(-1);
  char reply[200] = "";
  EXPECT_EQ(d_event(reply, sizeof reply), -1);
  EXPECT_EQ(get_error_number(), 15);
  EXPECT_STREQ(reply, "(Event query failed)");
}

}  // namespace
