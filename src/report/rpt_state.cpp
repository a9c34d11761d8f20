// The state record of the report program, one per thread.
#include "report/rpt_state.h"

RptState& rpt_state() {
  thread_local RptState state;
  return state;
}

void rpt_reset() {
  RptState& st = rpt_state();
  st.options = RptOptions{};
  st.page = RptPage{};
  st.seq = RptSequence{};
  st.out.reset();
}
