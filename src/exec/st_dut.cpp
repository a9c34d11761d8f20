// State work: the DUT model. With several models the operator picks one from a menu of
// their names; the chosen model names the run in the status area and the data log.
#include "exec/application.h"
#include "exec/exec_state.h"
#include "exec/states.h"
#include "logging/datalog.h"
#include "ui/errors.h"
#include "ui/menu.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

enum StatusField : int { kDutName = 1, kSequence = 2, kLooping = 3, kSerial = 5, kList = 6,
                         kTestName = 7 };

}  // namespace

int16_t st_dut() {
  ExecState& e = exec_state();
  if (e.skip_dut_select == 1) {
    e.skip_dut_select = 0;
    return 0;
  }
  for (int field : {kSequence, kTestName, kDutName, kSerial, kList}) status_set(field, "");
  status_clear(kLooping);
  LogIdent& id = log_ident();
  id.spec_type.reset();
  id.seq_file.reset();
  id.serial.reset();

  if (e.dut_count < 1) {
    set_error_text("VELK ERROR-> NO DUT MODELS IN THE TABLE");
    return -1;
  }
  int16_t choice = 0;
  if (e.dut_count > 1) {
    if (!e.dut_menu) {
      auto* names = static_cast<const char**>(
          xmalloc(static_cast<uint16_t>((e.dut_count + 1) * sizeof(const char*))));
      if (!names) return -1;
      for (int i = 0; i < e.dut_count; ++i) names[i] = e.model_table[i].name;
      names[e.dut_count] = nullptr;
      e.dut_menu = names;
    }
    title_set("PLEASE SELECT DEVICE UNDER TEST (DUT)", nullptr);
    choice = menu_select(e.dut_menu, 0);
    title_clear();
  }
  e.cur_dut = &e.model_table[choice];
  id.instrument = e.cur_dut->name;
  status_set(kDutName, e.cur_dut->name);
  return 0;
}
