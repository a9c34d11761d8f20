// Sessions through velktest on a pty with the RF synthesizer named (VELKSYNTH): velkdut
// serves the unit over RFC 2217 and the rack's synthesizer as a SCPI instrument, and the
// counter/timer test sets it itself, saying so instead of asking; what it set is read
// from velkdut's bench (its -v lines), not from the station. Also the synthesizer falling
// silent, answering garbage and flooding mid-test: named with what happened above the
// test's own words, the operator setting it by hand, nothing lost.
#include <memory>

#include "e2e_procedures/ct_fixture.h"
#include "tests/harness/closed_port.h"
#include "tests/harness/velkdut_process.h"

namespace {

class InstrumentsE2E : public CtE2E {
 protected:
  // velkdut with its synthesizer served (fault: "" or ",silent=N" ...) and started at
  // 10 MHz, 20 mV; velktest started on both, the counter/timer frequency test entered.
  void start_with_synth(const std::string& fault) {
    serve(fault, false);
    start_to_date_check();
    screen->send("\r");
    answer("PLEASE SELECT DEVICE UNDER TEST (DUT)", kMenuPrompt, "1\r");
    answer("Is this correct?", kMenuPrompt, "1\r");
    answer("SPECIFY TEST(S) TO BE RUN", "ENTER LIST:", std::string(kFreqAcc) + "\r");
  }
  // velkdut started with its synthesizer (and with tmg its generator), the station's
  // environment naming them.
  void serve(const std::string& fault, bool tmg) {
    bench_ = (root / "dmm.txt").string();
    harness::VelkdutOptions o = harness::VelkdutOptions::on_text(
        VELKDUT_PROGRAM,
        "model = 58604\npacing = off\nbench_file = " + bench_ + "\nbench.RF = 10e6\n");
    o.scpi_synth = "0" + fault;
    if (tmg) o.scpi_tmg = "0";
    dut_ = std::make_unique<harness::VelkdutProcess>(o);
    ASSERT_GT(dut_->port(), 0) << dut_->text();
    ASSERT_GT(dut_->rack_port("synth"), 0) << dut_->text();
    synth_ = "tcp://127.0.0.1:" + std::to_string(dut_->rack_port("synth"));
    options.env["VELKSYNTH"] = synth_;
    if (tmg) options.env["VELKTMG"] = "tcp://127.0.0.1:" + std::to_string(dut_->rack_port("tmg"));
    options.env["VELKPORT"] = "rfc2217://127.0.0.1:" + std::to_string(dut_->port());
    options.env["VELKSIM"] = std::nullopt;
  }
  // The first two steps at 50 MHz, set by the station.
  void first_two_steps() {
    expect_screen("Synthesizer set to 50.000 MHz 75.0 mV RMS");
    freq_acc_50mhz_steps_pass();
  }
  void last_two_steps() {
    ret("If it is not 3.0 div adjust the RF Synthesizer.");
    expect_screen("meas 5.000000000e+08 lo 4.999999999e+08 hi 5.000000001e+08");
    ret(kPassed);
    ret("Adjust the DELAY1 trigger level for a symmetrical");
    ret(kPassed);
    finish();
    EXPECT_EQ(records(), (std::vector<std::string>{"TH;CAL_CT_FREQ_ACC;@",
                                                   freq_record('P', 1, " 5.000000000e+07", false),
                                                   freq_record('P', 2, " 5.000000000e+07", false),
                                                   freq_record('P', 3, " 5.000000000e+08", true),
                                                   freq_record('P', 4, " 5.000000000e+08", true),
                                                   "TF;1:PASS;2.2;@", "SF;1:PASS;@"}));
  }
  // velkdut's bench lines of one value, in the order they changed.
  std::vector<std::string> bench_changes(const std::string& name) {
    std::vector<std::string> out;
    std::istringstream in(dut_->text());
    const std::string key = "bench " + name + " ";
    for (std::string line; std::getline(in, line);)
      if (const size_t at = line.find(key); at != std::string::npos)
        out.push_back(
            line.substr(at + key.size(), line.find(' ', at + key.size()) - at - key.size()));
    return out;
  }

