// The hook the executive calls once a sequence has been chosen.
#include "config/config.h"
#include "testlib/services.h"

int16_t setup_dut() {
  set_run_menu(0);
  return 0;
}
