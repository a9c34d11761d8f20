// The work of the main loop's states. Each returns 0, or -1 with the reason recorded as
// the current error; st_done returns the next state or -1.
#pragma once

#include <cstdint>

int16_t st_dut();
int16_t st_sequence();
int16_t st_mode();
// *cancelled becomes 1 when the operator ended the sequence in the list entry.
int16_t st_tests(int16_t* cancelled);
// *aborted becomes 1 when the run was aborted.
int16_t st_run(int16_t* aborted);
int16_t st_done();

// The reset before every test and at the end of a run: the instruments, then DutInit.
// -1 with the reason recorded.
int16_t reset_all();
// Sets every results byte of the chosen sequence to 0 (the sequence footer's hook).
void results_clear();
