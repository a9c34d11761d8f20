// The keyboard hook: the function-key table that turns F1..F8 into characters, and the
// break key that makes F1 (character 3, also Ctrl-C) break into running work.
#pragma once

#include <cstdint>

struct FkeyRecord {
  uint8_t scan;
  uint8_t scan_replacement;
  char ch;
};
// Records 1..8 are F1..F8 (scan codes 0x3B..0x42); record 9 ends the table.
extern FkeyRecord fkey_table[9];

enum KeyHookCommand {
  kHookInstallFilter = 1,
  kHookInstallBreak = 2,
  kHookRemove = 3,
  kHookArm = 4,
  kHookDisarm = 5,
};
void key_hook(int command, FkeyRecord* table = nullptr);
bool break_key_armed();

// Reads one translated key, waiting for the operator. F1 breaks in from here (and from
// every other wait) unless the key is disarmed or break protection is on.
int key_read();
// True when a translated key waits.
bool key_waiting();
// Discards keys typed ahead.
void key_flush();

// Puts every record of fkey_table back as at start (no characters assigned).
void fkey_table_restore();
// The character a raw key gives through the table, or -1 when the key gives nothing
// (a function key the table does not list). With no table, function keys give nothing.
int translate_key(int fkey, int ch, const FkeyRecord* table);
