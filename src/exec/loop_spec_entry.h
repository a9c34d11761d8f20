// The looping-specification entry and the LOOPING status field.
#pragma once

#include <cstddef>

// Reads a looping specification into buffer (size bytes, terminated), key by key.
void loop_spec_entry(char* buffer, size_t size);
// Writes the LOOPING status field from the executive's loop_spec.
void looping_status_show();
// Echoes text at the start of the prompt line's input.
void prompt_echo(const char* text);
