// Checks and adjusts the calibration voltage reference against the operator's DMM: full
// scale (offset R330, gain R333), DAC linearity at mid scale, the attenuators and the
// buffer offset.
#include <algorithm>
#include <cstdio>

#include "logging/datalog.h"
#include "procedures/dmm/dmm_adjust_lib.h"
#include "testlib/as_found.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/menu.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::cal_voltage_ref;
constexpr const char* kTitle = "CAL VOLTAGE REFERENCE TEST";

constexpr const char* kAttnGnd = "setcvr attn/gnd:%d";
constexpr const char* kDac = "setcvr dac:%d";
constexpr const char* kEnterReading = "Please enter DMM reading";
constexpr const char* kMeasLine = "meas=%s%s, lospec=%s%s, hispec=%s%s";
// The record as "%c;%d;%%1.%df;%s;%%1.%df;%s;%%1.%df;%s;%s;;" builds it in two passes,
// written in one here so that a '%' in a unit or description stays a plain character.
constexpr const char* kStepRecord = "%c;%d;%1.*f;%s;%1.*f;%s;%1.*f;%s;%s;;";
constexpr const char* kInfoOnly = "INFO ONLY - ";
constexpr const char* kMenuRepeatAdvance[] = {"Repeat", "Advance", nullptr};
constexpr const char* kMenuAdjustAdvance[] = {"Perform Adjustment", "Advance", nullptr};

constexpr const char* kFullScaleTitle = "(+/-) %s ADJUST SUBTEST";
constexpr const char* kFullScale = "FULL SCALE";
constexpr const char* kPointName = "(%c) %s";
constexpr const char* kCheckLine = "%s CHECK";
constexpr const char* kCalibrationLine = "%s CALIBRATION";
constexpr const char* kAdjustLine = "Adjust CVR %s on A13 Scope Logic Board until";
constexpr const char* kAdjustWindow = "     %1.4fV <=  DMM readout  <= %1.4fV";

// One end of the DAC's range. The check limits decide the verdict, the narrower adjust limits are
// only shown as the target for the trimmer, and step is the number written to the record.
struct FullScalePoint {
  char sign;
  int dac;
  double check_low, check_high;
  const char* trimmer;
  double adjust_low, adjust_high;
  int step;
};
// The minus end comes first, so the offset is set before the gain. The plus limits centre on
// 9.9951 V and not on 10 V, which is short by about one DAC step of 4.9 mV.
constexpr FullScalePoint kFullScalePoints[] = {
    {'-', 0, -10.005, -9.995, "OFFSET R330", -10.0005, -9.9995, 0},
    {'+', 4095, 9.9901, 10.0001, "GAIN R333", 9.9946, 9.9956, 10},
};

// In volts. A smaller span ends the test, which also keeps the divisions by the span and the LSB
// in the later subtests away from zero.
constexpr double kMinSpan = 5.0;
constexpr const char* kSpanOutOfRange = "DMM READOUT INPUT VALUES ARE OUT OF RANGE";
// How far a DMM's reading may lie from what a point expects before the operator is asked
// to confirm it (a lead on the wrong output, a range left wrong): a typed reading is
// never questioned.
constexpr double kFarFromFullScale = 0.5;
constexpr double kFarFromLinear = 0.1;
constexpr double kFarFromZero = 0.1;

constexpr const char* kLinearityTitle = "DAC LINEARITY SUBTEST";
constexpr const char* kDacSetting = "DAC SETTING:";
constexpr const char* kLinearityLine = "%s%d STEP";
constexpr const char* kLinearityDescription = "%s %s%d";
struct LinearityStep {
  int dac;
  int step;
};
// 2048 has to stay ahead of 2047, because the window for 2047 is narrowed by the reading taken at
// 2048. Between these two neighbouring codes all twelve bits change.
constexpr LinearityStep kLinearitySteps[] = {{2048, 400}, {2047, 410}};

constexpr const char* kAttenuatorTitle = "ATTENUATOR ACCURACY SUBTEST";
constexpr const char* kAttenuationText = "/%d ATTENUATION";
constexpr const char* kStepLine = "%s STEP";
// In percent of the nominal attenuated span, not in volts.
constexpr double kAttenuatorLimit = 0.05;
struct AttenuatorStep {
  int attenuation;
  // Two settings of the same attn/gnd command, sent in this order before the readings.
  int first, second;
  int step;
};
constexpr AttenuatorStep kAttenuatorSteps[] = {
    {2, 1, 3, 600}, {4, 2, 3, 610}, {10, 0, 4, 620}, {100, 0, 5, 630}};

