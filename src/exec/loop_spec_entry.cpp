// The run-mode menu with its looping specification, the looping-specification entry
// screen and the LOOPING status field.
#include "exec/loop_spec_entry.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "exec/exec_state.h"
#include "ui/menu.h"
#include "ui/prompt_editor.h"
#include "ui/screen.h"

// Shows the looping choices, reads a specification key by key and turns it into a LoopSpec, and
// mirrors the current one in the status area. menu_select_spec drives the first part: its menu
// answer ends with return or a star, and only the star leads on to loop_spec_entry and then
// loop_spec_parse. The fail policy from the shared ExecState picks the default action throughout.
void loop_spec_entry(char* buffer, size_t size) {
  int16_t policy = exec_state().fail_policy;
  char abort_line[] = "    X      Abort loop";
  char continue_line[] = "    C      Continue (ignore result)";
  char ask_line[] = "    ?      Ask operator what to do";
  if (policy == 2) abort_line[0] = '*';
  if (policy == 1) continue_line[0] = '*';
  if (policy == 0) ask_line[0] = '*';
  const char* const lines[] = {"LOOP COUNT:",
                               "    <integer>  (default = infinite)",
                               "",
                               "ACTION:",
                               abort_line,
                               continue_line,
                               ask_line,
                               "",
                               "TEST RESULT:",
                               "    P      Perform ACTION if test passes",
                               "*   F      Perform ACTION if test fails",
                               nullptr};
  title_set("\"*\" INDICATES DEFAULT VALUES", nullptr);
  body_show(lines);
  prompt_show("ENTER LOOPING SPECIFICATIONS:");
  // The new key and the terminator must both fit: with 35 bytes, a key is taken while at most 33
  // characters are there, giving 34 at most.
  const std::string entry = prompt_edit([size](const std::string& text, int key) {
    return loop_spec_key_ok(text.c_str(), static_cast<int>(text.size()), key) &&
           text.size() + 1 < size;
  });
  std::snprintf(buffer, size, "%s", entry.c_str());
  title_clear();
}

void looping_status_show() {
  const ExecState& e = exec_state();
  std::string text = looping_status_text(e.loop_spec, e.fail_policy);
  if (text.empty()) {
    status_clear(3);
  } else {
    status_set(3, text.c_str());
  }
}

int16_t menu_select_spec(LineList items, int16_t def, LoopSpec* spec) {
  // The menu numbers items from 1, while def and the answer count from 0.
  TestNode mark{static_cast<int16_t>(def + 1), nullptr};
  menu_set(items, &mark);
  menu_show_page();
  prompt_show("ENTER SELECTION NUMBER:");
  int end_key = 0;
  const int16_t answer = menu_answer(def, "\n*", false, &end_key);
  menu_reset();
  // spec is changed only on this path; an empty entry still sets it, to an endless loop with the
  // policy's action on failure.
  if (end_key == '*') {
    char text[35] = {};
    loop_spec_entry(text, sizeof text);
    loop_spec_parse(text, spec, exec_state().fail_policy);
  }
  title_body_clear();
  prompt_clear();
  return answer;
}
