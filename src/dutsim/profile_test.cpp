// Reading a simulated unit's profile.
#include "dutsim/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace dutsim {
namespace {

// Checks the profile reader from both ends: text given straight to parse_profile, and files given
// to load_profile. The good text is compared field by field, including defaults for values left
// out. The bad ones are judged by their messages, as these must lead a user to the line or file at
// fault. The file tests work in the test's temporary directory and remove what they made.
TEST(Profile, ReadsEveryKey) {
  Profile p;
  std::string err;
  ASSERT_TRUE(
      parse_profile("# a unit that is still cold\n"
                    "model = 58605A\r\n"
                    "firmware = V1.2\n"
                    "serial = B054321\n"
                    "calconst.337 = 1.95\n"
                    "pacing = off\n"
                    "\n"
                    "init_ms = 50\n"
                    "warmup_ms = 60000\n"
                    "plugin = no\n"
                    "no_lf = version\n"
                    "garbage = all\n"
                    "long_line = mcalconstant\n"
                    "overrun = 3\n"
                    "spurious_srq = 500 659\n"
                    "spurious_srq = 700 401 67\n"
                    "srq_storm = 900 25\n"
                    "drop_at_ms = 10000\n"
                    "cts_off = 100 300\n"
                    "no_dcl = on\n"
                    "silence = off\n",
                    &p, &err))
      << err;
  // This line of the text ends in CR LF, so the exact match also shows that the CR is not kept as
  // part of the value.
  EXPECT_EQ(p.model, "58605A");
  EXPECT_EQ(p.firmware_text(), "V1.2");
  EXPECT_EQ(p.serial, "B054321");
  EXPECT_DOUBLE_EQ(p.constants.at(337), 1.95);
  EXPECT_FALSE(p.pacing);
  EXPECT_EQ(p.init_ms, 50);
  EXPECT_EQ(p.warmup_ms, 60000);
  EXPECT_FALSE(p.plugin);
  EXPECT_EQ(p.no_lf, "version");
  EXPECT_EQ(p.garbage, "all");
  EXPECT_EQ(p.long_line, "mcalconstant");
  EXPECT_EQ(p.overrun_reply, 3);
  // Both keys feed the same list in file order: two single requests, then the storm.
  ASSERT_EQ(p.srqs.size(), 3u);
  EXPECT_EQ(p.srqs[0].event, 659);
  // "500 659" names no status, so the default 65 stays; the next line sets 67 itself.
  EXPECT_EQ(p.srqs[0].status, 65);
  EXPECT_EQ(p.srqs[1].status, 67);
  EXPECT_EQ(p.srqs[2].count, 25);
  EXPECT_EQ(p.drop_at_ms, 10000);
  ASSERT_EQ(p.cts_off.size(), 1u);
  EXPECT_EQ(p.cts_off[0].second, 300);
  EXPECT_TRUE(p.no_dcl);
  // Off is the default as well, so this shows that the word is accepted and does not turn the
  // fault on.
  EXPECT_FALSE(p.silence);
}

TEST(Profile, FirmwareDefaultsByModelNameLength) {
  const std::pair<const char*, const char*> cases[] = {
      {"58604", "V2.8"}, {"58605", "V2.8"}, {"58604A", "V1.1"}, {"58605A", "V1.1"}};
  for (const auto& [model, fw] : cases) {
    Profile p;
    // Set directly, without a firmware line, so that the text can only come from the model.
    p.model = model;
    EXPECT_EQ(p.firmware_text(), fw) << model;
  }
}

TEST(Profile, RefusesBadLinesNamingTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"model = 58606", "line 1: model"},
      {"\nserial = B12345", "line 2: serial"},
      {"serial = B01234X", "line 1: serial"},
      {"calconst.448 = 1", "line 1: calibration constants"},
      {"calconst.3 = abc", "line 1: bad constant value"},
      {"pacing = sometimes", "line 1: pacing"},
      {"init_ms = -5", "line 1: bad time"},
      {"reply_delay_ms = 0", "line 1: reply_delay_ms is 1 to 60000"},
      {"no_lf = a b", "line 1: no_lf"},
      {"spurious_srq = 500", "line 1: spurious_srq"},
      {"srq_storm = 10 0", "line 1: bad count"},
      {"cts_off = 300 100", "line 1: cts_off"},
      {"colour = blue", "line 1: unknown key 'colour'"},
      {"just words", "line 1: expected key = value"},
  };
  for (const auto& [text, why] : cases) {
    Profile p;
    std::string err;
    EXPECT_FALSE(parse_profile(text, &p, &err)) << text;
    // Compares only the start of the message, so the wording after it may change without breaking
    // the test.
    EXPECT_EQ(err.rfind(why, 0), 0u) << text << " gave: " << err;
  }
}

TEST(Profile, LoadsFromAFileAndNamesAMissingOne) {
  const std::string path = testing::TempDir() + "dutsim_profile_test.txt";
  {
    // The inner block closes the stream, which writes the text out before load_profile reads it.
    std::ofstream f(path);
    f << "model = 58604A\nfirmware = V1.0\n";
  }
  Profile p;
  std::string err;
  ASSERT_TRUE(load_profile(path, &p, &err)) << err;
  EXPECT_EQ(p.model, "58604A");
  // The same path is then loaded again, now as a missing file, and the error must name it.
  std::remove(path.c_str());
  EXPECT_FALSE(load_profile(path, &p, &err));
  EXPECT_NE(err.find(path), std::string::npos);
}

// A profile that never ends (VELKSIM=/dev/zero), never opens (a FIFO) or is far larger
// than a profile is refused at once instead of growing memory without end.
TEST(Profile, OnlyARegularFileOfAProfilesSizeIsRead) {
  const std::string fifo = testing::TempDir() + "dutsim_profile_fifo";
  const std::string big = testing::TempDir() + "dutsim_profile_big";
  // A FIFO left by a broken-off run would make mkfifo fail.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // The unnamed stream closes at the end of this statement, before truncate changes the size.
  std::ofstream(big) << "model = 58604\n";
  // Grows the file to 1 GiB, 1024 times the limit, without writing that much to disk.
  ASSERT_EQ(::truncate(big.c_str(), 1L << 30), 0);  // sparse
  // The first two are refused for their kind, the third for its size. No one writes to the FIFO,
  // so opening it would hang the test.
  for (const std::string& path : {std::string("/dev/zero"), fifo, big}) {
    Profile p;
    std::string err;
    EXPECT_FALSE(load_profile(path, &p, &err)) << path;
    EXPECT_EQ(err, path + ": not a regular file of at most 1 MB");
  }
  std::remove(fifo.c_str());
  std::remove(big.c_str());
}

}  // namespace
}  // namespace dutsim
