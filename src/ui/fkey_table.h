// The function-key table that turns F1..F8 into characters. Apart from the keyboard hook
// (keyboard.h, which includes it) so the interface's state record can name and restore
// it without standing on the hook.
#pragma once

#include <cstdint>

struct FkeyRecord {
  uint8_t scan;
  uint8_t scan_replacement;
  char ch;
};
// Records 1..8 are F1..F8 (scan codes 0x3B..0x42); record 9 ends the table.
extern FkeyRecord fkey_table[9];
// Puts every record of fkey_table back as at start (no characters assigned).
void fkey_table_restore();
