// The operator of the utility test: leaves it at its menu.
#pragma once

#include "e2e_wholeunit/wholeunit_fixture.h"

namespace utility_operator {

inline std::vector<std::string> utility(WholeUnitE2E& t, const Unit&, Pass) {
  t.menu("Select which UTILITY you want to use.", "3\r");
  return {"TH;UTILITY;@", "TF;1:PASS;2.0;@"};
}

inline Family family() {
  return {{{"utility", utility}}, [](const Unit&) { return std::string(); }};
}

}  // namespace utility_operator
