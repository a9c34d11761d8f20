// The lab's reference standards through velktest on a pty: a standard past its due date
// refuses the start (or, where the lab chose to warn, is shown and recorded DUE-WARNED),
// a settings line that does not parse refuses it, and the DMM a standard names is
// checked by its *IDN? answer (velkdut's SCPI DMM answers its own), a mismatch shown and
// recorded IDENTITY-MISMATCH. What each run used is in the as-found log beside the data
// log, with the station's name and the program's version.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "e2e_procedures/procedures_fixture.h"
#include "tests/harness/velkdut_process.h"

namespace {

constexpr const char* kSimulatedDmm = "VELK,SIMULATED DMM,0,1.0";

class StandardsE2E : public ProceduresE2E {
 protected:
  // Past the date check and through the DUT selection to the list, which runs
  // hi_spd_adj (two screens, no record of its own), then leaves.
  void run_hi_spd_adj() {
    confirm_notices();
    screen->send("\r");
    answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, "1\r");
    answer("Is this correct?", kMenuPrompt, "1\r");
    answer("SPECIFY TEST(S) TO BE RUN", "ENTER LIST:", "24\r");
    ret("Check timing linearity. See manual for procedure");
    ret("If necessary, adjust high speed timing pot R1410");
    finish();
  }
  // The as-found log's lines.
  std::vector<std::string> afl() {
    std::vector<std::string> out;
    std::ifstream in(root / "orbvelk" / "B012345.AFL");
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The data log's SH line and its byte offset (the log holds one run).
  std::string sh_tie() {
    std::ifstream in(root / "orbvelk" / "B012345.DLF");
    std::string sh;
    std::getline(in, sh);
    EXPECT_EQ(sh.rfind("SH;", 0), 0u) << sh;
    return "RH;0;" + sh.substr(sh.find_last_of(';') + 1);
  }
  // A warning screen with its lines, answered with carriage return.
  void expect_warning(const std::vector<std::string>& lines) {
    expect_screen("REFERENCE STANDARD WARNING");
    for (const std::string& l : lines) expect_screen(l);
    expect_prompt(kReturnPrompt);
    screen->send("\r");
    ASSERT_TRUE(screen->wait_until([&] { return !on_screen("REFERENCE STANDARD WARNING"); },
                                   kTimeoutMs))
        << screen->screen_text();
  }
  static std::string host() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
  }

  std::unique_ptr<harness::VelkdutProcess> dut_;
};

struct RefusalCase {
  const char* name;
  const char* setting;  // VELKSTANDARD_2's value, in the settings file
  const char* due;      // VELKSTANDARD_DUE, nullptr: not set
  const char* message;
};

