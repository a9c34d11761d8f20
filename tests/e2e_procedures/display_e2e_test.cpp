// Sessions of the display family's procedures through velktest on a pty with the simulated
// unit and its bench: the operator judges the unit's screen from the bench values, turns
// its trimmers and knobs, and the data log is read back (vert_gain on a unit out of
// adjustment in display_out_e2e_test.cpp).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_procedures/display_fixture.h"

namespace {

// A trace sits 0.002 div off its line for each code between constant 21 and the code the slot
// needs. With 400, the left slot (420) shows -0.04 div and the center slot (390) +0.02 div. Both
// are within the 0.06 div that vert_gain_verify allows.
TEST_F(DisplayE2E, VertGainOnAUnitInSpec) {
  run_test("calconst.21 = 400\nbench.vg_left_code = 420\nbench.vg_center_code = 390\n", "44",
           "58605");
  vert_gain_verify();
  // The bare Return takes the menu's default, which after a pass leaves the gain alone, so the log
  // holds no record of constant 21.
  menu("Vertical Gain PASSED", "\r");
  finish();
  EXPECT_EQ(
      records(),
      framed("VERT_GAIN",
             {"D;P;0;;;;;;; left channel PASSED;;", "D;P;1;;;;;;; center channel PASSED;;"}, true));
}

// At 350 the traces lie at -0.12 and -0.13 div, so both slots fail as found. The slots are set to
// 410 and 415, whose mean of 412.5 is stored as 412. That leaves 0.004 and -0.006 div, well inside
// the tolerance for the second verification.
TEST_F(DisplayE2E, VertGainAdjustedTo410And415Stores412) {
  run_test("calconst.21 = 350\nbench.vg_left_code = 410\nbench.vg_center_code = 415\n", "41");
  vert_gain_verify();
  expect_screen("Do you want to readjust vertical gain accuracy?");
  // After a failure the default is to readjust, so a bare Return starts the adjustment. Declining
  // it takes an explicit 2.
  menu("Vertical Gain Left and Center Slots FAILED", "\r");
  for (const char* slot : {"left", "center"}) {
    ret(std::string("On ") + (slot[0] == 'l' ? "LEFT" : "CENTER") + " Signal Standardizer,");
    expect_screen("Adjusting vertical gain");
    expect_screen("gain until traces are -EXACTLY- on the graticules.");
    // The key legend is awaited before any adjust key is sent, so the keystrokes go to the
    // adjustment and not to an earlier prompt.
    expect_screen("  INC");
    // The slot name in the awaited text matters: without it the center pass could read the trace
    // still shown for the left slot and send the wrong number of keys.
    const double trace = value_when("TRACE3", std::string(slot) + " slot");
    // The sign is turned because a trace below its line needs a higher code: -0.12 div gives +60
    // counts, sent as six K and a Return. Rounding matters, since the division may come out just
    // under 60 and a plain cast would drop a count.
    screen->send(adjust_keys(std::lround(-trace / 0.002)));
  }
  vert_gain_verify();
  ret("Vertical Gain PASSED");
  finish();
  // The new constant is logged ahead of the channel verdicts, and those verdicts come from the
  // second verification. The failures found first leave no D;F record.
  EXPECT_EQ(records(),
            framed("VERT_GAIN",
                   {"D;P;21;412; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                    "D;P;0;;;;;;; left channel PASSED;;", "D;P;1;;;;;;; center channel PASSED;;"},
                   true));
}

// The center slot needs 340 while the constant is 400, so its trace stands 60 codes or 0.12 div
// off and fails. The operator declines the adjustment, so the verdicts as found are logged and no
// record of constant 21 appears.
TEST_F(DisplayE2E, VertGainFailedCenterSlotLeftAsItIs) {
  run_test("calconst.21 = 400\nbench.vg_center_code = 340\n", "41");
  vert_gain_verify();
  menu("Vertical Gain Center Slot FAILED", "2\r");
  failed_with("VERTICAL GAIN DID NOT MEET SPEC.");
  finish();
  const std::vector<std::string> r = records();
  // This is an ASSERT because the lines below index into r, and a shorter log would be read out of
  // bounds.
  ASSERT_EQ(r.size(), 5u) << joined(r);
  EXPECT_EQ(r[1], "D;P;0;;;;;;; left channel PASSED;;");
  EXPECT_EQ(r[2], "D;F;1;;;;;;; center channel FAILED;;");
  EXPECT_EQ(r[3], "TF;0:VERTICAL GAIN DID NOT MEET SPEC.;2.0;@");
}

TEST_F(DisplayE2E, VertGainStillFailingAtItsSecondVerification) {
  // The slots need codes 70 apart: each adjusted exactly onto its line, their mean leaves
  // both 35 codes (0.07 div) off, and the second verification fails them both.
  run_test("calconst.21 = 400\nbench.vg_left_code = 400\nbench.vg_center_code = 330\n", "41");
  vert_gain_verify();
  menu("Vertical Gain Center Slot FAILED", "\r");
  for (const char* slot : {"left", "center"}) {
    ret(std::string("On ") + (slot[0] == 'l' ? "LEFT" : "CENTER") + " Signal Standardizer,");
    expect_screen("  INC");
    // The left trace already sits on its line at 400, so its key string is the Return alone. The
    // center trace reads 0.14 div and takes seven J, down to 330.
    const double trace = value_when("TRACE3", std::string(slot) + " slot");
    screen->send(adjust_keys(std::lround(-trace / 0.002)));
  }
  vert_gain_verify();
  // The second verification offers no further adjustment. It is closed with a Return, and the run
  // goes straight on to the failure.
  ret("Vertical Gain Left and Center Slots FAILED");
  failed_with("VERTICAL GAIN DID NOT MEET SPEC.");
  finish();
  // Constant 21 is logged as passed information even though the run fails. Its 365 is the mean of
  // 400 and 330.
  EXPECT_EQ(records(), failed_run("VERT_GAIN",
                                  {"D;P;21;365; ; ; ; ; ;INFO ONLY - CAL CONSTANT;",
                                   "D;F;0;;;;;;; left channel FAILED;;",
                                   "D;F;1;;;;;;; center channel FAILED;;"},
                                  "VERTICAL GAIN DID NOT MEET SPEC."))
      << joined(records());
}

// cal_cur_grat_match: the operator puts the cursors on the graticule lines, the unit
// reports its deltas.
class CursorE2E : public DisplayE2E {
 protected:
  // Places the two cursors symmetrically about the center, so the nominal delta is twice lines: 3
  // gives 6 div and 4 gives 8 div. The prompt is awaited first and both cursors are set before
  // Return is sent, so the unit reports the finished positions.
  void align(const std::string& body, const char* first, const char* second, double lines) {
    expect_screen(body);
    expect_prompt(kReturnPrompt);
    act("set " + std::string(first) + " " + std::to_string(-lines) + "\nset " + second + " " +
        std::to_string(lines));
    screen->send("\r");
  }
  // Each verdict is judged with its measurement line, before Return clears them.
  void session(const std::string& vertical, const std::string& vertical_meas,
               const std::string& horizontal, const std::string& horizontal_meas) {
    // Both axes are worked through whatever the first verdict, so a vertical failure still leaves
    // a horizontal measurement to check.
    expect_screen("Testing delta cursor accuracy");
    align("verify the upper and lower cursors are on the third", "V1", "V2", 3);
    expect_screen(vertical_meas);
    ret("CURSOR GRATICULE alignment " + vertical);
    align("verify the right and left cursors are on the fourth", "H1", "H2", 4);
    expect_screen(horizontal_meas);
    ret("CURSOR GRATICULE alignment " + horizontal);
  }
};

// The nominal 8 div times 1.005 reads 8.040, just under the 8.050 limit. The vertical gain is left
// alone and reads exactly 6.000.
TEST_F(CursorE2E, HorizontalDeltaOf804Passes) {
  run_test("bench.cursor_h_gain = 1.005\n", "14");
  session("PASSED", "meas  6.000 lospec  5.950 hispec  6.050", "PASSED",
          "meas  8.040 lospec  7.950 hispec  8.050");
  finish();
  EXPECT_EQ(records(),
            framed("CAL_CUR_GRAT_MATCH",
                   {"D;P;1;6.000e+00;Div;5.950e+00;Div;6.050e+00;Div;CURSOR VERT DELTA ACCURACY;",
                    "D;P;2;8.040e+00;Div;7.950e+00;Div;8.050e+00;Div;CURSOR HORIZ DELTA ACCURACY;"},
                   true));
}

// Each axis misses on a different side: 6 div times 0.99 is 5.940, below 5.950, and 8 div times
// 1.0075 is 8.060, above 8.050.
TEST_F(CursorE2E, VerticalDeltaOf594AndHorizontalOf806Fail) {
  run_test("bench.cursor_v_gain = 0.99\nbench.cursor_h_gain = 1.0075\n", "14", "58605");
  session("FAILED", "meas  5.940 lospec  5.950 hispec  6.050", "FAILED",
          "meas  8.060 lospec  7.950 hispec  8.050");
  // Two failed axes still end in a single failure message. Which axis failed can be told only from
  // the D;F records.
  failed_with("DUT ERROR-> FAILED TEST");
  finish();
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 5u) << joined(r);
  EXPECT_EQ(r[1], "D;F;1;5.940e+00;Div;5.950e+00;Div;6.050e+00;Div;CURSOR VERT DELTA ACCURACY;");
  EXPECT_EQ(r[2], "D;F;2;8.060e+00;Div;7.950e+00;Div;8.050e+00;Div;CURSOR HORIZ DELTA ACCURACY;");
  EXPECT_EQ(r[3], "TF;0:DUT ERROR-> FAILED TEST;2.0;@");
}

// grat_light: the operator judges the shield and the graticule light at U421 on a test
// scope, and adjusts the light with the keys.
class GratLightE2E : public DisplayE2E {
 protected:
  // Answers both grat_light questions from the bench, so a test chooses its path through the bench
  // values it gives to run_test. The shield comes first, and a bad shield does not end the
  // procedure.
  void checks() {
    menu("evidence of a stable sinewave.", first_if(value_when("SHIELD") != 0));
    ret("Set test scope vertical to 1V/div, timebase for 2mS/div");
    ret("Ignore the large intermittant spikes.");
    expect_screen("Are the amplitudes OK?");
    // The light is good with fewer than 3 spikes and an envelope within 0.1 of 1 Vp-p. A reading
    // that never arrives is NaN, which fails the comparison and so answers No.
    const bool ok =
        value_when("GRAT_SPIKES") < 3 && std::fabs(value_when("GRAT_ENVELOPE") - 1) <= 0.1;
    menu("Are the amplitudes OK?", first_if(ok));
  }
};

// The light starts at code 2500, just what the bench needs, so the check passes as found. The
// operator still asks to adjust, then presses Return without turning anything. The constant holds
// the code in steps of 16, so 2500 / 16 = 156.25 is stored as 156.
TEST_F(GratLightE2E, ConstantOutOfRangeStartsAt2500AndStores156) {
  run_test("calconst.3 = 300\nbench.grat_code = 2500\n", "23", "58605");
  checks();
  // After a passed check the adjustment has to be asked for with 1. The bare Return in the next
  // test means Yes only because its light check failed.
  menu("Do you wish to adjust?", "1\r");
  expect_screen("envelope of about 1 Vp-p.");
  expect_screen("  INC");
  screen->send("\r");
  ret("Remove scope probe from U421.");
  finish();
  EXPECT_EQ(records(), framed("GRAT_LIGHT",
                              {"D;P;1;1;T/F; ; ; ; ;ELECTROSTATIC SHIELD CHECK;",
                               "D;P;2;1;T/F; ; ; ; ;GRATICULE LIGHT CHECK;",
                               "D;P;3;156; ; ; ; ; ;INFO ONLY - CAL CONSTANT 3;"},
                              true));
}

// Constant 150 stands for code 2400, 200 below the 2600 needed, so the envelope is 0.8 Vp-p and
// the light check fails along with the shield.
TEST_F(GratLightE2E, BadShieldFailsAfterTheLightIsAdjusted) {
  run_test("calconst.3 = 150\nbench.grat_code = 2600\nbench.shield = 0\n", "23", "58605");
  checks();
  menu("Do you wish to adjust?", "\r");  // Yes after the failed light check
  expect_screen("envelope of about 1 Vp-p.");
  expect_screen("  INC");
  // The envelope moves 0.001 Vp-p per count, so the missing 0.2 takes 200 counts. The minus sign
  // turns them into twenty J: here the decrease keys raise the envelope.
  screen->send(adjust_keys(-std::lround((1 - value_when("GRAT_ENVELOPE")) / 0.001)));
  ret("Remove scope probe from U421.");
  // The stored constant drops the remainder of 2600 / 16 = 162.5, so the light ends 8 codes short
  // of where the keys left it.
  EXPECT_NEAR(value_when("GRAT_ENVELOPE"), 1 - 8 * 0.001, 1e-9);  // constant 162: 2592
  // Only the shield is named as the cause, since the light has been adjusted by now.
  failed_with("FAILED ELECTROSTATIC SHIELD CHECK");
  finish();
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 6u) << joined(r);
  EXPECT_EQ(r[1], "D;F;1;0;T/F; ; ; ; ;ELECTROSTATIC SHIELD CHECK;");
  // The light record keeps the verdict as found, so it stays D;F although the adjustment that
  // followed succeeded.
  EXPECT_EQ(r[2], "D;F;2;0;T/F; ; ; ; ;GRATICULE LIGHT CHECK;");
  EXPECT_EQ(r[3], "D;P;3;162; ; ; ; ; ;INFO ONLY - CAL CONSTANT 3;");
  EXPECT_EQ(r[4], "TF;0:FAILED ELECTROSTATIC SHIELD CHECK;2.0;@");
}

