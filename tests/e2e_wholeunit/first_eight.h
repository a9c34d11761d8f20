// The first eight tests of both lists (the A to D converter, the main sweep's linearity,
// the ACVS gain, the autocals and the intensities), which the sessions of one family's
// part run before that family's tests, and the families whose operators answer them.
#pragma once

#include "e2e_wholeunit/cal_operator.h"
#include "e2e_wholeunit/dmm_operator.h"
#include "e2e_wholeunit/sweep_operator.h"
#include "e2e_wholeunit/utility_operator.h"

// The first eight, the tests named, then save_factory (sequence_of puts them in the
// table's order).
inline std::vector<std::string> first_eight_and(const std::vector<std::string>& more) {
  std::vector<std::string> names = {"a_d_gain_offset", "a_swp_lin",      "acvs_gain",
                                    "autocal_bright",  "autocal_sweeps", "autocal_trig",
                                    "autocal_vert",    "autoset_bright"};
  names.insert(names.end(), more.begin(), more.end());
  names.push_back("save_factory");
  return names;
}

// The families answering the first eight (and the utility), then those given.
inline std::vector<Family> first_eight_families(const std::vector<Family>& more = {}) {
  std::vector<Family> families = {dmm_operator::family(), sweep_operator::family(),
                                  cal_operator::family(), utility_operator::family()};
  families.insert(families.end(), more.begin(), more.end());
  return families;
}
