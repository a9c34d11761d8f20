// Measures the probe skew adjustment range: the time between the rising edge at 100 %
// and at 0 % skew, read from the cursors, against the AUDIT limits of its spec number.
#include <cstdio>

#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "logging/limits.h"
#include "procedures/sweep/sweep_lib.h"
#include "testlib/dut_format.h"
#include "testlib/eng_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

constexpr const char* kRevision = rev::probe_skew_adj_rng;
constexpr const char* kName = "PROBE SKEW ADJUSTMENT RANGE";
constexpr const char* kInternalError = "TEST TERMINATED DUE TO TEST INTERNAL ERROR";
const char* const kSetupScreen[] = {"Adjust MAIN intensity if necessary.", "",
                                    "Adjust left Signal Standardizer Position and Amplitude for",
                                    "a 6 div waveform centered on screen.", nullptr};
const char* const kEdgeToCenter[] = {"Adjust DUT HORIZONTAL POSITION to place rising edge on",
                                     "the intersection of the center vertical and center",
                                     "horizontal graticule lines.", nullptr};
const char* const kLeftCursor[] = {"Adjust DUT left knob to position left cursor",
                                   "on midpoint of rising edge.", nullptr};
const char* const kRightCursor[] = {"Adjust DUT right knob to position right cursor",
                                    "on midpoint of rising edge.", nullptr};
// The reply is scanned into a double, so the %lf in the format below must stay matched to the type
// of range.
constexpr const char* kDeltaQuery = "hdelta?coord";
constexpr const char* kDeltaReply = "HDELTA COORD:%lf";
// The fields are verdict, step number, measured range, low limit, high limit and name. Times are
// in seconds, so 10 ns prints as 1.000000e-08.
constexpr const char* kStepRecord = "%c;%d;%le;s;%e;s;%e;s;%s;";

}  // namespace

// The left cursor marks the edge at 100 % skew and the right cursor marks it at 0 %, so the cursor
// delta is the range. An error at a step before the record ends the test with nothing logged.
int16_t probe_skew_adj_rng() {
  VELK_TRY(data_header(kRevision));

  // The limits are looked up before the first setup command, so a missing key or spec number ends
  // the test before the unit is touched.
  VELK_TRY(title_set(kName, "Loading specifications....."));
  char spec[1][kSpecSlot];
  VELK_TRY(num_list("probe_skew_adj_rng", spec, 1));
  float low = 0, high = 0;
  const LogText& instrument = log_ident().instrument;
  VELK_TRY(eis_limits(instrument ? instrument->c_str() : "", spec[0], "AUDIT", low, high));

  VELK_TRY(title_set(kName, "Setup Step"));
  VELK_TRY(DutWrite("trace1 desc:l;tbmain time:5e-9,mag:off,position:-2"));
  VELK_TRY(wait_return(kSetupScreen));
  VELK_TRY(DutWrite("tbmain mag:on;abstouch 4,16;abstouch 1,10"));
  VELK_TRY(wait_return_line("Adjust DUT right knob to set Skew = 100%"));
  VELK_TRY(DutWrite("abstouch 4,16;abstouch 2,17"));
  // The edge is centered once the skew stands at 100 %. From here the horizontal position must
  // stay put until both cursors are set, or its movement would add to the delta.
  VELK_TRY(wait_return(kEdgeToCenter));
  VELK_TRY(DutWrite("CURSOR horizontal;H1ABS div:-0.5;abstouch 1,17"));
  VELK_TRY(wait_return(kLeftCursor));

  VELK_TRY(title_set(kName, "Check Step"));
  VELK_TRY(DutWrite("abstouch 4,16;abstouch 1,10"));
  VELK_TRY(wait_return_line("Adjust DUT right knob to set Skew = 0%"));
  VELK_TRY(DutWrite("abstouch 4,16;abstouch 1,17"));
  VELK_TRY(wait_return(kRightCursor));
  double range = 0;
  VELK_TRY(dut_query(kInternalError, kDeltaQuery, kDeltaReply, &range));

  // A range equal to a limit passes. With limits of 8 ns and 12 ns, 10 ns gives P and 12.5 ns
  // gives F.
  const char verdict = low <= range && range <= high ? 'P' : 'F';
  char title[60];
  std::snprintf(title, sizeof title, verdict == 'P' ? "PASSED %s" : "FAILED %s", kName);
  char meas[30], lo[30], hi[30];
  // Values show four significant digits: 10e-9 becomes 10.00ns and 8e-9 becomes 8.000ns.
  std::snprintf(meas, sizeof meas, "meas=%ss,", eng_format(range, 4));
  std::snprintf(lo, sizeof lo, " lospec=%ss,", eng_format(low, 4));
  std::snprintf(hi, sizeof hi, " hispec=%ss", eng_format(high, 4));
  char limits[100];
  std::snprintf(limits, sizeof limits, "%s%s%s", meas, lo, hi);
  VELK_TRY(title_set(title, limits));
  // The result stays on the screen until Return; only then is the record written, ahead of the
  // error that a failed verdict raises.
  VELK_TRY(wait_return_line(""));
  char record[120];
  std::snprintf(record, sizeof record, kStepRecord, verdict, 0, range, static_cast<double>(low),
                static_cast<double>(high), kName);
  VELK_TRY(Logd(record));
  return verdict == 'F' ? test_failed() : 0;
}
