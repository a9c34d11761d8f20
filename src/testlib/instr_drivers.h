// The earlier build's manual instrument drivers: a test sends the digital multimeter (Dm),
// the digital counter (Dc) or the sine-wave generator (Sg) short command strings
// ("TERM 50;COUP AC"), and each driver carries a command out by telling the operator what
// to set on the instrument or by asking for its reading. Only velktest-early links them.
// With the instrument named, each driver carries its words out on it (instruments/
// instrument.h): Dm on the DMM (VELKDMM: DCV, SEND, RESET), Dc on the counter
// (VELKCOUNTER: AVE, COUP, LEVEL, TERM, SEND, RESET), Sg on the time-mark/sine-wave
// generator (VELKTMG: FREQ, VPP, OUT, RESET), and asks the operator only when the
// instrument fails, its error shown above the question. Unnamed, they ask as always.
#pragma once

#include <cstdint>

// Each runs the command text through the interpreter with its table; *value is set to 0
// first and receives the reading of a SEND. 0 when every command succeeded, else -1 with
// the current error set (51 unknown command word, 52 bad or missing argument, 74
// generator frequency out of range, 10 no memory for the text).
[[nodiscard]] int16_t Dm(const char* commands, double* value);
[[nodiscard]] int16_t Dc(const char* commands, double* value);
[[nodiscard]] int16_t Sg(const char* commands, double* value);

// Sends RESET to Dc, Dm and Sg in this order; returns 0. The earlier build's application
// hook that resets the instruments before every test and once at start-up.
int16_t init_instr_drivers();