  std::unique_ptr<harness::VelkdutProcess> dut_;
  std::string synth_;
};

TEST_F(InstrumentsE2E, CalCtFreqAccSetsTheNamedSynthesizerItself) {
  start_with_synth("");
  first_two_steps();
  // No "On the RF Synthesizer set the frequency to 500 Mhz," to answer: it is set.
  expect_screen("Synthesizer set to 500.000 MHz 75.0 mV RMS");
  last_two_steps();
  // What the unit's rack was set to, as velkdut's bench showed it.
  ASSERT_TRUE(dut_->read_until("bench rf_freq 500000000.000 Hz", 10000)) << dut_->text();
  EXPECT_EQ(bench_changes("rf_freq"),
            (std::vector<std::string>{"10000000.000", "50000000.000", "500000000.000"}));
  EXPECT_EQ(bench_changes("rf_ampl"), (std::vector<std::string>{"0.0750"}))
      << "75 mV from the start, set again at each step";
  const std::string log = dut_->text();
  for (const char* line : {"velkdut SCPI synth < *IDN?", "velkdut SCPI synth < FREQ 50000000 HZ",
                           "velkdut SCPI synth < VOLT 0.075 VRMS", "velkdut SCPI synth < OUTP ON",
                           "velkdut SCPI synth < FREQ 500000000 HZ"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The synthesizer serves the first step's three settings, then fails at the third
// step's: the failure named above the test's own words, the operator sets it by hand
// (on the bench) and the test goes on as without one.
TEST_F(InstrumentsE2E, ASynthesizerThatFailsMidTestLeavesTheOperatorToSetIt) {
  const struct {
    const char* fault;
    std::vector<std::string> errors;  // one of them follows the name and address
  } cases[] = {
      {",silent=3", {"no answer within 2.0 s"}},
      {",garbage=3", {"instrument error OVERLOAD"}},
      {",flood=3",
       {"floods the line with answers nobody asked for", "instrument error FLOOD",
        "connection closed by the instrument", "answer too long (no end of line)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    start_with_synth(c.fault);
    first_two_steps();
    expect_screen("On the RF Synthesizer set the frequency to 500 Mhz,");
    const std::string shown = screen->screen_text();
    const size_t at = shown.find("Synthesizer " + synth_ + ": ");
    ASSERT_NE(at, std::string::npos) << shown;
    bool named = false;
    for (const std::string& e : c.errors) named = named || shown.find(e, at) != std::string::npos;
    EXPECT_TRUE(named) << shown;
    EXPECT_EQ(shown.find("Synthesizer set to 500.000 MHz"), std::string::npos);
    set("rf_freq", 500e6);
    ret("adjust the amplitude of the RF Synthesizer to 75.0 mV RMS");
    last_two_steps();
    std::filesystem::remove(root / "orbvelk" / "B012345.DLF");
  }
}

// At start-up each named instrument is asked who it is: one that does not answer is named
// on the screen and the station starts all the same; the control-variable screen's change
// menu then shows each instrument's address, commands and identity.
TEST_F(InstrumentsE2E, TheInstrumentsIdentitiesAreOnTheControlVariableScreen) {
  const harness::ClosedPort closed;
  ASSERT_NE(closed.port, 0);
  const std::string counter = "tcp://127.0.0.1:" + std::to_string(closed.port);
  serve("", true);
  options.env["VELKCOUNTER"] = counter;
  start();
  expect_screen("Make sure DUT RS232 port is set up as follows:");
  expect_prompt(kReturnPrompt);
  screen->send_key("Enter");
  expect_screen("INSTRUMENT NOT ANSWERING: the station asks the operator instead");
  expect_screen("Counter " + counter + ": cannot connect: Connection refused");
  confirm_notices();
  screen->send_key("F1");
  help_choice("6\r");
  expect_screen("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES");
  expect_prompt(kReturnPrompt);
  screen->send_key("F7");
  menu(" INSTRUMENTS (SHOW)", "5\r");
  expect_screen("STATION INSTRUMENTS");
  expect_screen("Counter             " + counter + " (SCPI-99)");
  expect_screen("NOT ANSWERING: Counter " + counter + ": cannot connect");
  expect_screen("Synthesizer         " + synth_ + " (SCPI-99)");
  expect_screen("VELK,SIMULATED RF SYNTHESIZER,0,1.0");
  expect_screen("VELK,SIMULATED TIME MARK GENERATOR,0,1.0");
  EXPECT_EQ(screen->screen_text().find("DMM "), std::string::npos) << "no DMM named";
  ret("STATION INSTRUMENTS");
  expect_screen("CURRENT VELK GLOBAL AND ENVIRONMENT VARIABLES");
  expect_prompt(kReturnPrompt);
  screen->send_key("F1");
  expect_screen("THESE ARE THE HELP SELECTIONS:");
  leave_from_help_menu();
}

// The in-process unit (the demo's) serves the synthesizer when its profile asks: the
// station names it and sets it itself; the unit's bench ends at what the test set.
TEST_F(InstrumentsE2E, TheInProcessUnitServesTheSynthesizerItsProfileNames) {
  int port = 0;
  {
    // A port free a moment ago: the unit takes it at once.
    const harness::ClosedPort free_now;
    port = free_now.port;
  }
  ASSERT_NE(port, 0);
  options.env["VELKSYNTH"] = "tcp://127.0.0.1:" + std::to_string(port);
  run_test("scpi.synth = " + std::to_string(port) + "\nbench.RF = 10e6\n", kFreqAcc);
  freq_acc_50mhz_steps_pass();
  last_two_steps();
  EXPECT_EQ(bench_value("rf_freq"), 500e6);
  EXPECT_EQ(bench_value("rf_ampl"), 0.075);
}

// holdoff_by_events twice with the time-mark generator and the synthesizer named (the
// in-process unit serving both): each run sets the 1 us markers and the 100 MHz itself,
// the markers taking the unit's input back from the synthesizer the first run left there.
TEST_F(InstrumentsE2E, HoldoffByEventsSetsTheMarkersAndTheSynthesizerItself) {
  int ports[2] = {0, 0};
  {
    const harness::ClosedPort a, b;
    ports[0] = a.port;
    ports[1] = b.port;
  }
  ASSERT_NE(ports[0], 0);
  ASSERT_NE(ports[1], 0);
  options.env["VELKSYNTH"] = "tcp://127.0.0.1:" + std::to_string(ports[0]);
  options.env["VELKTMG"] = "tcp://127.0.0.1:" + std::to_string(ports[1]);
  run_test("scpi.synth = " + std::to_string(ports[0]) + "\nscpi.tmg = " + std::to_string(ports[1]) +
               "\nbench.TMG = 1e-4\n",
           "25,25");
  const std::vector<std::string> run = {
      "TH;HOLDOFF_BY_EVENTS;@", "D;P;0;1.161000e-03;s;1.159000e-03;s;1.163000e-03;s;one_start_off;",
      "D;P;10;1;T/F;1;T/F;1;T/F;counter_chain_integrity;",
      "D;P;20;1.001000e-05;s;9.990000e-06;s;1.003000e-05;s;one_start_on;", "TF;1:PASS;2.0;@"};
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    // No "Please set the Time Mark Generator for 1us markers" to answer: they are set.
    expect_screen("meas=1.161ms, lospec=1.159ms, hispec=1.163ms,");
    EXPECT_FALSE(on_screen("Please set the Time Mark Generator"));
    menu("PASSED One Start OFF Step", "\r");
    ret("center vertical graticule using the DUT right knob.");
    ret("on each increment.");
    menu("0.4 divisions?", "1\r");
    menu("PASSED COUNTER CHAIN INTEGRITY STEP", "\r");
    expect_screen("meas=10.01us, lospec=9.990us, hispec=10.03us,");
    EXPECT_EQ(bench_value("EXT_SOURCE_HZ"), 100e6);
    menu("PASSED One Start ON Step", "\r");
    ret("PASSED");
  }
  finish();
  EXPECT_EQ(bench_value("TMG"), 1e-6);
  std::vector<std::string> both = run;
  both.insert(both.end(), run.begin(), run.end());
  both.push_back("SF;1:PASS;@");
  EXPECT_EQ(records(), both);
}

}  // namespace