// writing_rate: the operator watches for the fast-rise edge and raises or lowers the
// writing rate with the keys.
class WritingRateE2E : public DisplayE2E {
 protected:
  // The connection and cursor prompts appear once per run. The look is kept apart because it is
  // repeated after a readjustment.
  void setup_and_look() {
    ret("Connect front panel CALIBRATOR to CH1 of left plugin");
    ret("of the left cursor and the top of the right cursor.");
    look();
  }
  void look() {
    ret("press the RESET button again.");
    menu("Was the rising edge visible?", first_if(value_when("EDGE_VISIBLE") == 1));
  }
  // The screen shows limits of 75 to 100, while the log record of constant 138 carries 0 to 100.
  // The two are not meant to match.
  static std::string value_line(int v) {
    return "writing rate value: " + std::to_string(v) + " Lo limit: 75 Hi limit: 100";
  }
};

// The edge shows once the writing rate reaches the threshold, here 90 against 80. The default
// after a visible edge is to leave the rate alone, so 90 is logged unchanged.
TEST_F(WritingRateE2E, VisibleEdgePasses) {
  run_test("calconst.138 = 90\nbench.wr_threshold = 80\n", "45", "58605");
  setup_and_look();
  menu("Do you wish to readjust?", "\r");
  finish();
  EXPECT_EQ(records(), framed("WRITING_RATE", {"D;P;138;90;;0;;100;;Info Only - Calconstant 138;;"},
                              true, "2.2"));
}

