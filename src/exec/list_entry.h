// The test-list entry: a list text typed against the menu of a sequence's tests.
#pragma once

#include "ui/screen.h"

// The list text entered (static buffer, valid until the next call), or nullptr when the
// operator cancelled with F3. previous (may be null) is marked and taken for an empty
// entry.
const char* list_entry(LineList items, const char* previous);
// Releases the marks list_entry keeps between calls (tests).
void list_entry_reset();
