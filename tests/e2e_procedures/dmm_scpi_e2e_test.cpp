// Sessions of the DMM adjustments through velktest on a pty with the DMM named
// (VELKDMM): velkdut serves the unit over RFC 2217 and the rack's DMM as a SCPI
// instrument, and the station reads it itself. Also the DMM falling silent mid-test and
// answering something that is not a number: the DMM named with what happened, the
// reading typed instead, no record lost.
#include <memory>

#include "e2e_procedures/procedures_fixture.h"
#include "tests/harness/closed_port.h"
#include "tests/harness/velkdut_process.h"

namespace {

constexpr const char* kIdentity = "VELK,SIMULATED DMM,0,1.0";

class DmmScpiE2E : public ProceduresE2E {
 protected:
  // velkdut on the profile lines with its DMM served (fault: "" or ",silent=N" ...),
  // velktest started on both, the list entered.
  void start_with_dmm(const std::string& fault, const std::string& lines, const std::string& list) {
    serve_dmm(fault, lines);
    start_to_date_check();
    screen->send("\r");
    answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, "1\r");
    answer("Is this correct?", kMenuPrompt, "1\r");
    answer("SPECIFY TEST(S) TO BE RUN", "ENTER LIST:", list + "\r");
  }
  // velkdut started, the station's environment naming it and its DMM.
  void serve_dmm(const std::string& fault, const std::string& lines) {
    bench_ = (root / "dmm.txt").string();
    harness::VelkdutOptions o = harness::VelkdutOptions::on_text(
        VELKDUT_PROGRAM, "model = 58604\npacing = off\nbench_file = " + bench_ + "\n" + lines);
    o.scpi_dmm = "0" + fault;
    dut_ = std::make_unique<harness::VelkdutProcess>(o);
    ASSERT_GT(dut_->port(), 0) << dut_->text();
    ASSERT_GT(dut_->dmm_port(), 0) << dut_->text();
    dmm_address_ = "tcp://127.0.0.1:" + std::to_string(dut_->dmm_port());
    options.env["VELKDMM"] = dmm_address_;
    options.env["VELKPORT"] = "rfc2217://127.0.0.1:" + std::to_string(dut_->port());
    options.env["VELKSIM"] = std::nullopt;
  }
  // The screen's "DMM reading: ..." line, empty when it shows none.
  std::string dmm_line() const {
    for (int row = 0; row < 25; ++row) {
      const std::string t = screen->text_at(row);
      const size_t at = t.find("DMM reading: ");
      if (at != std::string::npos) return t.substr(at, t.find(" V", at) + 2 - at);
    }
    return "";
  }
  // At text, waits for a new DMM reading shown with the DMM's identity, checks it is
  // what the bench's DMM shows, and takes it with Return.
  void take_dmm(const std::string& text) {
    expect_screen(text);
    ASSERT_TRUE(screen->wait_until(
        [&] {
          const std::string l = dmm_line();
          return !l.empty() && l != shown_ &&
                 screen->screen_text().find(kIdentity) != std::string::npos &&
                 screen->screen_text().find(kReturnPrompt) != std::string::npos;
        },
        kTimeoutMs))
        << screen->screen_text();
    shown_ = dmm_line();
    EXPECT_EQ(shown_, "DMM reading: " + dmm("%.6f") + " V") << screen->screen_text();
    screen->send("\r");
  }
  void take_dmm_from_plus_full_scale();
  void type_from_the_attenuations();
  // The DMM's failure shown above the typed entry.
  void expect_dmm_failure(const std::string& what) {
    expect_screen("DMM " + dmm_address_ + ": " + what);
    expect_screen("Type the reading.");
  }
  // cal_voltage_ref's records with every reading taken from the DMM (full precision:
  // the linearity and attenuator steps come out exactly 0 where typed readings, rounded
  // to five decimals, give -0.000 and -0.001).
  std::vector<std::string> cal_voltage_ref_dmm_records() const {
    return {"TH;CAL_VOLTAGE_REF;@",
            "D;P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
            "D;P;10;9.9951;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;",
            "D;P;400;0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2048;;",
            "D;P;410;0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2047;;",
            "D;P;600;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /2 ATTENUATION;;",
            "D;P;610;0.000;%;-0.050;%;0.050;%;INFO ONLY - /4 ATTENUATION;;",
            "D;P;620;0.000;%;-0.050;%;0.050;%;INFO ONLY - /10 ATTENUATION;;",
            "D;P;630;0.000;%;-0.050;%;0.050;%;INFO ONLY - /100 ATTENUATION;;",
            "D;P;800;0.00000;V;-0.00100;V;0.00100;V;INFO ONLY - BUFFER OFFSET;;",
            "TF;1:PASS;2.0;@"};
  }
  // The same with every reading typed as the bench shows it (five decimals).
  std::vector<std::string> cal_voltage_ref_records() const {
    return {"TH;CAL_VOLTAGE_REF;@",
            "D;P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
            "D;P;10;9.9951;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;",
            "D;P;400;-0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2048;;",
            "D;P;410;0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2047;;",
            "D;P;600;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /2 ATTENUATION;;",
            "D;P;610;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /4 ATTENUATION;;",
            "D;P;620;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /10 ATTENUATION;;",
            "D;P;630;-0.001;%;-0.050;%;0.050;%;INFO ONLY - /100 ATTENUATION;;",
            "D;P;800;0.00000;V;-0.00100;V;0.00100;V;INFO ONLY - BUFFER OFFSET;;",
            "TF;1:PASS;2.0;@"};
  }