TEST_F(WritingRateE2E, RaisedWithIncUntilTheEdgeIsVisible) {
  run_test("calconst.138 = 76\nbench.wr_threshold = 93\n", "45", "58605");
  setup_and_look();
  menu("Do you wish to readjust?", "\r");  // Yes when it was not visible
  expect_screen("PRESS CARRIAGE RETURN TO CONTINUE.");
  expect_screen("  INC");
  // Steps 76, 86, 96 and stops there, the first value above the threshold of 93. Waiting for the
  // value's own bench line keeps the loop from judging the edge at the previous rate and pressing
  // K once too often.
  for (int v = 76; value_when("EDGE_VISIBLE", "writing rate " + std::to_string(v)) == 0; v += 10) {
    // Ends the test if the edge has not appeared by the upper limit, where K could no longer raise
    // the value and the loop would not finish.
    ASSERT_LT(v, 100);
    expect_screen(value_line(v));
    screen->send("K");
    expect_screen(value_line(v + 10));
  }
  screen->send("\r");
  look();
  ret("Intensity Limit Calibration PASSED");
  finish();
  EXPECT_EQ(records(), framed("WRITING_RATE", {"D;P;138;96;;0;;100;;Info Only - Calconstant 138;;"},
                              true, "2.2"));
}

// The threshold of 125 lies beyond the limit of 100, so no permitted rate can make the edge
// visible and the run has to fail.
TEST_F(WritingRateE2E, ConstantAbove100StartsAt100AndIncKeepsIt) {
  run_test("calconst.138 = 120\nbench.wr_threshold = 125\n", "45", "58605");
  setup_and_look();
  menu("Do you wish to readjust?", "\r");
  expect_screen(value_line(100));
  expect_screen("  INC");
  screen->send("k");
  expect_screen("WARNING! Further increase would cause value to exceed limit");
  // Checked after the warning, this shows that the refused key left the rate at 100.
  EXPECT_EQ(value_when("EDGE_VISIBLE", "writing rate 100"), 0);
  screen->send("\r");
  look();
  ret("Intensity Limit Calibration FAILED");
  failed_with("DUT ERROR-> FAILED TEST");
  finish();
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 4u) << joined(r);
  // The constant logged is the limited 100, not the 120 found, and its record reads D;P even in a
  // failed run.
  EXPECT_EQ(r[1], "D;P;138;100;;0;;100;;Info Only - Calconstant 138;;");
  EXPECT_EQ(r[2], "TF;0:DUT ERROR-> FAILED TEST;2.2;@");
}

