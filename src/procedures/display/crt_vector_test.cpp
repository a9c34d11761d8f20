// The stored-waveform vector test on the simulated unit's vector display and its R183 and
// R184 trimmers.
#include <cmath>
#include <string>
#include <vector>

#include "procedures/display/display_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

class CrtVectorTest : public DisplayTest {
 protected:
  // "Yes" when the separation is more than 0.2 div (a unit with no vector display on
  // the screen shows none: NaN, and the operator could not answer).
  Step look() {
    return judge("than 0.2 divs along the horizontal axis?", [this] {
      const double sep = value("TRACE_SEP");
      EXPECT_FALSE(std::isnan(sep)) << "no vectors on the screen";
      return first_if(sep > 0.2);
    });
  }
};

TEST_F(CrtVectorTest, VectorsWithinToleranceNeedNoRecalibration) {
  start("bench.crt_sep = 0.15\n");
  script({look(), type("Stored waveform vectors within tolerance", "\n")});
  ASSERT_EQ(crt_vector(), 0) << error_text();
  EXPECT_TRUE(d_records().empty());
  ASSERT_GE(sent_.size(), 4u);
  EXPECT_EQ(sent_[0].size(), 4533u);
  EXPECT_EQ(sent_[0].substr(0, 42), "wfmpre nr.pt:400;input sto1;curve,-300,300");
  EXPECT_EQ(sent_[1].size(), 4533u);
  EXPECT_EQ(sent_[1].substr(0, 42), "wfmpre nr.pt:400;input sto2;curve,300,-300");
  EXPECT_EQ(sent_[2], "display vector;trace1 desc:sto1vssto2");
  EXPECT_EQ(sent_[3], "init");  // init_dut
}

TEST_F(CrtVectorTest, VectorsOutOfToleranceRecalibratedWithR183) {
  start("bench.crt_sep = 0.35\n");
  script({look(), type("Stored waveform vectors out of tolerance.", "\n"),  // the default: Yes
          judge("NOTE! R184 has minimal effect on the display.", [this] {
            unit().bench_turn("R183", -0.3);
            EXPECT_NEAR(value("TRACE_SEP"), 0.05, 1e-9);
            return std::string("\n");
          })});
  ASSERT_EQ(crt_vector(), 0) << error_text();
  EXPECT_TRUE(d_records().empty());
  EXPECT_NE(screens_[2].find("Adjust CRT vectors"), std::string::npos) << screens_[2];
  EXPECT_EQ(sent_.back(),
            "srqmask opcmpl:off,user:off,exwar:off,inwarn:off,idprobe:off,caldue:off");
}

TEST_F(CrtVectorTest, VectorsOutOfToleranceLeftAsTheyAreFail) {
  start("bench.crt_sep = 0.35\n");
  script({look(), type("Stored waveform vectors out of tolerance.", "2\n")});
  EXPECT_EQ(crt_vector(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  EXPECT_EQ(sent_with("init").size(), 1u);
}

}  // namespace
