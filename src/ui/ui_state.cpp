// The one record of the operator interface's state.
#include "ui/ui_state.h"

UiState& ui_state() {
  static UiState state;
  return state;
}

void ui_reset() {
  ui_state() = UiState{};
  fkey_table_restore();
}
