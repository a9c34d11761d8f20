// The single state record of the report program.
#include "report/rpt_state.h"

RptState& rpt_state() {
  static RptState state;
  return state;
}

void rpt_reset() {
  RptState& st = rpt_state();
  st.options = RptOptions{};
  st.page = RptPage{};
  st.seq = RptSequence{};
  st.out.reset();
}
