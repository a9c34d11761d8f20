// The keyboard hook: the function-key table that turns F1..F8 into characters, and the
// break key that makes F1 (character 3, also Ctrl-C) break into running work.
#pragma once

#include <cstdint>

#include "ui/fkey_table.h"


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

// The character a raw key gives through the table, or -1 when the key gives nothing
// (a function key the table does not list). With no table, function keys give nothing.
int translate_key(int fkey, int ch, const FkeyRecord* table);