  std::unique_ptr<harness::VelkdutProcess> dut_;
  std::string dmm_address_;
  std::string shown_;
};

const char* const kAttenuations[] = {"/2 ATTENUATION STEP", "/4 ATTENUATION STEP",
                                     "/10 ATTENUATION STEP", "/100 ATTENUATION STEP"};

// cal_voltage_ref from its (+) full scale check to the end, every reading the DMM's.
void DmmScpiE2E::take_dmm_from_plus_full_scale() {
  take_dmm("(+) FULL SCALE CHECK");
  menu("PASSED (+) FULL SCALE CHECK", "\r");
  for (const char* step : {"DAC SETTING:2048 STEP", "DAC SETTING:2047 STEP"}) {
    take_dmm(step);
    menu("Repeat", "\r");
  }
  for (const char* step : kAttenuations) {
    take_dmm(step);
    take_dmm(step);
    menu(std::string("PASSED ") + step, "\r");
  }
  take_dmm("BUFFER OFFSET SUBTEST");
  ret("PASSED BUFFER OFFSET SUBTEST");
  ret("CAL VOLTAGE REFERENCE TEST");
  finish();
}

// cal_voltage_ref from its attenuation steps to the end, every reading typed.
void DmmScpiE2E::type_from_the_attenuations() {
  for (const char* step : kAttenuations) {
    read_dmm(step);
    read_dmm_again();
    menu(std::string("PASSED ") + step, "\r");
  }
  read_dmm("BUFFER OFFSET SUBTEST");
  ret("PASSED BUFFER OFFSET SUBTEST");
  ret("CAL VOLTAGE REFERENCE TEST");
  finish();
}

TEST_F(DmmScpiE2E, ADGainOffsetAndCalVoltageRefCompleteWithNoReadingTyped) {
  start_with_dmm("", "", "1,15");
  menu("GAIN: 0   OFFSET: 0   TOL: +/- 3 CHECK PASSED", "\r");
  take_dmm("(-) FULL SCALE CHECK");
  menu("PASSED (-) FULL SCALE CHECK", "\r");
  take_dmm_from_plus_full_scale();
  std::vector<std::string> want = {
      "TH;A_D_GAIN_OFFSET;@", "D;P;1;0; ;-1; ;1; ;Info Only A to D GAIN;;",
      "D;P;1;0; ;-1; ;1; ;Info Only A to D OFFSET;;", "TF;1:PASS;2.0;@"};
  for (const std::string& r : cal_voltage_ref_dmm_records()) want.push_back(r);
  want.push_back("SF;1:PASS;@");
  EXPECT_EQ(records(), want);
}

// The DMM asked who it is at start-up: its identity on the control-variable screen,
// beside the printer status.
TEST_F(DmmScpiE2E, TheDmmsIdentityIsOnTheControlVariableScreen) {
  serve_dmm("", "");
  start_to_date_check();
  screen->send_key("F1");
  help_choice("6\r");
  expect_screen("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES");
  expect_screen(std::string("DMM: ") + kIdentity);
  expect_prompt(kReturnPrompt);
  screen->send_key("F1");
  expect_screen("THESE ARE THE HELP SELECTIONS:");
  leave_from_help_menu();
}

// A reading far from what the point expects (the reference 0.7 V off) is confirmed
// before it is used; after the adjustment the operator chooses to type the reading (F7)
// instead of taking the DMM's.
TEST_F(DmmScpiE2E, AFarReadingIsConfirmedAndTheOperatorMayTypeInstead) {
  start_with_dmm("", "bench.R330 = 0.7\n", "15");
  take_dmm("(-) FULL SCALE CHECK");
  answer("This is far from the -10.0000 V the step expects.", kReturnPrompt, "\r");
  expect_screen("meas=-9.3000V, lospec=-10.0050V, hispec=-9.9950V");
  menu("FAILED (-) FULL SCALE CHECK", "\r");
  expect_screen("Adjust CVR OFFSET R330 on A13 Scope Logic Board until");
  turn("R330", -0.7);
  ret("-10.0005V <=  DMM readout  <= -9.9995V");
  expect_screen("(-) FULL SCALE CHECK");
  ASSERT_TRUE(
      screen->wait_until([&] { return dmm_line() == "DMM reading: -10.000000 V"; }, kTimeoutMs))
      << screen->screen_text();
  screen->send_key("F7");
  read_dmm("Please enter DMM reading");
  menu("PASSED (-) FULL SCALE CHECK", "\r");
  take_dmm_from_plus_full_scale();
  std::vector<std::string> want = cal_voltage_ref_dmm_records();
  want.insert(want.begin() + 1,
              "D;F;0;-9.3000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;");
  want.push_back("SF;1:PASS;@");
  EXPECT_EQ(records(), want);
}

