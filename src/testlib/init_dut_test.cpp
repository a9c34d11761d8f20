// DutInit's application hook and setup_dut, against the simulated DUT.
#include <string>
#include <vector>

#include "testlib/services.h"
#include "testlib/sim_fixture.h"

namespace {

using InitDutTest = SimDutTest;

TEST_F(InitDutTest, CalSequenceReinitialisesAndSetsTheMask) {
  profile("model = 58605\nfirmware = V2.8\n");
  start_dut("58605", "CAL");
  ASSERT_EQ(init_dut(), 0) << error_text();
  // Comparing the whole list fixes the order, init before the mask, and shows that nothing else
  // was sent apart from the SRQ queries the helper leaves out.
  EXPECT_EQ(sent_without_srq_queries(),
            (std::vector<std::string>{
                "init", "srqmask opcmpl:off,user:off,exwar:off,inwarn:off,idprobe:off,caldue:off"}));
  EXPECT_EQ(title_row(0).find_first_not_of(' '), std::string::npos) << screen();
  // From now on SRQs of the ignored events pass unreported.
  for (int16_t ev : {401, 462, 659, 660, 661, 351, 352}) EXPECT_EQ(dut_ignored(ev), 1) << ev;
  // 461 is the neighbour of the listed 462, so this shows that events are matched singly.
  EXPECT_EQ(dut_ignored(461), 0);
}

TEST_F(InitDutTest, SequenceBeginningWithBSendsNothing) {
  profile("model = 58604\nfirmware = V2.8\n");
  start_dut("58604", "CAL");
  // This first run fills the ignore list. Without it the last check, that 462 is no longer
  // ignored, would prove nothing.
  ASSERT_EQ(init_dut(), 0);
  log_ident().spec_type = "BURNIN";
  sent_.clear();
  ASSERT_EQ(init_dut(), 0) << error_text();
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(dut_ignored(462), 0) << "the ignore list is cleared";
}

TEST_F(InitDutTest, LostLinkFails) {
  profile("model = 58604\nfirmware = V2.8\ndrop_at_ms = 20000\n");
  start_dut("58604", "CAL");
  // 30000 ms is past the 20000 ms at which the profile drops the link, so the loss meets init_dut.
  clock_->advance_by(30000);
  EXPECT_EQ(init_dut(), -1);
  EXPECT_NE(error_text().find("DUT I/O ERROR->"), std::string::npos) << error_text();
}

TEST(InitDutStatus, ErrorStatusesMapToMessages) {
  struct Row {
    int16_t status;
    int16_t message;
  };
  // 96, 100 and 116 lie just outside the runs 97 to 99 and 113 to 115 and must give 0.
  const Row rows[] = {{97, 106}, {113, 106}, {98, 107}, {114, 107}, {99, 108}, {115, 108},
                      {0, 0},    {65, 0},    {66, 0},   {96, 0},    {100, 0},  {116, 0}};
  for (const Row& r : rows) EXPECT_EQ(dut_status_error_number(r.status), r.message) << r.status;
}

}  // namespace