TEST_F(WritingRateE2E, VisibleEdgeReadjustedAnyway) {
  // The operator asks for the readjustment although the edge showed ("No" is the
  // default): lowered by 5, still visible, the new value is the one logged.
  run_test("calconst.138 = 90\nbench.wr_threshold = 80\n", "45", "58605");
  // At 90 the edge is visible over the threshold of 80, and it stays so down to 85, which is why
  // the second look still passes.
  setup_and_look();
  menu("Do you wish to readjust?", "1\r");
  expect_screen(value_line(90));
  expect_screen("  INC");
  screen->send("jjjjj");
  expect_screen(value_line(85));
  EXPECT_EQ(value_when("EDGE_VISIBLE", "writing rate 85"), 1);
  screen->send("\r");
  look();
  ret("Intensity Limit Calibration PASSED");
  finish();
  EXPECT_EQ(records(), framed("WRITING_RATE", {"D;P;138;85;;0;;100;;Info Only - Calconstant 138;;"},
                              true, "2.2"));
}

TEST_F(WritingRateE2E, AStartBelow75IsTakenToTheLowLimitAtTheFirstKey) {
  // Constant 138 at 60 is shown as it is; the first key takes it to 75, with the
  // warning of the limit it was held at.
  run_test("calconst.138 = 60\nbench.wr_threshold = 70\n", "45", "58605");
  setup_and_look();
  menu("Do you wish to readjust?", "\r");  // Yes when it was not visible
  expect_screen(value_line(60));
  expect_screen("  INC");
  // One count up from 60 would be 61, still under the low limit, so the value lands on 75 instead.
  // That is above the threshold of 70, and the edge appears.
  screen->send("k");
  expect_screen(value_line(75));
  expect_screen("WARNING! Further decrease would cause value to exceed limit");
  EXPECT_EQ(value_when("EDGE_VISIBLE", "writing rate 75"), 1);
  screen->send("\r");
  look();
  ret("Intensity Limit Calibration PASSED");
  finish();
  EXPECT_EQ(records(), framed("WRITING_RATE", {"D;P;138;75;;0;;100;;Info Only - Calconstant 138;;"},
                              true, "2.2"));
}