TEST_F(StandardsE2E, APastDueStandardOrAMalformedLineRefusesTheStart) {
  const RefusalCase cases[] = {
      {"past due", "VOLTAGE REFERENCE;Lab Maker;VR-10;44;2020-01-31", nullptr,
       "STANDARD PAST DUE-> VOLTAGE REFERENCE Lab Maker VR-10 SN 44 DUE 2020-01-31"},
      {"past due, refuse named", "VOLTAGE REFERENCE;Lab Maker;VR-10;44;2020-01-31", "refuse",
       "STANDARD PAST DUE-> VOLTAGE REFERENCE Lab Maker VR-10 SN 44 DUE 2020-01-31"},
      {"four fields", "VOLTAGE REFERENCE;Lab Maker;VR-10;44", nullptr,
       "SETTINGS ERROR-> VELKSTANDARD_2: 4 fields, not 5 or 6"},
      {"no such day", "VOLTAGE REFERENCE;Lab Maker;VR-10;44;2027-02-30", nullptr,
       "SETTINGS ERROR-> VELKSTANDARD_2: due '2027-02-30' is no day YYYY-MM-DD"},
      {"unknown policy", "VOLTAGE REFERENCE;Lab Maker;VR-10;44;2099-01-31", "ask",
       "SETTINGS ERROR-> VELKSTANDARD_DUE: 'ask' is not refuse or warn"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path conf = root / "velk.conf";
    std::ofstream(conf) << "VELKSTANDARD_1 = DMM;Lab Maker;VD-34;SN123;2099-12-31\n"
                        << "VELKSTANDARD_2 = \"" << c.setting << "\"\n"
                        << (c.due ? std::string("VELKSTANDARD_DUE = ") + c.due + "\n" : "");
    options.env["VELKCONF"] = conf.string();
    start();
    expect_system_error(c.message);
    screen->send("\r");
    EXPECT_EQ(screen->wait_exit(kTimeoutMs), 0) << screen->screen_text();
    expect_terminal_restored();
    EXPECT_FALSE(std::filesystem::exists(root / "orbvelk" / "B012345.DLF"));
    EXPECT_FALSE(std::filesystem::exists(root / "orbvelk" / "B012345.AFL"));
  }
}

TEST_F(StandardsE2E, APastDueStandardWarnedAboutIsRecordedDueWarned) {
  options.env["VELKSTANDARD_1"] = "VOLTAGE REFERENCE;Lab Maker;VR-10;44;2020-01-31";
  options.env["VELKSTANDARD_3"] = "COUNTER;Lab Maker;C-5;9;2099-12-31;counter";
  options.env["VELKSTANDARD_DUE"] = "warn";
  options.env["VELKSTATION_NAME"] = std::nullopt;
  bench_ = (root / "dmm.txt").string();
  std::ofstream(root / "unit.profile") << "model = 58604\npacing = off\n";
  options.env["VELKSIM"] = (root / "unit.profile").string();
  start();
  expect_warning({"VELKSTANDARD_1: VOLTAGE REFERENCE Lab Maker VR-10 SN 44",
                  "IS PAST ITS CALIBRATION DUE DATE 2020-01-31.",
                  "The run goes on and records it DUE-WARNED."});
  run_hi_spd_adj();
  // The counter is not an instrument this station drives yet: no identity, not checked.
  EXPECT_EQ(afl(), (std::vector<std::string>{
                       sh_tie() + ";" + host() + ";" + PROJECT_VERSION,
                       "SU;0;VOLTAGE REFERENCE;Lab Maker;VR-10;44;2020-01-31;;DUE-WARNED",
                       "SU;0;COUNTER;Lab Maker;C-5;9;2099-12-31;;OK"}));
}

TEST_F(StandardsE2E, TheDmmsIdentityIsCheckedAgainstItsStandard) {
  bench_ = (root / "dmm.txt").string();
  harness::VelkdutOptions o = harness::VelkdutOptions::on_text(
      VELKDUT_PROGRAM, "model = 58604\npacing = off\nbench_file = " + bench_ + "\n");
  o.scpi_dmm = "0";
  dut_ = std::make_unique<harness::VelkdutProcess>(o);
  ASSERT_GT(dut_->port(), 0) << dut_->text();
  ASSERT_GT(dut_->dmm_port(), 0) << dut_->text();
  options.env["VELKDMM"] = "tcp://127.0.0.1:" + std::to_string(dut_->dmm_port());
  options.env["VELKPORT"] = "rfc2217://127.0.0.1:" + std::to_string(dut_->port());
  options.env["VELKSIM"] = std::nullopt;
  options.env["VELKSTATION_NAME"] = "BENCH;3";
  // The lab's DMM is another one than the station reads; the second line names the one
  // it reads (make, model and serial in its answer, letter case aside).
  options.env["VELKSTANDARD_1"] = "DMM;Lab Maker;VD-34;SN123;2099-12-31;dmm";
  options.env["VELKSTANDARD_2"] = "DMM;velk;Simulated DMM;0;2099-12-31;DMM";
  start();
  // The instruments are asked once the DUT line is open: after the port's notice.
  expect_screen("Make sure DUT RS232 port is set up as follows:");
  expect_prompt(kReturnPrompt);
  screen->send_key("Enter");
  expect_warning({"VELKSTANDARD_1: DMM Lab Maker VD-34 SN SN123",
                  std::string("*IDN? OF THE dmm: ") + kSimulatedDmm,
                  "The instrument is not this standard: recorded IDENTITY-MISMATCH."});
  run_hi_spd_adj();
  EXPECT_EQ(afl(),
            (std::vector<std::string>{
                sh_tie() + ";BENCH?3;" + PROJECT_VERSION,
                std::string("SU;0;DMM;Lab Maker;VD-34;SN123;2099-12-31;") + kSimulatedDmm +
                    ";IDENTITY-MISMATCH",
                std::string("SU;0;DMM;velk;Simulated DMM;0;2099-12-31;") + kSimulatedDmm + ";OK"}));
}

}  // namespace
