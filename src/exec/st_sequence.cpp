// State work: the sequence, then the application prepares the DUT (setup_dut, DutInit
// with its init_dut) and reads its serial number (get_sn).
#include <cstring>
#include <string>

#include "config/config.h"
#include "dutlink/dut.h"
#include "exec/application.h"
#include "exec/exec_state.h"
#include "exec/states.h"
#include "logging/datalog.h"
#include "ui/menu.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

enum StatusField : int { kSequence = 2, kSerial = 5, kTestName = 7 };

// The chosen sequence's identity: status area and data log; its test names upper-cased
// in place and counted.
void take_sequence(SequenceDescriptor* seq) {
  ExecState& e = exec_state();
  e.cur_seq = seq;
  status_set(kSequence, seq->name);
  LogIdent& id = log_ident();
  std::string revision = seq->revision ? seq->revision : "";
  id.seq_rev = std::string(second_word(revision.data()));
  id.spec_type = seq->name;
  id.seq_file = seq->file;
  int16_t n = 0;
  for (TestRecord* t = seq->tests; t && t->name; ++t, ++n) str_upper(t->name);
  seq->test_count = n;
}

}  // namespace

int16_t st_sequence() {
  ExecState& e = exec_state();
  if (e.skip_seq_select == 1) {
    e.skip_seq_select = 0;
  } else {
    status_set(kTestName, "");
    int16_t choice = 0;
    const int count = e.cur_dut->sequence_count;
    if (count > 1) {
      {
        BreakProtect section;
        xfree(e.seq_menu);
        e.seq_menu = nullptr;
      }
      auto* names = static_cast<const char**>(xmalloc((kMaxSequences + 1) * sizeof(const char*)));
      if (!names) return -1;
      int n = 0;
      for (; n < count && n < kMaxSequences; ++n) names[n] = e.cur_dut->sequences[n]->name;
      names[n] = nullptr;
      e.seq_menu = names;
      title_set("PLEASE SELECT SEQUENCE TO EXECUTE", nullptr);
      choice = menu_select(e.seq_menu, 0);
      title_clear();
    }
    take_sequence(e.cur_dut->sequences[choice]);
  }
  trace_dut_fn("setup_dut()");
  if (e.setup_dut && e.setup_dut() == -1) return -1;
  if (DutInit() == -1) return -1;
  // Another unit's number is not known yet: the previous one must not stay on show.
  status_set(kSerial, "");
  trace_dut_fn("get_sn()");
  if (e.get_sn && e.get_sn() == -1) return -1;
  const LogText& serial = log_ident().serial;
  status_set(kSerial, serial ? serial->c_str() : "");
  return 0;
}