TEST_F(DisplayE2E, McpCutoffWithFourDigitReadings) {
  // Readings of four digits are read whole and logged to three significant digits.
  run_test(
      "bench.mcp_ad10 = 4012\nbench.mcp_ad9 = 3988\nbench.mcp_intensity = 47\n"
      "bench.mcp_limit = 60\n",
      "33", "58605");
  ret("Intensity Limit Calibration Completed successfully.");
  finish();
  EXPECT_EQ(records(), framed("MCP_CUTOFF",
                              {"D;P;334;4.01e+03;;;;;;Info Only - Calconstant 334;",
                               "D;P;335;3.99e+03;;;;;;Info Only - Calconstant 335;",
                               "D;P;336;59.9;;;;;;Info Only - Calconstant 336;"},
                              true));
}

// Same path as the four-digit test, but 412 and 388 fit in three significant digits and are logged
// plainly, without an exponent.
TEST_F(DisplayE2E, McpCutoffSetsTheIntensityLimitConstants) {
  run_test(
      "bench.mcp_ad10 = 412\nbench.mcp_ad9 = 388\nbench.mcp_intensity = 47\n"
      "bench.mcp_limit = 60\n",
      "33", "58605");
  ret("Intensity Limit Calibration Completed successfully.");
  finish();
  EXPECT_EQ(records(), framed("MCP_CUTOFF",
                              {"D;P;334;412;;;;;;Info Only - Calconstant 334;",
                               "D;P;335;388;;;;;;Info Only - Calconstant 335;",
                               "D;P;336;59.9;;;;;;Info Only - Calconstant 336;"},
                              true));
}

