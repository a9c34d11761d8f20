// The whole command sequence of one run of each display, CRT and vertical procedure
// against the simulated unit, compared with the procedure sheet's lists written out here
// (the station's service-request polls left out). The operator takes every default.
#include <string>
#include <vector>

#include "procedures/display/display_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

using Lines = std::vector<std::string>;

// Runs each procedure with scripted operator answers and compares the commands the simulated unit
// received, in order, with a literal list. Replies that depend on the unit's state are copied from
// the received list into the expected one and then checked separately by their prefix. On a
// mismatch this helper names the first differing index, counted from 0, and prints "(end)" for
// whichever list ran out, so a missing or extra command at the end shows up too.
std::string first_difference(const Lines& got, const Lines& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "line " + std::to_string(i) + ": sent \"" + (i < got.size() ? got[i] : "(end)") +
         "\", expected \"" + (i < want.size() ? want[i] : "(end)") + "\"";
}

class DisplayCommandsTest : public DisplayTest {
 protected:
  Lines sent() const { return sent_without_srq_queries(); }
  // The full comparison decides the result; the difference text only spares the reader from
  // searching two long lists.
  void expect_sequence(const Lines& got, const Lines& want) {
    EXPECT_EQ(got, want) << first_difference(got, want);
  }
  // A bare Return takes the menu entry that is preselected, so each script follows the procedure's
  // default path.
  static Step ret(const std::string& expect) { return type(expect, "\n"); }
};

TEST_F(DisplayCommandsTest, VertGainSetsUpEachSlotForItsVerification) {
  start("");
  script({ret("On LEFT Signal Standardizer,"),
          ret("plus third graticule line then the test PASSES."),
          ret("On CENTER Signal Standardizer,"),
          ret("plus third graticule line then the test PASSES."),
          ret("Do you want to readjust vertical gain accuracy?")});
  ASSERT_EQ(vert_gain(), 0) << error_text();
  // Both slots send the same time base and differ only in the trace, L then C. Taking the default
  // at the readjust question adds no further command.
  expect_sequence(sent(),
                  {"TBMAIN TIME:5e-5", "TRACE1 DESC:L", "TBMAIN TIME:5e-5", "TRACE1 DESC:C"});
  // The record numbers 0 and 1 are the slot numbers of kVertSlots, not a count starting at 1.
  EXPECT_EQ(d_records(),
            (Lines{"P;0;;;;;;; left channel PASSED;;", "P;1;;;;;;; center channel PASSED;;"}));
}

TEST_F(DisplayCommandsTest, CalCurGratMatchSetsUpBothCursorsAndReadsTheirDeltas) {
  start("");
  script({ret("verify the upper and lower cursors are on the third"),
          ret("CURSOR GRATICULE alignment"),
          ret("verify the right and left cursors are on the fourth"),
          ret("CURSOR GRATICULE alignment")});
  (void)cal_cur_grat_match();  // the verdict is the unit's cursors', not looked at here
  // ABSTOUCH appears only in the vertical half, because the horizontal axis has no touch command.
  // CURSOR OFF comes once, after both deltas are read.
  expect_sequence(sent(),
                  {"CURSOR VERTICAL", "VCURSOR TRACKING: OFF", "V2ABS DIV: 3.0", "V1ABS DIV: -3.0",
                   "ABSTOUCH 1,17", "VDELTA? DIV", "CURSOR HORIZONTAL", "HCURSOR TRACKING: OFF",
                   "H2ABS DIV: 4.0", "H1ABS DIV: -4.0", "HDELTA? DIV", "CURSOR OFF"});
}

TEST_F(DisplayCommandsTest, GratLightKeepsTheIntensitiesAndRestoresThem) {
  // The two settings agree: constant 3 at 150 gives a start of 150 * 16 = 2400, the value expected
  // in SETACVS.
  start("calconst.3 = 150\nbench.grat_code = 2400\n");
  script({ret("evidence of a stable sinewave."), ret("Adjust the test scope for a stable display"),
          ret("Ignore the large intermittant spikes."), ret("Are the amplitudes OK?"),
          ret("Do you wish to adjust?"), ret("Remove scope probe from U421.")});
  (void)grat_light();
  const Lines got = sent();
  // Must stop the test here, since got[5] is read while the expected list is built.
  ASSERT_GE(got.size(), 6u);
  expect_sequence(got, {"INTENSITY? MAIN", "INTENSITY? CHARACTER", "INTENSITY MAIN:0, CHARACTER:0",
                        "mcalconstant?3", "SETACVS 20:2400", got[5]});
  // The list compares got[5] with itself, so these two checks carry the restore: it must be an
  // intensity command, and not the one that blanked both intensities.
  EXPECT_EQ(got[5].rfind("INTENSITY MAIN:", 0), 0u) << got[5];
  EXPECT_NE(got[5], "INTENSITY MAIN:0, CHARACTER:0");
}

