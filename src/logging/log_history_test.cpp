// Test durations read back from data-log text: the stamps, which runs count, and the
// directory of the run's log.
#include "logging/log_history.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "logging/run_record.h"

namespace {

TEST(LogHistory, Stamps) {
  struct Case {
    const char* stamp;
    long seconds;
  } cases[] = {
      {"01/01/00 000000", 0},
      {"01/01/00 000001", 1},
      {"01/02/00 000000", 86400},
      {"03/01/00 000000", 60L * 86400},  // 2000 is a leap year: 31 + 29 days
      {"13/01/00 000000", -1},
      {"01/01/00 240000", -1},
      {"01/01/00 00000", -1},
      {"1/1/00 0000000", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(log_stamp_seconds(c.stamp), c.seconds) << c.stamp;
  // Over midnight and the end of a year the difference is what the clock says.
  EXPECT_EQ(log_stamp_seconds("01/01/27 000005") - log_stamp_seconds("12/31/26 235955"), 10);
}

TEST(LogHistory, RunsThatCount) {
  const std::string text =
      "SH;58604;B010001;58604.cal;2.0;CAL;1.7;PC;;QA1;12/22/26 100000\n"
      "TH;A_SWP_LIN;12/22/26 100010\n"
      "D;P;1;5.0;V;4.0;V;6.0;V;STEP;\n"
      "TF;1:PASS;2.1;12/22/26 100331\n"  // 201 s
      "TH;LINE_TRIG;12/22/26 100331\n"
      "TF;0:DUT ERROR-> FAILED TEST;2.1;12/22/26 100908\n"  // failed: still 337 s of work
      "TH;CAL_VOLTAGE_REF;12/22/26 100908\n"
      "TF;2:OPERATOR INTERRUPT;2.1;12/22/26 101000\n"  // cut short: not a duration
      "TH;CAL_VOLTAGE_REF;12/22/26 101000\n"
      "TF;0:SYSTEM INTERRUPT;2.1;12/22/26 101005\n"
      "TH;A_SWP_LIN;12/22/26 235900\n"
      "TF;1:PASS;2.1;12/23/26 000100\n"  // over midnight: 120 s
      "TH;GRAT_PREP;12/23/26 000100\n"   // no TF before the run's SF
      "SF;0:FAIL;12/23/26 000200\n"
      "TF;1:PASS;2.1;12/23/26 000300\n"  // a TF without its TH
      "SH;58605;B010002;58605.cal;2.1;CAL;1.7;PC;;QA1;12/24/26 100000\n"
      "TH;A_SWP_LIN;12/24/26 100000\n"  // another model
      "TF;1:PASS;2.1;12/24/26 100500\n"
      "SH;58604;B010001;58604.cal;2.0;CAL;1.7;PC;;QA1;12/25/26 100000\n"
      "TH;VERT_GAIN;12/25/26 100000\n"
      "TF;1:PASS;2.1;12/24/26 100000\n";  // ends before it began
  std::istringstream in(text);
  TestDurations d;
  durations_from_log(in, "58604", &d);
  const TestDurations want = {{"A_SWP_LIN", {201, 120}}, {"LINE_TRIG", {337}}};
  EXPECT_EQ(d, want);
}

TEST(LogHistory, EveryLogOfTheDirectory) {
  const auto root =
      std::filesystem::temp_directory_path() / ("velk_history_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "orbvelk");
  ::setenv("VELKROOT", root.c_str(), 1);
  auto write = [&](const char* name, const char* th, const char* tf) {
    std::ofstream(root / "orbvelk" / name)
        << "SH;58604;X;58604.cal;2.0;CAL;1.7;PC;;QA1;12/22/26 100000\nTH;T1;" << th
        << "\nTF;1:PASS;2.1;" << tf << "\n";
  };
  write("B010001.DLF", "12/22/26 100000", "12/22/26 100100");
  write("b010002.dlf", "12/22/26 110000", "12/22/26 110030");
  write("NOTES.TXT", "12/22/26 110000", "12/22/26 110001");
  log_ident().log_path = "/orbvelk/B010003.DLF";  // this unit has no log yet
  TestDurations got = log_test_durations("58604");
  std::sort(got["T1"].begin(), got["T1"].end());
  EXPECT_EQ(got, (TestDurations{{"T1", {30, 60}}}));
  EXPECT_TRUE(log_test_durations("58605").empty());
  log_ident().log_path = "/orbvelk/NOTES.TXT";  // one file that is not a .DLF: that file
  EXPECT_EQ(log_test_durations("58604"), (TestDurations{{"T1", {1}}}));
  log_ident_reset();
  ::unsetenv("VELKROOT");
  std::filesystem::remove_all(root);
}

}  // namespace