// Cutoffs left low by an earlier calibration would hold the senses down: the procedure's
// preset of 4098 lifts them before it reads, so it takes the circuit's own readings.
TEST_F(DisplayE2E, McpCutoffReadsAboveTheCutoffsItFound) {
  run_test(
      "bench.mcp_ad10 = 412\nbench.mcp_ad9 = 388\nbench.mcp_intensity = 47\n"
      "bench.mcp_limit = 60\ncalconst.334 = 300\ncalconst.335 = 200\n",
      "33", "58605");
  ret("Intensity Limit Calibration Completed successfully.");
  finish();
  EXPECT_EQ(records(), framed("MCP_CUTOFF",
                              {"D;P;334;412;;;;;;Info Only - Calconstant 334;",
                               "D;P;335;388;;;;;;Info Only - Calconstant 335;",
                               "D;P;336;59.9;;;;;;Info Only - Calconstant 336;"},
                              true));
}

// The run ends before any cutoff is read, so the log holds the failure and no data records.
TEST_F(DisplayE2E, McpCutoffOnAUnitWhoseWarningsNeverStop) {
  run_test("display.inwarn = storm\n", "33", "58605");
  failed_with("INTENSITY WARNING SRQS DO NOT STOP");
  finish();
  EXPECT_EQ(records(), failed_run("MCP_CUTOFF", {}, "INTENSITY WARNING SRQS DO NOT STOP"));
}

TEST_F(DisplayE2E, McpRoLimitFromTheCharacterIntensityKnob) {
  run_test("", "34", "58605");
  expect_screen("Adjust CHAR INTENSITY for maximum desirable intensity.");
  // The prompt is awaited without answering it, because the knob has to be turned before Return
  // tells the procedure to read the intensity.
  expect_prompt(kReturnPrompt);
  set("CHAR_INTENSITY", 72);
  screen->send("\r");
  finish();
  EXPECT_EQ(records(),
            framed("MCP_RO_LIMIT", {"D;P;131;72;;0;;100;;Info Only - Calconstant 131;;"}, true));
}

