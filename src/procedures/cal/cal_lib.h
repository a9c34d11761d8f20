// Shared pieces of the internal calibrations and operator-judged tuning (autocal_bright,
// autoset_bright, grat_prep, trig_sens_main/delay, ...): the tuning loop driven by a
// table of answers and steps, the firing test of the trigger-sensitivity adjustment with
// its threshold, the unstable-trigger scan, and the DUT model name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/screen.h"

// The operator's judgement menus: the first answer is always "OK" and is the default.
struct Judgement {
  LineList answers;      // the menu items, ended by a null pointer
  const double* steps;   // the change of the tuned value per answer (steps[0] for "OK": 0)
  bool write_after_ok;   // the value is written after "OK" too
};

// The five answers of the brightness judgements and their steps.
extern const Judgement kBrightJudgement;   // constant 130: +20, +10, -10, -20
extern const Judgement kAutosetJudgement;  // constant 337: +0.1, +0.05, -0.05, -0.1

// The tuning loop: show() lets the DUT show the value's effect and asks the question
// (titles, an autocal or a detector run); the operator answers from the judgement's
// menu; the value moves by the answer's step and write() sends it, and unless the answer
// was "OK" the loop shows it again. Returns 0 with *value the final value, or -1 when
// show or write failed.
[[nodiscard]] int16_t tune_by_eye(const Judgement& j, double* value,
                                  const std::function<int16_t(double)>& show,
                                  const std::function<int16_t(double)>& write);

// The DUT model name of the run ("58604", "58605A", ...).
std::string dut_model();

// A constant's window, limits included.
struct CalWindow {
  double low;
  double high;
};
// The window of constant 337: 1.8 .. 2.1 on a 58604, 0.8 .. 2.1 on every other model.
CalWindow autoset_window(const std::string& model);

// The firing test's threshold for the expected period: the sweep rate
// 1 / (10.4 P + 3.5 us) over 1000.
double firing_threshold(double period);
// The counter's total in its reply: the number after the first ':'; nullopt when there is
// none.
std::optional<double> counter_total(const char* reply);

// The firing test: resets the counter with the operation-complete SRQ, waits up to 5 s
// for it, and reads "ctresult?". *fires is true when the total exceeds the threshold. -1
// with "DUT Counter/Timer Failed" when another event than 467/468 arrived, with
// "DUT Counter/Timer Failed" when the reply holds no number, or with the DUT I/O error.
[[nodiscard]] int16_t firing_test(bool* fires);

// The unstable-trigger scan about mid (+/- 0.05 V in 0.01 V steps): upward from
// mid - 0.05 to mid + 0.05, the first firing level b; if one fired, downward from
// mid + 0.05 to b, the first firing level; the new mid is the middle of the two. probe
// sends a level and answers whether the trigger fired there (up: the upward scan). -1
// when a probe failed; 0 with *moved empty when no level fired (stable), else the new
// mid.
[[nodiscard]] int16_t unstable_scan(double mid,
                                    const std::function<int16_t(double level, bool up, bool* fires)>& probe,
                                    std::optional<double>* moved);

// The trigger-sensitivity calibration of one trigger, shared by trig_sens_main and
// trig_sens_delay.
struct TrigSens {
  const char* revision;
  int constants[3];          // the sensitivity constants for high, medium and low
  const int* setup;          // indexes into the set-up command table, ended by -1
  const char* trigger;       // "MAIN" or "1DELAY" (in "tr%s ..." commands)
};
[[nodiscard]] int16_t trig_sens(const TrigSens& t);

// The window of a sensitivity constant: 50/53 1700 .. 2400, 51/54 1250 .. 1900, 52/55
// 750 .. 1500.
CalWindow sensitivity_window(int constant);
// The raising loop of the adjustment stops when the trigger no longer fires, or, with
// the trigger still firing, one step past its window's high limit (the test then fails
// as out of spec, with that value in the record). Before the first raise the trigger
// must fire at the starting constant: one that does not fails the same way, with the
// starting constant in the record.
bool raising_stops(bool fires, int value, const CalWindow& window);
