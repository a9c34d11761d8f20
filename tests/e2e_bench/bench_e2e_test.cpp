// velkbench attached to a running station's simulated unit: the person at the bench sees
// the DMM follow what the procedure sets up, and a trimmer turned with the keys changes
// the reading the procedure gets next.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>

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
  expect_bench("* R330 0.007000 trimmer");  // the line the station's screen names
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

// On the virtual clock the station waits for the operator in real time: spot_shift's
// loop, which asks for the key once a second while the unit switches the spots, leaves
// the operator time to turn the trimmers (it gave up at once, after spinning through its
// 21 switches), the serial trace holds a line per switch, and the test's footer is dated
// seconds after its header, not days.
TEST_F(BenchE2E, AnAdjustmentLoopOnTheVirtualClockWaitsForThePersonInRealTime) {
  const std::string trace = (root / "line.trace").string();
  options.env["VELKSERTRACE"] = trace;
  run_test("bench.spot_v = 0.2\nbench.spot_h = -0.1\n", "34");
  expect_screen("Board for mininum shift in spots on the DUT display.");
  act("R600 -0.2\nR1527 0.1");
  bool centred = false;
  for (int waited = 0; !centred && waited < kTimeoutMs; waited += 20)
    centred = screen->wait_until(
        [&] { return std::fabs(bench_value("SPOT_SHIFT").value_or(1)) < 1e-9; }, 20);
  EXPECT_TRUE(centred);
  screen->send("\r");
  finish();
  EXPECT_EQ(records(),
            (std::vector<std::string>{"TH;SPOT_SHIFT;@", "TF;1:PASS;2.0;@", "SF;1:PASS;@"}));
  // The stamps of the test's header and footer, seconds apart.
  std::ifstream log(root / "orbvelk" / "B012345.DLF");
  std::map<std::string, int> seconds;
  for (std::string l; std::getline(log, l);) {
    int mo, d, y, hh, mm, ss;
    const size_t at = l.rfind(';');
    if (at != std::string::npos && l.size() >= 15 &&
        std::sscanf(l.c_str() + l.size() - 15, "%2d/%2d/%2d %2d%2d%2d", &mo, &d, &y, &hh, &mm,
                    &ss) == 6)
      seconds[l.substr(0, 2)] = ((d * 24 + hh) * 60 + mm) * 60 + ss;
  }
  ASSERT_TRUE(seconds.count("TH") && seconds.count("TF")) << joined(records());
  EXPECT_GE(seconds["TF"] - seconds["TH"], 1);  // the switch's own second
  EXPECT_LE(seconds["TF"] - seconds["TH"], 120);
  std::ifstream in(trace);
  int switches = 0;
  for (std::string l; std::getline(in, l);)
    switches += l.find("> mcalconstant 1000: 4095") != std::string::npos;
  EXPECT_GE(switches, 1);
  EXPECT_LE(switches, 20);  // one a second while the operator worked
}

// velkbench alone on a file, as a person may point it at anything.
class BenchFileE2E : public ::testing::Test {
 protected:
  static constexpr int kTimeoutMs = 10000;
  void SetUp() override {
    char tmpl[] = "/tmp/velkbench-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    bench.reset();
    std::filesystem::remove_all(dir);
  }
  void start(const std::string& path) {
    harness::PtyOptions o;
    o.argv = {VELKBENCH_PROGRAM, path};
    o.env = {{"TERM", "xterm"}};
    bench = std::make_unique<harness::PtyScreen>(o);
  }
  // Writes the file whole, renamed into place, as the unit does.
  void publish(const std::string& path, const std::string& text) {
    std::ofstream(path + ".tmp") << text;
    std::filesystem::rename(path + ".tmp", path);
  }
  std::filesystem::path dir;
  std::unique_ptr<harness::PtyScreen> bench;
};

