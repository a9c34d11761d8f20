// The four timing calibrations against the simulated unit: a unit in adjustment checked
// and left alone, one out of adjustment whose constant converges, "No" on a unit out of
// its limits, the minimum holdoff, the trigger-level preset, a measurement that never
// completes and a missing spec key.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/protect.h"
#include "logging/limits.h"
#include "procedures/ct/ct_test_fixture.h"
#include "testlib/test_entries.h"

namespace {

// Runs the four calibration entry points against a simulated unit, using one table row per
// procedure to build the expected screens, log records and constant writes. A test writes the
// limits files, starts the bench with extra profile lines, queues the operator's answers and calls
// the entry. The entry runs to its end inside that call, so answers and command hooks must be
// queued before it. Afterwards the test compares the return value, error text, records and sent
// commands. Tests that loop over several rows rebuild the fixture for each one.
struct Procedure {
  const char* name;
  int16_t (*entry)();
  int constant;
  const char* display;
  const char* first_screen;  // what the operator sees first ("" for the check line)
  int qc_ps;                 // the QC limit, +/- ps
};
const Procedure kProcedures[] = {
    {"ct_2ns_ho", ct_2ns_ho, 332, "2ns Holdoff", "", 200},
    {"m_d_runs", m_d_runs, 331, "TIME M->D", "Adjust main intensity to see waveform", 500},
    {"m_d_trig", m_d_trig, 330, "TIME M->D", "", 500},
    {"d1_d2_trig", d1_d2_trig, 338, "TIME D1->D2", "", 500},
};

class TimingCalTest : public CtTest {
 protected:
  // The station's limits and spec-number lines of the timing calibrations.
  void limits_files() {
    num_free();  // the spec numbers are read again from these files
    // Limits are in seconds here and in picoseconds on the screens and in the records, so 500e-12
    // shows as 500. The outer pairs must agree with qc_ps in kProcedures, because check_line and
    // the expected records are built from that field.
    std::ofstream(at("orbvelk/58604.EIS"))
        << "# $Header: 58604.EIS,v 1.7 26/12/01 09:30:00 stationlab Exp $\n"
        << "tcal_2ns_ho   -50e-12   50e-12   -200e-12  200e-12   -200e-12  200e-12\n"
        << "tcal_m_d_runs -100e-12  100e-12  -500e-12  500e-12   -500e-12  500e-12\n"
        << "tcal_m_d_trig -100e-12  100e-12  -500e-12  500e-12   -500e-12  500e-12\n"
        << "tcal_d1_d2    -100e-12  100e-12  -500e-12  500e-12   -500e-12  500e-12\n";
    // Maps each procedure's lookup name to its key in the limits file. The two names do not follow
    // one pattern (d1_d2_trig leads to tcal_d1_d2), so a new procedure needs its own line here.
    std::ofstream(at("orbvelk/58604.NUM"))
        << "# $Header: 58604.NUM,v 1.4 26/12/01 09:30:00 stationlab Exp $\n"
        << "ct_2ns_ho           tcal_2ns_ho\nm_d_runs            tcal_m_d_runs\n"
        << "m_d_trig            tcal_m_d_trig\nd1_d2_trig          tcal_d1_d2\n";
  }
  void start(const Procedure& p, const std::string& lines) {
    limits_files();
    start_bench(std::string(kUnit) + lines);
    // An empty first_screen queues nothing, and the check line is then the first screen answered.
    // For m_d_runs this step has to come ahead of those the test queues after start.
    if (*p.first_screen) script({ret(p.first_screen)});
  }
  // meas is the reading as displayed, with one decimal. For m_d_runs and "700.0" the result is
  // "TIME M->D meas: 700.0ps lo spec: -500.0ps hi spec:500.0ps".
  std::string check_line(const Procedure& p, const char* meas) {
    return std::string(p.display) + " meas: " + meas + "ps lo spec: -" + std::to_string(p.qc_ps) +
           ".0ps hi spec:" + std::to_string(p.qc_ps) + ".0ps";
  }
  std::vector<std::string> constant_writes(const Procedure& p) {
    // The colon restricts the match to writes of this one constant; the query is spelled
    // "mcalconstant?331" and is looked for separately.
    return sent_with("mcalconstant " + std::to_string(p.constant) + ":");
  }
};

// Each of the four procedures on a fresh unit and rig.
class TimingCalEach : public TimingCalTest, public ::testing::WithParamInterface<int> {
 protected:
  const Procedure& procedure() const { return kProcedures[GetParam()]; }
};

TEST_P(TimingCalEach, UnitInAdjustmentIsCheckedAndLeftAlone) {
  const Procedure& p = procedure();
  start(p, "");
  script({ret(check_line(p, "0.0"))});  // the default is "No"
  ASSERT_EQ(p.entry(), 0) << error_text();
  EXPECT_EQ(d_records(),
            (std::vector<std::string>{"P;3;0;ps;-" + std::to_string(p.qc_ps) + ";ps;" +
                                      std::to_string(p.qc_ps) + ";ps;" + p.display + ";;"}));
  EXPECT_TRUE(constant_writes(p).empty());
  EXPECT_NE(screens_.back().find("Do you want to adjust?"), std::string::npos);
}

// By procedure, in kProcedures' order: the unit's error, the check line's reading, the
// constant's writes, the verification record and line.
struct OutOfAdjustment {
  const char* error;
  const char* check;
  std::vector<std::string> writes;
  const char* record;
  const char* verify;
};
const OutOfAdjustment kOutOfAdjustment[] = {
    {"300e-12",
     "300.0",
     {"mcalconstant 332: 3e-10", "mcalconstant 332: 3.6e-10", "mcalconstant 332: 3.72e-10"},
     "P;1;2.4;ps;-100;ps;100;ps;2ns Holdoff;;",
     "2ns Holdoff meas: 2.4ps lo spec: -100ps hi spec:100ps"},
    {"700e-12",
     "700.0",
     {"mcalconstant 331: 7e-10", "mcalconstant 331: 8.4e-10", "mcalconstant 331: 8.68e-10"},
     "P;1;5.6;ps;-250;ps;250;ps;TIME M->D;;",
     "TIME M->D meas: 5.6ps lo spec: -250ps hi spec:250ps"},
    {"-700e-12",
     "-700.0",
     {"mcalconstant 330: -7e-10", "mcalconstant 330: -8.4e-10", "mcalconstant 330: -8.68e-10"},
     "P;1;-5.6;ps;-250;ps;250;ps;TIME M->D;;",
     "TIME M->D meas: -5.6ps lo spec: -250ps hi spec:250ps"},
    {"700e-12",
     "700.0",
     {"mcalconstant 338: 7e-10", "mcalconstant 338: 8.4e-10", "mcalconstant 338: 8.68e-10"},
     "P;1;5.6;ps;-250;ps;250;ps;TIME D1->D2;;",
     "TIME D1->D2 meas: 5.6ps lo spec: -250ps hi spec:250ps"},
};

TEST_P(TimingCalEach, UnitOutOfAdjustmentConvergesAndVerifies) {
  const Procedure& p = procedure();
  const OutOfAdjustment& r = kOutOfAdjustment[GetParam()];
  start(p, "bench.tcal_" + std::to_string(p.constant) + " = " + r.error + "\n");
  script({ret(check_line(p, r.check)), ret(r.verify)});  // the default is "Yes"
  ASSERT_EQ(p.entry(), 0) << error_text();
  EXPECT_EQ(d_records(), std::vector<std::string>{r.record});
  EXPECT_EQ(constant_writes(p), r.writes);
  EXPECT_NE(screens_.back().find(std::string(p.display) + " PASSED."), std::string::npos)
      << screens_.back();
}

INSTANTIATE_TEST_SUITE_P(Procedures, TimingCalEach,
                         ::testing::Range(0, static_cast<int>(std::size(kProcedures))),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kProcedures[info.param].name);
                         });

