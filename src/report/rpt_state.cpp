// The state record of the report program, one per thread.
#include "report/rpt_state.h"

namespace {

thread_local RptState* given = nullptr;  // trivially destructible: nothing to register

}  // namespace

RptState& rpt_state() {
  if (given != nullptr) return *given;
  thread_local RptState state;
  return state;
}

void rpt_use_state(RptState* state) { given = state; }

void rpt_reset() {
  RptState& st = rpt_state();
  st.options = RptOptions{};
  st.page = RptPage{};
  st.seq = RptSequence{};
  st.out.reset();
}
