// The help menu's state rules.
#include "exec/help_menu_rules.h"

#include "exec/exec_state.h"

// Decides by state and run mode where backing up lands and whether leaving closes the logged
// sequence.
int16_t help_back_up_one(int16_t state, int16_t run_mode) {
  switch (state) {
    case ST_SEQUENCE: return ST_DUT;
    case ST_MODE: return ST_SEQUENCE;
    case ST_TESTS: return ST_MODE;
    case ST_RUN: return run_mode == 2 ? ST_TESTS : ST_MODE;
    case ST_DONE: return ST_MODE;
    default: return -1;
  }
}

bool help_closes_sequence(int16_t state, int16_t next, int16_t run_mode) {
  if (next == state) return false;
  // Mode 2 keeps the sequence open while its list is being entered, so ST_TESTS counts as open
  // too.
  bool open = state == ST_RUN || (state == ST_TESTS && run_mode == 2);
  if (!open) return false;
  return !(next == ST_TESTS && run_mode == 2);
}
