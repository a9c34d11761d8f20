// The DUT's internal calibrations driven through the simulated DUT.
#include <string>
#include <vector>

#include "testlib/services.h"
#include "testlib/sim_fixture.h"

namespace {

using AutocalTest = SimDutTest;

TEST_F(AutocalTest, RoutineCompletesAndTheOperatorIsTold) {
  profile("model = 58605\nfirmware = V2.8\n");
  start_dut("58605");
  for (const char* routine : {"triggers", "sweeps", "disp_path"}) {
    // Each round compares the whole list of lines, so those of the routine before must go.
    sent_.clear();
    // With show at 1 autocal_run() waits for Return under this title, so the answer must be
    // scripted before the call.
    operator_answers({{std::string("Autocal ") + routine + " calibration completed.", "\n"}});
    EXPECT_EQ(autocal_run(routine, 1), 0) << routine << ": " << error_text();
    EXPECT_EQ(sent_without_srq_queries(),
              (std::vector<std::string>{"srqmask opcmpl:on", std::string("autocal ") + routine,
                                        "srqmask opcmpl:off"}));
  }
}

TEST_F(AutocalTest, RoutineFailureKeepsTheRoutinesTextAndTheMaskIsRestored) {
  profile("model = 58605\nfirmware = V2.8\n");
  start_dut("58605");
  // With show at 0 there is no wait and no operator answer is needed. The opcmpl:off line still
  // goes out after the failure, because autocal_run() returns its verdict only at the end.
  EXPECT_EQ(autocal_run("nosuch", 0), -1);
  EXPECT_EQ(error_text(), "AUTOCAL nosuch ROUTINE FAILED.");
  EXPECT_EQ(sent_without_srq_queries(), (std::vector<std::string>{"srqmask opcmpl:on", "autocal nosuch",
                                                       "srqmask opcmpl:off"}));
}

TEST_F(AutocalTest, FailureShownWhenAsked) {
  profile("model = 58605\nfirmware = V2.8\n");
  start_dut("58605");
  operator_answers({{"Autocal nosuch calibration FAILED.", "\n"}});
  // Showing the failure changes neither the result nor the error text, which is set before the
  // title.
  EXPECT_EQ(autocal_run("nosuch", 1), -1);
  EXPECT_EQ(error_text(), "AUTOCAL nosuch ROUTINE FAILED.");
}

TEST_F(AutocalTest, EnhancedAlreadyInForceAsksOnly) {
  // This makes the reply start with "CALSTATUS ENHANCED", on which enhanced_cal() returns before
  // it touches the mask.
  profile("model = 58604\nfirmware = V2.8\nenhanced = on\n");
  start_dut("58604");
  EXPECT_EQ(enhanced_cal(), 0) << error_text();
  EXPECT_EQ(sent_without_srq_queries(), (std::vector<std::string>{"calstatus?"}));
}

TEST_F(AutocalTest, SelfCalibrationPassesAndRestoresTheMask) {
  profile("model = 58604\nfirmware = V2.8\nenhanced = off\n");
  start_dut("58604");
  EXPECT_EQ(enhanced_cal(), 0) << error_text();
  std::vector<std::string> c = sent_without_srq_queries();
  // Must stop the test on a wrong count, as the lines below index up to c[3].
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0], "calstatus?");
  EXPECT_EQ(c[1], "srqmask?opcmpl");
  EXPECT_EQ(c[2], "srqmask opcmpl:on;selfcal force");
  // In capitals because it is the unit's own reply to "srqmask?opcmpl", sent back unchanged to
  // restore the mask.
  EXPECT_EQ(c[3], "SRQMASK OPCMPL:OFF");
  sent_.clear();
  // A second call shows that the calibration took effect: the status query alone is sent.
  EXPECT_EQ(enhanced_cal(), 0) << "the unit is now enhanced";
  EXPECT_EQ(sent_without_srq_queries(), (std::vector<std::string>{"calstatus?"}));
}

TEST_F(AutocalTest, RefusedSelfCalibrationSaysWhy) {
  struct Row {
    const char* profile;
    const char* error;
  };
  // Each profile leads to a different event from the self calibration, and the event selects the
  // text.
  const Row rows[] = {
      {"warmup_ms = 3600000\n", "ENHANCED ACCURACY NOT AVAILABLE UNTIL AFTER WARMUP."},
      {"plugin = off\n", "ENHANCED ACCURACY REQUIRES AN 58K PLUGIN."},
  };
  for (const Row& r : rows) {
    // The DUT state of the row before must not carry over to the unit started next.
    dut_state_reset();
    profile(std::string("model = 58604\nfirmware = V2.8\n") + r.profile);
    start_dut("58604");
    EXPECT_EQ(enhanced_cal(), -1) << r.profile;
    EXPECT_EQ(error_text(), r.error);
    std::vector<std::string> c = sent_without_srq_queries();
    ASSERT_FALSE(c.empty());
    // The mask goes back last, after the error text is set, on the refused path too.
    EXPECT_EQ(c.back(), "SRQMASK OPCMPL:OFF") << "mask restored";
  }
}

}  // namespace
