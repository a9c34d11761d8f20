// The printer log against a printer that is a file: layout, the NORMAL and FAIL modes,
// a printer that goes off line and comes back, and a printer on which writes fail.
#include "logging/printlog.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "logging/datalog.h"
#include "logging/log_fixture.h"
#include "ui/errors.h"

namespace {

const char* const kBanner = "\n\n\n*** 58604    SN# B010123    12/22/26 132514\n";
const char* const kHeading =
    "    STEP DESCRIPTION           MEASURED    HILIMIT    LOLIMIT  STEP# RESULT\n";
const char* const kStep1 =
    "5V Sqwave                           5.01       5.05       4.95     1   PASS\n";
const char* const kStep2 =
    "0.5V Sqwave                        0.512      0.505      0.495     2 *FAIL*\n";

std::string head(const char* test) {
  return std::string("\n*   ") + test + "    12/22/26 132514\n" + kHeading;
}

class PrintLogTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    set_ident("58604", "B010123");
    std::filesystem::create_directories(at("lpt"));
    setenv("VELKLPT", at("lpt/prn").c_str(), 1);
    ASSERT_EQ(Logsh(), 0);
  }
  void mode(const char* m) { station_config().hardcopy = m; }
  std::string printed() const { return read_file("lpt/prn"); }
  void test_with_steps(const char* name, std::initializer_list<const char*> steps, int code) {
    ASSERT_EQ(Logth(name), 0);
    ASSERT_EQ(data_header("$Revision: 2.0 $"), 0);
    for (const char* s : steps) ASSERT_EQ(Logd(s), 0) << s;
    set_error_number(101);
    ASSERT_EQ(Logtf(code), 0);
  }
};

const char* const kPass1 = "P;1;5.01;Volts;4.95;Volts;5.05;Volts;5V Sqwave;;";
const char* const kFail2 = "F;2;0.512;Volts;0.495;Volts;0.505;Volts;0.5V Sqwave;;";

TEST_F(PrintLogTest, NormalPrintsEveryStepAndFooter) {
  mode("NORMAL");
  test_with_steps("T1", {kPass1, kFail2, kPass1}, 0);
  test_with_steps("T2", {kPass1}, 2);
  test_with_steps("T3", {}, 1);
  EXPECT_EQ(printed(), std::string(kBanner) + head("T1") + kStep1 + kStep2 + kStep1 +
                           "    T1    0:DUT ERROR-> FAILED TEST    12/22/26 132514\n" +
                           head("T2") + kStep1 + "    T3    1:PASS    12/22/26 132514\n");
}

TEST_F(PrintLogTest, FailPrintsOnlyFailedStepsWithTheirBannerAndHeader) {
  mode("FAIL");
  test_with_steps("T1", {kPass1, kPass1}, 1);
  EXPECT_FALSE(std::filesystem::exists(at("lpt/prn")));
  test_with_steps("T2", {kPass1, kFail2}, 0);
  test_with_steps("T3", {kPass1}, 0);
  EXPECT_EQ(printed(), std::string(kBanner) + head("T2") + kStep2 +
                           "    T2    0:DUT ERROR-> FAILED TEST    12/22/26 132514\n" +
                           "    T3    0:DUT ERROR-> FAILED TEST    12/22/26 132514\n");
}

TEST_F(PrintLogTest, OffPrintsNothingAndOtherModesAreReported) {
  mode("OFF");
  test_with_steps("T1", {kFail2}, 0);
  EXPECT_FALSE(std::filesystem::exists(at("lpt/prn")));
  mode("LOUD");
  ASSERT_EQ(Logth("T2"), 0);
  ASSERT_EQ(Logd(kFail2), 0);
  EXPECT_EQ(error_text(), "Unavailable VELKPRINTLOG Mode");
  EXPECT_FALSE(std::filesystem::exists(at("lpt/prn")));
}

TEST_F(PrintLogTest, StepLineLayout) {
  mode("NORMAL");
  ASSERT_EQ(Logth("T"), 0);
  ASSERT_EQ(Logd("f;123456;1.234e+000;V;-1;V;12345678901;V;"
                 "A description longer than twenty-nine;misc;more"),
            0);
  ASSERT_EQ(Logd("P;3; ;V;   ;V;  ;V;x   ;"), 0);
  EXPECT_EQ(printed(),
            std::string(kBanner) + head("T") +
                "A description longer than twe 1.234e+000 1234567890         -1 12345   PASS\n"
                "x                                                                  3   PASS\n");
  const PrinterLog& log = printer_log();
  EXPECT_STREQ(log.fields[2], " ") << "a field of blanks keeps one blank";
  EXPECT_STREQ(log.fields[8], "x");
}

TEST_F(PrintLogTest, MiscFieldIsCutAtAFurtherSeparator) {
  ASSERT_EQ(prt_split("P;1;2;V;3;V;4;V;desc  ;misc;rest"), 0);
  const PrinterLog& log = printer_log();
  EXPECT_STREQ(log.fields[8], "desc");
  EXPECT_STREQ(log.fields[9], "misc");
  EXPECT_FALSE(log.step_failed);
  ASSERT_EQ(prt_split("F;1;2;V;3;V;4;V;d;"), 0);
  EXPECT_TRUE(printer_log().step_failed);
  EXPECT_STREQ(printer_log().fields[9], "");
}

