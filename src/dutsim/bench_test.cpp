// The simulated unit's analog bench, driven through its command language.
#include "dutsim/bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "dutsim/dut_test_rig.h"
#include "dutsim/profile.h"
#include "dutsim/sim_link.h"
#include "platform/clocks.h"

namespace dutsim {
namespace {

Profile bench_profile(const std::string& lines) {
  Profile p = unpaced();
  std::string error;
  EXPECT_TRUE(parse_profile(lines, &p, &error)) << error;
  return p;
}

TEST(BenchTest, ReferenceOutputThroughAttenuatorsAndGround) {
  Rig r(
      bench_profile("bench.R330 = 0.002\nbench.R333 = -0.004\nbench.buffer_offset = 0.0003\n"
                    "bench.attn_2 = 0.001\n"));
  // R330 shifts the whole range, while R333 is spread over the 4095 steps: code 0 does not see it
  // and code 4095 sees all of its -0.004 V.
  const double lsb = (20.0 / 4096) + (-0.004 / 4095);
  struct Row {
    const char* commands;
    double volts;
  };
  // The rows run in order on one unit and build on each other: the third changes only the DAC and
  // keeps the attenuator setting of the second. The buffer offset comes after the attenuator, so
  // it is never scaled and is all that remains when setting 7 grounds the output.
  const Row rows[] = {
      {"setcvr attn/gnd:7;setcvr dac:4095", 0.0003},
      {"setcvr attn/gnd:0;setcvr attn/gnd:3;setcvr dac:0", -10 + 0.002 + 0.0003},
      {"setcvr dac:4095", -10 + 0.002 + 4095 * lsb + 0.0003},
      {"setcvr attn/gnd:2;setcvr attn/gnd:3", (-10 + 0.002 + 4095 * lsb) * 0.25 * 1.001 + 0.0003},
      {"setcvr attn/gnd:0;setcvr attn/gnd:5;setcvr dac: 2048",
       (-10 + 0.002 + 2048 * lsb) * 0.01 + 0.0003},
      {"setcvr attn/gnd:7", 0.0003},
  };
  for (const Row& row : rows) {
    r.ask(row.commands);
    EXPECT_EQ(r.dut.bench().output(), BenchOutput::kCvr);
    EXPECT_NEAR(r.dut.bench().dmm_volts(), row.volts, 1e-9) << row.commands;
  }
}

// Code 2047 lies one step below 0 V and code 2048 would be 0 V, but the error puts it 1.5 steps
// below. The output therefore falls by half a step where the code rises by one.
TEST(BenchTest, MidScaleBitErrorShowsFrom2048Up) {
  Rig r(bench_profile("bench.dac_mid_lsb = -1.5\n"));
  const double lsb = 20.0 / 4096;
  r.ask("setcvr attn/gnd:3;setcvr dac:2047");
  EXPECT_NEAR(r.dut.bench().dmm_volts(), -10 + 2047 * lsb, 1e-9);
  r.ask("setcvr dac:2048");
  EXPECT_NEAR(r.dut.bench().dmm_volts(), -10 + 2048 * lsb - 1.5 * lsb, 1e-9);
}

TEST(BenchTest, AtodGainAndOffsetFollowTheirTrimmers) {
  struct Row {
    double gain_trim, offset_trim;
    int gain, offset;  // 4096 - (a0 + a1), 2048 - a2
  };
  // An offset trim of 2 shifts each reading by 2, so the sum of two readings, and with it the gain
  // figure, moves by 4. In the last row that gives -6 + 2 * 1 = -4.
  const Row rows[] = {{0, 0, 0, 0}, {3, 0, 3, 0}, {4, 0, 4, 0}, {0, 2, 4, 2}, {-6, 1, -4, 1}};
  for (const Row& row : rows) {
    Rig r(unpaced());
    r.dut.bench().turn("R1580", row.gain_trim);
    r.dut.bench().turn("R1582", row.offset_trim);
    auto read = [&r](int channel) {
      // The channel goes in the high byte of the argument: channel 25 is sent as 25 * 256 + 10 =
      // 6410.
      r.ask("factoryatod " + std::to_string(channel * 256 + 10));
      const std::string reply = r.ask("atodresult?");
      return std::stoi(reply.substr(reply.find(' ') + 1));
    };
    // Codes 548 and 3548 lie equally far from mid-scale, at about -7.32 V and +7.32 V, so with
    // both trimmers at zero the two readings add up to 4096.
    r.ask("setcvr dac: 548");
    const int a0 = read(25);
    r.ask("setcvr dac: 3548");
    const int a1 = read(25);
    const int a2 = read(21);
    EXPECT_EQ(4096 - (a0 + a1), row.gain) << row.gain_trim << " " << row.offset_trim;
    EXPECT_EQ(2048 - a2, row.offset) << row.gain_trim << " " << row.offset_trim;
  }
}

TEST(BenchTest, CalibratorAmplitudesFollowTheirConstants) {
  Rig r(bench_profile("bench.cal_low = 0.02\nbench.cal_5v = 0.01\ncalconst.191 = 0.002\n"));
  struct Row {
    const char* commands;
    double volts;
  };
  // The rows share one unit, so constant 192 stays set after the third. A constant is taken off
  // the gain of its amplitude: at 5 V that leaves 5 * (1.01 - 0.0025) = 5.0375 V, plus the low
  // level of 0.02 V, which is part of every row.
  const Row rows[] = {
      {"calibrator type:square", 0.02},
      {"calibrator type:square,amplitude:5", 0.02 + 5 * 1.01},
      {"mcalconstant 192:0.0025;calibrator type:square,amplitude:5", 0.02 + 5 * (1.01 - 0.0025)},
      {"calibrator type:square,amplitude:0.5", 0.02 + 0.5 * (1 - 0.002)},
      {"calibrator type:fastrise", 0.02 + 0.56},
  };
  for (const Row& row : rows) {
    r.ask(row.commands);
    EXPECT_EQ(r.dut.bench().output(), BenchOutput::kCalibrator);
    EXPECT_NEAR(r.dut.bench().dmm_volts(), row.volts, 1e-9) << row.commands;
  }
}

TEST(BenchTest, AcvsStepFollowsWin2DelayAndR854) {
  Rig r(bench_profile("bench.acvs_base = 0.1\nbench.R854 = -0.004\n"));
  r.ask("win2 delay: 0");
  EXPECT_EQ(r.dut.bench().output(), BenchOutput::kAcvs);
  const double a = r.dut.bench().dmm_volts();
  r.ask("win2 delay: 500e-9");
  const double b = r.dut.bench().dmm_volts();
  EXPECT_NEAR(b - a, 2.5 - 0.004, 1e-9);
  // A turn is relative: 0.004 on top of the profile's -0.004 brings the trimmer to 0 and the step
  // to its full 2.5 V.
  r.dut.bench().turn("R854", 0.004);
  EXPECT_NEAR(r.dut.bench().dmm_volts() - a, 2.5, 1e-9);
  EXPECT_NEAR(r.dut.bench().trimmer("R854"), 0, 1e-12);
}

TEST(BenchTest, DmmTextNamesTheOutput) {
  Rig r(unpaced());
  EXPECT_EQ(r.dut.bench().dmm_text(), "DMM not connected");
  r.ask("setcvr attn/gnd:0;setcvr attn/gnd:3;setcvr dac:0");
  EXPECT_EQ(r.dut.bench().dmm_text(), "DMM -10.000000 V at the calibration voltage reference");
  r.ask("win2 delay: 500e-9");
  EXPECT_EQ(r.dut.bench().dmm_text(), "DMM 2.500000 V at the ACVS output");
  r.ask("calibrator type:square,amplitude:5");
  EXPECT_EQ(r.dut.bench().dmm_text(), "DMM 5.000000 V at the front-panel calibrator");
}

TEST(BenchTest, LinkPublishesTheDmmAndTakesTurnsThroughTheBenchFile) {
  const std::string dir = ::testing::TempDir();
  const std::string bench = dir + "velk_bench_dmm.txt", profile = dir + "velk_bench.profile";
  // A file left by an earlier run must not pass for one this link has published.
  std::remove(bench.c_str());
  // The temporary stream closes at the end of the statement, so the profile is complete on disk
  // before the link reads it.
  std::ofstream(profile) << "pacing = off\nbench_file = " << bench << "\n";
  plat::VirtualClock clock;
  std::string error;
  auto link = make_sim_link(clock, profile, &error);
  ASSERT_TRUE(link) << error;
  auto read_bench = [&bench] {
    std::ifstream in(bench);
    std::string line;
    // Only the first line, the DMM's, is compared; the trimmers follow on later lines.
    std::getline(in, line);
    return line;
  };
  auto send = [&](const std::string& line) {
    const std::string bytes = line + "\r\n";
    // A failed ASSERT leaves only this lambda, and the test itself goes on.
    ASSERT_EQ(link->write(reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<int>(bytes.size()), clock.now_ms() + 1000),
              static_cast<int>(bytes.size()));
  };
  EXPECT_EQ(read_bench(), "DMM not connected");
  send("setcvr attn/gnd:0;setcvr attn/gnd:3;setcvr dac:0");
  EXPECT_EQ(read_bench(), "DMM -10.000000 V at the calibration voltage reference");
  // The two turns add up to 0.5 V, which moves the reference from -10 V to -9.5 V. Nothing is
  // publishing at this moment, so the file can be written in place.
  std::ofstream(bench + ".turn") << "R330 0.25\nR330 0.25\n";
  // The code is unchanged; the command is sent only to bring about the next publish, which takes
  // the turns.
  send("setcvr dac:0");
  EXPECT_EQ(read_bench(), "DMM -9.500000 V at the calibration voltage reference");
  EXPECT_FALSE(std::ifstream(bench + ".turn")) << "the turns are taken once";
  EXPECT_NEAR(sim_link_bench(*link)->trimmer("R330"), 0.5, 1e-12);
  std::remove(bench.c_str());
  std::remove(profile.c_str());
}

TEST(BenchTest, BadBenchValueIsRefused) {
  Profile p;
  std::string error;
  EXPECT_FALSE(parse_profile("bench.R330 = a lot\n", &p, &error));
  EXPECT_NE(error.find("bad bench value"), std::string::npos) << error;
}

}  // namespace
}  // namespace dutsim