TEST_F(DisplayCommandsTest, WritingRateSetsUpTheFastRiseAndArmsTheSingleSweep) {
  // 90 lies below the upper limit of 100, so writing_rate_start would pass it through unchanged.
  start("calconst.138 = 90\n");
  script({ret("Connect front panel CALIBRATOR to CH1 of left plugin"),
          ret("of the left cursor and the top of the right cursor."),
          ret("press the RESET button again."), ret("Was the rising edge visible?"),
          ret("Do you wish to readjust?")});
  (void)writing_rate();
  // The sequence ends with the query of constant 138: with the defaults taken, nothing is written
  // back.
  expect_sequence(
      sent(), {"calibrator type:fastrise,freq:1e6", "trace1 desc:l1;chl1 imp:50,coup:ac,sens:30e-3",
               "tbmain time:5e-9,mag:on,pos:-2.0", "curs hor;h1abs div:-1;h2abs div:1",
               "abstouch 6,20", "abstouch 3,18", "abstouch 2,17", "intensity main:0",
               "intensity main:100", "trmain mode:sseq", "trmain reset:rdy", "mcalconstant?138"});
}

TEST_F(DisplayCommandsTest, McpRoLimitSetsItsStartThenTheOperatorsIntensity) {
  start("");
  script({ret("Adjust CHAR INTENSITY for maximum desirable intensity.")});
  ASSERT_EQ(mcp_ro_limit(), 0) << error_text();
  const Lines got = sent();
  ASSERT_EQ(got.size(), 3u);
  // The last value comes from the intensity the unit reports, so only its constant number is
  // fixed, by the prefix check below.
  expect_sequence(got, {"mcalconstant 131:110", "Intensity?character", got[2]});
  EXPECT_EQ(got[2].rfind("mcalconstant 131:", 0), 0u) << got[2];
}

TEST_F(DisplayCommandsTest, CrtVectorSendsBothCurvesThenTheVectorDisplay) {
  start("");
  script({ret("than 0.2 divs along the horizontal axis?"), ret("Do you wish to recalibrate?")});
  ASSERT_EQ(crt_vector(), 0) << error_text();
  std::string vertical = "wfmpre nr.pt:400;input sto1;curve",
              horizontal = "wfmpre nr.pt:400;input sto2;curve";
  // Built without crt_curve, so an error in that helper cannot appear on both sides of the
  // comparison.
  for (int i = 0; i < 250; ++i) vertical += ",-300,300";
  for (int i = 0; i < 250; ++i) vertical += ",300,-300";
  for (int i = 0; i < 500; ++i) horizontal += ",300,-300";
  // The head has 33 characters and each of the 500 pairs 9, so 33 + 4500 = 4533.
  EXPECT_EQ(vertical.size(), 4533u);
  expect_sequence(sent(),
                  {vertical, horizontal, "display vector;trace1 desc:sto1vssto2", "init",
                   "srqmask opcmpl:off,user:off,exwar:off,inwarn:off,idprobe:off,caldue:off"});
}

TEST_F(DisplayCommandsTest, SpotShiftTogglesTheSpotUntilReturn) {
  start("");
  // No script answers a prompt here; the Return that ends the toggling is pushed from a command
  // hook while the procedure runs. The expected list holds two rounds of 4095 and 0 before the
  // closing touches.
  on_command({"mcalconstant 1000:0", 2, [this] { term_->push_text("\n"); }});
  ASSERT_EQ(spot_shift(), 0) << error_text();
  expect_sequence(sent(), {"abstouch 0,16;abstouch 6,16;abstouch 8,9;abstouch 6,6",
                           "mcalconstant 1000:0,2000:150", "mcalconstant 1000: 4095",
                           "mcalconstant 1000:0", "mcalconstant 1000: 4095", "mcalconstant 1000:0",
                           "abstouch 0,16;abstouch 0,16", "intensity character: 25"});
}

TEST_F(DisplayCommandsTest, McpCutoffOpensTheLimitsReadsTheAtoDAndClosesTheTrace) {
  start("");
  script({ret("Intensity Limit Calibration Completed successfully.")});
  ASSERT_EQ(mcp_cutoff(), 0) << error_text();
  const Lines got = sent();
  // Nine commands form the fixed head and at least one must follow; the size also keeps the slices
  // below in range.
  ASSERT_GE(got.size(), 10u);
  // Up to the intensity search: the limits opened and the two A/D readings written.
  const Lines head(got.begin(), got.begin() + 9);
  expect_sequence(
      head, {"mcalconstant 334:4098,335:4098,336:100", "factoryatod 2570", "atodresult?", head[3],
             "trace1 desc:l1;tbmain time:5e-9", "factoryatod 2314", "atodresult?", head[7],
             "tbmain time:5e-3;intens character:0"});
  // Both written values come from A/D readings, so just the constant each one goes to is checked.
  EXPECT_EQ(head[3].rfind("mcalconstant 334: ", 0), 0u) << head[3];
  EXPECT_EQ(head[7].rfind("mcalconstant 335: ", 0), 0u) << head[7];
  // The intensity search takes a varying number of steps, so its commands are skipped up to the
  // one that follows it.
  size_t i = 9;
  while (i < got.size() && got[i] != "intensity character:36") ++i;
  ASSERT_LT(i, got.size()) << "no \"intensity character:36\" after the intensity search";
  // The limit's bisection closed, the trace put away, then init_dut.
  const Lines tail(got.end() - 4, got.end());
  // Counted from the end, because the number of bisection commands before it is not fixed here.
  expect_sequence(tail,
                  {"srqmask inwarn:off", "intensity main:0;trace1 desc:undef", "init",
                   "srqmask opcmpl:off,user:off,exwar:off,inwarn:off,idprobe:off,caldue:off"});
}

}  // namespace
