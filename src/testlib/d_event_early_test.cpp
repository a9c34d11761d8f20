// The earlier build's event query against the simulated unit: the event number after
// "EVENT ", the reply's text between its quotes, a reply that does not begin with "EVENT "
// and a query that did not go out both failing with error 15.
#include <memory>
#include <string>

#include "dutlink/dut.h"
#include "dutlink/dut_serial.h"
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

TEST_F(EarlyEventTest, TheReplyGetsOnlyTheTextBetweenTheFirstQuoteAndTheNext) {
  struct Row {
    const char* text;  // after the event number
    const char* reply;
  };
  const Row rows[] = {{",\"PROBE FAULT\" CH1 \"again\"", "PROBE FAULT"},
                      {",\"NOT WARM", "NOT WARM"},
                      {",\"\"", ""},
                      {", NO QUOTE", ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    TearDown();
    SetUp();
    profile(std::string("model = 58604\nfirmware = V2.8\nevent_text = ") + r.text + "\n");
    start_dut("58604");
    char reply[200] = "unchanged";
    EXPECT_EQ(d_event(reply, sizeof reply), 0) << error_text();
    EXPECT_STREQ(reply, r.reply);
  }
}

// Passes every call to the unit's link, with its clear-to-send held off once asked: a
// write then gets nowhere while what the unit sent before can still be read.
class HeldLink : public plat::SerialLink {
 public:
  explicit HeldLink(std::unique_ptr<plat::SerialLink> inner) : inner_(std::move(inner)) {}
  int fd() const override { return inner_->fd(); }
  int64_t input_ready_at_ms() const override { return inner_->input_ready_at_ms(); }
  int read(uint8_t* buf, int max) override { return inner_->read(buf, max); }
  int write(const uint8_t* buf, int n, int64_t deadline_ms) override {
    return inner_->write(buf, n, deadline_ms);
  }
  int send_break(int hundredths) override { return inner_->send_break(hundredths); }
  int set_rts(bool on) override { return inner_->set_rts(on); }
  int cts() override { return held ? 0 : inner_->cts(); }
  int take_overruns() override { return inner_->take_overruns(); }
  const std::string& error() const override { return inner_->error(); }
  bool held = false;

 private:
  std::unique_ptr<plat::SerialLink> inner_;
};

TEST_F(EarlyEventTest, AQueryThatDidNotGoOutFailsEvenWithAReplyToRead) {
  profile("model = 58604\nfirmware = V2.8\n");
  start_dut("58604");
  DutState& st = dut_state();
  auto held = std::make_unique<HeldLink>(std::move(st.link));
  HeldLink* link = held.get();
  st.link = std::move(held);
  dut_ser_attach(st.link.get());
  // An event reply waits in the line; the next query cannot be sent.
  ASSERT_EQ(dut_putline("EVENT?"), 6);
  link->held = true;
  set_error_number(-1);
  char reply[200] = "";
  EXPECT_EQ(d_event(reply, sizeof reply), -1);
  EXPECT_EQ(get_error_number(), 15);
  EXPECT_STREQ(reply, "(Event query failed)");
  link->held = false;
}

}  // namespace
