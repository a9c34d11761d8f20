// Checks the stored-waveform vectors: two curves stored in the DUT and shown against each
// other must lie within 0.2 divisions at center screen; the operator adjusts R183/R184.
#include <string>

#include "logging/datalog.h"
#include "procedures/display/display_lib.h"
#include "testlib/as_found.h"
#include "testlib/dut_format.h"
#include "testlib/procedure.h"
#include "testlib/services.h"
#include "testlib/test_entries.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// Stores two curves in the DUT, shows one against the other and lets the operator judge the
// separation of the traces. That judgement goes to the as-found log before anything is adjusted,
// then decides which answer the recalibration menu offers first. Declining keeps the judgement as
// the result; accepting leads to the trimmer instructions. Both ways write an as-left record and
// end with init_dut.
constexpr const char* kRevision = rev::crt_vector;
constexpr const char* kVerticalHead = "wfmpre nr.pt:400;input sto1;curve";
constexpr const char* kHorizontalHead = "wfmpre nr.pt:400;input sto2;curve";
// The pairs begin with a comma because they are appended straight after "curve" and after each
// other.
constexpr const char* kRising = ",-300,300";
constexpr const char* kFalling = ",300,-300";
constexpr const char* kShow = "display vector;trace1 desc:sto1vssto2";
// The operator's judgement in the as-found log (the data log records none).
constexpr const char* kSeparationRecord = "%c;1;%d;T/F; ; ; ; ;CRT VECTOR SEPARATION;";

const char* const kAdjustBody[] = {"Adjust R183 and R184 on A11 Main Processor Board",
                                   "for minimum trace separation", "",
                                   "NOTE! R184 has minimal effect on the display.", nullptr};

}  // namespace

int16_t crt_vector() {
  VELK_TRY(data_header(kRevision));
  VELK_TRY(title_set("Generating Vertical Curve", nullptr));
  // The vertical curve swaps its pair halfway while the horizontal one keeps a single pair for all
  // 500 copies. Point against point, the first half runs between (300,-300) and (-300,300), the
  // second between (300,300) and (-300,-300): two diagonals crossing at the center.
  const std::string vertical = crt_curve(kVerticalHead, 250, kRising, 250, kFalling);
  VELK_TRY(title_set("Transferring vertical curve to the DUT", nullptr));
  VELK_TRY(dut_writef("%s", vertical.c_str()));
  VELK_TRY(title_set("Generating Horizontal Curve", nullptr));
  const std::string horizontal = crt_curve(kHorizontalHead, 500, kFalling, 0, "");
  VELK_TRY(title_set("Transferring horizontal curve to the DUT", nullptr));
  VELK_TRY(dut_writef("%s", horizontal.c_str()));

  VELK_TRY(dut_writef("%s", kShow));
  VELK_TRY(title_set("Is the trace separation at center screen more",
                     "than 0.2 divs along the horizontal axis?"));
  // The question asks whether the separation is too large, so "Yes" means out of tolerance and the
  // preselected "No" means a pass.
  const bool in_tolerance = !menu_yes(false);
  as_foundf(kSeparationRecord, in_tolerance ? 'P' : 'F', in_tolerance ? 1 : 0);
  VELK_TRY(title_set(in_tolerance ? "Stored waveform vectors within tolerance"
                                  : "Stored waveform vectors out of tolerance.",
                     "Do you wish to recalibrate?"));
  // The default follows the judgement: "Yes" when out of tolerance, "No" when within it.
  if (!menu_yes(!in_tolerance)) {
    as_leftf(false, kSeparationRecord, in_tolerance ? 'P' : 'F', in_tolerance ? 1 : 0);
    VELK_TRY(init_dut());
    return in_tolerance ? 0 : test_failed();
  }
  VELK_TRY(title_set("Adjust CRT vectors", nullptr));
  VELK_TRY(wait_return(kAdjustBody));
  VELK_TRY(body_clear());
  as_leftf(true, kSeparationRecord, 'P', 1);
  VELK_TRY(init_dut());
  return 0;
}
