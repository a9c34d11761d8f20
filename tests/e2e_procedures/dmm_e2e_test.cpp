// Sessions of the DMM adjustments and the utility through velktest on a pty: the
// operator typing the readings the simulated bench's DMM shows and turning its trimmers,
// the data log read back.
#include "e2e_procedures/procedures_fixture.h"

namespace {

class DmmE2E : public ProceduresE2E {
 protected:
  // What the log holds after the full scale records when every later reading is typed. It ends
  // with the TF and SF lines, so it must be appended last, and it fits only a list of one test.
  // The -0.000 and -0.001 values come from readings rounded to five decimals.
  static std::vector<std::string> cal_voltage_ref_tail_records() {
    return {"D;P;400;-0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2048;;",
            "D;P;410;0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2047;;",
            "D;P;600;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /2 ATTENUATION;;",
            "D;P;610;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /4 ATTENUATION;;",
            "D;P;620;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /10 ATTENUATION;;",
            "D;P;630;-0.001;%;-0.050;%;0.050;%;INFO ONLY - /100 ATTENUATION;;",
            "D;P;800;0.00000;V;-0.00100;V;0.00100;V;INFO ONLY - BUFFER OFFSET;;",
            "TF;1:PASS;2.0;@",
            "SF;1:PASS;@"};
  }
};

TEST_F(DmmE2E, CalVoltageRefOnAUnitOutOfAdjustment) {
  // The two trimmers shift the two ends separately: -10.0000 + 0.007 reads -9.9930, above the
  // -9.9950 limit, and 9.9951 - 0.012 reads 9.9831, below 9.9901.
  run_test("bench.R330 = 0.007\nbench.R333 = -0.012\n", "15");
  read_dmm("(-) FULL SCALE CHECK");
  expect_screen("FAILED (-) FULL SCALE CHECK");
  expect_screen("meas=-9.9930V, lospec=-10.0050V, hispec=-9.9950V");
  menu("Perform Adjustment", "\r");
  expect_screen("Adjust CVR OFFSET R330 on A13 Scope Logic Board until");
  // turn takes the change in the trimmer, not its new position, so -0.007 cancels the 0.007 set in
  // the profile.
  turn("R330", -0.007);
  ret("-10.0005V <=  DMM readout  <= -9.9995V");
  read_dmm("(-) FULL SCALE CHECK");
  menu("PASSED (-) FULL SCALE CHECK", "\r");
  read_dmm("(+) FULL SCALE CHECK");
  // Return takes the menu's default, which leads to the adjustment after a failure and to the next
  // step after a pass.
  menu("FAILED (+) FULL SCALE CHECK", "\r");
  turn("R333", 0.012);
  ret("Adjust CVR GAIN R333 on A13 Scope Logic Board until");
  read_dmm("(+) FULL SCALE CHECK");
  menu("PASSED (+) FULL SCALE CHECK", "\r");
  cal_voltage_ref_tail();
  // Each measurement leaves its own record, so the failed reading stays in the log ahead of the
  // passing one, and the test still ends as PASS.
  std::vector<std::string> want = {
      "TH;CAL_VOLTAGE_REF;@", "D;F;0;-9.9930;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
      "D;P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
      "D;F;10;9.9831;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;",
      "D;P;10;9.9951;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;"};
  for (const std::string& r : cal_voltage_ref_tail_records()) want.push_back(r);
  EXPECT_EQ(records(), want);
}

TEST_F(DmmE2E, CalVoltageRefOnAUnitInAdjustment) {
  run_test("", "15");
  read_dmm("(-) FULL SCALE CHECK");
  menu("PASSED (-) FULL SCALE CHECK", "\r");
  read_dmm("(+) FULL SCALE CHECK");
  menu("PASSED (+) FULL SCALE CHECK", "\r");
  cal_voltage_ref_tail();
  std::vector<std::string> want = {
      "TH;CAL_VOLTAGE_REF;@", "D;P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
      "D;P;10;9.9951;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;"};
  for (const std::string& r : cal_voltage_ref_tail_records()) want.push_back(r);
  EXPECT_EQ(records(), want);
}

TEST_F(DmmE2E, AcvsGainOnAUnitInAdjustment) {
  // The base of 0.3 must not show up in the result: the gain is still recorded as 0.000000.
  run_test("bench.acvs_base = 0.3\n", "3");
  read_dmm("Enter DMM reading in Volts.");
  read_dmm_again();
  // Return declines the adjustment here because the gain passed; after a failure the same key
  // accepts it.
  menu("ACVS gain PASSED.  Do you wish to adjust?", "\r");
  ret("ACVS Gain PASSED");
  finish();
  EXPECT_EQ(records(),
            framed("ACVS_GAIN", {"D;P;1;0.000000;V;-0.002;V;0.002;V;Info Only;;"}, true, "2.2"));
}

TEST_F(DmmE2E, AcvsGainFailsAndIsAdjustedWithR854) {
  run_test("bench.R854 = -0.004\n", "3");
  read_dmm("Enter DMM reading in Volts.");
  read_dmm_again();
  // The gain moves opposite to the trimmer: R854 at -0.004 gives +0.0040, twice the upper limit.
  expect_screen("Gain: 0.0040 Lo spec: -0.002 Hi spec: 0.002");
  menu("ACVS gain FAILED.  Do you wish to adjust?", "\r");
  expect_screen("Adjust R854 on the A13 Logic Board clockwise 1/4 turn.");
  turn("R854", 0.004);
  ret("Adjusting ACVS Gain");
  read_dmm_again();
  read_dmm_again();
  // The adjustment is judged against +/-0.001, half the width of the +/-0.002 check that sent the
  // operator here.
  menu("Gain: 0.0000 Lo spec: -0.001 Hi spec: 0.001", "\r");
  ret("ACVS Gain PASSED");
  finish();
  // Unlike cal_voltage_ref, the failed first measurement is not logged. Only the final gain is,
  // with the +/-0.002 limits and not the tighter adjustment ones.
  EXPECT_EQ(records(),
            framed("ACVS_GAIN", {"D;P;1;0.000000;V;-0.002;V;0.002;V;Info Only;;"}, true, "2.2"));
}

TEST_F(DmmE2E, ADGainOffsetOnAUnitInAdjustment) {
  run_test("", "1");
  menu("GAIN: 0   OFFSET: 0   TOL: +/- 3 CHECK PASSED", "\r");
  finish();
  // The records carry limits of -1 and 1, although the screen passes the check at +/- 3.
  EXPECT_EQ(records(), framed("A_D_GAIN_OFFSET",
                              {"D;P;1;0; ;-1; ;1; ;Info Only A to D GAIN;;",
                               "D;P;1;0; ;-1; ;1; ;Info Only A to D OFFSET;;"},
                              true));
}

TEST_F(DmmE2E, ADGainOffsetFailsAndIsAdjustedOnTheReadout) {
  // R1582 acts on both values: its 2 gives the offset of 2 and adds 4 to the gain, which with
  // R1580's 5 makes 9. Only the gain is beyond 3.
  run_test("bench.R1580 = 5\nbench.R1582 = 2\n", "1");
  menu("GAIN: 9   OFFSET: 2   TOL: +/- 3 CHECK FAILED", "\r");
  expect_screen("NOTE: There is some interaction between the adjustments.");
  // The offset goes first because it drags the gain along, from 9 to 5. Trimming the gain first
  // would leave it off again after this turn.
  turn("R1582", -2);
  expect_screen("GAIN = 5    OFFSET = 0");
  turn("R1580", -5);
  // The live readout has to show the last turn before Return ends it.
  expect_screen("GAIN = 0    OFFSET = 0");
  screen->send("\r");
  ret("GAIN: 0   OFFSET: 0   TOL: +/- 3 CHECK PASSED");
  finish();
  EXPECT_EQ(records(), framed("A_D_GAIN_OFFSET",
                              {"D;P;1;0; ;-1; ;1; ;Info Only A to D GAIN;;",
                               "D;P;1;0; ;-1; ;1; ;Info Only A to D OFFSET;;"},
                              true));
}

TEST_F(DmmE2E, FrntPnlCalOnAUnitInAdjustment) {
  // The low level of 0.02 V is added to each target, and the window is 0.4 % either side: 5.02
  // gives 4.9999 to 5.0401, 0.52 gives 0.5179 to 0.5221. The records show the amplitude with the
  // low level taken off again.
  run_test("bench.cal_low = 0.02\n", "22");
  ret("Connect jumper from TP1020 on the A10 Front Panel");
  // This prompt wants millivolts, hence the factor of 1000: 0.02 V is typed as 20.00.
  answer("enter DMM reading in mV.", kInput, dmm("%.2f", 1000) + "\r");
  ret("Connect jumper from TP1020 to GND");
  for (const char* window :
       {"Low limit: 4.9999  High limit:5.0401", "Low limit: 0.5179  High limit:0.5221",
        "Low limit: 0.5777  High limit:0.5823"}) {
    expect_screen(window);
    expect_screen("  INC");
    screen->send("\r");
    read_dmm("Enter final DMM reading:");
  }
  ret("Remove test leads and jumper.");
  finish();
  // The fast rise record has only a lower limit; its upper limit and unit are blank.
  EXPECT_EQ(records(), framed("FRNT_PNL_CAL",
                              {"D;P;0;5.00;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;",
                               "D;P;1;0.500;Volts;0.495;Volts;0.505;Volts;0.5V Sqwave;;",
                               "D;P;2;0.560;Volts;0.5;Volts; ; ;500mV Fastrise;;"},
                              true, "2.1"));
}

TEST_F(DmmE2E, FrntPnlCalFailsFirstAndPassesAfterTheKeys) {
  // 0.6 % high puts the 5 V output at 5.03, outside the 0.4 % adjustment window of 4.98 to 5.02.
  run_test("bench.cal_5v = 0.006\n", "22,22");
  for (int run = 0; run < 2; ++run) {
    ret("Connect jumper from TP1020 on the A10 Front Panel");
    answer("enter DMM reading in mV.", kInput, dmm("%.2f", 1000) + "\r");
    ret("Connect jumper from TP1020 to GND");
    expect_screen("Adjusting calibrator 5V sq wave");
    expect_screen("  INC");
    if (run == 1) {
      // Two DEC keys take 0.5 % off the constant's effect, each watched on the DMM.
      for (int k = 0; k < 2; ++k) {
        // Taken before the key is sent, so that the wait has the old reading to compare with.
        // Without the wait the final reading could be typed before the DMM has followed the key.
        const std::string before = dmm();
        screen->send("j");
        wait_dmm_change(before);
      }
    }
    screen->send("\r");
    read_dmm("Enter final DMM reading:");
    if (run == 0) ret("5V sq wave calibration failed");
    for (const char* title :
         {"Adjusting calibrator 500mV sq wave", "Adjusting calibrator 500mV fast rise"}) {
      expect_screen(title);
      expect_screen("  INC");
      screen->send("\r");
      read_dmm("Enter final DMM reading:");
    }
    ret("Remove test leads and jumper.");
    // The failed run's error is shown, then the runner asks what to do next: the
    // second run of the list.
    if (run == 0) {
      expect_screen("APPLICATION TEST RETURNED ERROR");
      ret("FRONT PANEL CALIBRATOR AMPLITUDE OUT OF SPEC");
      menu("WHAT DO YOU WANT TO DO NEXT?", "2\r");
    }
  }
  finish();
  const std::vector<std::string> r = records();
  // Each run writes five records, TH, three D and TF: the first run fills 0 to 4 and the second 5
  // to 9. The assertion stops the test before an index past the end.
  ASSERT_GE(r.size(), 10u) << joined(r);
  // Marked F although 5.03 lies within the recorded 4.95 to 5.05, because the narrower adjustment
  // window decides.
  EXPECT_EQ(r[1], "D;F;0;5.03;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;");
  EXPECT_EQ(r[4], "TF;0:FRONT PANEL CALIBRATOR AMPLITUDE OUT OF SPEC;2.1;@") << joined(r);
  EXPECT_EQ(r[6], "D;P;0;5.00;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;");
  EXPECT_EQ(r[9], "TF;1:PASS;2.1;@");
}

// cal_voltage_ref on a unit out in what one of its subtests without an adjustment
// measures: that step's record fails (the operator advances past it), the others pass,
// and the test fails.
struct CvrRow {
  // Profile text for the unit, without its final newline. In the first row R333 is -1.5 LSB, with
  // an LSB of 20 V / 4096: 1.5 x 0.0048828125 = 0.00732421875.
  const char* line;
  // The step number in the one record expected to fail. It also names the test case, so it must
  // differ from row to row.
  int step;
};
// Lets GoogleTest print a row as its profile line in messages instead of as raw bytes.
void PrintTo(const CvrRow& row, std::ostream* os) {
  *os << row.line;
}

class CalVoltageRefTable : public DmmE2E, public ::testing::WithParamInterface<CvrRow> {};

TEST_P(CalVoltageRefTable, TheSubtestOutFailsItsStepAndTheTest) {
  run_test(std::string(GetParam().line) + "\n", "15");
  for (const char* point : {"(-) FULL SCALE CHECK", "(+) FULL SCALE CHECK"}) {
    read_dmm(point);
    menu(std::string("PASSED ") + point, "2\r");
  }
  for (const char* step : {"DAC SETTING:2048 STEP", "DAC SETTING:2047 STEP"}) {
    read_dmm(step);
    // Only the step's name is matched, not PASSED, since a row may fail here; 2 moves on either
    // way.
    menu(step, "2\r");
  }
  for (const char* step : {"/2 ATTENUATION STEP", "/4 ATTENUATION STEP", "/10 ATTENUATION STEP",
                           "/100 ATTENUATION STEP"}) {
    read_dmm(step);
    read_dmm_again();
    menu(step, "2\r");
  }
  read_dmm("BUFFER OFFSET SUBTEST");
  ret("BUFFER OFFSET SUBTEST");
  expect_screen("APPLICATION TEST RETURNED ERROR");
  ret("DUT ERROR-> FAILED TEST");
  menu("WHAT DO YOU WANT TO DO NEXT?", "2\r");
  finish();
  const std::vector<std::string> r = records();
  std::vector<int> failed, passed;
  for (const std::string& rec : r) {
    if (rec.rfind("D;", 0) != 0) continue;
    // The step number starts at index 4, after the D, the P or F and their semicolons: "D;F;410;"
    // yields 410.
    const int step = std::stoi(rec.substr(4, rec.find(';', 4) - 4));
    (rec[2] == 'F' ? failed : passed).push_back(step);
  }
  EXPECT_EQ(failed, std::vector<int>{GetParam().step}) << joined(r);
  // The test has nine steps, 0, 10, 400, 410, 600, 610, 620, 630 and 800, so one failure leaves
  // eight passes.
  EXPECT_EQ(passed.size(), 8u) << joined(r);
  // Guards the size() - 2 index below, which would wrap round on a shorter log. The last record is
  // SF, so TF is the one before it.
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[r.size() - 2], "TF;0:DUT ERROR-> FAILED TEST;2.0;@");
}

