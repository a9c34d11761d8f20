// The autocal procedures against the simulated unit: the routines complete with their
// operation-complete SRQ and set their constants, or are refused and fail the test.
#include <string>
#include <vector>

#include "testlib/bench_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Runs the autocal procedures against the simulated unit with scripted operator answers, then
// checks the return value, the unit's constants and the commands it was sent. Each test describes
// the unit in the text given to start_bench and scripts the operator before calling the procedure.
class AutocalProcTest : public BenchTest {
 protected:
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const std::string& l : sent_)
      if (l != "STBYTE?" && l != "EVENT?") out.push_back(l);
    return out;
  }
};

TEST_F(AutocalProcTest, SweepsCalibratesThenInitialisesTheUnit) {
  start_bench("calconst.150 = 12\ncal.autocal.151 = 3\n");
  // 99 differs from the configured 12, so finding 12 afterwards shows that the unit was
  // initialised again; 151 shows the routine's own result of 3.
  unit().constants()[150] = 99;
  script({type("Autocal sweeps calibration completed.", "\n")});
  ASSERT_EQ(autocal_sweeps(), 0) << error_text();
  EXPECT_EQ(commands(), (std::vector<std::string>{"srqmask opcmpl:on", "autocal sweeps",
                                                  "srqmask opcmpl:off", "init"}));
  EXPECT_EQ(unit().calconst(150), 12);
  EXPECT_EQ(unit().calconst(151), 3);
  EXPECT_TRUE(d_records().empty());
}

TEST_F(AutocalProcTest, TriggersRunsInEnhancedAccuracyWithTheWarningShown) {
  start_bench("cal.autocal.140 = 17\n");
  std::string during;
  // The screen is captured when the command arrives, because the completion prompt comes up later
  // and the test is about what the operator sees during the routine.
  on_command({"autocal triggers", 1, [&] { during = screen(); }});
  script({type("Autocal triggers calibration completed.", "\n")});
  ASSERT_EQ(autocal_trig(), 0) << error_text();
  EXPECT_TRUE(unit().enhanced());
  EXPECT_EQ(unit().calconst(140), 17);
  EXPECT_NE(during.find("\"Enhanced Accurary requires an 58K plugin\""), std::string::npos)
      << during;
  EXPECT_NE(during.find("Calibrating Trigger Paths"), std::string::npos);
}

TEST_F(AutocalProcTest, ARefusedRoutineFailsTheTestAndChangesNothing) {
  start_bench("calconst.140 = 5\ncal.refuse_triggers = 484\nenhanced = yes\n");
  // 1 differs from the configured 5, so the final check would notice a reload of the constants as
  // well as a change by the routine.
  unit().constants()[140] = 1;
  script({type("Autocal triggers calibration FAILED.", "\n")});
  EXPECT_EQ(autocal_trig(), -1);
  EXPECT_EQ(error_text(), "AUTOCAL triggers ROUTINE FAILED.");
  EXPECT_EQ(unit().calconst(140), 1);
}

TEST_F(AutocalProcTest, DisplayPathsKeepTheFrontPanelAcrossTheRoutine) {
  // The left slot's vertical channel sits 4/1000 division high: the routine's constant 160
  // cancels it.
  start_bench("bench.vert_left_offset = 0.004\n");
  script({type("Autocal disp_path calibration completed.", "\n")});
  ASSERT_EQ(autocal_vert(), 0) << error_text();
  // The order matters: the front panel is stored before the routine can disturb it and recalled
  // last.
  EXPECT_EQ(commands(), (std::vector<std::string>{"store fps1", "srqmask opcmpl:on",
                                                  "autocal disp_path", "srqmask opcmpl:off",
                                                  "recall fps1"}));
  EXPECT_EQ(unit().calconst(160), 4);
}

TEST_F(AutocalProcTest, AFailedDisplayPathRoutineStillRecallsTheFrontPanel) {
  start_bench("cal.refuse_disp_path = 236\n");
  script({type("Autocal disp_path calibration FAILED.", "\n")});
  EXPECT_EQ(autocal_vert(), -1);
  // Only the last command is checked: the recall must come even though the procedure returns -1.
  EXPECT_EQ(commands().back(), "recall fps1");
}

}  // namespace
