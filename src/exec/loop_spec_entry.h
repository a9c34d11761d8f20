// The executive's menus that take a looping specification: the run-mode menu, the
// looping-specification entry and the LOOPING status field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exec/list_syntax.h"
#include "ui/screen.h"

// As menu_select, but an answer ended with '*' goes on to a looping specification,
// parsed into spec with the executive's fail policy as the default action (spec is left
// unchanged otherwise).
int16_t menu_select_spec(LineList items, int16_t def, LoopSpec* spec);

// Reads a looping specification into buffer (size bytes, terminated), key by key.
void loop_spec_entry(char* buffer, size_t size);
// Writes the LOOPING status field from the executive's loop_spec.
void looping_status_show();