// Three readings answered, then nothing: the fourth names the DMM and its time-out and
// the operator types it and the rest; the records are those of a full run.
TEST_F(DmmScpiE2E, ADmmFallingSilentMidTestLeavesTheTypedEntryAndLosesNothing) {
  start_with_dmm(",silent=3", "", "15");
  take_dmm("(-) FULL SCALE CHECK");
  menu("PASSED (-) FULL SCALE CHECK", "\r");
  take_dmm("(+) FULL SCALE CHECK");
  menu("PASSED (+) FULL SCALE CHECK", "\r");
  take_dmm("DAC SETTING:2048 STEP");
  menu("Repeat", "\r");
  expect_dmm_failure("no answer within 2.0 s");
  read_dmm("DAC SETTING:2047 STEP");
  menu("Repeat", "\r");
  type_from_the_attenuations();
  // The first three readings the DMM's, the rest typed to five decimals (the 2047 step
  // measured against the DMM's exact 2048 reading).
  std::vector<std::string> want = cal_voltage_ref_dmm_records();
  want[4] = "D;P;410;0.001;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2047;;";
  want[5] = "D;P;600;0.000;%;-0.050;%;0.050;%;INFO ONLY - /2 ATTENUATION;;";
  want[7] = "D;P;620;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /10 ATTENUATION;;";
  want[8] = "D;P;630;-0.001;%;-0.050;%;0.050;%;INFO ONLY - /100 ATTENUATION;;";
  want.push_back("SF;1:PASS;@");
  EXPECT_EQ(records(), want);
}

// One reading answered, then "OVERLOAD" to every reading: each names what the DMM said
// and the operator types the reading.
TEST_F(DmmScpiE2E, ADmmAnsweringSomethingNotANumberLeavesTheTypedEntry) {
  start_with_dmm(",garbage=1", "", "15");
  take_dmm("(-) FULL SCALE CHECK");
  menu("PASSED (-) FULL SCALE CHECK", "\r");
  expect_dmm_failure("answered \"OVERLOAD\", not a reading");
  read_dmm("(+) FULL SCALE CHECK");
  menu("PASSED (+) FULL SCALE CHECK", "\r");
  for (const char* step : {"DAC SETTING:2048 STEP", "DAC SETTING:2047 STEP"}) {
    expect_dmm_failure("answered \"OVERLOAD\", not a reading");
    read_dmm(step);
    menu("Repeat", "\r");
  }
  type_from_the_attenuations();
  std::vector<std::string> want = cal_voltage_ref_records();
  want.push_back("SF;1:PASS;@");
  EXPECT_EQ(records(), want);
}

// A DMM address that does not parse, one this build does not speak, and a port where
// nothing answers: each reading names the DMM and what is wrong above the typed entry,
// and the test runs as with no DMM (the in-process unit, acvs_gain's two readings).
TEST_F(DmmScpiE2E, AnUnusableDmmAddressLeavesTheTypedEntry) {
  const harness::ClosedPort closed;
  ASSERT_NE(closed.port, 0);
  const std::string refused = "tcp://127.0.0.1:" + std::to_string(closed.port);
  const struct {
    std::string address;
    std::string error;
  } cases[] = {
      {"tcp://127.0.0.1", "no port in \"tcp://127.0.0.1\" (tcp://HOST:PORT)"},
      {"vxi11://127.0.0.1", "not supported in this build (tcp://HOST:PORT is)"},
      {refused, "cannot connect: Connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    options.env["VELKDMM"] = c.address;
    dmm_address_ = c.address;
    run_test("bench.acvs_base = 0.3\n", "3");
    expect_dmm_failure(c.error);
    read_dmm("Enter DMM reading in Volts.");
    read_dmm_again("DMM " + dmm_address_ + ": " + c.error);
    menu("ACVS gain PASSED.  Do you wish to adjust?", "\r");
    ret("ACVS Gain PASSED");
    finish();
    EXPECT_EQ(records(),
              framed("ACVS_GAIN", {"D;P;1;0.000000;V;-0.002;V;0.002;V;Info Only;;"}, true, "2.2"));
    std::filesystem::remove(root / "orbvelk" / "B012345.DLF");
  }
}

}  // namespace
