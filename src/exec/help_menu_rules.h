// The help menu's state rules, as pure functions.
#pragma once

#include <cstdint>

// The state "BACK UP <ONE MENU>" leads to from the interrupted state; -1 when there is
// no place to back up to (the DUT selection).
int16_t help_back_up_one(int16_t state, int16_t run_mode);
// True when leaving the help menu for next closes the data log's open sequence.
bool help_closes_sequence(int16_t state, int16_t next, int16_t run_mode);
