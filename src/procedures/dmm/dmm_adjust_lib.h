// Shared pieces of the operator-adjustment procedures (cal_voltage_ref, acvs_gain,
// frnt_pnl_cal, a_d_gain_offset): the reference DAC write, the DMM prompt, the yes/no
// question, and the pure limits and verdicts of each procedure, testable without a DUT.
#pragma once

#include <cstdint>

#include "ui/screen.h"

// Sends reference DAC code with format ("setcvr dac:%d" or "setcvr dac: %d"). A code
// outside 0..4095 is never sent: -1 with "TEST INTERNAL ERROR TERMINATED TESTING"; -1
// with the DUT I/O error when the write fails.
[[nodiscard]] int16_t cvr_set_dac(const char* format, int code);
// Asks for the DMM's reading: on the prompt line with the one body line
// (dmm_reading.cpp), or in the earlier build through the multimeter driver, Dm "SEND 5"
// (dmm_reading_early.cpp, which velktest-early links in its place). Cannot fail but by F1.
// With a DMM named (VELKDMM) the main build reads it instead, after a half-second
// settle, and shows "DMM reading: %.6f V" with its identity: Return uses it, F7 types
// one. A DMM that fails (no answer, lost, not a number) is named with what happened
// above the typed entry, which is then offered.
[[nodiscard]] int16_t dmm_reading(const char* line, double* value);
// As dmm_reading, with what the step expects: a DMM reading farther than tolerance from
// expected is used only when the operator confirms it (Return again; F7 types one). The
// earlier build's driver reads a named DMM without this check (its Dm "SEND" takes what
// the instrument answers, as it takes what the operator types).
[[nodiscard]] int16_t dmm_reading_near(const char* line, double expected, double tolerance,
                                       double* value);
// A "Yes" / "No" menu; true for "Yes".
bool ask_yes_no(bool default_yes);

// 'P' when low <= value <= high, else 'F'.
char window_verdict(double value, double low, double high);

struct Window {
  double low;
  double high;
};
// The reference's linearity window for DAC code n: expected +/- 1 LSB from minus; for
// 2047 narrowed by the 2048 reading r2048 (the 2047 reading must not lie above it nor
// more than 2 LSB below it).
Window linearity_window(int n, double minus, double lsb, double r2048);
// The attenuator's error in percent for DMM readings hi (DAC 4095) and lo (DAC 0).
double attenuator_error(double hi, double lo, double span, int attenuation);

// The ACVS gain error for readings a (no delay) and b (500 ns).
double acvs_gain_error(double a, double b);
// The adjustment instruction for an ACVS gain error (body lines).
LineList acvs_adjust_lines(double error);

// The calibrator output's error in percent of nominal.
double calibrator_error(double amplitude, double nominal);
// 'P' for an error within +/- 0.4 % (limits included).
char calibrator_verdict(double error);

// The A/D check shown on screen: both within +/- 2 counts.
bool atod_check_passes(int gain, int offset);
// The logged verdict of a GAIN or OFFSET value: F below -3 or above 3.
char atod_log_verdict(int value);
// GAIN and OFFSET from the three A/D results.
int atod_gain(int a0, int a1);
int atod_offset(int a2);
