// The function-key table as at start.
#include "ui/fkey_table.h"

namespace {

// No function key that the keyboard hook translates has this scan code, so the mark cannot hide a
// key.
constexpr int kTableEnd = 0xFF;

}  // namespace

FkeyRecord fkey_table[9] = {
    {0x3B, 0x01, 0}, {0x3C, 0x01, 0}, {0x3D, 0x01, 0}, {0x3E, 0x01, 0}, {0x3F, 0x01, 0},
    {0x40, 0x01, 0}, {0x41, 0x01, 0}, {0x42, 0x01, 0}, {kTableEnd, 0, 0},
};

// Writes the end mark again too, since lookups rely on it to stop after F8.
void fkey_table_restore() {
  for (int i = 0; i < 8; ++i) fkey_table[i] = FkeyRecord{static_cast<uint8_t>(0x3B + i), 0x01, 0};
  fkey_table[8] = FkeyRecord{kTableEnd, 0, 0};
}
