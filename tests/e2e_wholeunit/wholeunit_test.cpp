// A unit of each family (58604, 58605) out of adjustment in what its list's tests adjust,
// the whole list (or its first eight) and save_factory run as one sequence through
// velktest on the virtual clock, then velktest started again on the same unit and profile:
// its saved constants (cal.nvram) and its trimmers where the operator left them (the unit
// keeps them beside its memory). The second run
// passes with no trimmer turned and nothing retuned; velkrpt shows both runs. A run
// killed in the middle leaves whole records and a new run starts cleanly.
#include "e2e_wholeunit/ct_operator.h"
#include "e2e_wholeunit/display_operator.h"
#include "e2e_wholeunit/first_eight.h"
#include "e2e_wholeunit/trigger_operator.h"

namespace {

// Tests 1 to 8 are the same eight in both families, then save_factory.
const std::vector<std::string> kFirstEight = first_eight_and({});

class WholeUnitFirstEightE2E : public WholeUnitSequenceE2E {
 protected:
  WholeUnitFirstEightE2E() {
    families_ = first_eight_families();
  }
};

TEST_F(WholeUnitFirstEightE2E, A58604OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(sequence_of({"58604"}, kFirstEight));
}

TEST_F(WholeUnitFirstEightE2E, A58605OutOfAdjustmentCalibratedThenPassesUntouched) {
  calibrate_then_pass(sequence_of({"58605"}, kFirstEight));
}

TEST_F(WholeUnitFirstEightE2E, KilledMidRunThenANewRunStartsCleanly) {
  killed_then_run_again(sequence_of({"58604"}, kFirstEight), "autocal_bright");
}

// The floor bench/sequence measures the whole sequence against: the utility test alone,
// left at its menu, what the executive costs around a test that does nothing.
TEST_F(WholeUnitFirstEightE2E, TheUtilityAloneLeftAtItsMenu) {
  const Sequence utility = sequence_of({"58604"}, {"utility"});
  const std::vector<std::string> want = run(utility, "", Pass::kAsFound);
  finish();
  EXPECT_EQ(records(), want);
}

// Every family's operator: the whole list of either family. spot_shift works ahead with
// the last answer of the display test before it (on the virtual clock its 21 switches
// pass before anyone could look), so the list runs it right after that one.
class WholeUnitWholeListE2E : public WholeUnitSequenceE2E {
 protected:
  // The lab's standards besides the voltage reference: the DMM the operator reads (not a
  // station instrument here: not asked, OK) and a synthesizer past its due date, which the
  // lab chose to be warned about. Both runs are certified and their yield read.
  void SetUp() override {
    WholeUnitSequenceE2E::SetUp();
    options.env["VELKSTANDARD_2"] = "DMM;Lab Maker;VD-34;SN123;2099-12-31;dmm";
    options.env["VELKSTANDARD_3"] = "SYNTHESIZER;Synthco;S-200;77;2020-01-31;synth";
    options.env["VELKSTANDARD_DUE"] = "warn";
    standards_.push_back("DMM;Lab Maker;VD-34;SN123;2099-12-31;;OK");
    standards_.push_back("SYNTHESIZER;Synthco;S-200;77;2020-01-31;;DUE-WARNED");
    warning_ = {"VELKSTANDARD_3: SYNTHESIZER Synthco S-200 SN 77",
                "IS PAST ITS CALIBRATION DUE DATE 2020-01-31.",
                "The run goes on and records it DUE-WARNED."};
    certify_ = true;
  }
  Sequence whole_list(const Unit& u) {
    const std::string before = u.m58605() ? "mcp_ro_limit" : "crt_vector";
    families_ = first_eight_families({ct_operator::family(), trigger_operator::family(),
                                      display_operator::family_before_spot_shift(before)});
    return sequence_of(u, {}, {{"spot_shift", before}});
  }
};

TEST_F(WholeUnitWholeListE2E, A58604OutOfAdjustmentCalibratedThenPassesUntouched) {
  const Sequence s = whole_list({"58604"});
  EXPECT_EQ(s.list, "1-16,34,17-32,35-41,33");
  EXPECT_EQ(s.names.size(), 41u);
  calibrate_then_pass(s);
}

TEST_F(WholeUnitWholeListE2E, A58605OutOfAdjustmentCalibratedThenPassesUntouched) {
  const Sequence s = whole_list({"58605"});
  EXPECT_EQ(s.list, "1-34,37,35,38-45,36");
  EXPECT_EQ(s.names.size(), 45u);
  calibrate_then_pass(s);
}

// scripts/run-station's demo (VELKDEMO=adjust, VELKDEMO_MODEL=58604 or 58605) starts the
// unit of these sessions: its profile lines are the families' out-of-adjustment lines.
TEST_F(WholeUnitWholeListE2E, TheDemoUnitIsTheSessionsUnit) {
  for (const char* model : {"58604", "58605"}) {
    const Sequence s = whole_list({model});
    std::string want = "model = " + std::string(model) + "\n";
    for (const Family& f : families_) want += f.out_of_adjustment(s.unit);
    std::ifstream in(std::string(STATION_DIR) + "/../scripts/demo/" + model + ".profile");
    const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(shipped, want) << model;
  }
}

// Killed in the middle of the first run: the 58604 in ext_ct (test 20), the 58605 in
// hi_spd_adj (test 25).
TEST_F(WholeUnitWholeListE2E, A58604KilledMidRunThenANewRunStartsCleanly) {
  killed_then_run_again(whole_list({"58604"}), "ext_ct");
}

TEST_F(WholeUnitWholeListE2E, A58605KilledMidRunThenANewRunStartsCleanly) {
  killed_then_run_again(whole_list({"58605"}), "hi_spd_adj");
}

}  // namespace
