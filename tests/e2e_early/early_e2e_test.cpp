// Sessions of the earlier build through velktest-early on a pty: the DMM adjustment reads
// the multimeter through the manual driver, and the data log holds the same records as
// the main build's.
#include "e2e_procedures/procedures_fixture.h"

namespace {

// Adds the multimeter driver's prompt to the shared procedures fixture, so each test body can name
// a step and take its reading in one call.
class EarlyE2E : public ProceduresE2E {
 protected:
  // Both the prompt that read_dm waits for and the mark that the reading came through the driver.
  static constexpr const char* kDmReadout = "Enter Digital Multimeter readout";

  // The step's title with the multimeter driver's readout prompt, never the main build's
  // own wording; then the reading the bench's DMM shows.
  void read_dm(const std::string& step) {
    // The title comes first, so a reading cannot be credited to the wrong step.
    expect_screen(step);
    read_dmm(kDmReadout);
    EXPECT_EQ(screen->screen_text().find("Please enter DMM reading"), std::string::npos)
        << screen->screen_text();
  }
  void read_dm_again() { read_dmm_again(); }
};

TEST_F(EarlyE2E, CalVoltageRefReadsTheMultimeterThroughTheDriver) {
  // R330 starts 0.007 V off, so the nominal -10.0000 V reads -9.9930 V, above the high limit of
  // -9.9950 V, and the first check fails.
  run_test("bench.R330 = 0.007\n", "15");
  read_dm("(-) FULL SCALE CHECK");
  expect_screen("FAILED (-) FULL SCALE CHECK");
  expect_screen("meas=-9.9930V, lospec=-10.0050V, hispec=-9.9950V");
  menu("Perform Adjustment", "\r");
  expect_screen("Adjust CVR OFFSET R330 on A13 Scope Logic Board until");
  // Takes the 0.007 V back out: -9.9930 - 0.007 = -10.0000 V, the middle of the adjustment window
  // of -10.0005 to -9.9995 V.
  turn("R330", -0.007);
  ret("-10.0005V <=  DMM readout  <= -9.9995V");
  // The check runs again after the adjustment, which gives step 0 its second record, this time a
  // P.
  read_dm("(-) FULL SCALE CHECK");
  menu("PASSED (-) FULL SCALE CHECK", "\r");
  read_dm("(+) FULL SCALE CHECK");
  menu("PASSED (+) FULL SCALE CHECK", "\r");
  for (const char* step : {"DAC SETTING:2048 STEP", "DAC SETTING:2047 STEP"}) {
    read_dm(step);
    menu("Repeat", "\r");
  }
  // Each attenuation step needs two readings before its result, unlike the DAC steps above, which
  // take one.
  for (const char* step : {"/2 ATTENUATION STEP", "/4 ATTENUATION STEP", "/10 ATTENUATION STEP",
                           "/100 ATTENUATION STEP"}) {
    read_dm(step);
    read_dm_again();
    menu(std::string("PASSED ") + step, "\r");
  }
  read_dm("BUFFER OFFSET SUBTEST");
  ret("PASSED BUFFER OFFSET SUBTEST");
  ret("CAL VOLTAGE REFERENCE TEST");
  finish();
  // Step 0 appears twice, F before the adjustment and P after it, and the test footer still says
  // PASS. The @ stands where a record carries its date and time.
  const std::vector<std::string> want = {
      "TH;CAL_VOLTAGE_REF;@",
      "D;F;0;-9.9930;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
      "D;P;0;-10.0000;V;-10.0050;V;-9.9950;V;INFO ONLY - (-) FULL SCALE;;",
      "D;P;10;9.9951;V;9.9901;V;10.0001;V;INFO ONLY - (+) FULL SCALE;;",
      "D;P;400;-0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2048;;",
      "D;P;410;0.000;LSB;-1.000;LSB;1.000;LSB;INFO ONLY -  DAC SETTING:2047;;",
      "D;P;600;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /2 ATTENUATION;;",
      "D;P;610;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /4 ATTENUATION;;",
      "D;P;620;-0.000;%;-0.050;%;0.050;%;INFO ONLY - /10 ATTENUATION;;",
      "D;P;630;-0.001;%;-0.050;%;0.050;%;INFO ONLY - /100 ATTENUATION;;",
      "D;P;800;0.00000;V;-0.00100;V;0.00100;V;INFO ONLY - BUFFER OFFSET;;",
      "TF;1:PASS;2.0;@",
      "SF;1:PASS;@"};
  EXPECT_EQ(records(), want);
}

// The driver channel of the trace shows the instruments reset before every test (and
// once more when the list is done): init_instr, then the counter, the multimeter and the
// generator, each for a second of real time so that every one reaches the screen.
TEST_F(EarlyE2E, InstrumentsResetBeforeEveryTestInTheirOrder) {
  options.env["VELKTRACE"] = "D";
  options.env["VELKLEEP"] = "1";
  options.env["VELKSIM_REALTIME"] = "1";
  run_test("", "7,7");
  static const std::string kTrace = "DRIVER FUNCTION ->   '";
  static const std::string kDone = "Autocal disp_path calibration completed.";
  std::vector<std::string> seen;
  bool answered = false;
  const bool listed = screen->wait_until(
      [&] {
        const std::string s = screen->screen_text();
        const size_t at = s.find(kTrace);
        if (at != std::string::npos) {
          const size_t from = at + kTrace.size();
          const std::string name = s.substr(from, s.find('\'', from) - from);
          if (seen.empty() || seen.back() != name) seen.push_back(name);
        }
        const bool done = s.find(kDone) != std::string::npos &&
                          s.find(kReturnPrompt) != std::string::npos;
        if (done && !answered) {
          seen.push_back("test");
          screen->send("\r");
        }
        answered = done;
        return s.find("SPECIFY TEST(S) TO BE RUN") != std::string::npos &&
               s.find("ENTER LIST:") != std::string::npos && seen.size() > 2;
      },
      60000);
  ASSERT_TRUE(listed) << screen->screen_text();
  const std::vector<std::string> reset = {"init_instr()", "Dc()", "Dm()", "Sg()"};
  std::vector<std::string> want;
  for (int n = 0; n < 3; ++n) {
    want.insert(want.end(), reset.begin(), reset.end());
    if (n < 2) want.push_back("test");
  }
  EXPECT_EQ(seen, want);
  finish();
  EXPECT_EQ(records(), (std::vector<std::string>{"TH;AUTOCAL_VERT;@", "TF;1:PASS;2.0;@",
                                                 "TH;AUTOCAL_VERT;@", "TF;1:PASS;2.0;@",
                                                 "SF;1:PASS;@"}));
}

TEST_F(EarlyE2E, HelpMenuShowsTheEnvironmentWithNoChanges) {
  // One value from the station's settings file, one from the environment.
  std::ofstream(root / "velk.conf") << "VELKBIN=C:\\VELK\n";
  options.env["VELKCONF"] = (root / "velk.conf").string();
  options.env["VELKFAIL"] = "continue";
  start_to_date_check();
  screen->send("\r");
  expect_dut_menu();
  screen->send_key("F1");
  expect_screen("THESE ARE THE HELP SELECTIONS:");
  expect_prompt(kMenuPrompt);
  EXPECT_TRUE(on_screen("6. DISPLAY ENVIRONMENT")) << screen->screen_text();
  EXPECT_FALSE(on_screen("CONTROL VARIABLES"));
  help_choice("6\r");
  expect_screen("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES");
  expect_prompt(kReturnPrompt);
  for (const char* line : {"VELKOS REV: ", "APPL REV  : ", "VELKBIN   : ", "VELKFILES : ",
                           "DALOG PATH: ", "TEST RCS  : NOT SET        EIS RCS  : NOT SET",
                           "SEQUENCE  : NOT SET        SEQ. RCS : NOT SET", "VELKPRINT : ",
                           "VELKLOG   : ", "VELKLEEP  : "})
    EXPECT_TRUE(on_screen(line)) << line << "\n" << screen->screen_text();
  // Where they came from, in a column right of the lines.
  auto row_with = [&](const std::string& text) {
    for (int row = 0; row < 25; ++row) {
      if (screen->text_at(row).find(text) != std::string::npos) return screen->text_at(row);
    }
    return std::string();
  };
  EXPECT_NE(row_with("VELKBIN   : C:\\VELK").find(" CONF"), std::string::npos)
      << screen->screen_text();
  EXPECT_NE(row_with("VELKFAIL : CONTINUE").find(" -/ENV"), std::string::npos)
      << screen->screen_text();
  EXPECT_EQ(row_with("VELKFILES : NOT SET").find("CONF"), std::string::npos)
      << "a line of defaults shows no source";
  // Nothing can be changed: no asterisks, no hard-copy setting, no printer status.
  for (const char* absent : {"ASTERISKS", "* VELKTRACE", "VELKHARDCOPY", "PRINTER STATUS",
                             "CHG CONTROL"})
    EXPECT_FALSE(on_screen(absent)) << absent << "\n" << screen->screen_text();
  screen->send("\r");
  expect_screen("THESE ARE THE HELP SELECTIONS:");
  expect_prompt(kMenuPrompt);
  leave_from_help_menu();
}

TEST_F(EarlyE2E, NoHardcopySettingAtStartUp) {
  // The main build would ask to put the off-line printer on line.
  options.env["VELKLPT"] = (root / "no-such-dir" / "lp").string();
  options.env["VELKHARDCOPY"] = "normal";
  start();
  // This notice is awaited first, since the absence of the printer message means nothing until the
  // program has drawn a screen.
  expect_screen("Make sure DUT RS232 port is set up as follows:");
  EXPECT_FALSE(on_screen("PRINTER UNAVAILABLE")) << screen->screen_text();
  confirm_notices();
  expect_screen("Verify date/time");
  screen->send_key("F1");
  leave_from_help_menu();
}

}  // namespace