TEST_F(PrintLogTest, PrinterOffLineAndBack) {
  mode("NORMAL");
  std::filesystem::remove_all(at("lpt"));
  ASSERT_STRNE(printer_status(), "ON-LINE");
  ASSERT_EQ(Logth("T1"), 0);
  ASSERT_EQ(data_header("$Revision: 2.0 $"), 0);
  ASSERT_EQ(Logd(kPass1), 0) << "printer troubles never fail a step";
  EXPECT_EQ(error_text(), "CAN'T WRITE TO THE PRINTER");
  EXPECT_STRNE(printer_log().banner, "") << "the banner stays pending";
  // The footer is sent without asking; here the printer cannot take it.
  ASSERT_EQ(Logtf(1), 0);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T WRITE TO RUN-TIME PRINTER");

  std::filesystem::create_directories(at("lpt"));
  ASSERT_STREQ(printer_status(), "ON-LINE");
  ASSERT_EQ(Logth("T2"), 0);
  ASSERT_EQ(data_header("$Revision: 2.0 $"), 0);
  ASSERT_EQ(Logd(kPass1), 0);
  ASSERT_EQ(Logtf(1), 0);
  EXPECT_EQ(printed(), std::string(kBanner) + head("T2") + kStep1 +
                           "    T2    1:PASS    12/22/26 132514\n");
}

TEST_F(PrintLogTest, FailedPrinterWritesKeepTheBannerPending) {
  mode("NORMAL");
  full_device("PRN");
  setenv("VELKLPT", at("orbvelk/PRN").c_str(), 1);
  ASSERT_STREQ(printer_status(), "ON-LINE");
  ASSERT_EQ(Logth("T1"), 0);
  ASSERT_EQ(data_header("$Revision: 2.0 $"), 0);
  ASSERT_EQ(Logd(kPass1), 0);
  EXPECT_STRNE(printer_log().banner, "");
  EXPECT_STRNE(printer_log().test_head, "");
  ASSERT_EQ(Logtf(1), 0);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T WRITE TO RUN-TIME PRINTER");
  // Back to a working printer: the pending banner and header come first.
  setenv("VELKLPT", at("lpt/prn").c_str(), 1);
  ASSERT_EQ(Logth("T2"), 0);
  ASSERT_EQ(Logd(kFail2), 0);
  EXPECT_EQ(printed(), std::string(kBanner) + head("T2") + kStep2);
  // The step itself reached the data log both times.
  EXPECT_NE(read_file("orbvelk/B010123.DLF").find(std::string("D;") + kPass1), std::string::npos);
}

// No printer on the port (VELKLPT names a device that is not there): the status says
// so, NORMAL hard copy writes nothing anywhere and nothing is created under /dev.
TEST_F(PrintLogTest, MissingPrinterDeviceIsUnavailableAndNeverCreated) {
  const std::string device = "/dev/velk-no-such-lp-" + std::to_string(::getpid());
  setenv("VELKLPT", device.c_str(), 1);
  EXPECT_STREQ(printer_status(), "UNAVILABLE");
  mode("NORMAL");
  ASSERT_EQ(Logth("T1"), 0);
  ASSERT_EQ(data_header("$Revision: 2.0 $"), 0);
  ASSERT_EQ(Logd(kPass1), 0) << "printer troubles never fail a step";
  EXPECT_EQ(error_text(), "CAN'T WRITE TO THE PRINTER");
  ASSERT_EQ(Logtf(1), 0);
  EXPECT_FALSE(std::filesystem::exists(device));
  std::error_code ec;
  std::filesystem::remove(device, ec);
}

// A printer that opens but takes no more data (off line with its buffer full): a pty
// whose other end never reads. Its status reads OFF-LINE, and the footer, which is sent
// without asking, gives up after its time limit instead of holding the station.
TEST_F(PrintLogTest, PrinterThatStopsTakingDataIsOffLineAndNeverHoldsTheStation) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string device = ::ptsname(master);
  setenv("VELKLPT", device.c_str(), 1);
  EXPECT_STREQ(printer_status(), "ON-LINE");
  const int fill = ::open(device.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fill, 0);
  // Filled until it stays full: the pty moves data on to its other end for a while.
  const std::string block(1024, 'x');
  for (;;) {
    while (::write(fill, block.data(), block.size()) > 0) {
    }
    pollfd room{fill, POLLOUT, 0};
    if (::poll(&room, 1, 500) != 1) break;
  }
  // (kept open: the last close of a pty's end would throw the held data away)
  EXPECT_STREQ(printer_status(), "OFF-LINE");
  mode("NORMAL");
  ASSERT_EQ(Logth("T1"), 0);
  ASSERT_EQ(data_header("$Revision: 2.0 $"), 0);
  ASSERT_EQ(Logd(kPass1), 0);
  EXPECT_EQ(error_text(), "CAN'T WRITE TO THE PRINTER");
  ASSERT_EQ(Logtf(1), 0);
  EXPECT_EQ(error_text(), "LOG ERROR-> CAN'T WRITE TO RUN-TIME PRINTER");
  EXPECT_NE(read_file("orbvelk/B010123.DLF").find("TF;1:PASS;2.0;"), std::string::npos)
      << "the record is written";
  ::close(fill);
  ::close(master);
}

}  // namespace
