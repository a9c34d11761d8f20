// velkrpt as a program on data logs with their as-found logs (tests/report/fixtures/asfound,
// written by hand in the station's format): the yield's categories and the certificates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/run_velkrpt.h"

namespace {

const std::string kAsFound = std::string(REPORT_DATA_DIR) + "/fixtures/asfound";

// Y1: HOR_GAIN found out of tolerance and adjusted; VERT_GAIN first pass; CAL_VOLTAGE_REF
// stopped twice, failed, passed. Y2: HOR_GAIN found in tolerance, VERT_GAIN failed,
// CAL_VOLTAGE_REF stopped; a second run adjusts HOR_GAIN again (a re-run, not counted as a
// unit). Y3, without an as-found log: HOR_GAIN failed then passed, VERT_GAIN stopped then
// passed.
TEST(AsFoundYield, FirstPassAdjustedFailedAndStoppedFromFiles) {
  const Outcome y = run_velkrpt({"--yield", "Y1.DLF", "Y2.DLF", "Y3.DLF"}, kAsFound);
  EXPECT_EQ(y.status, 0) << y.err;
  EXPECT_EQ(y.err, "");
  EXPECT_EQ(y.out,
            "MODEL       TEST                             UNITS FIRST PASS   YIELD FAILURES   RUNS ADJUSTED FAILED STOPPED\n"
            "58604       CAL_VOLTAGE_REF                      2          0    0.0%        1      5        1      0       1\n"
            "58604       HOR_GAIN                             3          1   33.3%        1      5        2      0       0\n"
            "58604       VERT_GAIN                            3          2   66.7%        1      4        0      1       0\n");
  // Without its as-found log, Y1's HOR_GAIN looks first pass: the adjustment is what
  // the as-found log tells.
  const Outcome csv = run_velkrpt({"--yield", "-format", "csv", "Y3.DLF", "Y2.DLF"}, kAsFound);
  EXPECT_EQ(csv.out,
            "model,test,units,first_pass,yield,failures,runs,adjusted,failed,stopped\r\n"
            "58604,CAL_VOLTAGE_REF,1,0,0.0000,0,1,0,0,1\r\n"
            "58604,HOR_GAIN,2,1,0.5000,1,4,1,0,0\r\n"
            "58604,VERT_GAIN,2,1,0.5000,1,3,0,1,0\r\n");
  // -date keeps the runs of one day only: Y2's second run alone.
  const Outcome day = run_velkrpt({"--yield", "-format", "jsonl", "-date", "12/03/26", "Y2.DLF"}, kAsFound);
  EXPECT_EQ(day.out,
            "{\"model\":\"58604\",\"test\":\"HOR_GAIN\",\"units\":1,\"first_pass\":0,\"yield\":0.0000,"
            "\"failures\":0,\"runs\":1,\"adjusted\":1,\"failed\":0,\"stopped\":0}\n");
  const Outcome missing = run_velkrpt({"--yield", "Y1.DLF", "NONE.DLF"}, kAsFound);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("NONE.DLF"), std::string::npos);
  EXPECT_NE(missing.out.find("HOR_GAIN"), std::string::npos);
  EXPECT_EQ(run_velkrpt({"--yield", "--certificate", "Y1.DLF"}, kAsFound).status, 1);
  EXPECT_EQ(run_velkrpt({"--model", "58604", "Y1.DLF"}, kAsFound).status, 1);
}

}  // namespace
