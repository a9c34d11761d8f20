// The function-key strip and the characters the keys give: labels are drawn and the
// table changed together under break protection, so a break never leaves them apart.
#include <string>

#include "ui/area.h"
#include "ui/keyboard.h"
#include "ui/protect.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace {

constexpr int kSlotWidth = 8;

// F1 starts at column 0 and F8 at 70. With 8-column slots, two columns stay free between
// neighbours.
int slot_column(int k) { return 10 * (k - 1); }

void blank_slot(Area& strip, int k) {
  const std::string blank(kSlotWidth, ' ');
  for (int r = 0; r < 3; ++r) area_put(strip, r, slot_column(k), blank);
}

// The cut to 8 characters keeps a long label out of the next slot. A null line gives an empty
// label.
std::string label_text(const char* line) {
  std::string text(line ? line : "");
  if (text.size() > kSlotWidth) text.resize(kSlotWidth);
  return text;
}

}  // namespace

void fkey_set(int k, const char* line1, const char* line2, const char* code) {
  if (k < 1 || k > 8) return;
  // Held until the function returns, so a break cannot come between the change to the table and
  // the refresh that shows the label.
  BreakProtect guard;
  // Only the first character of code counts; a null code leaves the key giving 0.
  fkey_table[k - 1].ch = code ? code[0] : '\0';
  Area& strip = ui_state().fkeys;
  blank_slot(strip, k);
  const char name[5] = {' ', 'F', static_cast<char>('0' + k), ' ', '\0'};
  area_put(strip, 0, slot_column(k) + 2, name, true);
  area_put(strip, 1, slot_column(k), label_text(line1));
  area_put(strip, 2, slot_column(k), label_text(line2));
  area_refresh(strip);
}

void fkey_clear(int k) {
  if (k < 1 || k > 8) return;
  BreakProtect guard;
  // The record keeps its scan code, so a cleared key still reads as 0 and is not dropped.
  fkey_table[k - 1].ch = '\0';
  Area& strip = ui_state().fkeys;
  blank_slot(strip, k);
  area_move(strip, 0, slot_column(k));
  area_refresh(strip);
}

void fkeys_init() {
  key_hook(kHookInstallFilter, fkey_table);
  for (int k = 1; k <= 8; ++k) fkey_clear(k);
  // Must follow the loop, which would wipe it. Character 3 is the break character, which is how F1
  // comes to break in.
  fkey_set(1, "  HELP", "", "\x03");
}

// Only the drawing goes; the characters in fkey_table stay assigned and the keys keep working.
void fkey_strip_clear() {
  Area& strip = ui_state().fkeys;
  area_clear(strip);
  area_refresh(strip);
}
