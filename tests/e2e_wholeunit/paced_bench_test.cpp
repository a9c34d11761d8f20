// The bench a person reads, with the unit paced at 4800 baud as scripts/run-station starts
// it: one test of each family on a unit out of adjustment, the scripted operator reading
// the bench file at every prompt and typing what it shows (the family's own operator of
// the whole-unit sessions), every record checked. The station may show a prompt while its
// last command is still on the line; what the bench shows must already be its effect.
#include "e2e_wholeunit/ct_operator.h"
#include "e2e_wholeunit/display_operator.h"
#include "e2e_wholeunit/first_eight.h"
#include "e2e_wholeunit/trigger_operator.h"

namespace {

struct PacedCase {
  const char* family;
  const char* test;
  const char* model;
};

class PacedBenchE2E : public WholeUnitE2E, public ::testing::WithParamInterface<PacedCase> {};

Family family_named(const std::string& name) {
  if (name == "dmm") return dmm_operator::family();
  if (name == "ct") return ct_operator::family();
  if (name == "cal") return cal_operator::family();
  if (name == "trigger") return trigger_operator::family();
  if (name == "sweep") return sweep_operator::family();
  return display_operator::family();
}

TEST_P(PacedBenchE2E, TheOperatorTypesWhatTheBenchShowsAtEachPrompt) {
  const PacedCase& c = GetParam();
  const Unit unit{c.model};
  const std::vector<Family> families = {family_named(c.family)};
  const Sequence s = sequence_of(unit, {c.test});
  run_test(out_of_adjustment(families, unit) + "pacing = on\n", s.list, unit.model);
  std::vector<std::string> want = operate(steps_in_order(families, s.names), unit, Pass::kAsFound);
  want.push_back("SF;1:PASS;@");
  finish();
  expect_records(want);
}

const PacedCase kCases[] = {
    {"dmm", "cal_voltage_ref", "58604"},     {"dmm", "a_d_gain_offset", "58604"},
    {"ct", "cal_ct_freq_acc", "58604"},      {"cal", "autocal_bright", "58604"},
    {"trigger", "ext_trig", "58604"}, {"sweep", "hor_mag_reg", "58604"},
    {"sweep", "hor_gain", "58604"},          {"display", "crt_vector", "58604"},
    {"display", "writing_rate", "58605"},    {"display", "grat_light", "58605"},
};

INSTANTIATE_TEST_SUITE_P(Families, PacedBenchE2E, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PacedCase>& i) {
                           return std::string(i.param.family) + "_" + i.param.test;
                         });

}  // namespace
