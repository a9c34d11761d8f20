// DutInit's application hook: the DUT's own initialisation and its standard SRQ mask.
#include "dutlink/dut.h"
#include "logging/datalog.h"
#include "testlib/services.h"
#include "ui/errors.h"
#include "ui/screen.h"

namespace {

// Events passed over from now on.
const int16_t kIgnoredEvents[] = {401, 462, 659, 660, 661, 351, 352, -1};

}  // namespace

// The two statuses of each pair differ by 16, as 97 and 113 do. 0 means that the status has no
// message, and init_dut then carries on.
int16_t dut_status_error_number(int16_t status) {
  switch (status) {
    case 97:
    case 113:
      return 106;
    case 98:
    case 114:
      return 107;
    case 99:
    case 115:
      return 108;
    default:
      return 0;
  }
}

int16_t init_dut() {
  // This comes before the test for a B sequence, so such a run also begins with an empty ignore
  // list.
  if (DutIgnore(nullptr) == -1) return -1;
  const LogText& sequence = log_ident().spec_type;
  if (sequence && !sequence->empty() && (*sequence)[0] == 'B') return 0;

  title_set("Initializing Mainframe", "");
  DutSrqOK();
  if (DutWrite("init") == -1) {
    DutSrqNOK();
    return -1;
  }
  int16_t status = DutWait(nullptr, 300);
  DutSrqNOK();
  if (status == -1) return -1;
  title_body_clear();

  if (DutWrite("srqmask opcmpl:off,user:off,exwar:off,inwarn:off,idprobe:off,caldue:off") == -1)
    return -1;
  // The status of the init is judged only now, so the DUT has its mask even when an error is
  // reported.
  int16_t message = dut_status_error_number(status);
  if (message != 0) {
    set_error_number(message);
    return -1;
  }
  return DutIgnore(kIgnoredEvents);
}