// What is not a bench file is refused at once with the reason: nothing blocks on a FIFO,
// nothing grows on /dev/zero, a huge file is not drawn, a binary file's bytes never become
// line names (nor a ".turn" file).
TEST_F(BenchFileE2E, AnythingButABenchFileIsRefusedWithTheReason) {
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = (dir / "zero").string();
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string huge = (dir / "huge").string();
  std::ofstream(huge) << std::string(300 * 1024, 'x') << "\n";
  const std::string binary = (dir / "binary").string();
  std::ofstream(binary) << "DMM 1.0 V\n\x7f"
                        << "ELF\x02\x01" << std::string(1, '\0') << "x 1\n";
  const std::string folder = (dir / "folder").string();
  std::filesystem::create_directory(folder);
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "not a bench file: a FIFO, not a regular file"},
      {zero, "not a bench file: a character device, not a regular file"},
      {huge, "not a bench file: 307201 bytes, more than 262144"},
      {binary, "not a bench file: byte 0x7f at offset 10 is not text"},
      {folder, "not a bench file: a directory, not a regular file"},
  };
  for (const auto& [path, why] : cases) {
    start(path);
    EXPECT_EQ(bench->wait_exit(kTimeoutMs), 1) << path;
    EXPECT_NE(bench->raw_output().find("velkbench: " + path + ": " + why), std::string::npos)
        << bench->raw_output();
    EXPECT_FALSE(std::filesystem::exists(path + ".turn"));
  }
}

// A bench file that turns bad while velkbench shows it: the reason on the screen, and q
// still quits.
TEST_F(BenchFileE2E, AFileThatTurnsBadIsSaidSoAndQStillQuits) {
  const std::string path = (dir / "bench.txt").string();
  publish(path, "DMM 1.000000 V at the calibration voltage reference\nR330 0.000000 trimmer\n");
  start(path);
  ASSERT_TRUE(bench->wait_for("R330 0.000000 trimmer", kTimeoutMs)) << bench->screen_text();
  std::filesystem::remove(path);
  std::filesystem::create_symlink("/dev/zero", path);
  ASSERT_TRUE(bench->wait_for(path + ": not a bench file: a character device", kTimeoutMs))
      << bench->screen_text();
  EXPECT_EQ(bench->screen_text().find("R330"), std::string::npos) << bench->screen_text();
  bench->send("q");
  EXPECT_EQ(bench->wait_exit(kTimeoutMs), 0);
}

// The value prompt open on a line while the unit empties the file, then rewrites it in
// place a piece at a time: velkbench keeps running, and sends nothing for a line it no
// longer shows.
TEST_F(BenchFileE2E, TheFileEmptiedOrRewrittenInPlaceWhileAValueIsTyped) {
  const std::string path = (dir / "bench.txt").string();
  const std::string text =
      "DMM 1.000000 V at the calibration voltage reference\n[trimmers] the unit's trimmers\n"
      "R330 0.000000 trimmer\nR333 0.000000 trimmer\n";
  publish(path, text);
  start(path);
  ASSERT_TRUE(bench->wait_for("R330 0.000000 trimmer", kTimeoutMs)) << bench->screen_text();
  bench->send_key("Down");
  ASSERT_TRUE(bench->wait_for("> R330", kTimeoutMs)) << bench->screen_text();
  bench->send("s5");
  ASSERT_TRUE(bench->wait_for("NEW VALUE OF R330: 5", kTimeoutMs)) << bench->screen_text();
  std::ofstream(path, std::ios::trunc).close();
  ASSERT_TRUE(bench->wait_for("waiting for the unit's bench", kTimeoutMs)) << bench->screen_text();
  for (size_t cut = 0; cut <= text.size(); cut += 7) {
    std::ofstream out(path, std::ios::trunc);
    out << text.substr(0, cut);
  }
  std::ofstream(path, std::ios::trunc) << "DMM 1.000000 V\n";
  ASSERT_TRUE(bench->wait_until(
      [&] { return bench->screen_text().find("R333") == std::string::npos; }, kTimeoutMs))
      << bench->screen_text();
  bench->send("\r");
  ASSERT_TRUE(bench->wait_for("R330 is not on the bench now: nothing sent", kTimeoutMs))
      << bench->screen_text();
  EXPECT_FALSE(std::filesystem::exists(path + ".turn"));
  bench->send("q");
  EXPECT_EQ(bench->wait_exit(kTimeoutMs), 0);
}

}  // namespace
