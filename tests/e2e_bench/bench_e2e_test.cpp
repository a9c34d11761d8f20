// velkbench attached to a running station's simulated unit: the person at the bench sees
// the DMM follow what the procedure sets up, and a trimmer turned with the keys changes
// the reading the procedure gets next.
#include "e2e_procedures/procedures_fixture.h"

namespace {

class BenchE2E : public ProceduresE2E {
 protected:
  void start_bench() {
    harness::PtyOptions o;
    o.argv = {VELKBENCH_PROGRAM, bench_};
    o.env = {{"TERM", "xterm"}};
    bench_screen = std::make_unique<harness::PtyScreen>(o);
  }
  void expect_bench(const std::string& text) {
    ASSERT_TRUE(bench_screen->wait_for(text, kTimeoutMs))
        << "waiting for '" << text << "' on the bench\n" << bench_screen->screen_text();
  }
  void TearDown() override {
    bench_screen.reset();
    ProceduresE2E::TearDown();
  }
  std::unique_ptr<harness::PtyScreen> bench_screen;
};

TEST_F(BenchE2E, TheBenchFollowsTheUnitAndItsKeysTurnTheTrimmerTheProcedureReads) {
  run_test("bench.R330 = 0.007\nbench.R333 = -0.012\n", "15");
  expect_screen("(-) FULL SCALE CHECK");
  start_bench();
  expect_bench("VELK BENCH  " + bench_);
  expect_bench("DMM -9.993000 V at the calibration voltage reference");
  expect_bench("R330 0.007000 trimmer");
  read_dmm("(-) FULL SCALE CHECK");
  expect_screen("FAILED (-) FULL SCALE CHECK");
  menu("Perform Adjustment", "\r");
  expect_screen("Adjust CVR OFFSET R330 on A13 Scope Logic Board until");
  // Down to R330, then seven turns of one step the other way, typed at once so that they
  // go to the unit together.
  bench_screen->send_key("Down");
  expect_bench("> R330 0.007000 trimmer");
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += "\033OD";
  bench_screen->send(seven);
  expect_bench("sent: R330 -0.001 and 6 more");
  ret("-10.0005V <=  DMM readout  <= -9.9995V");
  read_dmm("(-) FULL SCALE CHECK");
  EXPECT_EQ(typed_, "-10.00000");
  menu("PASSED (-) FULL SCALE CHECK", "\r");
  expect_bench("R330 0.000000 trimmer");
  // The procedure moves the reference to its positive full scale; the bench shows it.
  read_dmm("(+) FULL SCALE CHECK");
  expect_bench("DMM " + typed_.substr(0, 6));
  expect_bench("at the calibration voltage reference");
  const std::vector<std::string> r = records();
  ASSERT_GE(r.size(), 3u) << joined(r);
  EXPECT_EQ(r[1], "D;F;0;-9.9930;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;");
  EXPECT_EQ(r[2], "D;P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;");
  bench_screen->send("q");
  EXPECT_EQ(bench_screen->wait_exit(kTimeoutMs), 0);
}

}  // namespace
