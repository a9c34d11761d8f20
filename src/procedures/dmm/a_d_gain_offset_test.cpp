// The A/D gain and offset test against the simulated unit's converter and its trimmers.
#include <string>
#include <vector>

#include "testlib/bench_fixture.h"
#include "procedures/dmm/dmm_adjust_lib.h"
#include "testlib/test_entries.h"

namespace {

class ADGainOffsetTest : public BenchTest {
 protected:
  const std::string kUnit = "model = 58604\nfirmware = V2.8\n";
  static constexpr const char* kReadjust = "Do you wish to readjust?";
};

// An untouched unit reads zero error for both values, and Return takes the default No.
TEST_F(ADGainOffsetTest, UnitInAdjustmentPasses) {
  start_bench(kUnit);
  script({type(kReadjust, "\n")});  // the default after a pass is No
  ASSERT_EQ(a_d_gain_offset(), 0) << error_text();
  EXPECT_NE(screens_[0].find("GAIN: 0   OFFSET: 0   TOL: +/- 3 CHECK PASSED"), std::string::npos)
      << screens_[0];
  EXPECT_EQ(d_records(), (std::vector<std::string>{"P;1;0; ;-1; ;1; ;Info Only A to D GAIN;;",
                                                   "P;1;0; ;-1; ;1; ;Info Only A to D OFFSET;;"}));
  // The order matters as much as the commands: each DAC code is followed by a reference read on
  // channel 25 (6410), and the ground read on channel 21 (5386) comes last, without a new DAC
  // code.
  EXPECT_EQ(sent_, (std::vector<std::string>{
                       "setcvr attn/gnd:0", "setcvr attn/gnd:3", "setcvr attn/gnd:7",
                       "setcvr dac: 548", "factoryatod 6410", "atodresult?", "setcvr dac: 3548",
                       "factoryatod 6410", "atodresult?", "factoryatod 5386", "atodresult?"}));
}

TEST_F(ADGainOffsetTest, UnitOutOfAdjustmentIsAdjustedOnTheLiveReadout) {
  // The first check shows a gain of 9, not 5. The offset of 2 lowers both reference readings, and
  // atod_gain works on their sum, so 5 + 2 * 2 = 9.
  start_bench(kUnit + "bench.R1580 = 5\nbench.R1582 = 2\n");
  // While the readout repeats, the operator turns both trimmers during its first round
  // and presses Return during the second.
  on_command({"setcvr dac: 548", 2, [this] {
                // The first occurrence of this command belongs to the initial check, so the second
                // one starts the first live round. Turning back both trimmers by their starting
                // error brings gain and offset to zero.
                bench().turn("R1580", -5);
                bench().turn("R1582", -2);
              }});
  // The third occurrence starts the second live round, so the Return is waiting when that round
  // ends.
  on_command({"setcvr dac: 548", 3, [this] { term_->push_text("\n"); }});
  script({type("GAIN: 9   OFFSET: 2   TOL: +/- 3 CHECK FAILED", "\n"),  // default Yes
          type("GAIN: 0   OFFSET: 0   TOL: +/- 3 CHECK PASSED", "\n")});
  ASSERT_EQ(a_d_gain_offset(), 0) << error_text();
  EXPECT_EQ(d_records(), (std::vector<std::string>{"P;1;0; ;-1; ;1; ;Info Only A to D GAIN;;",
                                                   "P;1;0; ;-1; ;1; ;Info Only A to D OFFSET;;"}));
  // A fourth occurrence would mean that the final check measured again instead of using the last
  // readout.
  EXPECT_EQ(sent_with("setcvr dac: 548").size(), 3u) << "the first check and two readouts";
  EXPECT_EQ(screens_[1].find("Do you wish to readjust?"), std::string::npos)
      << "the final check asks nothing";
}

TEST_F(ADGainOffsetTest, OnScreenToleranceIsTighterThanTheLoggedOne) {
  struct Row {
    const char* trims;
    const char* check;  // the first check's line
    int16_t result;
    const char* gain_record;
  };
  // The rows step over the edge of both rules. Gain 2 passes both, 3 and -3 fail on the screen but
  // are logged as P, and 4 fails both and makes the test return -1.
  const Row rows[] = {
      {"bench.R1580 = 2\n", "GAIN: 2   OFFSET: 0   TOL: +/- 3 CHECK PASSED", 0,
       "P;1;2; ;-1; ;1; ;Info Only A to D GAIN;;"},
      {"bench.R1580 = 3\n", "GAIN: 3   OFFSET: 0   TOL: +/- 3 CHECK FAILED", 0,
       "P;1;3; ;-1; ;1; ;Info Only A to D GAIN;;"},
      {"bench.R1580 = -3\n", "GAIN: -3   OFFSET: 0   TOL: +/- 3 CHECK FAILED", 0,
       "P;1;-3; ;-1; ;1; ;Info Only A to D GAIN;;"},
      {"bench.R1580 = 4\n", "GAIN: 4   OFFSET: 0   TOL: +/- 3 CHECK FAILED", -1,
       "F;1;4; ;-1; ;1; ;Info Only A to D GAIN;;"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.trims);
    // All rows share one test body, so the fixture is taken down and set up by hand to give each
    // row a fresh bench. The framework's own SetUp and TearDown cover the first and last of these
    // pairs.
    TearDown();
    SetUp();
    start_bench(kUnit + r.trims);
    // Typing 2 means No whatever the default, so the same script fits the passing row and the
    // failing ones.
    script({type(r.check, "2\n")});  // the operator declines to readjust
    EXPECT_EQ(a_d_gain_offset(), r.result) << error_text();
    if (r.result == -1) {
      EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
    }
    const std::vector<std::string> records = d_records();
    // This has to be an ASSERT, since the next lines index the records and must not run on a
    // shorter list.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], r.gain_record);
    EXPECT_EQ(records[1], "P;1;0; ;-1; ;1; ;Info Only A to D OFFSET;;");
  }
}

// The bad reply stops the first measurement, before any prompt or record, so the test needs no
// script and expects an empty log.
TEST_F(ADGainOffsetTest, ReplyThatDoesNotScanFailsTheTest) {
  start_bench(kUnit + "garbage = atodresult\n");
  EXPECT_EQ(a_d_gain_offset(), -1);
  EXPECT_EQ(error_text(), "ERROR WHILE PARSING DUT ATODRESULT");
  EXPECT_TRUE(d_records().empty());
}

// Tests the pure functions directly, without a bench. The rows with 3 and -3 hold the difference
// between the exclusive check and the inclusive verdict for both signs.
TEST(AtodLimits, ChecksAndVerdicts) {
  struct Row {
    int gain, offset;
    bool check;
    char gain_verdict;
  };
  const Row rows[] = {{0, 0, true, 'P'},   {2, -2, true, 'P'}, {3, 0, false, 'P'},
                      {-3, 0, false, 'P'}, {0, 3, false, 'P'}, {4, 0, false, 'F'},
                      {-4, 0, false, 'F'}, {0, -3, false, 'P'}};
  for (const Row& r : rows) {
    EXPECT_EQ(atod_check_passes(r.gain, r.offset), r.check) << r.gain << " " << r.offset;
    EXPECT_EQ(atod_log_verdict(r.gain), r.gain_verdict) << r.gain;
  }
  // The nominal codes read back exactly give zero. Readings short by 2 and 1 give 3, and a ground
  // reading above mid scale gives a negative offset.
  EXPECT_EQ(atod_gain(548, 3548), 0);
  EXPECT_EQ(atod_gain(546, 3547), 3);
  EXPECT_EQ(atod_offset(2050), -2);
}

}  // namespace