TEST_F(TimingCalTest, NoOnAUnitOutOfItsLimitsLogsTheCheckAndNeverTouchesTheConstant) {
  const Procedure& p = kProcedures[1];
  start(p, "bench.tcal_331 = 700e-12\n");
  // Out of limits the menu defaults to "Yes", so "No" has to be chosen explicitly with 2.
  script({type(check_line(p, "700.0"), "2\n")});
  EXPECT_EQ(p.entry(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  EXPECT_EQ(d_records(), std::vector<std::string>{"F;3;700;ps;-500;ps;500;ps;TIME M->D;;"});
  EXPECT_TRUE(constant_writes(p).empty());
  EXPECT_TRUE(sent_with("mcalconstant?331").empty());
}

TEST_F(TimingCalTest, MinimumHoldoffOutOfSpecFailsTheTestAfterTheCalibration) {
  const Procedure& p = kProcedures[0];
  start(p, "bench.ct_min_holdoff = 3.3e-6\n");
  script({ret("Minimum holdoff time is out of spec."), ret(check_line(p, "0.0"))});
  EXPECT_EQ(p.entry(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> FAILED TEST");
  // The reading that fails the test is in the log, before the step that passes.
  EXPECT_EQ(d_records(), (std::vector<std::string>{"F;0;3.3e-06;s;0;s;3.25e-06;s;Minimum Holdoff;;",
                                                   "P;3;0;ps;-200;ps;200;ps;2ns Holdoff;;"}));
  bool shown = false;
  for (const std::string& s : screens_)
    shown |= s.find("Minimum Holdoff meas: 3.30us hi spec: 3.25us") != std::string::npos &&
             s.find("Minimum holdoff time is out of spec.") != std::string::npos;
  EXPECT_TRUE(shown);
  // The realised holdoff became the period reference.
  EXPECT_EQ(sent_with("ctperiod reference:"),
            (std::vector<std::string>{"ctperiod reference:3.5e-6", "ctperiod reference:3.3e-06",
                                      "ctperiod reference:3.3e-06"}));
}

TEST_F(TimingCalTest, TriggerLevelPresetSitsOnTheWaveformsMidPoint) {
  start(kProcedures[3], "bench.ct_sig_pp = 0.4\nbench.ct_sig_duty = 25\n");
  script({ret(check_line(kProcedures[3], "0.0"))});
  ASSERT_EQ(d1_d2_trig(), 0) << error_text();
  // The "tr" prefix also catches the trace commands, so this fixes the whole order: the main level
  // starts at 0, and the preset level then goes to the main and both delayed triggers.
  EXPECT_EQ(sent_with("tr"),
            (std::vector<std::string>{"trace1 des:l1", "trm sen:high", "trm lev:0", "trm coup:dc",
                                      "trm mode:auto", "trace2 des:trace1 vs win1",
                                      "trace3 des:trace1 vs win2", "trm lev: 0.5", "tr1d lev: 0.5",
                                      "tr2d lev: 0.5"}));
}

TEST_F(TimingCalTest, MeasurementThatNeverCompletesStopsWithTimeOut) {
  start(kProcedures[1], "ct.stuck = 1\n");
  EXPECT_EQ(m_d_runs(), -1);
  EXPECT_EQ(error_text(), "DUT ERROR-> COMMAND TIME OUT");
  EXPECT_TRUE(d_records().empty());
}

TEST_F(TimingCalTest, MissingSpecKeyFailsWithTheLookupsError) {
  limits_files();
  // Opening the stream truncates the file written by limits_files, leaving m_d_runs as the only
  // entry. The helper start cannot be used here because it would write the full list again.
  std::ofstream(at("orbvelk/58604.NUM"))
      << "# $Header: 58604.NUM,v 1.4 26/12/01 09:30:00 stationlab Exp $\nm_d_runs tcal_m_d_runs\n";
  // Drops spec numbers already read, so that the lookup sees the shortened file.
  num_free();
  start_bench(kUnit);
  EXPECT_EQ(m_d_trig(), -1);
  EXPECT_EQ(error_text(), "EIS ERROR-> CAN'T FIND TESTNAME IN FILE");
  EXPECT_TRUE(d_records().empty());
}

// The adjustment loop has no pass limit: a delay that does not follow its constant keeps
// it calibrating until the operator breaks in with F1.
TEST_F(TimingCalTest, DelayThatDoesNotFollowItsConstantCalibratesUntilF1) {
  start(kProcedures[1], "bench.tcal_331 = 700e-12\nbench.tcal_gain = 0\n");
  script({ret(check_line(kProcedures[1], "700.0"))});
  // With a gain of 0 the reading stays at 700 ps and every write grows by 7e-10, so the tenth
  // write is 7e-09. The key is pushed at that write, which gives the count of ten below.
  on_command({"mcalconstant 331: 7e-09", 1, [this] { term_->push_text("\x03"); }});
  // The break leaves the entry as an exception, so there is no return value to check and no record
  // has been logged.
  EXPECT_THROW((void)m_d_runs(), BreakUnwind);
  EXPECT_EQ(constant_writes(kProcedures[1]).size(), 10u);
  EXPECT_TRUE(d_records().empty());
}

}  // namespace