// A ceiling of 50 from an earlier run: the procedure lifts it to 110 first, so the knob
// reaches 72, and 72 becomes the ceiling the characters then keep to.
TEST_F(DisplayE2E, McpRoLimitLiftsTheCeilingBeforeTheKnobIsTurned) {
  run_test("calconst.131 = 50\n", "34", "58605");
  expect_screen("Adjust CHAR INTENSITY for maximum desirable intensity.");
  expect_prompt(kReturnPrompt);
  set("CHAR_INTENSITY", 72);
  screen->send("\r");
  finish();
  EXPECT_EQ(records(),
            framed("MCP_RO_LIMIT", {"D;P;131;72;;0;;100;;Info Only - Calconstant 131;;"}, true));
}

// The knob is left alone here, since the reply to the intensity query is spoiled anyway. No record
// of constant 131 is written.
TEST_F(DisplayE2E, McpRoLimitReplyWithoutAValue) {
  run_test("garbage = intensity\n", "34", "58605");
  ret("Adjust CHAR INTENSITY for maximum desirable intensity.");
  failed_with("DUT ERROR-> UNEXPECTED RESPONSE FROM DUT");
  finish();
  EXPECT_EQ(records(), failed_run("MCP_RO_LIMIT", {}, "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT"));
}

// crt_vector: the operator judges the trace separation of the stored vectors and turns
// R183.
TEST_F(DisplayE2E, CrtVectorWithinTolerance) {
  run_test("bench.crt_sep = 0.1\n", "16");
  expect_screen("than 0.2 divs along the horizontal axis?");
  // The question asks about a fault, so the first answer means out of tolerance. A separation of
  // 0.1 div is not above 0.2 and answers 2.
  menu("Is the trace separation at center screen more", first_if(value_when("TRACE_SEP") > 0.2));
  menu("Stored waveform vectors within tolerance", "\r");
  finish();
  EXPECT_EQ(records(), framed("CRT_VECTOR", {}, true));
}

TEST_F(DisplayE2E, CrtVectorOutOfToleranceRecalibrated) {
  run_test("bench.crt_sep = 0.3\n", "16");
  expect_screen("than 0.2 divs along the horizontal axis?");
  const double sep = value_when("TRACE_SEP");
  EXPECT_NEAR(sep, 0.3, 1e-9);
  menu("Is the trace separation at center screen more", first_if(sep > 0.2));
  expect_screen("Do you wish to recalibrate?");
  // Out of tolerance makes recalibration the default, so a bare Return starts it.
  menu("Stored waveform vectors out of tolerance.", "\r");
  expect_screen("Adjust CRT vectors");
  expect_screen("Adjust R183 and R184 on A11 Main Processor Board");
  expect_prompt(kReturnPrompt);
  // The trimmer is turned while the prompt waits, so the adjustment is in place when Return ends
  // the step.
  turn("R183", -0.25);
  screen->send("\r");
  finish();
  EXPECT_NEAR(value_when("R183"), -0.25, 1e-9);
  // The separation is not judged again after the adjustment: the run passes on the operator's
  // Return, with no data record.
  EXPECT_EQ(records(), framed("CRT_VECTOR", {}, true));
}

TEST_F(DisplayE2E, CrtVectorWithinToleranceRecalibratedAnyway) {
  run_test("bench.crt_sep = 0.1\n", "16");
  expect_screen("than 0.2 divs along the horizontal axis?");
  menu("Is the trace separation at center screen more", first_if(value_when("TRACE_SEP") > 0.2));
  expect_screen("Do you wish to recalibrate?");
  menu("Stored waveform vectors within tolerance", "1\r");  // "No" is the default
  expect_screen("Adjust CRT vectors");
  expect_screen("NOTE! R184 has minimal effect on the display.");
  expect_prompt(kReturnPrompt);
  turn("R183", -0.05);
  screen->send("\r");
  finish();
  EXPECT_NEAR(value_when("R183"), -0.05, 1e-9);
  EXPECT_EQ(records(), framed("CRT_VECTOR", {}, true));
}