constexpr const char* kSubtestTitle = "%s SUBTEST";
constexpr const char* kBufferOffset = "BUFFER OFFSET";
constexpr double kBufferLimit = 0.001;

// The test's record, filled by the subtests in order.
struct CvrRecord {
  // full_scale_subtest() stores the two accepted end readings here in volts, and span_subtest()
  // derives the other two fields from them. The linearity and attenuator subtests only read the
  // record.
  float minus = 0;
  float plus = 0;
  float span = 0;
  // Volts per DAC code. Ends of -10 V and 9.9951 V give a span of 19.9951 V, and divided by the
  // 4095 steps between 4096 codes that is about 0.004883 V.
  float lsb = 0;
};

// One reported measurement.
struct Report {
  const char* caption;
  double value, low, high;
  // Number of decimals, used alike for the value and both limits, on the screen and in the record.
  int precision;
  const char* unit;
  int step;
  const char* description;
  // False where the subtest has a menu of its own or offers no repeat; the measurement is then
  // logged without a question.
  bool ask_repeat;
};

// Shows, optionally asks Repeat / Advance and logs one measurement. *repeat is set when
// the operator chose Repeat (nothing is logged then).
[[nodiscard]] int16_t report_step(const Report& r, char verdict, bool* repeat) {
  char line1[80], line2[120], value[32], low[32], high[32];
  std::snprintf(line1, sizeof line1, "%s%s", verdict == 'P' ? "PASSED " : "FAILED ", r.caption);
  std::snprintf(value, sizeof value, "%1.*f", r.precision, r.value);
  std::snprintf(low, sizeof low, "%1.*f", r.precision, r.low);
  std::snprintf(high, sizeof high, "%1.*f", r.precision, r.high);
  std::snprintf(line2, sizeof line2, kMeasLine, value, r.unit, low, r.unit, high, r.unit);
  VELK_TRY(title_set(line1, line2));
  *repeat = false;
  // The default follows the verdict: Advance after a pass, Repeat after a failure.
  if (r.ask_repeat) {
    *repeat = menu_select(kMenuRepeatAdvance, verdict == 'P' ? 1 : 0) == 0;
    if (*repeat) return 0;
  }
  char record[700];
  // Each "%1.*f" takes two arguments, the int precision and then the double, so the two have to
  // stay paired and in this order.
  std::snprintf(record, sizeof record, kStepRecord, verdict, r.step, r.precision, r.value, r.unit,
                r.precision, r.low, r.unit, r.precision, r.high, r.unit, r.description);
  return Logd(record);
}

// Sends a DAC code; a refused code or a failed write is the subtest's E.
[[nodiscard]] int16_t set_dac(int code, char* verdict) {
  // The 1 tells the subtest to leave at once. It then returns 0 with 'E' as its result, replacing
  // any P or F gathered so far, and cal_voltage_ref() ends the test with test_internal_error().
  if (cvr_set_dac(kDac, code) == -1) {
    *verdict = 'E';
    return 1;
  }
  return 0;
}

// Measures each end of the range until the operator advances. Choosing the adjustment shows the
// trimmer and its target and then goes round again, so a new reading follows each turn of the
// trimmer. Each reading is logged, but only the one advanced from is stored in rec and can set the
// result to F.
[[nodiscard]] int16_t full_scale_subtest(CvrRecord& rec, char* result) {
  char title[60];
  std::snprintf(title, sizeof title, kFullScaleTitle, kFullScale);
  *result = 'P';
  VELK_TRY(dut_writef(kAttnGnd, 0));
  VELK_TRY(dut_writef(kAttnGnd, 3));
  for (const FullScalePoint& p : kFullScalePoints) {
    char name[40], check[60], description[80];
    std::snprintf(name, sizeof name, kPointName, p.sign, kFullScale);
    std::snprintf(check, sizeof check, kCheckLine, name);
    std::snprintf(description, sizeof description, "%s%s", kInfoOnly, name);
    for (;;) {
      VELK_TRY(title_set(title, check));
      if (set_dac(p.dac, result)) return 0;
      double reading = 0;
      // The expected value is the middle of the check limits: -10 V for the minus end and 9.9951 V
      // for the plus end. A DMM reading more than 0.5 V from it has to be confirmed.
      VELK_TRY(dmm_reading_near(kEnterReading, (p.check_low + p.check_high) / 2,
                                kFarFromFullScale, &reading));
      const char v = window_verdict(reading, p.check_low, p.check_high);
      char record[200];
      std::snprintf(record, sizeof record, kStepRecord, v, p.step, 4, reading, "V", 4,
                    p.check_low, "V", 4, p.check_high, "V", description);
      // Called before the menu so that the reading taken ahead of any adjustment is the one
      // offered as as-found. Its answer is kept because as_left() below needs to know whether an
      // adjustment came in between.
      const bool first = as_found(record);
      bool repeat = false;
      VELK_TRY(report_step(
          {check, reading, p.check_low, p.check_high, 4, "V", p.step, description, false}, v,
          &repeat));
      if (menu_select(kMenuAdjustAdvance, v == 'P' ? 1 : 0) == 1) {
        as_left(record, !first);
        // Set only on Advance, so a failure that is then adjusted away does not count. A failure
        // at the minus end stays in the result even if the plus end passes.
        if (v == 'F') *result = 'F';
        (p.sign == '-' ? rec.minus : rec.plus) = static_cast<float>(reading);
        break;
      }
      char calibration[60], adjust[80], window[80];
      std::snprintf(calibration, sizeof calibration, kCalibrationLine, name);
      VELK_TRY(title_set(title, calibration));
      if (set_dac(p.dac, result)) return 0;
      std::snprintf(adjust, sizeof adjust, kAdjustLine, p.trimmer);
      std::snprintf(window, sizeof window, kAdjustWindow, p.adjust_low, p.adjust_high);
      // The lines point into the buffers of this pass, which last until wait_return() is done with
      // them.
      const char* body[] = {adjust, "", window, nullptr};
      VELK_TRY(wait_return(body));
    }
  }
  return 0;
}

