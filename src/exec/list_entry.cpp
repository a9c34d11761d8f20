// Entry of a list of menu items ("1,4-6,8-"), checked as typed, with the saved list file
// on F5 and F7 and the end of the sequence on F3.
#include <cstdio>
#include <cstring>

#include "exec/exec_state.h"
#include "exec/list_entry.h"
#include "exec/loop_spec_entry.h"
#include "exec/test_list_file.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/protect.h"
#include "ui/screen.h"

namespace {

// Reads a list of test numbers typed against a menu and returns it as text. number_edit handles
// the digits and hands back the key that ended the number; list_entry then extends the text,
// recalls or saves it, cancels, or finishes. The marks built from the previous list outlive the
// call and are released by the next one or by list_entry_reset. The size leaves room for 54
// characters and the terminator.
constexpr int kListSize = 55;

struct ListEntryState {
  TestNode* marks = nullptr;  // the previous list's items, shown marked
};

ListEntryState& entry_state() {
  static ListEntryState s;
  return s;
}

void list_help() {
  title_set("Enter a comma-separated series of selection numbers.",
            "You may use \"-\" to indicate a range of selections.  E.g.:  1,4-6,8-");
}

void show_buffer(const char* buffer) {
  prompt_clear();
  prompt_show("ENTER LIST:");
  prompt_echo(buffer);
}

}  // namespace

void list_entry_reset() {
  // A break can unwind out of this code, so releasing the list and clearing its pointer are kept
  // together; otherwise a released list could be released again.
  break_protect_on();
  test_list_release(entry_state().marks);
  entry_state().marks = nullptr;
  break_protect_off();
}

const char* list_entry(LineList items, const char* previous) {
  static char buffer[kListSize];
  ListEntryState& s = entry_state();
  int count = 0;
  while (items[count]) ++count;
  break_protect_on();
  test_list_release(s.marks);
  s.marks = nullptr;
  // A previous list that does not fit this menu leaves the marks null, and the code below then
  // treats it as no list at all.
  if (previous && list_check(previous, count) == 0) s.marks = test_list_build(previous, count);
  break_protect_off();
  menu_set(items, s.marks);
  menu_show_page();
  // The last argument is the key code that number_edit returns for the function key; the branches
  // below test for it.
  fkey_set(3, "CANCEL,", "END SEQ.", "Q");
  fkey_set(5, "  SAVE", "  LIST", "W");
  fkey_set(7, " RECALL", "  LIST", "R");
  prompt_show("ENTER LIST:");
  // The buffer is static, so previous must not point to the text returned by an earlier call: it
  // would be emptied here.
  buffer[0] = '\0';
  for (;;) {
    int key = number_edit(buffer, kListSize);
    int len = static_cast<int>(std::strlen(buffer));
    if (key == ',' || key == '-') {
      if (len >= kListSize - 1) {
        title_set("LIST IS TOO LONG", nullptr);
        beep();
      } else {
        buffer[len] = static_cast<char>(key);
        buffer[len + 1] = '\0';
        // The separator is appended first and the whole text checked, then cut off again if
        // refused: "4-6" plus a dash makes "4-6-", which goes back to "4-6".
        if (list_check(buffer, count) == -1) {
          buffer[len] = '\0';
          list_help();
          beep();
        } else {
          prompt_echo(buffer);
        }
      }
    } else if (key == 'R') {
      // Recalling into a scratch buffer keeps the typed text intact when the file is refused.
      char scratch[kListSize];
      if (list_recall(scratch, sizeof scratch, count) == 0) {
        std::memcpy(buffer, scratch, sizeof buffer);
      }
      show_buffer(buffer);
    } else if (key == 'W') {
      const char* text = buffer[0] ? buffer : (s.marks && previous ? previous : nullptr);
      if (!text) {
        title_set("NO LIST TO WRITE", nullptr);
      } else if (list_save(text) == 0) {
        title_set("LIST SAVED", nullptr);
      }
    } else if (key == 'Q') {
      prompt_clear();
      fkeys_init();
      menu_reset();
      return nullptr;
    } else if (key == 10 || key == '*') {
      if (buffer[0] == '\0') {
        // Marks exist only when previous was given and valid, so the copy below never reads a
        // null.
        if (!s.marks) {
          list_help();
          beep();
          prompt_cursor(len);
          continue;
        }
        std::snprintf(buffer, sizeof buffer, "%s", previous);
      }
      fkeys_init();
      menu_reset();
      if (key == '*') {
        char text[35] = {};
        loop_spec_entry(text, sizeof text);
        LoopSpec spec;
        loop_spec_parse(text, &spec, exec_state().fail_policy);
        // The specification is parsed into a local and copied under protection, so a break cannot
        // leave the run with half of it.
        break_protect_on();
        exec_state().loop_spec = spec;
        break_protect_off();
        looping_status_show();
      }
      prompt_clear();
      return buffer;
    } else {
      list_help();
      beep();
    }
    prompt_cursor(static_cast<int>(std::strlen(buffer)));
  }
}