// Declining the recalibration is what fails the run. The log shows only its frame with a failed
// verdict, and the separation itself is not recorded.
TEST_F(DisplayE2E, CrtVectorOutOfToleranceLeftAsItIs) {
  run_test("bench.crt_sep = 0.3\n", "16");
  expect_screen("than 0.2 divs along the horizontal axis?");
  menu("Is the trace separation at center screen more", first_if(value_when("TRACE_SEP") > 0.2));
  menu("Stored waveform vectors out of tolerance.", "2\r");
  failed_with("DUT ERROR-> FAILED TEST");
  finish();
  EXPECT_EQ(records(), framed("CRT_VECTOR", {}, false));
}

// spot_shift: the unit switches the spots once a second while the operator turns R600
// and R1527; on the station's real clock the operator has time to look.
TEST_F(DisplayE2E, SpotShiftAdjustedWhileTheSpotsSwitch) {
  // Set before run_test, so that the session starts with it.
  options.env["VELKSIM_REALTIME"] = "1";
  run_test("bench.spot_v = 0.2\nbench.spot_h = -0.1\n", "34");
  expect_screen("Adjust spot shift");
  expect_screen("Board for mininum shift in spots on the DUT display.");
  // The bench gives the shift as the sum of both axes without their signs: 0.2 + 0.1 = 0.3.
  EXPECT_NEAR(value_when("SPOT_SHIFT", "switched"), 0.3, 1e-9);
  // Each turn is the opposite of its axis's offset, so together they bring the shift to zero.
  act("R600 -0.2\nR1527 0.1");
  // The turns take effect at the unit's next switch.
  bool centred = false;
  // Polls every 20 ms up to the usual timeout. A value missing from the bench counts as 1, so a
  // gap in the readings cannot pass for centred spots.
  for (int waited = 0; !centred && waited < kTimeoutMs; waited += 20)
    centred = screen->wait_until(
        [&] { return std::fabs(bench_value("SPOT_SHIFT").value_or(1)) < 1e-9; }, 20);
  EXPECT_TRUE(centred) << bench_line("SPOT_SHIFT");
  // Return is sent only after the wait for the centred reading, since it ends the switching and
  // with it the chance to see the turns take effect.
  screen->send("\r");
  finish();
  EXPECT_EQ(records(), framed("SPOT_SHIFT", {}, true));
}

TEST_F(DisplayE2E, SpotShiftGivesUpAfter21Switches) {
  run_test("bench.spot_v = 0.2\n", "37", "58605");
  // The station asks for the key once a second, and that second passes for the operator
  // in real time whatever the clock: 21 switches take 21 s.
  expect_screen("APPLICATION TEST RETURNED ERROR", 40000);
  // The error screen has already been awaited with 40 s, well over the 21 s of switching, so this
  // step need not cover that time itself.
  failed_with("MAXIMUM ADJUSTMENT TIME EXCEEDED WHILE ADJUSTING SPOT SHIFT.");
  finish();
  EXPECT_EQ(records(), failed_run("SPOT_SHIFT", {},
                                  "MAXIMUM ADJUSTMENT TIME EXCEEDED WHILE ADJUSTING SPOT SHIFT."));
}

TEST_F(DisplayE2E, SpotShiftBrokenIntoWithF1) {
  options.env["VELKSIM_REALTIME"] = "1";
  run_test("bench.spot_v = 0.2\n", "34");
  expect_screen("Board for mininum shift in spots on the DUT display.");
  // Waiting for a switch makes sure that F1 arrives while the adjustment is running.
  value_when("SPOT_SHIFT", "switched");
  screen->send_key("F1");
  expect_screen("THESE ARE THE HELP SELECTIONS:");
  expect_prompt(kMenuPrompt);
  leave_from_help_menu();
  // An interrupted run closes with code 2, apart from the 0 of a failure and the 1 of a pass.
  EXPECT_EQ(records(), (std::vector<std::string>{"TH;SPOT_SHIFT;@", "TF;2:OPERATOR INTERRUPT;2.0;@",
                                                 "SF;2:OPERATOR INTERRUPT;@"}));
}

}  // namespace