// Needs both end readings from full_scale_subtest(), which may have failed their limits without
// stopping the test. Swapped leads, with 10 V at the minus end and -9.995 V at the plus end, give
// -19.995 V and so end in 'E' here.
[[nodiscard]] int16_t span_subtest(CvrRecord& rec, char* result) {
  rec.span = rec.plus - rec.minus;
  if (rec.span < kMinSpan) {
    VELK_TRY(title_set(kSpanOutOfRange, nullptr));
    VELK_TRY(wait_return_line(""));
    *result = 'E';
    return 0;
  }
  rec.lsb = rec.span / 4095;
  *result = 'P';
  return 0;
}

// Checks the two middle codes against a straight line through the measured ends, so errors of
// offset and gain at the ends do not count as non-linearity.
[[nodiscard]] int16_t linearity_subtest(const CvrRecord& rec, char* result) {
  *result = 'P';
  double r2048 = 0;
  for (const LinearityStep& s : kLinearitySteps) {
    char line2[40], description[60];
    std::snprintf(line2, sizeof line2, kLinearityLine, kDacSetting, s.dac);
    std::snprintf(description, sizeof description, kLinearityDescription, kInfoOnly, kDacSetting,
                  s.dac);
    for (bool repeat = true; repeat;) {
      VELK_TRY(title_set(kLinearityTitle, line2));
      if (set_dac(s.dac, result)) return 0;
      const double expected = rec.minus + static_cast<double>(rec.lsb) * s.dac;
      double reading = 0;
      VELK_TRY(dmm_reading_near(kEnterReading, expected, kFarFromLinear, &reading));
      // Overwritten on a repeat, so the 2047 step works with the last reading at 2048. The window
      // for 2048 itself does not use it.
      if (s.dac == 2048) r2048 = reading;
      const Window w = linearity_window(s.dac, rec.minus, rec.lsb, r2048);
      const char v = window_verdict(reading, w.low, w.high);
      const double lsb = rec.lsb;
      // The verdict was reached in volts; only the report is in LSB, as distances from the
      // expected value. For 2048 the limits become -1.000 and 1.000, and a reading 2.44 mV too
      // high shows as about 0.500.
      VELK_TRY(report_step({line2, (reading - expected) / lsb, (w.low - expected) / lsb,
                            (w.high - expected) / lsb, 3, "LSB", s.step, description, true},
                           v, &repeat));
      // A reading the operator chose to repeat is dropped, so only the accepted one can fail the
      // subtest.
      if (!repeat && v == 'F') *result = 'F';
    }
  }
  return 0;
}

