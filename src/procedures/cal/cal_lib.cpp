// Services shared by the internal calibrations and operator-judged tuning.
#include "procedures/cal/cal_lib.h"

#include <cstdlib>
#include <cstring>

#include "dutlink/dut.h"
#include "exec/menu.h"
#include "logging/datalog.h"
#include "testlib/procedure.h"
#include "ui/errors.h"

namespace {

const char* const kBrightAnswers[] = {"OK", "Extremely Dim", "Too Dim", "Too Bright",
                                      "Extremely Bright", nullptr};
constexpr double kBrightSteps[] = {0, 20, 10, -10, -20};
constexpr double kAutosetSteps[] = {0, 0.1, 0.05, -0.05, -0.1};

constexpr const char* kCounterFailed = "DUT Counter/Timer Failed";
constexpr int16_t kCounterEvents[] = {467, 468};
constexpr int16_t kCounterWaitSeconds = 5;
constexpr int16_t kUnexpectedResponse = 100;

constexpr double kScanHalfWindow = 0.05;
constexpr double kScanStep = 0.01;
// Levels are compared with a little room, so that the scan's sums of 0.01 do not lose the
// last step to rounding.
constexpr double kLevelSlack = 1e-9;

}  // namespace

const Judgement kBrightJudgement = {kBrightAnswers, kBrightSteps, false};
const Judgement kAutosetJudgement = {kBrightAnswers, kAutosetSteps, false};

int16_t tune_by_eye(const Judgement& j, double* value, const std::function<int16_t(double)>& show,
                    const std::function<int16_t(double)>& write) {
  for (;;) {
    VELK_TRY(show(*value));
    const int16_t answer = menu_select(j.answers, 0);
    *value += j.steps[answer];
    if (answer != 0 || j.write_after_ok) VELK_TRY(write(*value));
    if (answer == 0) return 0;
  }
}

std::string dut_model() {
  const LogText& model = log_ident().instrument;
  return model ? *model : std::string();
}

CalWindow autoset_window(const std::string& model) {
  return model == "58604" ? CalWindow{1.8, 2.1} : CalWindow{0.8, 2.1};
}

double firing_threshold(double period) {
  return 1 / (10.4 * period + 3.5e-6) / 1000;
}

std::optional<double> counter_total(const char* reply) {
  const char* colon = std::strchr(reply, ':');
  if (!colon) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(colon + 1, &end);
  if (end == colon + 1) return std::nullopt;
  return v;
}

int16_t firing_test(bool* fires) {
  DutSrqOK();
  if (DutWrite("srqmask opcmpl:on;ctreset") == -1) {
    DutSrqNOK();
    return -1;
  }
  int16_t event = -1;
  const int16_t status = DutWait(&event, kCounterWaitSeconds);
  DutSrqNOK();
  if (status == -1) return -1;
  if (status > 0 && event != kCounterEvents[0] && event != kCounterEvents[1]) {
    set_error_text(kCounterFailed);
    return -1;
  }
  if (DutWrite("srqmask opcmpl:off;ctresult?") == -1) return -1;
  char reply[kDutReplySize];
  if (DutRead(reply) == -1) return -1;
  const std::optional<double> total = counter_total(reply);
  if (!total) {
    set_error_number(kUnexpectedResponse);
    return -1;
  }
  *fires = *total > firing_threshold(5.0e-8);
  return 0;
}

int16_t unstable_scan(double mid, const std::function<int16_t(double, bool, bool*)>& probe,
                      std::optional<double>* moved) {
  moved->reset();
  const double top = mid + kScanHalfWindow;
  double level = mid - kScanHalfWindow;
  bool fired = false;
  while (level <= top + kLevelSlack) {
    VELK_TRY(probe(level, true, &fired));
    if (fired) break;
    level += kScanStep;
  }
  if (!fired) return 0;
  const double bottom = level;
  fired = false;
  level = top;
  while (level >= bottom - kLevelSlack) {
    VELK_TRY(probe(level, false, &fired));
    if (fired) break;
    level -= kScanStep;
  }
  *moved = (level + bottom) / 2;
  return 0;
}
