// The generators a step needs, set by the station when they are named (VELKSYNTH,
// VELKTMG) and said so on the screen ("Synthesizer set to 500.000 MHz 75.0 mV RMS");
// with none named, the operator is asked as the procedure words it. An instrument that
// fails is named with what happened above the procedure's own words, and the operator
// sets it by hand. Procedures call these at their prompt call sites only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instruments/instrument.h"
#include "ui/screen.h"

// The RF synthesizer at hz (<= 0: its frequency left) and volts_rms (<= 0: its amplitude
// left), output on. prompt: the procedure's words to the operator (null: none, the
// synthesizer then only set when named). -1 only from the prompt (F1 breaks in).
[[nodiscard]] int16_t synth_setup(LineList prompt, double hz, double volts_rms);
[[nodiscard]] int16_t synth_setup_line(const char* prompt, double hz, double volts_rms);
// The time-mark generator's markers every period_s seconds, output on.
[[nodiscard]] int16_t markers_setup(LineList prompt, double period_s);
[[nodiscard]] int16_t markers_setup_line(const char* prompt, double period_s);

// The line that says what was set: "Synthesizer set to 50.000 MHz 75.0 mV RMS",
// "Time-mark generator set to 1 us markers".
std::string synth_set_text(double hz, double volts_rms);
std::string markers_set_text(double period_s);

// The instrument's last error as body lines of at most 76 characters (at most three),
// cut at blanks where it can be.
std::vector<std::string> instrument_error_lines(instr::Role role);