// Compares the swing between DAC codes 4095 and 0 behind each attenuator with the unattenuated
// span measured earlier. It uses plain dmm_reading(), so no reading is questioned for being far
// off.
[[nodiscard]] int16_t attenuator_subtest(const CvrRecord& rec, char* result) {
  *result = 'P';
  for (const AttenuatorStep& s : kAttenuatorSteps) {
    char text[40], line2[60], description[60];
    std::snprintf(text, sizeof text, kAttenuationText, s.attenuation);
    std::snprintf(line2, sizeof line2, kStepLine, text);
    std::snprintf(description, sizeof description, "%s%s", kInfoOnly, text);
    for (bool repeat = true; repeat;) {
      VELK_TRY(title_set(kAttenuatorTitle, line2));
      // Both settings are sent again on a repeat, so each attempt starts from the same sequence.
      VELK_TRY(dut_writef(kAttnGnd, s.first));
      VELK_TRY(dut_writef(kAttnGnd, s.second));
      double hi = 0, lo = 0;
      if (set_dac(4095, result)) return 0;
      VELK_TRY(dmm_reading(kEnterReading, &hi));
      if (set_dac(0, result)) return 0;
      VELK_TRY(dmm_reading(kEnterReading, &lo));
      const double error = attenuator_error(hi, lo, rec.span, s.attenuation);
      const char v = window_verdict(error, -kAttenuatorLimit, kAttenuatorLimit);
      VELK_TRY(report_step(
          {line2, error, -kAttenuatorLimit, kAttenuatorLimit, 3, "%", s.step, description, true}, v,
          &repeat));
      if (!repeat && v == 'F') *result = 'F';
    }
  }
  return 0;
}

// Measures the output at mid scale once, against 1 mV either side of zero. There is no repeat, and
// the closing wait keeps the result on the screen until Return.
[[nodiscard]] int16_t buffer_offset_subtest(char* result) {
  char title[40], description[60];
  std::snprintf(title, sizeof title, kSubtestTitle, kBufferOffset);
  std::snprintf(description, sizeof description, "%s%s", kInfoOnly, kBufferOffset);
  VELK_TRY(dut_writef(kAttnGnd, 2));
  VELK_TRY(dut_writef(kAttnGnd, 5));
  if (set_dac(2048, result)) return 0;
  VELK_TRY(title_set(title, nullptr));
  double reading = 0;
  VELK_TRY(dmm_reading_near(kEnterReading, 0.0, kFarFromZero, &reading));
  *result = window_verdict(reading, -kBufferLimit, kBufferLimit);
  bool repeat = false;
  VELK_TRY(
      report_step({title, reading, -kBufferLimit, kBufferLimit, 5, "V", 800, description, false},
                  *result, &repeat));
  return wait_return_line("");
}

}  // namespace

// For 2047 the reading at 2048 caps the top and sets a floor 2 LSB below it, both held inside the
// plain window. With expected 0 and an LSB of 1, r2048 = 1 leaves -1 to 1, and 1.5 gives -0.5 to
// 1. At 4 the floor of 2 would lie above the top, so low is set to high and the window shrinks to
// the single point 1.
Window linearity_window(int n, double minus, double lsb, double r2048) {
  const double expected = minus + lsb * n;
  Window w{expected - lsb, expected + lsb};
  if (n != 2047) return w;
  const double high = std::clamp(r2048, w.low, w.high);
  const double low = expected + lsb < r2048 - 2 * lsb ? high : std::max(w.low, r2048 - 2 * lsb);
  return {low, high};
}

// Taking the difference of the readings cancels an offset common to both. A span of 20 V behind
// /10 should give 2 V, so a difference of 2.001 V is an error of 0.05 percent. Neither span nor
// attenuation may be zero.
double attenuator_error(double hi, double lo, double span, int attenuation) {
  const double nominal = span / attenuation;
  return ((hi - lo) - nominal) / nominal * 100;
}

// Runs the subtests in a fixed order on one record. An F is remembered and the remaining subtests
// still run, while any result other than P or F ends the test at once.
int16_t cal_voltage_ref() {
  char verdict = 'P';
  VELK_TRY(data_header(kRevision));
  VELK_TRY(dut_writef(kAttnGnd, 7));

  CvrRecord rec;
  using Subtest = int16_t (*)(CvrRecord&, char*);
  // The order matters: the span needs both full-scale readings, and the linearity and attenuator
  // subtests need the span or LSB. The lambdas capture nothing and so convert to the common
  // function pointer type.
  const Subtest subtests[] = {
      full_scale_subtest,
      span_subtest,
      [](CvrRecord& r, char* out) { return linearity_subtest(r, out); },
      [](CvrRecord& r, char* out) { return attenuator_subtest(r, out); },
      [](CvrRecord&, char* out) { return buffer_offset_subtest(out); },
  };
  for (Subtest subtest : subtests) {
    // Starts as 'E' so that a subtest returning without a verdict counts as an internal error and
    // not as a pass.
    char result = 'E';
    VELK_TRY(subtest(rec, &result));
    if (result == 'F') {
      verdict = 'F';
    } else if (result != 'P') {
      return test_internal_error();
    }
  }

  if (verdict == 'F') return test_failed();
  VELK_TRY(title_set(kTitle, "PASSED"));
  VELK_TRY(wait_return_line(""));
  return 0;
}
