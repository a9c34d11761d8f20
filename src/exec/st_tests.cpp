// State work: the test list. Full mode runs every test, partial mode from a chosen first
// test, selected-tests mode the list the operator enters (F3 there ends the sequence).
#include <cstdio>
#include <cstring>

#include "exec/application.h"
#include "exec/exec_state.h"
#include "exec/list_entry.h"
#include "exec/run_progress.h"
#include "exec/runner_rules.h"
#include "exec/states.h"
#include "ui/errors.h"
#include "ui/menu.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

enum StatusField : int { kList = 6 };

// The menu of the sequence's test names, built anew; nullptr when memory ran out.
const char* const* test_name_menu() {
  ExecState& e = exec_state();
  const int count = e.cur_seq->test_count;
  {
    BreakProtect section;
    xfree(e.test_menu);
    e.test_menu = nullptr;
  }
  auto* names =
      static_cast<const char**>(xmalloc(static_cast<uint16_t>((count + 1) * sizeof(const char*))));
  if (!names) return nullptr;
  for (int i = 0; i < count; ++i) names[i] = e.cur_seq->tests[i].name;
  names[count] = nullptr;
  e.test_menu = names;
  return names;
}

// Keeps an owned copy of the list text for the next visit. -1 when memory ran out.
int16_t keep_list_text(const char* text) {
  ExecState& e = exec_state();
  BreakProtect section;
  xfree(e.list_text_saved);
  e.list_text_saved = static_cast<char*>(xmalloc(static_cast<uint16_t>(std::strlen(text) + 1)));
  if (!e.list_text_saved) return -1;
  std::strcpy(e.list_text_saved, text);
  return 0;
}

}  // namespace

int16_t st_tests(int16_t* cancelled) {
  *cancelled = 0;
  ExecState& e = exec_state();
  const int count = e.cur_seq->test_count;
  // A sequence without tests would make the full list "1-0", which names test 0.
  if (count < 1) {
    set_error_text("VELK ERROR-> SEQUENCE HAS NO TESTS");
    return -1;
  }
  char text[60];
  if (e.run_mode == 0) {
    mode_list_text(0, 1, count, text, sizeof text);
    status_set(kList, "FULL SEQUENCE");
  } else if (e.run_mode == 1) {
    const char* const* names = test_name_menu();
    if (!names) return -1;
    title_set("SELECT FIRST TEST IN SEQUENCE", nullptr);
    e.first_test = static_cast<int16_t>(menu_select(names, static_cast<int16_t>(e.first_test - 1)) + 1);
    title_clear();
    mode_list_text(1, e.first_test, count, text, sizeof text);
    status_set(kList, text);
  } else {
    const char* const* names = test_name_menu();
    if (!names) return -1;
    title_set("SPECIFY TEST(S) TO BE RUN", nullptr);
    const char* entered = list_entry(names, e.list_text_saved);
    title_clear();
    if (!entered) {
      *cancelled = 1;
      return 0;
    }
    std::snprintf(text, sizeof text, "%s", entered);
    if (keep_list_text(text) == -1) return -1;
    status_set(kList, text);
  }
  {
    BreakProtect section;
    test_list_release(e.test_list);
    e.test_list = e.cur_test = test_list_build(text, count);
  }
  // test_list_build has recorded the lack of memory; a list naming nothing is refused.
  if (!e.test_list) {
    if (text[0] == '\0') set_error_text("VELK ERROR-> EMPTY TEST LIST");
    return -1;
  }
  e.loops_left = e.loop_spec.count;
  run_list_begin();
  return 0;
}
