// The probe skew range against the simulated unit: the operator sets the skew with the
// right knob, centers the edge and puts a cursor on it at 100 % and at 0 %; the limits
// come from the station's limits and spec-number files.
#include <string>
#include <vector>

#include "procedures/sweep/sweep_bench_test.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"

namespace {

class ProbeSkewTest : public SweepBenchTest {
 protected:
  // A spec-number file of one line: the test ends with the lookup's error, having sent
  // nothing to the unit and logged nothing.
  void without_limits(const char* num_line, int16_t error) {
    start_bench("model = 58604\n");
    use_station_files();
    std::ofstream(at("orbvelk/58604.NUM")) << "# $Header: 58604.NUM,v 1.4 $\n" << num_line;
    EXPECT_EQ(probe_skew_adj_rng(), -1);
    EXPECT_EQ(get_error_number(), error);
    EXPECT_TRUE(d_records().empty());
    EXPECT_TRUE(sent_with("trace1").empty());
  }
  void start(const std::string& lines) {
    start_bench("model = 58604\n" + lines);
    use_station_files();
    script({type("Adjust MAIN intensity if necessary.", "\n"),
            set_knob("Adjust DUT right knob to set Skew = 100%", "skew", 100, "\n"),
            set_knob("Adjust DUT HORIZONTAL POSITION to place rising edge on", "main_position", 0,
                     "\n"),
            set_to("Adjust DUT left knob to position left cursor", "cursor1", "edge_mid", "\n"),
            set_knob("Adjust DUT right knob to set Skew = 0%", "skew", 0, "\n"),
            set_to("Adjust DUT right knob to position right cursor", "cursor2", "edge_mid", "\n")});
  }
};

TEST_F(ProbeSkewTest, RangeInsideTheAuditLimitsPasses) {
  start("bench.probe_skew = 10e-9\n");
  script({type("meas=10.00ns, lospec=8.000ns, hispec=12.00ns", "\n")});
  ASSERT_EQ(probe_skew_adj_rng(), 0) << error_text();
  EXPECT_NE(screens_.back().find("PASSED PROBE SKEW ADJUSTMENT RANGE"), std::string::npos)
      << screens_.back();
  EXPECT_EQ(d_records(), std::vector<std::string>{"P;0;1.000000e-08;s;8.000000e-09;s;"
                                                  "1.200000e-08;s;PROBE SKEW ADJUSTMENT RANGE;"});
}

TEST_F(ProbeSkewTest, RangeAboveTheLimitFails) {
  start("bench.probe_skew = 12.5e-9\n");
  script({type("FAILED PROBE SKEW ADJUSTMENT RANGE", "\n")});
  EXPECT_EQ(probe_skew_adj_rng(), -1);
  EXPECT_EQ(get_error_number(), 101);
  EXPECT_EQ(d_records(), std::vector<std::string>{"F;0;1.250000e-08;s;8.000000e-09;s;"
                                                  "1.200000e-08;s;PROBE SKEW ADJUSTMENT RANGE;"});
}

TEST_F(ProbeSkewTest, DeltaReplyThatDoesNotScanIsAnInternalError) {
  start("garbage = hdelta\n");
  EXPECT_EQ(probe_skew_adj_rng(), -1);
  EXPECT_EQ(error_text(), "TEST TERMINATED DUE TO TEST INTERNAL ERROR");
  EXPECT_TRUE(d_records().empty());
}

TEST_F(ProbeSkewTest, KeyMissingFromTheSpecNumberFileEndsTheTestBeforeMeasuring) {
  without_limits("other_key  probe_skew_rng\n", 96);
}

TEST_F(ProbeSkewTest, SpecNumberMissingFromTheLimitsFileEndsTheTestBeforeMeasuring) {
  without_limits("probe_skew_adj_rng  no_such_spec\n", 98);
}

}  // namespace