// A mid-scale bit 1.5 LSB heavy, on a unit whose span R333 trimmed to its full scale: the
// 2048 step stays inside its LSB, the 2047 step falls below its window narrowed by the
// 2048 reading.
INSTANTIATE_TEST_SUITE_P(
    Subtests, CalVoltageRefTable,
    ::testing::Values(CvrRow{"bench.dac_mid_lsb = 1.5\nbench.R333 = -0.00732421875", 410},
                      CvrRow{"bench.attn_1 = 0.001", 600}, CvrRow{"bench.attn_2 = -0.001", 610},
                      CvrRow{"bench.attn_4 = 0.0008", 620}, CvrRow{"bench.attn_5 = -0.002", 630},
                      CvrRow{"bench.buffer_offset = 0.002", 800}),
    [](const ::testing::TestParamInfo<CvrRow>& i) {
      return "Step" + std::to_string(i.param.step);
    });

TEST_F(DmmE2E, UtilityConstantsToAFileAndBack) {
  run_test("calconst.5 = 1.25\ncalconst.300 = -7.5\n", "40,40");
  menu("Select which UTILITY you want to use.", "1\r");
  answer("EXAMPLE: b:calconst.dat", kInput, "c:consts.dat\r");
  ret("Done reading DUT constants into file.");
  // The c: drive typed by the operator is the c directory under the test's root.
  std::ifstream in(root / "c" / "consts.dat");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // One header line and constants 0 to 447, so constant n is at index 1 + n.
  ASSERT_EQ(lines.size(), 449u);
  EXPECT_EQ(lines[0], "# Calibration Constants for DUT 58604:B012345 ");
  EXPECT_EQ(lines[1 + 5], "5:1.250000");
  EXPECT_EQ(lines[1 + 300], "300:-7.500000");
  EXPECT_EQ(lines[1 + 447], "447:0.000000");
  // The file edited by hand, then sent back.
  std::ofstream(root / "c" / "consts.dat", std::ios::app) << "# restored\n\n5:2.5\n";
  menu("Select which UTILITY you want to use.", "2\r");
  answer("EXAMPLE: b:calconst.dat", kInput, "c:consts.dat\r");
  menu("Are you sure you want to do this?", "1\r");
  // To get here the load has to accept the appended comment, the blank line and a second entry for
  // constant 5.
  ret("Done writing constants from file to DUT.");
  finish();
  // Each run of the list has its own TH and TF pair, while SF closes the session once.
  EXPECT_EQ(records(), (std::vector<std::string>{"TH;UTILITY;@", "TF;1:PASS;2.0;@", "TH;UTILITY;@",
                                                 "TF;1:PASS;2.0;@", "SF;1:PASS;@"}));
}

}  // namespace
