// The executive's state record.
#include "exec/exec_state.h"

namespace {

ExecState& record() {
  static ExecState s;
  return s;
}

}  // namespace

ExecState& exec_state() { return record(); }

void exec_state_reset() { record() = ExecState{}; }
