// The graticule light test on the simulated unit's shield and graticule light at U421.
#include <cmath>
#include <string>
#include <vector>

#include "procedures/display/display_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Plays the operator against the simulated unit, whose bench values decide the menu answers and
// adjust keys at the moment each step comes up. The checks() list covers the prompts up to the
// amplitude question. Each scripted test appends its own answer about adjusting and the closing
// prompt, then compares the records, the commands sent or the error text.
class GratLightTest : public DisplayTest {
 protected:
  Step shield() {
    return judge("evidence of a stable sinewave.",
                 [this] { return first_if(value("SHIELD") != 0); });
  }
  // Spikes under 3 Vp-p and an envelope of about 1 Vp-p.
  bool amplitudes_ok() {
    // The envelope may be off by 0.1 Vp-p either way, which is 100 ACVS codes at 0.001 Vp-p per
    // code.
    return value("GRAT_SPIKES") < 3 && std::fabs(value("GRAT_ENVELOPE") - 1) <= 0.1;
  }
  Step amplitudes() {
    return judge("Are the amplitudes OK?", [this] { return first_if(amplitudes_ok()); });
  }
  // Keys that bring the envelope to 1 Vp-p (a key count moves ACVS 20 down).
  Step adjust() {
    // The minus sign matches the step of -1 that grat_light gives acvs_adjust. At code 2400 with
    // the target at 2600 the envelope is 0.8, so the count is -200: twenty J keys raise the code
    // by 200.
    return judge("envelope of about 1 Vp-p.", [this] {
      return adjust_keys(-std::lround((1 - value("GRAT_ENVELOPE")) / 0.001));
    });
  }
  std::vector<Step> checks() {
    return {shield(), type("Set test scope vertical to 1V/div", "\n"),
            type("Ignore the large intermittant spikes.", "\n"), amplitudes()};
  }
};

TEST_F(GratLightTest, ConstantOutOfRangeStartsAt2500AndStores156) {
  // 300 x 16 would be 4800, so the test starts at code 2500, which is also where the simulated
  // light is right. Return alone then ends the adjustment, and 2500 / 16 = 156.25 is stored as
  // 156.
  start("calconst.3 = 300\nbench.grat_code = 2500\n");
  std::vector<Step> steps = checks();
  steps.push_back(type("Do you wish to adjust?", "1\n"));
  steps.push_back(type("envelope of about 1 Vp-p.", "\n"));
  steps.push_back(type("Remove scope probe from U421.", "\n"));
  script(steps);
  ASSERT_EQ(grat_light(), 0) << error_text();
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{"P;1;1;T/F; ; ; ; ;ELECTROSTATIC SHIELD CHECK;",
                                      "P;2;1;T/F; ; ; ; ;GRATICULE LIGHT CHECK;",
                                      "P;3;156; ; ; ; ; ;INFO ONLY - CAL CONSTANT 3;"}));
  // The lower-case setacvs comes from acvs_adjust, which sends the code even though no key changed
  // it. The last command restores the intensities read at the start.
  EXPECT_EQ(sent_, (std::vector<std::string>{
                       "INTENSITY? MAIN", "INTENSITY? CHARACTER", "INTENSITY MAIN:0, CHARACTER:0",
                       "mcalconstant?3", "SETACVS 20:2500", "setacvs 20: 2500",
                       "MCALCONSTANT 3:156", "INTENSITY MAIN:50, CHARACTER:40"}));
  EXPECT_EQ(unit().constants()[3], 156);
}

TEST_F(GratLightTest, FailedLightAdjustedPasses) {
  // Constant 150 starts 200 codes below 2600, so the envelope is 0.2 Vp-p low and the operator
  // fails the light.
  start("calconst.3 = 150\nbench.grat_code = 2600\n");
  std::vector<Step> steps = checks();
  steps.push_back(type("Do you wish to adjust?", "\n"));  // the default is Yes after a failure
  steps.push_back(adjust());
  steps.push_back(type("Remove scope probe from U421.", "\n"));
  script(steps);
  ASSERT_EQ(grat_light(), 0) << error_text();
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{"P;1;1;T/F; ; ; ; ;ELECTROSTATIC SHIELD CHECK;",
                                      "F;2;0;T/F; ; ; ; ;GRATICULE LIGHT CHECK;",
                                      "P;3;162; ; ; ; ; ;INFO ONLY - CAL CONSTANT 3;"}));
  EXPECT_EQ(sent_with("setacvs").back(), "setacvs 20: 2600");
  EXPECT_NEAR(value("GRAT_ENVELOPE"), 1 - 8 * 0.001, 1e-9);  // 162 x 16 = 2592
}

TEST_F(GratLightTest, FailureStatesAndTheirTexts) {
  struct Row {
    const char* profile;
    // The menu answer, followed in the last row by the Return that ends the adjustment. The bare
    // Return in the first row takes the default, which is No because the light passed.
    const char* adjust_keys;
    const char* error;
    const char* shield_record;
    const char* light_record;
  };
  const Row rows[] = {
      {"bench.shield = 0\n", "\n", "FAILED ELECTROSTATIC SHIELD CHECK", "F;1;0", "P;2;1"},
      {"bench.grat_spikes = 4\n", "2\n", "FAILED GRATICULE LIGHT CHECK", "P;1;1", "F;2;0"},
      {"bench.shield = 0\nbench.grat_spikes = 4\n", "2\n",
       "FAILED ELECTROSTATIC SHIELD AND GRATICULE LIGHT CHECK", "F;1;0", "F;2;0"},
      // The adjustment clears the graticule light's failure, not the shield's.
      {"bench.shield = 0\nbench.grat_spikes = 4\n", "1\n\n", "FAILED ELECTROSTATIC SHIELD CHECK",
       "F;1;0", "F;2;0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.error);
    // GoogleTest calls these once per test, so each row rebuilds the bench by hand and starts
    // without the commands and records of the row before.
    TearDown();
    SetUp();
    start(std::string("calconst.3 = 150\n") + r.profile);
    std::vector<Step> steps = checks();
    steps.push_back(type("Do you wish to adjust?", r.adjust_keys));
    steps.push_back(type("Remove scope probe from U421.", "\n"));
    script(steps);
    EXPECT_EQ(grat_light(), -1);
    EXPECT_EQ(error_text(), r.error);
    const std::vector<std::string> d = d_records();
    ASSERT_EQ(d.size(), 3u);
    // The first five characters hold the result letter, the record number and the 1 or 0, for
    // example "F;1;0".
    EXPECT_EQ(d[0].substr(0, 5), r.shield_record);
    EXPECT_EQ(d[1].substr(0, 5), r.light_record);
    EXPECT_EQ(d[2], "P;3;150; ; ; ; ; ;INFO ONLY - CAL CONSTANT 3;");
  }
}

TEST_F(GratLightTest, IntensityReplyThatDoesNotScanEndsTheTest) {
  start("garbage = intensity\n");
  EXPECT_EQ(grat_light(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> UNEXPECTED RESPONSE FROM DUT");
  // The test stops at the first query, before the command that sets the intensities to 0.
  EXPECT_EQ(sent_, std::vector<std::string>{"INTENSITY? MAIN"});
}

}  // namespace
